// How long the program takes to show its welcome window, and to open the
// example project's package in a window of its own.
#include "BenchmarkSupport.h"
#include "ProgramBenchSupport.h"

#include "editing/Preferences.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

using benchsupport::openedWindow;

namespace {

// Created on the first call and shared by both benchmarks, so their settings files and the example
// package lie in one directory, which is removed when the static is destroyed at process exit.
QTemporaryDir& scratch()
{
    static QTemporaryDir directory;
    return directory;
}

// Each call names the same settings.ini, so successive starts share one settings file.
std::unique_ptr<tarvelo::Preferences> scratchPreferences()
{
    auto preferences =
        std::make_unique<tarvelo::Preferences>(scratch().filePath(QStringLiteral("settings.ini")));
    preferences->setReopenLastProject(false);
    return preferences;
}

// Runs the event loop until the window is on screen.
void waitUntilExposed(QWidget& widget)
{
    // The handle is null until the widget has a native window, so it is tested before isExposed().
    while (!widget.windowHandle() || !widget.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_StartToShownWelcomeWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto app = std::make_unique<tarvelo::TarveloApp>(scratchPreferences());
        app->start();
        waitUntilExposed(app->welcomeWindow());
        // Only the start is measured; taking the program down again happens with the clock
        // stopped.
        state.PauseTiming();
        app.reset();
        // No event loop runs here to carry out deleteLater() requests, so they are delivered by
        // hand and do not pile up into the next start.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToShownWelcomeWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenExamplePackage(benchmark::State& state)
{
    const QString package = scratch().filePath(QStringLiteral("Example.tarvelo"));
    // Written once before the loop, so the timings cover opening the package and not writing it.
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
    tarvelo::Preferences preferences(scratch().filePath(QStringLiteral("open.ini")));
    tarvelo::DocumentController documents(preferences);
    for (auto _ : state) {
        tarvelo::DocumentWindow* window = openedWindow(documents, package);
        if (!window) {
            state.SkipWithError("the example package did not open");
            break;
        }
        waitUntilExposed(*window);
        // Until the plot has been drawn once.
        window->repaint();
        state.PauseTiming();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// Real time counts the waits for the window system, which CPU time would miss.
BENCHMARK(BM_OpenExamplePackage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
