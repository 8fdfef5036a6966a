// The 3D scene: building it, the export image and one frame, drawn with
// OpenGL (run under xvfb-run; Mesa's software renderer draws). Goals: a scene
// of 1,000 items within 300 ms, a 2400 x 1500 export of 200 items within
// 0.5 s, a 1280 x 800 frame of 500 items within 33 ms; a festival plot of
// 500 items using every model.

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DScene.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

void placeCamera(Stage3DScene& scene, double aspect, double height)
{
    Stage3DCamera camera;
    camera.reset(scene.project().stage.audienceEdge);
    camera.apply(scene, aspect, height);
}

void BM_SceneBuild(benchmark::State& state)
{
    const RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    for (auto _ : state) {
        Stage3DScene scene(project, {});
        benchmark::DoNotOptimize(scene.fallbackCount());
    }
}
BENCHMARK(BM_SceneBuild)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state)
{
    Stage3DScene scene(fixtures::crowdedProject(int(state.range(0))), {});
    placeCamera(scene, 2400.0 / 1500, 1500);
    if (!Stage3DSnapshot::isRenderingAvailable()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Stage3DSnapshot::image(scene, QSizeF(2400, 1500), false));
}
BENCHMARK(BM_Snapshot)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State& state)
{
    Stage3DScene scene(fixtures::crowdedProject(int(state.range(0))), {});
    placeCamera(scene, 1280.0 / 800, 800);
    if (state.range(2) == 0) scene.showLabels(false);
    Scene3DOffscreenRenderer renderer;
    if (!renderer.isValid()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return;
    }
    const int samples = int(state.range(1));
    renderer.drawFrame(scene, QSize(1280, 800), samples); // meshes and textures go to the card once
    for (auto _ : state)
        renderer.drawFrame(scene, QSize(1280, 800), samples);
    state.counters["draw calls"] = renderer.lastFrame().drawCalls;
    state.counters["nodes"] = renderer.lastFrame().drawnNodes;
}
BENCHMARK(BM_Frame)
    ->Args({500, 4, 1})
    ->Args({500, 0, 1})
    ->Args({500, 0, 0})
    ->Args({10, 0, 0})
    ->Unit(benchmark::kMillisecond);

// A festival plot of 500 items cycling through every catalogue symbol, so
// that every model is built.
RivoraProject festivalProject(int count)
{
    int columns = 0;
    RivoraProject project =
        fixtures::gridStageProject(QStringLiteral("Festival %1").arg(count), count, columns);
    const QList<SymbolDescriptor>& symbols = SymbolCatalog::builtIn();
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < count; ++i) {
        const double x = -project.stage.size.width / 2 + 600 + (i % columns) * 1200;
        const double y = -project.stage.size.height / 2 + 600 + (i / columns) * 1200;
        PlotItem item = fixtures::catalogItem(symbols[i % symbols.size()].id, layer, {x, y});
        item.size = {std::min(item.size.width, 1100.0), std::min(item.size.height, 1100.0)};
        item.rotationDegrees = (i % 4) * 90;
        project.items.append(item);
    }
    return project;
}

void BM_FestivalScene(benchmark::State& state)
{
    const RivoraProject project = festivalProject(int(state.range(0)));
    for (auto _ : state) {
        Stage3DScene scene(project, {});
        benchmark::DoNotOptimize(scene.fallbackCount());
    }
}
BENCHMARK(BM_FestivalScene)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_FestivalFrame(benchmark::State& state)
{
    Stage3DScene scene(festivalProject(int(state.range(0))), {});
    placeCamera(scene, 1280.0 / 800, 800);
    Scene3DOffscreenRenderer renderer;
    if (!renderer.isValid()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return;
    }
    renderer.drawFrame(scene, QSize(1280, 800));
    for (auto _ : state)
        renderer.drawFrame(scene, QSize(1280, 800));
    state.counters["draw calls"] = renderer.lastFrame().drawCalls;
    state.counters["nodes"] = renderer.lastFrame().drawnNodes;
}
BENCHMARK(BM_FestivalFrame)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
