// The 3D-support choices of one symbol in a plot of 10,000 symbols of which
// 1,000 offer a surface, some standing on others. Goal: within one frame
// (16 ms) per computation, since the inspector computes them on every rebuild.

#include "BenchmarkSupport.h"

#include "editing/inspector/InspectorRules.h"

#include <RivoraRendering/Stage3DScene.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace rivora;
using namespace tarvelo;

namespace {

RivoraProject plot()
{
    RivoraProject project = RivoraProject::newDocument();
    const QUuid layer = project.layers.first().id;
    project.items.reserve(10'000);
    for (int n = 0; n < 10'000; ++n) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.layerID = layer;
        item.position = {double(n % 100) * 100, double(n / 100) * 100};
        item.size = {500, 500};
        if (n % 10 == 0) {
            item.kind = PlotItemKind::furniture;
            item.assetID = QStringLiteral("tvl.backline.rig.keyboard-stand-single.v1");
            // Every other surface stands on the surface before it.
            if (n % 20 == 0 && n > 0) item.supportItemID = project.items.at(n - 10).id;
        } else {
            item.kind = PlotItemKind::instrument;
            item.assetID = QStringLiteral("tvl.instrument.drums.v1");
        }
        project.items.append(item);
    }
    return project;
}

void BM_SupportCandidates(benchmark::State& state)
{
    const RivoraProject project = plot();
    // A surface low in a chain, so that loop checks walk.
    const PlotItem& edited = project.items.at(10);
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<PlotItem> candidates = InspectorRules::supportCandidates(project, edited);
        count = candidates.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["candidates"] = double(count);
}
BENCHMARK(BM_SupportCandidates)->Unit(benchmark::kMillisecond);

// The same choices asked of the 3D scene one surface at a time, as a reference.
void BM_SupportCandidatesPerSurface(benchmark::State& state)
{
    const RivoraProject project = plot();
    const PlotItem& edited = project.items.at(10);
    for (auto _ : state) {
        qsizetype count = 0;
        for (const PlotItem& other : project.items) {
            if (other.id == edited.id || !Stage3DScene::supportSurfaceHeight(other)) continue;
            PlotItem copy = edited;
            copy.supportItemID = other.id;
            if (Stage3DScene::hasValidExplicitSupport(copy, project.items)) ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_SupportCandidatesPerSurface)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QCoreApplication>(argc, argv);
}
