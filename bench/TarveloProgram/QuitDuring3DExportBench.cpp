// Quit while "Save PNG…" of the 3D view captures the dense plot of 2,000
// symbols (random sizes, turns and places over 12 x 8 m, labelled), whose
// capture takes seconds: the program, in a process of its own, opens the
// plot and its 3D view from the window's View menu, starts the export once
// the view's full frame is shown and quits 1.5 s into the capture, when its
// pieces are being drawn; it ends as the program's own entry does. quit_ms
// is the time from the Quit to the process's end. Goal: 250 ms. Run under
// xvfb-run -a, where Mesa's software renderer draws.
// busy_programs: other programs that keep cores busy at the user's normal
// priority, started as the export begins, as on a machine busy with other
// work (8 cores: 56 of them, seven a core). The program's own work behind
// the window then hardly runs, and its end must not wait for it; goal with
// them: 4 s.

#include "BenchmarkSupport.h"
#include "ProgramBenchSupport.h"

#include "editing/Preferences.h"
#include "preview3d/Stage3DPreviewView.h"
#include "services/ActivationCoordinator.h"
#include "shell/TarveloApp.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr char quitDuringExportArgument[] = "--quit-during-export";
constexpr char quittingLine[] = "Quitting now";
constexpr char exportingLine[] = "Exporting now";

// The program's part: opens the package, exports, quits. False, with a word
// on the error output, when it did not come to its Quit.
bool exportThenQuit(tarvelo::TarveloApp& app, const QString& package)
{
    tarvelo::DocumentWindow* window = benchsupport::openedWindow(app.documents(), package);
    if (!window) {
        fprintf(stderr, "the package did not open\n");
        return false;
    }
    auto* show3D = window->findChild<QAction*>(QStringLiteral("show3DViewAction"));
    if (!show3D) {
        fprintf(stderr, "the window has no 3D View action\n");
        return false;
    }
    show3D->trigger();
    auto* view = window->findChild<tarvelo::Stage3DPreviewView*>();
    if (!view || !benchsupport::runUntil([&] { return view->isFrameReady(); }, 600)) {
        fprintf(stderr, "the 3D view did not show its full frame\n");
        return false;
    }
    // Never reached when the Quit stops the capture.
    view->askSavePath = [](const QString&) { return QString(); };
    view->saveButton().click();
    fprintf(stderr, "%s\n", exportingLine);
    fflush(stderr);
    QElapsedTimer capturing;
    capturing.start();
    benchsupport::runUntil([&] { return capturing.hasExpired(1500); });
    if (!view->isExporting()) {
        fprintf(stderr, "the capture ended before the Quit\n");
        return false;
    }
    fprintf(stderr, "%s\n", quittingLine);
    fflush(stderr);
    return app.quit();
}

int quitDuringExport(int argc, char** argv, const QString& package)
{
    QApplication application(argc, argv);
    int result = 0;
    {
        QTemporaryDir settings;
        auto preferences =
            std::make_unique<tarvelo::Preferences>(settings.filePath(QStringLiteral("settings.ini")));
        preferences->setReopenLastProject(false);
        preferences->setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
        preferences->setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
        tarvelo::TarveloApp app(std::move(preferences));
        QObject::connect(&app, &tarvelo::TarveloApp::quitRequested, &application, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        QTimer::singleShot(0, &application, [&] {
            if (!exportThenQuit(app, package)) {
                result = 1;
                QCoreApplication::quit();
            }
        });
        application.exec();
        tarvelo::TarveloApp::finishAfterEventLoop();
    }
    // As the program's entry ends.
    return tarvelo::TarveloApp::endProcess(result);
}

void BM_QuitDuring3DExport(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Dense.tarvelo"));
    if (!benchsupport::writeDensePackage(package, 2'000)) {
        state.SkipWithError("the dense plot's package could not be written");
        return;
    }
    double quitMs = 0;
    for (auto _ : state) {
        QByteArray error;
        const std::optional<double> ms =
            benchsupport::timeItsOwnQuit(quitDuringExportArgument, package, folder.path(), quittingLine,
                                         error, {int(state.range(0)), exportingLine});
        if (!ms) {
            state.SkipWithError(error.constData());
            break;
        }
        quitMs = std::max(quitMs, *ms);
    }
    state.counters["quit_ms"] = quitMs;
}
BENCHMARK(BM_QuitDuring3DExport)
    ->ArgName("busy_programs")
    ->Arg(0)
    ->Arg(56)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (argc == 3 && QByteArray(argv[1]) == quitDuringExportArgument)
        return quitDuringExport(argc, argv, QString::fromLocal8Bit(argv[2]));
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
