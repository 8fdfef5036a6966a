// 10,000 missing projects handed over by a later start: from the hand-over
// until the one alert that names a few of them is up, and the longest time
// the GUI thread does not turn its event loop meanwhile. Goal: within a
// second, never held over 100 ms.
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

constexpr int pathCount = 10000;

void BM_TenThousandMissingProjectsHandedOver(benchmark::State& state)
{
    QTemporaryDir home;
    QStringList paths;
    for (int i = 0; i < pathCount; ++i)
        paths.append(home.filePath(QStringLiteral("Shows/Missing Show %1.tarvelo").arg(i)));
    double longestHold = 0;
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
        program.start();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        benchsupport::HeldMeter meter(0);
        std::unique_ptr<QThread> later(QThread::create([&home, &paths] {
            tarvelo::ProgramInstance(home.filePath(QStringLiteral("bench-socket"))).claim(paths);
        }));
        later->start();
        QMessageBox* alert = nullptr;
        while (!(alert = program.welcomeWindow().view().errorAlert()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        longestHold = std::max(longestHold, meter.longestMs());

        state.PauseTiming();
        later->wait();
        if (!alert->informativeText().contains(
                QStringLiteral("%1 more").arg(QLocale().toString(pathCount - 5))))
            state.SkipWithError("the alert does not count the paths it does not name");
        alert->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["gui_longest_hold_ms"] = longestHold;
    state.counters["paths"] = pathCount;
}
BENCHMARK(BM_TenThousandMissingProjectsHandedOver)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
