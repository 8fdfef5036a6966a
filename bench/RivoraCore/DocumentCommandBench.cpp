// Applying and undoing a move of symbols on a large plot.
#include <RivoraCore/DocumentCommand.h>

#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

constexpr int projectItemCount = 2000;

RivoraProject largeProject()
{
    RivoraProject project = RivoraProject::newDocument();
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < projectItemCount; ++i) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::microphone;
        item.assetID = QStringLiteral("microphone.vocal");
        item.position = {double(i % 50) * 200 - 5000, double(i / 50) * 200 - 4000};
        item.size = {300, 300};
        item.layerID = layer;
        item.label = QStringLiteral("Mic %1").arg(i);
        project.items.append(item);
    }
    return project;
}

// The moved items: every (2000 / n)-th item of the project, shifted by 100 mm.
DocumentCommand moveCommand(const RivoraProject& project, int moved)
{
    QList<PlotItem> items;
    const int stride = projectItemCount / moved;
    for (int i = 0; i < projectItemCount && items.size() < moved; i += stride) {
        PlotItem item = project.items.at(i);
        item.position.x += 100;
        items.append(item);
    }
    return DocumentCommand::replaceItems(items);
}

const CommandClock clock = [] { return QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC); };

// Apply the move to the live project, then its inverse (one edit and its undo).
void BM_ReplaceItemsApplyAndInvert(benchmark::State& state)
{
    RivoraProject project = largeProject();
    const DocumentCommand command = moveCommand(project, int(state.range(0)));
    for (auto _ : state) {
        const CommandResult done = command.apply(project, clock);
        const CommandResult undone = done.inverse.apply(project, clock);
        benchmark::DoNotOptimize(undone.changes.changedItemIDs.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceItemsApplyAndInvert)->Arg(1)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The editor's path: apply to a fresh copy first (for validation), then to the
// document's project, then undo there. Includes the copy-on-write of the item list.
void BM_ReplaceItemsOnCopyThenLiveThenUndo(benchmark::State& state)
{
    const RivoraProject live = largeProject();
    const DocumentCommand command = moveCommand(live, int(state.range(0)));
    for (auto _ : state) {
        RivoraProject trial = live;
        command.apply(trial, clock);
        RivoraProject document = live;
        const CommandResult done = command.apply(document, clock);
        done.inverse.apply(document, clock);
        benchmark::DoNotOptimize(document.items.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceItemsOnCopyThenLiveThenUndo)->Arg(1)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
