// Many missing projects handed over by a later start, or named on the
// program's command line: from the hand-over (or the start) until the one
// alert that names a few of them is up, the longest time the GUI thread does
// not turn its event loop meanwhile, and the process's highest resident
// memory. Goal for 10,000 paths: within a second, never held over 100 ms.
#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "shell/ProgramInstance.h"
#include "shell/TarveloApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

enum class Route { handedOver, commandLine };

void measure(benchmark::State& state, Route route)
{
    const int pathCount = int(state.range(0));
    QTemporaryDir home;
    QStringList paths;
    for (int i = 0; i < pathCount; ++i)
        paths.append(home.filePath(QStringLiteral("Shows/Missing Show %1.tarvelo").arg(i)));
    double longestHold = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto preferences =
            std::make_unique<tarvelo::Preferences>(home.filePath(QStringLiteral("settings.ini")));
        preferences->setValue(QStringLiteral("activation.analyticsChoice.v1"), true);
        preferences->setReopenLastProject(false);
        tarvelo::TarveloApp program(std::move(preferences));
        tarvelo::ProgramInstance instance(home.filePath(QStringLiteral("bench-socket")));
        if (instance.claim({}) != tarvelo::ProgramInstance::Role::first) {
            state.SkipWithError("the program could not listen");
            break;
        }
        QObject::connect(&instance, &tarvelo::ProgramInstance::openRequested, &program,
                         &tarvelo::TarveloApp::openHandedOver);
        if (route == Route::handedOver) {
            program.start();
            QCoreApplication::processEvents();
        }
        benchsupport::resetPeakMemory();
        state.ResumeTiming();

        benchsupport::HeldMeter meter(0);
        std::unique_ptr<QThread> later;
        if (route == Route::handedOver) {
            later.reset(QThread::create([&home, &paths] {
                tarvelo::ProgramInstance(home.filePath(QStringLiteral("bench-socket"))).claim(paths);
            }));
            later->start();
        } else {
            program.start(paths);
        }
        QMessageBox* alert = nullptr;
        while (!(alert = program.welcomeWindow().view().errorAlert()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        longestHold = std::max(longestHold, meter.longestMs());

        state.PauseTiming();
        peak = std::max(peak, benchsupport::peakMemoryMB());
        if (later) later->wait();
        if (!alert->informativeText().contains(
                QStringLiteral("%1 more").arg(QLocale().toString(pathCount - 5))))
            state.SkipWithError("the alert does not count the paths it does not name");
        alert->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["gui_longest_hold_ms"] = longestHold;
    state.counters["peak_MB"] = peak;
    state.counters["paths"] = pathCount;
}

void BM_MissingProjectsHandedOver(benchmark::State& state)
{
    measure(state, Route::handedOver);
}
BENCHMARK(BM_MissingProjectsHandedOver)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The whole start is timed: the welcome window opens in the same call that
// queues the paths.
void BM_MissingProjectsOnTheCommandLine(benchmark::State& state)
{
    measure(state, Route::commandLine);
}
BENCHMARK(BM_MissingProjectsOnTheCommandLine)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
