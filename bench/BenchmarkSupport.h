#pragma once

// What several benchmark programs share: the resident-memory high-water mark,
// the longest hold of the event loop, a wait that runs the event loop, a
// measuring loop for one produced file, and a main that runs the benchmarks
// inside a Qt application.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace benchsupport {

// Resets the resident-memory high-water mark of the process.
inline void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

// A memory field of /proc/self/status (given in kB) in megabytes; 0 where
// it cannot be read.
inline double statusMemoryMB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The resident memory in megabytes now.
inline double residentMemoryMB()
{
    return statusMemoryMB("VmRSS");
}

// The high-water mark in megabytes since the last reset.
inline double peakMemoryMB()
{
    return statusMemoryMB("VmHWM");
}

// The longest time between turns of the GUI thread's event loop while the
// meter lives, counted by a timer of `intervalMs` (0: every turn); a call
// that holds the thread counts whole.
class HeldMeter {
public:
    explicit HeldMeter(int intervalMs = 10)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double longestMs()
    {
        turn();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until `done` holds or `seconds` have passed; false
// when they passed.
// The loop sleeps between events, as the program's own does: spinning, it
// would take a core from the work it waits for. A 5 ms timer wakes it to
// look at `done` again.
inline bool runUntil(const std::function<bool()>& done, int seconds = 300)
{
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (waited.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Makes one file an iteration with `produce` (returning its bytes) and reports
// its size in kilobytes as `sizeCounter` and the highest resident-memory mark
// of one run as peak_MB.
template <typename Produce>
void measureFile(benchmark::State& state, const char* sizeCounter, Produce produce)
{
    qsizetype bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        const QByteArray file = produce();
        benchmark::DoNotOptimize(file.data());
        bytes = file.size();
        peak = std::max(peak, peakMemoryMB());
    }
    state.counters[sizeCounter] = double(bytes) / 1024;
    state.counters["peak_MB"] = peak;
}

// Counts the paint events an object (a widget) gets. runUntil() looks
// between turns of the event loop, so a counted paint is a finished one.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QObject& widget) { widget.installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++painted;
        return false;
    }
};

// Runs the benchmarks the command line names inside an application of type
// `App`, on the offscreen platform unless another is set. Returns the exit
// code of the program.
template <typename App> int runBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
