// The editor's edit path on a festival-size project: moving every one of
// 10,000 symbols through the window (copy, apply, validate, perform on the
// document with its undo step; goal: at most 50 ms), and the preflight of
// 10,000 symbols and 10,000 inputs that the window keeps per change (goal:
// at most 4 ms).

#include "BenchmarkSupport.h"

#include "session/EditorSession.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/PreflightEngine.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QGuiApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

using namespace rivora;
using namespace tarvelo;

namespace {

// Each input gets its own channel number, and each symbol a grid place and an id of its own, so no
// two symbols coincide. Either count may be zero, which leaves that list as the new document has
// it.
RivoraProject festivalProject(int symbols, int inputs)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {60000, 40000};
    // Relies on a new document having at least one layer, since first() must not be called on an
    // empty list.
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < symbols; ++i) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::instrument;
        item.assetID = QStringLiteral("tvl.instrument.drums.v1");
        // Fills rows of 100 from the top left, around an origin at the stage's centre. With 10,000
        // symbols the last one, i = 9999, lands at x = -29000 + 99 * 580 = 28420 and y = -19000 +
        // 99 * 380 = 18620, inside the half extents of 30000 and 20000.
        item.position = {-29000.0 + (i % 100) * 580, -19000.0 + (i / 100) * 380};
        item.size = {400, 300};
        item.layerID = layer;
        item.label = QStringLiteral("Item %1").arg(i);
        project.items.append(item);
    }
    for (int i = 0; i < inputs; ++i) {
        InputChannel input;
        input.id = QUuid::createUuid();
        input.channel = i + 1;
        input.source = QStringLiteral("Source %1").arg(i + 1);
        project.inputs.append(input);
    }
    return project;
}

void BM_MoveAllSymbolsThroughTheEditPath(benchmark::State& state)
{
    // Declared before the session, which is handed its address, so that it is destroyed after it.
    QUndoStack undo;
    EditorSession session(std::make_unique<RivoraDocument>(festivalProject(int(state.range(0)), 0),
                                                           EmbeddedAssetFiles{}, false),
                          &undo);
    QSet<QUuid> all;
    for (const PlotItem& item : session.project().items)
        all.insert(item.id);
    // The sign flips after each move, so the plot shifts by 1 and back: every iteration changes
    // positions, yet the symbols never drift off the stage.
    double step = 1;
    for (auto _ : state) {
        session.moveItems(all, {step, 0});
        step = -step;
    }
    // Commands held once the loop ends; QUndoStack counts merged ones as one.
    state.counters["undoSteps"] = double(undo.count());
}
BENCHMARK(BM_MoveAllSymbolsThroughTheEditPath)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_PreflightOfTenThousandSymbolsAndInputs(benchmark::State& state)
{
    // Built outside the loop, so only the inspection is timed.
    const RivoraProject project = festivalProject(10'000, 10'000);
    const QSet<QString>& known = SymbolCatalog::knownAssetIDs();
    for (auto _ : state)
        benchmark::DoNotOptimize(PreflightEngine::inspect(project, known));
}
BENCHMARK(BM_PreflightOfTenThousandSymbolsAndInputs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
}
