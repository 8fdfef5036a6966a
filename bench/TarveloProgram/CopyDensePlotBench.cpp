// Select All and Copy of the dense plot (symbols cycling through the
// catalogue, random sizes from 0.3 to 2 m and random turns over a 12 x 8 m
// stage, labels "Ch <n>") through a document window's Edit menu, as the user
// chooses them, until the system clipboard holds the copied symbols.
// Goal: the window held at most 100 ms by the Copy (copy_held_ms, the longest
// time the GUI thread did not get back to its event loop, counted by a 10 ms
// timer, from the Copy until the window is quiet again). copy_ms is the time
// until the clipboard offers the content (it is written out when read), select_all_held_ms the hold of the
// Select All before it (the canvas drawing the selection included),
// payload_MB the size of what was copied. Each step starts once the canvas
// has drawn and no background work runs.

#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "editing/SymbolClipboard.h"
#include "editor/EditorCanvas.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCanvas/StageCanvas.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace rivora;

using benchsupport::runUntil;

namespace {

using benchsupport::PaintCounter;

// The bytes of our type on the clipboard; empty when it holds none.
QByteArray copiedContent()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(tarvelo::SymbolClipboard::pasteboardType()) : QByteArray();
}

void BM_SelectAllAndCopyDensePlot(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir scratch;
    auto preferences = std::make_unique<tarvelo::Preferences>(scratch.filePath(QStringLiteral("copy.ini")));
    preferences->setReopenLastProject(false);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
    preferences->setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
    tarvelo::TarveloApp app(std::move(preferences));

    tarvelo::DocumentWindow* window = app.documents().newDocument(fixtures::denseProject(count));
    StageCanvasView& canvas = window->findChild<tarvelo::EditorCanvas*>()->view();
    bool labelled = false;
    QObject::connect(&canvas, &StageCanvasView::labelsPlaced, [&] { labelled = true; });
    PaintCounter paints(canvas);
    window->show();
    const bool drawn = runUntil([&] {
        return window->windowHandle() && window->windowHandle()->isExposed() && paints.painted > 0 &&
               labelled;
    });
    auto* selectAll = window->findChild<QAction*>(QStringLiteral("selectAllAction"));
    auto* copy = window->findChild<QAction*>(QStringLiteral("copyAction"));
    if (!drawn || !selectAll || !copy) {
        state.SkipWithError("the window did not show its plot, or has no Select All and Copy");
        return;
    }
    canvas.setFocus();
    tarvelo::EditorSession& session = window->session();

    // Until the canvas has drawn what changed and nothing works in the
    // background any more, so that the Copy's hold is its own.
    const auto settle = [&] {
        QElapsedTimer quiet;
        quiet.start();
        int seen = paints.painted;
        runUntil([&] {
            if (paints.painted != seen || QThreadPool::globalInstance()->activeThreadCount() > 0) {
                seen = paints.painted;
                quiet.restart();
            }
            return quiet.elapsed() > 300;
        });
    };
    double selectHeld = 0, copyHeld = 0, copyMs = 0, payload = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        session.setSelection({});
        settle();
        state.ResumeTiming();

        {
            benchsupport::HeldMeter meter;
            selectAll->trigger();
            runUntil([&] { return session.selection().size() == count; });
            settle();
            selectHeld = std::max(selectHeld, meter.longestMs());
        }
        QElapsedTimer clock;
        clock.start();
        benchsupport::HeldMeter meter;
        copy->trigger();
        // Offered at once; written out when a paste reads it, which is the
        // paste's time, read below outside the meter.
        const bool copied =
            runUntil([&] { return tarvelo::SymbolClipboard::canPaste(QGuiApplication::clipboard()); }, 60);
        copyMs = std::max(copyMs, double(clock.nsecsElapsed()) / 1e6);
        // What the Copy set off in the window afterwards counts too.
        settle();
        copyHeld = std::max(copyHeld, meter.longestMs());

        state.PauseTiming();
        const QByteArray content = copiedContent();
        payload = double(content.size()) / 1e6;
        const std::optional<tarvelo::SymbolClipboard> read = tarvelo::SymbolClipboard::decode(content);
        // Past the clipboard's own limit a paste reads nothing: then the
        // copy is only checked to start as the plot does.
        const bool complete =
            count > tarvelo::SymbolClipboard::maximumItemCount
                ? content.startsWith("{\"items\":[{") && content.endsWith("\"isCut\":false}")
                : read && read->items == window->document().project().items;
        if (!copied || !complete) state.SkipWithError("the clipboard does not hold the plot");
        state.ResumeTiming();
        if (!copied || !complete) break;
    }
    state.counters["select_all_held_ms"] = selectHeld;
    state.counters["copy_ms"] = copyMs;
    state.counters["copy_held_ms"] = copyHeld;
    state.counters["payload_MB"] = payload;

    window->undoStack().setClean();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_SelectAllAndCopyDensePlot)
    ->ArgName("symbols")
    ->Arg(2'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Where a Copy's time goes, outside any window: the clipboard made from the
// selection (make_ms), its text (encode_ms), the text put on the system
// clipboard (write_ms).
void BM_CopyDensePlotSteps(benchmark::State& state)
{
    const RivoraProject project = fixtures::denseProject(int(state.range(0)));
    QSet<QUuid> selection;
    for (const PlotItem& item : project.items)
        selection.insert(item.id);
    double make = 0, encode = 0, write = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto copy = tarvelo::SymbolClipboard::make(selection, project, {}, false);
        make = std::max(make, double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        const std::optional<QByteArray> text = copy->encoded();
        encode = std::max(encode, double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        auto* mime = new QMimeData;
        mime->setData(tarvelo::SymbolClipboard::pasteboardType(), text.value());
        QGuiApplication::clipboard()->setMimeData(mime);
        write = std::max(write, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["make_ms"] = make;
    state.counters["encode_ms"] = encode;
    state.counters["write_ms"] = write;
}
BENCHMARK(BM_CopyDensePlotSteps)
    ->ArgName("symbols")
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
