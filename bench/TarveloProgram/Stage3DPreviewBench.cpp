// The 3D preview window with a plot of 500 items: one frame of the orbit view
// while the user drags (camera step, drawing and compositing into the
// window, finished on the card), and the ray cast that finds the item under
// the pointer on every hover move, also over the dense plot of 20,000
// symbols. Run under xvfb-run -a, where Mesa's software renderer draws.
// Goals: a frame within 33 ms, a hover within 1 ms over 500 items and within
// 100 ms over the dense 20,000.
// The festival plot with every detailed model is dragged with mouse events,
// so that its frames are drawn as while the camera moves, and turned by the
// controller, so that each is a still frame. After a drag the full frame of
// the rested camera must not hold input: the longest time the event loop is
// held while it is drawn, and the time from the camera's rest to that frame
// in the window, for the festival and the heavy plot.
// "Save PNG…" of the window with a dense plot (BM_SavePng): how long the
// window waits at most from the click until the save panel is asked for,
// that time, and the process's peak memory; goal: no wait over 100 ms.

#include "BenchmarkSupport.h"
#include "HeavyPlot.h"

#include "preview3d/Stage3DHitTest.h"
#include "preview3d/Stage3DOrbitView.h"
#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewView.h"
#include "session/EditorSession.h"

#include <RivoraDocument/RivoraDocument.h>

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraRendering/Stage3DSnapshot.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <functional>

using namespace rivora;

namespace {

constexpr QSize frameSize(1280, 800);

bool showView(QWidget& view, benchmark::State& state)
{
    if (!Stage3DSnapshot::isRenderingAvailable()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return false;
    }
    view.resize(frameSize);
    view.show();
    QElapsedTimer waited;
    waited.start();
    while (!(view.windowHandle() && view.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!view.windowHandle() || !view.windowHandle()->isExposed()) {
        state.SkipWithError("the view was not shown");
        return false;
    }
    return true;
}

// Hands the controller a project and waits for its scene, which a large
// plot gets from the thread pool.
void updateAndWait(tarvelo::Stage3DPreviewController& controller, const RivoraProject& project)
{
    controller.update(project, {});
    while (controller.isBuilding())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs `step` (which moves the camera) once before timing, so that meshes and
// textures go to the card, then once per iteration; each time the event loop
// runs until the frame, read back from the card, has reached the window.
// A camera turned by the controller is not moving: its frame is the full
// one, drawn in pieces.
void timeFrames(tarvelo::Stage3DOrbitView& view, benchmark::State& state, const std::function<void()>& step,
                bool still)
{
    QEventLoop loop;
    if (still)
        QObject::connect(&view, &tarvelo::Stage3DOrbitView::stillFrameShown, &loop, &QEventLoop::quit);
    else
        QObject::connect(&view, &tarvelo::Stage3DOrbitView::frameShown, &loop, &QEventLoop::quit);
    bool late = false;
    QTimer guard;
    guard.setSingleShot(true);
    guard.setInterval(5000);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        late = true;
        loop.quit();
    });
    const auto frame = [&] {
        step();
        guard.start();
        loop.exec();
        guard.stop();
    };
    frame();
    if (!view.isRenderingAvailable()) {
        state.SkipWithError("the view has no OpenGL 3.3 renderer");
        return;
    }
    for (auto _ : state)
        frame();
    if (late) state.SkipWithError("a frame did not reach the window");
}

void BM_OrbitFrame(benchmark::State& state)
{
    tarvelo::Stage3DPreviewController controller;
    tarvelo::Stage3DOrbitView view(&controller);
    if (!showView(view, state)) return;
    updateAndWait(controller, fixtures::crowdedProject(int(state.range(0))));
    if (state.range(1) == 0) controller.setLabelsVisible(false);
    timeFrames(
        view, state, [&] { controller.orbitBy(3, 1); }, true);
}
BENCHMARK(BM_OrbitFrame)
    ->ArgNames({"items", "markers"})
    ->Args({500, 1})
    ->Args({500, 0})
    ->Args({10, 0})
    ->Unit(benchmark::kMillisecond);

void BM_FestivalOrbitFrame(benchmark::State& state)
{
    tarvelo::Stage3DPreviewController controller;
    tarvelo::Stage3DOrbitView view(&controller);
    if (!showView(view, state)) return;
    updateAndWait(controller, fixtures::profileFestivalProject(500));
    const bool moving = state.range(0) == 1;
    QPointF pointer(100, 100);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent event(type, pointer, view.mapToGlobal(pointer), button, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    if (moving) {
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        pointer += QPointF(8, 0); // past the distance of a click
        send(QEvent::MouseMove, Qt::NoButton);
    }
    timeFrames(
        view, state,
        [&] {
            if (moving) {
                pointer += QPointF(3, 1);
                send(QEvent::MouseMove, Qt::NoButton);
            } else {
                controller.orbitBy(3, 1);
            }
        },
        !moving);
    if (moving) send(QEvent::MouseButtonRelease, Qt::LeftButton);
    const rivora::Scene3DRenderer::FrameStatistics frame = view.lastFrame();
    state.counters["draw calls"] = frame.drawCalls;
    state.counters["triangles"] = double(frame.triangles);
    state.counters["multisampled"] = frame.multisampled;
}
BENCHMARK(BM_FestivalOrbitFrame)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One drag of the festival (0) or heavy (1) plot per iteration, then the rest:
// timed from the settled camera until its full frame has reached the window.
// held_ms is the longest gap between turns of the event loop from the rest
// until then (a timer of 1 ms counts them), i.e. how long input waits at
// most; peak_MB covers the whole process.
void BM_RestedFrame(benchmark::State& state)
{
    benchsupport::resetPeakMemory();
    tarvelo::Stage3DPreviewController controller;
    tarvelo::Stage3DOrbitView view(&controller);
    if (!showView(view, state)) return;
    const bool heavy = state.range(0) == 1;
    updateAndWait(controller, heavy ? benchsupport::heavyProject() : fixtures::profileFestivalProject(500));
    if (heavy) benchsupport::addHeavySockets(*controller.model());
    QPointF pointer(100, 100);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pointer, view.mapToGlobal(pointer), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 settledAt = -1, previousTurn = -1, held = 0;
    bool late = false;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    const auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (previousTurn >= 0) held = std::max(held, now - previousTurn);
        previousTurn = now;
    };
    QObject::connect(&turns, &QTimer::timeout, turn);
    QObject::connect(&view, &tarvelo::Stage3DOrbitView::cameraSettled, [&] {
        // The motion frames before are not part of the full frame.
        settledAt = clock.nsecsElapsed();
        held = 0;
        previousTurn = settledAt;
    });
    // The full frame is in the window once a frame with the still threshold
    // has been composed after the camera settled.
    QObject::connect(&view, &tarvelo::Stage3DOrbitView::frameShown, &loop, [&] {
        if (settledAt >= 0 &&
            view.lastFrame().detailThreshold == rivora::Scene3DRenderer::defaultDetailThreshold) {
            turn(); // the frame's own turn
            loop.quit();
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    guard.setInterval(60'000);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        late = true;
        loop.quit();
    });
    double longest = 0, toFull = 0;
    const auto rest = [&] {
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        pointer += QPointF(8, 0); // past the distance of a click
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        pointer += QPointF(3, 1);
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        settledAt = -1;
        previousTurn = -1;
        held = 0;
        clock.start();
        turns.start();
        guard.start();
        loop.exec();
        guard.stop();
        turns.stop();
        return double(clock.nsecsElapsed() - settledAt) / 1e9;
    };
    rest(); // meshes and textures go to the card
    if (!view.isRenderingAvailable()) {
        state.SkipWithError("the view has no OpenGL 3.3 renderer");
        return;
    }
    for (auto _ : state) {
        const double seconds = rest();
        state.SetIterationTime(seconds);
        toFull += seconds;
        longest = std::max(longest, double(held) / 1e6);
    }
    if (late) state.SkipWithError("the full frame did not reach the window");
    state.counters["held_ms"] = longest;
    state.counters["triangles"] = double(view.lastFrame().triangles);
    state.counters["peak_MB"] = benchsupport::peakMemoryMB();
}
BENCHMARK(BM_RestedFrame)
    ->ArgName("heavy")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The 3D window of the dense plot of range(0) symbols opened and timed until
// its full frame is shown, the window closed after each time. held_ms is the
// longest the window waited meanwhile, the first opening (which makes the
// renderer) included.
void BM_Open3DView(benchmark::State& state)
{
    if (!Stage3DSnapshot::isRenderingAvailable()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return;
    }
    QUndoStack undo;
    tarvelo::EditorSession session(
        std::make_unique<RivoraDocument>(fixtures::denseProject(int(state.range(0))), EmbeddedAssetFiles{},
                                         false),
        &undo);
    double held = 0;
    for (auto _ : state) {
        benchsupport::HeldMeter meter;
        QElapsedTimer clock;
        clock.start();
        auto view = std::make_unique<tarvelo::Stage3DPreviewView>(session);
        view->show();
        if (!benchsupport::runUntil([&] { return view->isFrameReady(); }, 1200)) {
            state.SkipWithError("the full frame did not come");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        held = std::max(held, meter.longestMs());
        view.reset();
        // What the closed window left (its scene freed on the pool) goes first.
        QElapsedTimer closed;
        closed.start();
        benchsupport::runUntil([&] { return closed.hasExpired(500); });
    }
    state.counters["held_ms"] = held;
}
BENCHMARK(BM_Open3DView)
    ->ArgName("items")
    ->Arg(999)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// "Save PNG…" clicked in the 3D window of the dense plot of range(0)
// symbols, its full frame shown, with markers (range(1) 1) or without. Each
// iteration is timed from the click until the save panel is asked for (or
// the error shown). held_ms is the longest the window waited meanwhile,
// peak_MB the process's high-water mark during the export (scene and view
// included). range(2) 1 measures the capture as it was made before, on the
// GUI thread, image and encoding, for comparison.
void BM_SavePng(benchmark::State& state)
{
    if (!Stage3DSnapshot::isRenderingAvailable()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return;
    }
    const bool markers = state.range(1) == 1;
    const bool onGUIThread = state.range(2) == 1;
    QUndoStack undo;
    tarvelo::EditorSession session(
        std::make_unique<RivoraDocument>(fixtures::denseProject(int(state.range(0))), EmbeddedAssetFiles{},
                                         false),
        &undo);
    tarvelo::Stage3DPreviewView view(session);
    QTemporaryDir folder;
    bool asked = false;
    QString error;
    view.askSavePath = [&](const QString&) {
        asked = true;
        return folder.filePath(QStringLiteral("view.png"));
    };
    view.showError = [&](const QString& message) { error = message; };
    view.show();
    if (!benchsupport::runUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); },
                                60)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    if (!markers) view.markersToggle().setChecked(false);
    if (!benchsupport::runUntil([&] { return view.isFrameReady(); }, 1200)) {
        state.SkipWithError("the full frame did not come");
        return;
    }
    double held = 0, peak = 0;
    for (auto _ : state) {
        asked = false;
        error.clear();
        benchsupport::resetPeakMemory();
        benchsupport::HeldMeter meter;
        QElapsedTimer clock;
        clock.start();
        if (onGUIThread) {
            try {
                benchmark::DoNotOptimize(
                    Stage3DSnapshot::pngData(view.controller().captureImage(false)).size());
                asked = true;
            } catch (const Stage3DSnapshot::SnapshotError& failure) {
                error = failure.message();
            }
        } else {
            view.saveButton().click();
        }
        if (!benchsupport::runUntil([&] { return asked || !error.isEmpty(); }, 600)) {
            state.SkipWithError("the export did not end");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        held = std::max(held, meter.longestMs());
        peak = std::max(peak, benchsupport::peakMemoryMB());
        // The rest of the export (the file) before the next click.
        benchsupport::runUntil([&] { return !view.isExporting(); });
    }
    state.counters["held_ms"] = held;
    state.counters["peak_MB"] = peak;
    state.counters["refused"] = !error.isEmpty();
}
BENCHMARK(BM_SavePng)
    ->ArgNames({"items", "markers", "gui"})
    ->Args({2000, 1, 0})
    ->Args({2000, 1, 1})
    ->Args({20000, 1, 0})
    ->Args({20000, 0, 0})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_HoverRayCast(benchmark::State& state)
{
    tarvelo::Stage3DPreviewController controller;
    QWidget view;
    view.resize(frameSize);
    controller.setView(&view);
    const int items = int(state.range(0));
    updateAndWait(controller,
                  state.range(1) ? fixtures::denseProject(items) : fixtures::crowdedProject(items));
    // Points spread over the view, so that some hit items and some the deck.
    QList<QPointF> points;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            points.append(QPointF((x + 0.5) * frameSize.width() / 8, (y + 0.5) * frameSize.height() / 8));
    qsizetype next = 0;
    int hits = 0;
    for (auto _ : state) {
        const std::optional<QUuid> hit = controller.itemAt(points[next]);
        hits += hit.has_value();
        next = (next + 1) % points.size();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] =
        double(hits) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_HoverRayCast)
    ->ArgNames({"items", "dense"})
    ->Args({500, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
