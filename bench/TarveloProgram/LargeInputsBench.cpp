// Inputs far beyond the usual sizes, through the program's own windows:
// - a symbol with a 10 MB (and a 149 MB) label pasted into a document window
//   until the canvas has drawn it (goal: 1 s, the window held at most 100 ms);
// - a package of 20,000 symbols opened until its canvas has drawn it (goal:
//   1.5 s), with and without labels, and one of 5,000 symbols stacked on one
//   point (goal: 500 ms);
// - a dense plot (symbols of random size and turn strewn over 12 x 8 m), the
//   same spread over 60 x 40 m and an orderly one, of 2,000 and 20,000
//   symbols, opened until the canvas has drawn every symbol (goal: 1 s) and
//   every label (goal: 3 s), the window held at most 100 ms throughout;
// - the dense plot of 2,000 and 20,000 symbols, edited, reverted to its
//   package until the canvas has drawn it again, the window held at most
//   100 ms;
// - the 3D preview of the 20,000 symbols until its first full frame (goal:
//   4 s on llvmpipe, 600 MB at most, the window held at most 100 ms), with
//   kept_MB, the memory the process still holds once the preview is closed.
//   Run this one under xvfb-run -a with QT_QPA_PLATFORM=xcb, where Mesa's
//   software renderer draws into a window.
// Each reports peak_MB, the resident-memory high-water mark of the run, and
// held_ms, the longest time the GUI thread did not get back to its event
// loop (a 10 ms timer counts its turns).

#include "BenchmarkSupport.h"
#include "ProgramBenchSupport.h"

#include "editing/Preferences.h"
#include "editing/SymbolClipboard.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorWorkspace.h"
#include "preview3d/Stage3DOrbitView.h"
#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewView.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <functional>

using namespace rivora;

using benchsupport::openedWindow;
using benchsupport::runUntil;

namespace {

using benchsupport::PaintCounter;

QTemporaryDir& scratch()
{
    static QTemporaryDir directory;
    return directory;
}

tarvelo::EditorWorkspace& workspaceOf(tarvelo::DocumentWindow& window)
{
    return *window.findChild<tarvelo::EditorWorkspace*>();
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

// The program with its editor windows as the user gets them (inspector,
// symbol library, production pane), with settings of its own in `name` and
// the analytics question answered so that it opens over no window.
std::unique_ptr<tarvelo::TarveloApp> program(const QString& name)
{
    auto preferences =
        std::make_unique<tarvelo::Preferences>(scratch().filePath(name + QStringLiteral(".ini")));
    preferences->setReopenLastProject(false);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
    return std::make_unique<tarvelo::TarveloApp>(std::move(preferences));
}

// ---- A long label pasted ------------------------------------------------------

void BM_PasteLongLabelAndDraw(benchmark::State& state)
{
    const std::unique_ptr<tarvelo::TarveloApp> app = program(QStringLiteral("paste"));
    tarvelo::DocumentController& documents = app->documents();
    const QString label(state.range(0) * 1'000'000, u'x');
    double held = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tarvelo::DocumentWindow* window = documents.newDocument(RivoraProject::newDocument());
        window->show();
        runUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        PlotItem item = fixtures::catalogItem(QStringLiteral("tvl.audio.microphone.v1"),
                                              window->document().project().layers.first().id, {0, 0}, label);
        tarvelo::SymbolClipboard clipboard;
        clipboard.items = {item};
        clipboard.write(QGuiApplication::clipboard());
        StageCanvasView& canvas = canvasOf(*window);
        PaintCounter paints(canvas);
        benchsupport::resetPeakMemory();
        state.ResumeTiming();

        benchsupport::HeldMeter meter;
        workspaceOf(*window).session().paste(std::nullopt);
        const bool shown = runUntil([&] {
            return window->document().project().items.size() == 1 && paints.painted > 0 &&
                   canvas.project().items.size() == 1;
        });
        held = std::max(held, meter.longestMs());
        peak = std::max(peak, benchsupport::peakMemoryMB());
        state.PauseTiming();
        if (!shown) state.SkipWithError("the pasted symbol was not drawn");
        closeWindow(window);
        state.ResumeTiming();
    }
    state.counters["held_ms"] = held;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_PasteLongLabelAndDraw)
    ->ArgName("MB")
    ->Arg(10)
    ->Arg(149)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// ---- Large packages opened ------------------------------------------------------

// 20,000 symbols cycling through every model of the catalogue's profiles,
// with or without labels.
RivoraProject twentyThousand(bool labels)
{
    RivoraProject project = fixtures::profileFestivalProject(20'000);
    for (qsizetype i = 0; i < project.items.size(); ++i)
        project.items[i].label = labels ? QStringLiteral("Item %1").arg(i + 1) : QString();
    return project;
}

// 5,000 labelled symbols stacked on the stage's centre.
RivoraProject stacked()
{
    RivoraProject project = RivoraProject::newDocument();
    const QUuid layer = project.layers.first().id;
    static const char* const ids[] = {"tvl.audio.microphone.v1", "tvl.audio.wedge.v1", "tvl.utility.di.v1"};
    for (int i = 0; i < 5'000; ++i)
        project.items.append(
            fixtures::catalogItem(QLatin1String(ids[i % 3]), layer, {0, 0}, QStringLiteral("Mic %1").arg(i)));
    return project;
}

// The plot of run `run`, moved a little to the right for each run: each
// run opens a plot that was not drawn before, so that neither the labels
// nor the symbol pictures of an earlier run (kept for a pixel phase) are
// reused.
RivoraProject moved(RivoraProject project, int run)
{
    for (PlotItem& item : project.items)
        item.position.x += 37 * run;
    return project;
}

QString packageOf(const QString& name, const RivoraProject& project)
{
    const QString path = scratch().filePath(name + QStringLiteral(".tarvelo"));
    if (!QFileInfo::exists(path)) DocumentPackage::writePackage({project, {}}, path);
    return path;
}

// Opens a window with `open` (given the number of the run) and runs the
// event loop until its canvas has drawn; the time counts both.
void openUntilDrawn(benchmark::State& state,
                    const std::function<tarvelo::DocumentWindow*(tarvelo::DocumentController&, int)>& open)
{
    const std::unique_ptr<tarvelo::TarveloApp> app = program(QStringLiteral("open"));
    tarvelo::DocumentController& documents = app->documents();
    double held = 0, peak = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchsupport::resetPeakMemory();
        state.ResumeTiming();
        benchsupport::HeldMeter meter;
        tarvelo::DocumentWindow* window = open(documents, run++);
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        PaintCounter paints(canvasOf(*window));
        const bool drawn = runUntil([&] {
            return window->windowHandle() && window->windowHandle()->isExposed() && paints.painted > 0;
        });
        held = std::max(held, meter.longestMs());
        peak = std::max(peak, benchsupport::peakMemoryMB());
        state.PauseTiming();
        if (!drawn) state.SkipWithError("the canvas was not drawn");
        closeWindow(window);
        state.ResumeTiming();
    }
    state.counters["held_ms"] = held;
    state.counters["peak_MB"] = peak;
}

// The project text of 20,000 symbols (14 MB, more with labels) is larger than
// a package may hold (maximumProjectBytes), so this case decodes and checks
// that text as reading a package does, past the size check, and opens the
// document in a window with the package's path.
void BM_OpenTwentyThousandSymbols(benchmark::State& state)
{
    const bool labels = state.range(0) == 1;
    const RivoraProject project = twentyThousand(labels);
    QList<QByteArray> texts;
    for (int run = 0; run < state.max_iterations; ++run)
        texts.append(encodeJsonData(moved(project, run), JsonStyle::package));
    const QString path = scratch().filePath(labels ? QStringLiteral("Labelled.tarvelo")
                                                   : QStringLiteral("Unlabelled.tarvelo"));
    openUntilDrawn(state, [&](tarvelo::DocumentController& documents, int run) {
        RivoraProject opened = decodeJsonData<RivoraProject>(texts[run], JsonStyle::package);
        DocumentValidation::validate(opened);
        return documents.showDocument(
            std::make_unique<RivoraDocument>(std::move(opened), EmbeddedAssetFiles{}, false), path);
    });
}
BENCHMARK(BM_OpenTwentyThousandSymbols)
    ->ArgName("labels")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_OpenFiveThousandStacked(benchmark::State& state)
{
    QStringList packages;
    for (int run = 0; run < state.max_iterations; ++run)
        packages.append(packageOf(QStringLiteral("Stacked %1").arg(run), moved(stacked(), run)));
    openUntilDrawn(state, [&](tarvelo::DocumentController& documents, int run) {
        return openedWindow(documents, packages[run]);
    });
}
BENCHMARK(BM_OpenFiveThousandStacked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Dense and orderly plots opened until every label is drawn ------------------

// The plot of a shape: 0 dense (random sizes, turns and places over 12 x 8 m),
// 1 the same spread over 60 x 40 m, 2 orderly (a festival grid).
RivoraProject plotOfShape(int shape, int count)
{
    switch (shape) {
    case 0:
        return fixtures::denseProject(count);
    case 1:
        return fixtures::denseProject(count, 60'000, 40'000);
    default: {
        RivoraProject project = fixtures::profileFestivalProject(count);
        for (qsizetype i = 0; i < project.items.size(); ++i)
            project.items[i].label = QStringLiteral("Item %1").arg(i + 1);
        return project;
    }
    }
}

// The package of the plot, its project text written without indentation, as
// another program may write it: the package's own indented text of 20,000
// symbols is over the 10 MB a package may hold.
QString compactPackageOf(const QString& name, const RivoraProject& project)
{
    const QString path = scratch().filePath(name + QStringLiteral(".tarvelo"));
    DocumentPackage::writePackage({RivoraProject::newDocument(), {}}, path);
    const QByteArray text =
        QJsonDocument::fromJson(encodeJsonData(project, JsonStyle::package)).toJson(QJsonDocument::Compact);
    QFile file(QDir(path).filePath(DocumentPackage::projectFileName));
    if (text.size() > DocumentPackage::maximumProjectBytes ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return {};
    return path;
}

// Opens the plot's package as the command line and File > Open do, and runs
// the event loop until the canvas has drawn every symbol (symbols_ms) and
// then every label (labels_ms, also the time of the run), with the window's
// longest hold and the peak memory over both.
void BM_OpenUntilLabelled(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int shape = int(state.range(1));
    const RivoraProject project = plotOfShape(shape, count);
    QStringList packages;
    for (int run = 0; run < state.max_iterations; ++run) {
        packages.append(compactPackageOf(QStringLiteral("Plot %1 %2 %3").arg(count).arg(shape).arg(run),
                                         moved(project, run)));
        if (packages.constLast().isEmpty()) {
            state.SkipWithError("the plot's project text is larger than a package may hold");
            return;
        }
    }
    const std::unique_ptr<tarvelo::TarveloApp> app = program(QStringLiteral("labelled"));
    tarvelo::DocumentController& documents = app->documents();
    double held = 0, peak = 0, symbols = 0, labels = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchsupport::resetPeakMemory();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        benchsupport::HeldMeter meter;
        tarvelo::DocumentWindow* window = openedWindow(documents, packages[run++]);
        if (!window) {
            state.SkipWithError("the document did not open");
            break;
        }
        StageCanvasView& canvas = canvasOf(*window);
        PaintCounter paints(canvas);
        bool placed = false;
        int paintsWhenPlaced = 0;
        const QMetaObject::Connection connection =
            QObject::connect(&canvas, &StageCanvasView::labelsPlaced, [&] {
                placed = true;
                paintsWhenPlaced = paints.painted;
            });
        const bool drawn = runUntil([&] {
            return window->windowHandle() && window->windowHandle()->isExposed() && paints.painted > 0;
        });
        symbols = std::max(symbols, double(clock.elapsed()));
        const bool labelled = drawn && runUntil([&] { return placed && paints.painted > paintsWhenPlaced; });
        labels = std::max(labels, double(clock.elapsed()));
        QObject::disconnect(connection);
        held = std::max(held, meter.longestMs());
        peak = std::max(peak, benchsupport::peakMemoryMB());
        state.PauseTiming();
        if (!drawn)
            state.SkipWithError("the canvas was not drawn");
        else if (!labelled)
            state.SkipWithError("the labels were not drawn");
        closeWindow(window);
        state.ResumeTiming();
    }
    state.counters["symbols_ms"] = symbols;
    state.counters["labels_ms"] = labels;
    state.counters["held_ms"] = held;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_OpenUntilLabelled)
    ->ArgNames({"symbols", "shape"})
    ->Args({2'000, 0})
    ->Args({20'000, 0})
    ->Args({20'000, 1})
    ->Args({2'000, 2})
    ->Args({20'000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// ---- Revert to Saved of a large plot -----------------------------------------------

// An edited window of the dense plot's package reverted to it as File >
// Revert to Saved does once its question is answered, and the event loop run
// until the canvas has drawn the plot read again (the time of the run), with
// the window's longest hold.
void BM_RevertUntilDrawn(benchmark::State& state)
{
    const int count = int(state.range(0));
    const RivoraProject project = fixtures::denseProject(count);
    const QString package = compactPackageOf(QStringLiteral("Reverted %1").arg(count), project);
    if (package.isEmpty()) {
        state.SkipWithError("the plot's project text is larger than a package may hold");
        return;
    }
    const std::unique_ptr<tarvelo::TarveloApp> app = program(QStringLiteral("revert"));
    tarvelo::DocumentController& documents = app->documents();
    tarvelo::DocumentWindow* window = openedWindow(documents, package);
    if (!window) {
        state.SkipWithError("the document did not open");
        return;
    }
    StageCanvasView& canvas = canvasOf(*window);
    {
        PaintCounter first(canvas);
        runUntil([&] {
            return window->windowHandle() && window->windowHandle()->isExposed() && first.painted > 0;
        });
    }
    // Answers each revert question with Revert.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            for (QAbstractButton* button : question->buttons())
                if (question->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    });
    answer.start();
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The unsaved edit: the first symbol deleted.
        window->document().perform(rivora::DocumentCommand::deleteItems({project.items.constFirst().id}),
                                   QStringLiteral("Delete"), &window->undoStack());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        benchsupport::HeldMeter meter;
        PaintCounter paints(canvas);
        bool ended = false;
        bool reverted = false;
        int paintsAtEnd = 0;
        documents.revert(*window, &documents, [&](bool done) {
            ended = true;
            reverted = done;
            paintsAtEnd = paints.painted;
        });
        const bool drawn = runUntil([&] { return ended && paints.painted > paintsAtEnd; });
        held = std::max(held, meter.longestMs());
        state.PauseTiming();
        if (!reverted || window->document().project().items.size() != count)
            state.SkipWithError("the plot was not reverted");
        else if (!drawn)
            state.SkipWithError("the canvas was not drawn");
        state.ResumeTiming();
    }
    state.counters["held_ms"] = held;
    closeWindow(window);
}
BENCHMARK(BM_RevertUntilDrawn)
    ->ArgName("symbols")
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// ---- The 3D preview of 20,000 symbols ---------------------------------------------

void BM_Preview3DFirstFullFrame(benchmark::State& state)
{
    // The orbit view is an OpenGL widget, which the offscreen platform the
    // other cases run on does not offer.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        !Stage3DSnapshot::isRenderingAvailable()) {
        state.SkipWithError("no OpenGL window: run under xvfb-run -a with QT_QPA_PLATFORM=xcb");
        return;
    }
    tarvelo::Preferences preferences(scratch().filePath(QStringLiteral("preview.ini")));
    tarvelo::DocumentController documents(preferences);
    tarvelo::DocumentWindow* window = documents.newDocument(twentyThousand(true));
    window->show();
    // The document window draws its plot before the preview opens, and
    // again where the preview uncovers it when it closes: neither is timed.
    PaintCounter plot(*window->centralWidget());
    const auto plotDrawn = [&] {
        runUntil([&] { return window->windowHandle()->isExposed() && plot.painted > 0; }, 10);
        plot.painted = 0;
    };
    runUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    plotDrawn();
    double held = 0, peak = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchsupport::resetPeakMemory();
        const double before = benchsupport::residentMemoryMB();
        state.ResumeTiming();
        benchsupport::HeldMeter meter;
        auto* preview = tarvelo::Stage3DPreviewView::present(window->session(), {}, window);
        tarvelo::Stage3DOrbitView* view = preview->orbitView();
        bool full = false;
        if (view)
            QObject::connect(view, &tarvelo::Stage3DOrbitView::frameShown, view, [&] {
                full = full || (preview->controller().model() &&
                                view->lastFrame().detailThreshold == Scene3DRenderer::defaultDetailThreshold);
            });
        const bool shown = view && runUntil([&] { return full; });
        held = std::max(held, meter.longestMs());
        peak = std::max(peak, benchsupport::peakMemoryMB());
        state.PauseTiming();
        if (!shown) state.SkipWithError("the full frame did not reach the window");
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        plotDrawn();
        // The closed preview's scene is taken apart on the pool.
        QThreadPool::globalInstance()->waitForDone();
        kept = std::max(kept, benchsupport::residentMemoryMB() - before);
        state.ResumeTiming();
    }
    state.counters["held_ms"] = held;
    state.counters["peak_MB"] = peak;
    state.counters["kept_MB"] = kept;
    closeWindow(window);
}
BENCHMARK(BM_Preview3DFirstFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
