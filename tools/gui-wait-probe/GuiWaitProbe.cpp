// A library preloaded into a Qt program (LD_PRELOAD) that measures, from
// outside the program's own code, how long its GUI thread keeps the window
// waiting. Once the application object exists, a thread of its own posts a
// queued call to it, waits until the GUI thread has run it, rests 20 ms and
// posts the next. Each wait over 40 ms is appended to the file that
// TARVELO_GUI_WAIT_FILE names as "<ms when it began> <ms waited>"; a wait
// still going on after 2 s is written at once as "<ms when it began>
// waiting", so that a program killed while it waits still leaves its trace.
// Times are those of the system's monotonic clock (std::chrono::steady_clock),
// which a test reads too. Nothing is written or measured without that
// variable.

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
    int file = -1;
    std::atomic<bool> ending{false};
    std::mutex mutex;
    std::condition_variable answered;
    quint64 answeredTurns = 0;

    void write(const std::string& line) const
    {
        // One write per line, appended: whole lines even when the program
        // is killed right after.
        [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
    }
};

qint64 msOf(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void measure(const std::shared_ptr<Probe>& probe)
{
    // The application object comes once the program's main() has made it.
    QCoreApplication* application = nullptr;
    while (!(application = QCoreApplication::instance()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Nothing is posted once the program has begun to end.
    QObject::connect(application, &QCoreApplication::aboutToQuit, [probe] { probe->ending = true; });
    quint64 turn = 0;
    while (!probe->ending && QCoreApplication::instance() == application) {
        const Clock::time_point posted = Clock::now();
        ++turn;
        QMetaObject::invokeMethod(
            application,
            [probe, turn] {
                const std::lock_guard lock(probe->mutex);
                probe->answeredTurns = turn;
                probe->answered.notify_all();
            },
            Qt::QueuedConnection);
        bool toldWaiting = false;
        std::unique_lock lock(probe->mutex);
        while (probe->answeredTurns < turn) {
            probe->answered.wait_for(lock, std::chrono::milliseconds(50));
            if (probe->ending || QCoreApplication::instance() != application) return;
            const Clock::time_point now = Clock::now();
            if (!toldWaiting && msBetween(posted, now) > 2000) {
                toldWaiting = true;
                probe->write(std::to_string(msOf(posted)) + " waiting\n");
            }
        }
        lock.unlock();
        const double waited = msBetween(posted, Clock::now());
        if (waited > 40)
            probe->write(std::to_string(msOf(posted)) + ' ' + std::to_string(qint64(waited)) + '\n');
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

__attribute__((constructor)) void startProbe()
{
    const char* path = std::getenv("TARVELO_GUI_WAIT_FILE");
    if (!path || !*path) return;
    auto probe = std::make_shared<Probe>();
    probe->file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (probe->file < 0) return;
    probe->write("start\n");
    std::thread(measure, probe).detach();
}

} // namespace
