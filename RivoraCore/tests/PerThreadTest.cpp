#include <RivoraCore/PerThread.h>

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifdef Q_OS_LINUX
#include <csignal>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace rivora;

namespace {

#ifdef Q_OS_LINUX
// Background work yields to the GUI thread: a worker is lowered once, however
// often its tasks ask, and the GUI thread itself never.
TEST(RunBehindTheWindow, LowersAWorkerOnceAndNeverTheGuiThread)
{
    const int gui = getpriority(PRIO_PROCESS, 0);
    runBehindTheWindow();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), gui);

    int before = 0, once = 0, twice = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        before = getpriority(PRIO_PROCESS, 0);
        runBehindTheWindow();
        once = getpriority(PRIO_PROCESS, 0);
        runBehindTheWindow();
        twice = getpriority(PRIO_PROCESS, 0);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait());
    EXPECT_EQ(before, gui);
    EXPECT_EQ(once, std::min(gui + 10, 19));
    EXPECT_EQ(twice, once);
    // The lowered thread's nice value is its own.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), gui);
}

// A thread started by one behind the window inherits its nice value, and is
// taken to the same step below the GUI thread, not one further.
TEST(RunBehindTheWindow, AThreadStartedBehindTheWindowGoesNoLowerThanIt)
{
    const int gui = getpriority(PRIO_PROCESS, 0);
    int started = 0, lowered = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        runBehindTheWindow();
        std::unique_ptr<QThread> inner(QThread::create([&] {
            started = getpriority(PRIO_PROCESS, 0);
            runBehindTheWindow();
            lowered = getpriority(PRIO_PROCESS, 0);
        }));
        inner->start();
        inner->wait();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait());
    EXPECT_EQ(started, std::min(gui + 10, 19));
    EXPECT_EQ(lowered, started);
}

// A thread below this one's priority that waits forever: on its own, or
// with every signal blocked that may be (as a graphics driver's are).
struct Lowered {
    bool blocksSignals = false;
    std::atomic<pid_t> id{0};
};

void* waitLowered(void* argument)
{
    auto* lowered = static_cast<Lowered*>(argument);
    if (lowered->blocksSignals) {
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGSEGV);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
    }
    setpriority(PRIO_PROCESS, 0, std::min(getpriority(PRIO_PROCESS, 0) + 10, 19));
    lowered->id.store(pid_t(syscall(SYS_gettid)));
    for (;;)
        pause();
    return nullptr;
}

bool threadExists(pid_t id)
{
    return QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(id));
}

// The process's end takes the threads below its own priority away first,
// wherever they wait and whatever signals they block, and returns once they
// have gone; those at its own priority stay.
TEST(ThreadsBelowThisOne, AreFoundAndEndedWhereverTheyWait)
{
    EXPECT_FALSE(threadsRunBelowThisOne());
    for (const bool blocksSignals : {false, true}) {
        SCOPED_TRACE(blocksSignals ? "blocking every signal it may" : "blocking none");
        std::atomic<bool> stop{false};
        std::thread alongside([&] {
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        Lowered lowered;
        lowered.blocksSignals = blocksSignals;
        pthread_t thread{};
        ASSERT_EQ(pthread_create(&thread, nullptr, waitLowered, &lowered), 0);
        pthread_detach(thread);
        while (lowered.id.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(threadsRunBelowThisOne());

        endThreadsBelowThisOne();
        EXPECT_FALSE(threadExists(lowered.id.load()));
        EXPECT_FALSE(threadsRunBelowThisOne());
        stop.store(true);
        alongside.join();
    }
}
#endif

} // namespace
