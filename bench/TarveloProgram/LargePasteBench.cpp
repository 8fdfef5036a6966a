// 10,000 symbols (the clipboard's own limit) of a dense plot pasted into a
// document window through the system clipboard, then the paste undone and
// redone, then the 10,000 deleted, each until the canvas has drawn the result.
// The plot: symbols cycling through the catalogue, positions uniformly random
// over a 12 x 8 m stage, widths and depths uniformly random from 0.3 to 2 m,
// rotations uniformly random from 0 to 360 degrees, labels "Ch 0" ... , or
// those labels filled up to 14.5 KB each (label_KB). With shown:0 the labels
// are hidden (each symbol's "show label" off): they are carried but neither
// placed nor drawn, which leaves out the canvas's label placement. With
// painted:0 the canvas does not paint at all (its updates are off) and a step
// ends once the canvas holds the new project: what the rest of the window
// holds (document, session, panels, the canvas's own upkeep).
// Goals: the window held at most 100 ms at every step (held_ms, the longest
// time the GUI thread did not get back to its event loop, counted by a 10 ms
// timer), peak_MB at most 600 MB (the resident-memory high-water mark of a
// run, from the program's memory just before the paste with the clipboard's
// own copy of the content included).
// Each step reports its own time and hold: paste_ms / paste_held_ms,
// undo_*, redo_*, select_all_held_ms (Select All before the delete),
// delete_*.

#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "editing/SymbolClipboard.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorWorkspace.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCatalog/SymbolCatalog.h>

#include <TarveloTestSupport/RenderFixtures.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <functional>
#include <malloc.h>

using namespace rivora;

using benchsupport::runUntil;

namespace {

constexpr int symbolCount = 10'000;

// Remembers how many symbols the canvas held at its latest paint.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(StageCanvasView& canvas) : m_canvas(canvas) { canvas.installEventFilter(this); }
    qsizetype paintedItems = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) paintedItems = m_canvas.project().items.size();
        return false;
    }

private:
    StageCanvasView& m_canvas;
};

// The dense plot's symbols on `layer`, labelled "Ch <n>" and filled with
// "x" up to `labelCharacters` when that is longer.
QList<PlotItem> densePlot(int count, qsizetype labelCharacters, bool shown, const QUuid& layer)
{
    const QList<SymbolDescriptor>& catalogue = SymbolCatalog::builtIn();
    QRandomGenerator random(69);
    const auto uniform = [&](double low, double high) {
        return low + random.generateDouble() * (high - low);
    };
    QList<PlotItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString label = QStringLiteral("Ch %1").arg(i);
        if (label.size() < labelCharacters) label += QString(labelCharacters - label.size(), u'x');
        PlotItem item = fixtures::catalogItem(catalogue[i % catalogue.size()].id, layer,
                                              {uniform(-6000, 6000), uniform(-4000, 4000)}, label);
        item.size = {uniform(300, 2000), uniform(300, 2000)};
        item.rotationDegrees = uniform(0, 360);
        item.style.labelVisible = shown;
        items.append(item);
    }
    return items;
}

RivoraProject emptyStage()
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {12'000, 8'000};
    return project;
}

struct Step {
    double ms = 0;
    double held = 0;
};

void BM_PasteTenThousandSymbols(benchmark::State& state)
{
    // The program with its editor windows as the user gets them (inspector,
    // symbol library, production pane), the analytics question answered.
    QTemporaryDir scratch;
    auto preferences = std::make_unique<tarvelo::Preferences>(scratch.filePath(QStringLiteral("paste.ini")));
    preferences->setReopenLastProject(false);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
    tarvelo::TarveloApp app(std::move(preferences));
    tarvelo::DocumentController& documents = app.documents();
    const qsizetype labelCharacters = qsizetype(state.range(0)) * 100;
    const bool shown = state.range(1) == 1;
    const bool painted = state.range(2) == 1;

    {
        tarvelo::SymbolClipboard clipboard;
        clipboard.items = densePlot(symbolCount, labelCharacters, shown, emptyStage().layers.first().id);
        clipboard.write(QGuiApplication::clipboard());
    }
    QThreadPool::globalInstance()->waitForDone();

    Step paste, undo, redo, selectAll, remove;
    double peak = 0;
    const auto measure = [](Step& step, const std::function<void()>& act, const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        benchsupport::HeldMeter meter;
        act();
        const bool finished = runUntil(done);
        step.ms = std::max(step.ms, double(clock.nsecsElapsed()) / 1e6);
        step.held = std::max(step.held, meter.longestMs());
        return finished;
    };
    for (auto _ : state) {
        state.PauseTiming();
        tarvelo::DocumentWindow* window = documents.newDocument(emptyStage());
        StageCanvasView& canvas = window->findChild<tarvelo::EditorCanvas*>()->view();
        PaintWatch paints(canvas);
        window->show();
        runUntil([&] {
            return window->windowHandle() && window->windowHandle()->isExposed() && paints.paintedItems == 0;
        });
        canvas.setUpdatesEnabled(painted);
        tarvelo::EditorSession& session = window->session();
        QThreadPool::globalInstance()->waitForDone();
        // What the benchmark freed before (the plot it built and encoded
        // for the clipboard, the window of the run before) goes back to the
        // system first: the allocator keeps freed memory resident, and the
        // peak counted it as the paste's.
        malloc_trim(0);
        benchsupport::resetPeakMemory();
        state.ResumeTiming();

        const auto drawn = [&](qsizetype count) {
            return [&, count] {
                return window->document().project().items.size() == count &&
                       (painted ? paints.paintedItems == count : canvas.project().items.size() == count);
            };
        };
        bool ok = measure(
            paste, [&] { session.paste(std::nullopt); }, drawn(symbolCount));
        ok = ok && window->undoStack().count() == 1;
        ok = ok && measure(
                       undo, [&] { window->undoStack().undo(); }, drawn(0));
        ok = ok && measure(
                       redo, [&] { window->undoStack().redo(); }, drawn(symbolCount));
        // Select All and Delete are two keys, each a turn of its own.
        ok = ok && measure(
                       selectAll, [&] { session.selectAllSymbols(); },
                       [&] { return session.selection().size() == symbolCount; });
        ok = ok && measure(
                       remove, [&] { session.deleteSelection(); }, drawn(0));
        peak = std::max(peak, benchsupport::peakMemoryMB());

        state.PauseTiming();
        if (!ok) state.SkipWithError("a step did not reach the canvas");
        window->undoStack().setClean();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
        if (!ok) break;
    }
    state.counters["label_KB"] = double(labelCharacters) / 1000;
    state.counters["paste_ms"] = paste.ms;
    state.counters["paste_held_ms"] = paste.held;
    state.counters["undo_ms"] = undo.ms;
    state.counters["undo_held_ms"] = undo.held;
    state.counters["redo_ms"] = redo.ms;
    state.counters["redo_held_ms"] = redo.held;
    state.counters["select_all_held_ms"] = selectAll.held;
    state.counters["delete_ms"] = remove.ms;
    state.counters["delete_held_ms"] = remove.held;
    state.counters["held_ms"] = std::max({paste.held, undo.held, redo.held, selectAll.held, remove.held});
    state.counters["peak_MB"] = peak;
}
// The argument is the label's length in hundreds of characters: short
// labels, and 14.5 KB.
BENCHMARK(BM_PasteTenThousandSymbols)
    ->ArgNames({"label_100chars", "shown", "painted"})
    ->Args({0, 1, 1})
    ->Args({145, 1, 1})
    ->Args({0, 0, 1})
    ->Args({145, 0, 1})
    ->Args({0, 1, 0})
    ->Args({145, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
