// What a user does first on a plot costly to draw, through the program's
// own document window, with held_ms, the longest time the GUI thread did not
// get back to its event loop (a 10 ms timer counts its turns); goal for
// each: 100 ms.
// - the dense plot of 20,000 symbols (random sizes, turns and places over
//   12 x 8 m, labelled): a click on the canvas as soon as the window shows,
//   before its first frame is drawn, and 1 s after; a press on a symbol and
//   a drag at 0.8 s and at 1.5 s;
// - the dense plot of 999: opened until drawn, and a symbol dragged once
//   drawn (also frame_ms, the longest time from a move to its frame);
// - the dense plot of 20,000 once drawn: a zoom step, a pan, Select All,
//   Delete and Undo, each followed until its frame is drawn.
// Each row follows what it starts for a while afterwards (follow_s), so that
// a frame, band or label pass that would keep the window waiting is seen.
// - the dense plot of 20,000 once drawn, zoomed in twice with the zoom bar
//   and its window closed half a second later, while the frames and labels
//   of the new zoom are under way: held_ms over the close and a second after
//   (goal 100 ms); and the same, zoomed in three times, followed by Quit in
//   a process of its own: quit_ms, from the Quit to the process's end, also
//   with busy_programs, other programs that keep cores busy at the user's
//   normal priority, started before the zoom (8 cores: 32 of them, four a
//   core), beside which the frames and labels behind the window hardly run;
//   goal with them: 2 s.
// With --write-packages FOLDER it only writes the packages of the dense plots
// of 999, 2,000 and 20,000 symbols there, to measure the program itself on them.

#include "BenchmarkSupport.h"
#include "ProgramBenchSupport.h"

#include "editing/Preferences.h"
#include "editor/CanvasOverlays.h"
#include "editor/EditorCanvas.h"
#include "services/ActivationCoordinator.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/DocumentPackage.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <optional>

using namespace rivora;

namespace {

using benchsupport::PaintCounter;

QTemporaryDir& scratch()
{
    static QTemporaryDir directory;
    return directory;
}

// Where the packages go: the scratch folder, or the one given to keep them.
QString& packageFolder()
{
    static QString folder = scratch().path();
    return folder;
}

// The package of the dense plot of `count` symbols, its project text written
// without indentation: indented, 20,000 symbols are over what a package may hold.
QString densePackage(int count)
{
    const QString path = QDir(packageFolder()).filePath(QStringLiteral("Dense %1.tarvelo").arg(count));
    if (QFileInfo::exists(path)) return path;
    return benchsupport::writeDensePackage(path, count) ? path : QString();
}

std::unique_ptr<tarvelo::TarveloApp> program(const QTemporaryDir& settings = scratch())
{
    auto preferences = std::make_unique<tarvelo::Preferences>(settings.filePath(QStringLiteral("waits.ini")));
    preferences->setReopenLastProject(false);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
    return std::make_unique<tarvelo::TarveloApp>(std::move(preferences));
}

StageCanvasView& canvasOf(tarvelo::DocumentWindow& window)
{
    return window.findChild<tarvelo::EditorCanvas*>()->view();
}

void closeWindow(tarvelo::DocumentWindow* window)
{
    window->undoStack().setClean();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop for `ms`.
void follow(int ms)
{
    QElapsedTimer since;
    since.start();
    benchsupport::runUntil([&] { return since.elapsed() >= ms; });
}

void mouse(QWidget& view, QEvent::Type type, const QPointF& point)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, view.mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

void key(QWidget& view, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers);
    QApplication::sendEvent(&view, &release);
}

// A drag of the symbol under `start` by `travel`, one move every 16 ms;
// answers the longest time from a move to the frame that shows it, in ms.
double dragFrom(StageCanvasView& view, const QPointF& start, const QPointF& travel, int moves = 30)
{
    PaintCounter paints(view);
    double longest = 0;
    mouse(view, QEvent::MouseButtonPress, start);
    for (int i = 1; i <= moves; ++i) {
        QElapsedTimer took;
        took.start();
        const int before = paints.painted;
        mouse(view, QEvent::MouseMove, start + travel * (double(i) / moves));
        benchsupport::runUntil([&] { return paints.painted > before; }, 60);
        longest = std::max(longest, double(took.nsecsElapsed()) / 1e6);
        follow(16);
    }
    mouse(view, QEvent::MouseButtonRelease, start + travel);
    return longest;
}

// Runs the event loop until the canvas has placed the labels of the plot
// as it shows it, or `seconds` have passed.
void waitForLabels(StageCanvasView& view, int seconds)
{
    QObject scope;
    bool placed = false;
    QObject::connect(&view, &StageCanvasView::labelsPlaced, &scope, [&] { placed = true; });
    benchsupport::runUntil([&] { return placed; }, seconds);
}

// The dense plot opened; the window once it shows.
tarvelo::DocumentWindow* openShown(tarvelo::DocumentController& documents, const QString& package)
{
    tarvelo::DocumentWindow* window = benchsupport::openedWindow(documents, package);
    if (!window) return nullptr;
    PaintCounter paints(canvasOf(*window));
    benchsupport::runUntil(
        [&] { return window->windowHandle() && window->windowHandle()->isExposed() && paints.painted > 0; });
    return window;
}

// A press (and a drag when `drags`) on the dense plot of 20,000 `afterMs`
// after its window shows, before its first frame is drawn.
void BM_DenseFirstTouch(benchmark::State& state)
{
    const int afterMs = int(state.range(0));
    const bool drags = state.range(1) == 1;
    const QString package = densePackage(20'000);
    if (package.isEmpty()) {
        state.SkipWithError("the plot's project text is larger than a package may hold");
        return;
    }
    const std::unique_ptr<tarvelo::TarveloApp> app = program();
    constexpr int followMs = 10'000;
    double held = 0;
    for (auto _ : state) {
        tarvelo::DocumentWindow* window = openShown(app->documents(), package);
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        StageCanvasView& view = canvasOf(*window);
        benchsupport::HeldMeter meter;
        follow(afterMs);
        const QPointF start = view.viewport().screenPoint(view.project().items[10'000].position);
        if (drags) {
            dragFrom(view, start, QPointF(200, 80));
        } else {
            mouse(view, QEvent::MouseButtonPress, start);
            mouse(view, QEvent::MouseButtonRelease, start);
        }
        follow(followMs);
        held = std::max(held, meter.longestMs());
        closeWindow(window);
    }
    state.counters["held_ms"] = held;
    state.counters["follow_s"] = followMs / 1000.0;
}
BENCHMARK(BM_DenseFirstTouch)
    ->ArgNames({"after_ms", "drag"})
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({800, 1})
    ->Args({1500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The dense plot of 999: opened until its window shows and its first frame
// is drawn, then a symbol dragged.
void BM_Dense999OpenAndDrag(benchmark::State& state)
{
    const QString package = densePackage(999);
    const std::unique_ptr<tarvelo::TarveloApp> app = program();
    double openHeld = 0, dragHeld = 0, frameGap = 0;
    for (auto _ : state) {
        benchsupport::HeldMeter opening;
        tarvelo::DocumentWindow* window = openShown(app->documents(), package);
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        StageCanvasView& view = canvasOf(*window);
        waitForLabels(view, 60);
        follow(1000);
        openHeld = std::max(openHeld, opening.longestMs());
        benchsupport::HeldMeter dragging;
        const QPointF start = view.viewport().screenPoint(view.project().items[500].position);
        frameGap = std::max(frameGap, dragFrom(view, start, QPointF(300, 120)));
        follow(2000);
        dragHeld = std::max(dragHeld, dragging.longestMs());
        closeWindow(window);
    }
    state.counters["open_held_ms"] = openHeld;
    state.counters["held_ms"] = dragHeld;
    state.counters["frame_ms"] = frameGap;
}
BENCHMARK(BM_Dense999OpenAndDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The dense plot of 20,000 once drawn and labelled; then one step of the user's.
void BM_DenseEdit(benchmark::State& state)
{
    const int step = int(state.range(0));
    const QString package = densePackage(20'000);
    if (package.isEmpty()) {
        state.SkipWithError("the plot's project text is larger than a package may hold");
        return;
    }
    const std::unique_ptr<tarvelo::TarveloApp> app = program();
    constexpr int followMs = 8'000;
    double held = 0;
    for (auto _ : state) {
        tarvelo::DocumentWindow* window = openShown(app->documents(), package);
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        StageCanvasView& view = canvasOf(*window);
        waitForLabels(view, 120);
        follow(3000);
        view.setFocus();
        const QPointF centre = view.contentRect().center();
        // What comes before the step: everything selected before a delete,
        // and deleted before an undo; zoomed in before a pan.
        if (step >= 3) {
            key(view, Qt::Key_A, Qt::ControlModifier);
            follow(followMs);
        }
        if (step == 4) {
            key(view, Qt::Key_Delete);
            follow(followMs);
        }
        if (step == 1) {
            view.onZoomChange(2);
            follow(followMs);
        }
        std::optional<benchsupport::HeldMeter> meter;
        meter.emplace();
        switch (step) {
        case 0: { // a zoom step with the wheel and the command key
            QWheelEvent wheel(centre, view.mapToGlobal(centre), {}, {0, 600}, Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
            break;
        }
        case 1: { // a pan by scrolling
            QWheelEvent wheel(centre, view.mapToGlobal(centre), {300, 200}, {}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
            break;
        }
        case 2:
            key(view, Qt::Key_A, Qt::ControlModifier);
            break;
        case 3:
            key(view, Qt::Key_Delete);
            break;
        case 4:
            window->undoStack().undo();
            break;
        default:
            break;
        }
        follow(followMs);
        held = std::max(held, meter->longestMs());
        closeWindow(window);
    }
    state.counters["held_ms"] = held;
    state.counters["follow_s"] = followMs / 1000.0;
}
BENCHMARK(BM_DenseEdit)
    ->ArgName("step") // 0 zoom, 1 pan, 2 select all, 3 delete of all, 4 undo of that
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The dense plot of 20,000 opened, drawn and labelled, then zoomed in twice
// with the zoom bar; answers its window half a second later, while the new
// zoom is being drawn.
tarvelo::DocumentWindow* zoomedWhileDrawing(tarvelo::DocumentController& documents, const QString& package,
                                            int steps = 2, const char* zoomingLine = nullptr)
{
    tarvelo::DocumentWindow* window = openShown(documents, package);
    if (!window) return nullptr;
    auto* canvas = window->findChild<tarvelo::EditorCanvas*>();
    waitForLabels(canvas->view(), 300);
    follow(2000);
    if (zoomingLine) {
        fprintf(stderr, "%s\n", zoomingLine);
        fflush(stderr);
    }
    for (int step = 0; step < steps; ++step)
        canvas->controls().zoomInButton()->click();
    follow(500);
    return window;
}

void BM_DenseCloseWhileDrawing(benchmark::State& state)
{
    const QString package = densePackage(20'000);
    if (package.isEmpty()) {
        state.SkipWithError("the plot's project text is larger than a package may hold");
        return;
    }
    const std::unique_ptr<tarvelo::TarveloApp> app = program();
    double held = 0, closeMs = 0;
    for (auto _ : state) {
        tarvelo::DocumentWindow* window = zoomedWhileDrawing(app->documents(), package);
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        benchsupport::HeldMeter meter;
        QElapsedTimer closing;
        closing.start();
        closeWindow(window);
        closeMs = std::max(closeMs, double(closing.nsecsElapsed()) / 1e6);
        follow(1000);
        held = std::max(held, meter.longestMs());
    }
    state.counters["held_ms"] = held;
    state.counters["close_ms"] = closeMs;
}
BENCHMARK(BM_DenseCloseWhileDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The benchmark's own program in a process of its own: the dense plot of
// 20,000 zoomed while drawing, then Quit. It writes a line as it quits.
constexpr char quitWhileDrawingArgument[] = "--quit-while-drawing";
constexpr char quittingLine[] = "Quitting now";
constexpr char zoomingLine[] = "Zooming now";

int quitWhileDrawing(int argc, char** argv, const QString& package)
{
    QApplication application(argc, argv);
    int result = 0;
    {
        // Gone with the program, as the process may end without its own end.
        const QTemporaryDir settings;
        const std::unique_ptr<tarvelo::TarveloApp> app = program(settings);
        QObject::connect(app.get(), &tarvelo::TarveloApp::quitRequested, &application,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        QTimer::singleShot(0, &application, [&] {
            if (!zoomedWhileDrawing(app->documents(), package, 3, zoomingLine)) {
                result = 1;
                QCoreApplication::quit();
                return;
            }
            fprintf(stderr, "%s\n", quittingLine);
            fflush(stderr);
            app->quit();
        });
        application.exec();
        tarvelo::TarveloApp::finishAfterEventLoop();
    }
    // As the program's entry ends.
    return tarvelo::TarveloApp::endProcess(result);
}

void BM_DenseQuitWhileDrawing(benchmark::State& state)
{
    const QString package = densePackage(20'000);
    if (package.isEmpty()) {
        state.SkipWithError("the plot's project text is larger than a package may hold");
        return;
    }
    double quitMs = 0;
    for (auto _ : state) {
        QByteArray error;
        const std::optional<double> ms =
            benchsupport::timeItsOwnQuit(quitWhileDrawingArgument, package, scratch().path(), quittingLine,
                                         error, {int(state.range(0)), zoomingLine});
        if (!ms) {
            state.SkipWithError(error.constData());
            break;
        }
        quitMs = std::max(quitMs, *ms);
    }
    state.counters["quit_ms"] = quitMs;
}
BENCHMARK(BM_DenseQuitWhileDrawing)
    ->ArgName("busy_programs")
    ->Arg(0)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == quitWhileDrawingArgument) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return quitWhileDrawing(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--write-packages") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        packageFolder() = QString::fromLocal8Bit(argv[2]);
        return densePackage(999).isEmpty() || densePackage(2'000).isEmpty() || densePackage(20'000).isEmpty()
                   ? 1
                   : 0;
    }
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
