// The 3D scene: building it, the export image and one frame, drawn with
// OpenGL (run under xvfb-run; Mesa's software renderer draws). Goals: a scene
// of 1,000 items within 300 ms, a 2400 x 1500 export of 200 items within
// 0.5 s, a 1280 x 800 frame of 500 items within 33 ms; a festival plot of
// 500 items using every model.

#include "BenchmarkSupport.h"
#include "HeavyPlot.h"
#include "scene3d/Scene3DMergedParts.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCatalog/StageCatalogExpansion.h>

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraRendering/Scene3DNode.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DModels.h>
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

// The scene of a very large plot cycling through every profile's model:
// its build alone (taking it apart is not timed) and the resident-memory
// high-water mark of the process while it stands (peak_MB).
void BM_LargeProfileFestivalScene(benchmark::State& state)
{
    const RivoraProject project = fixtures::profileFestivalProject(int(state.range(0)));
    double peak = 0;
    int nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchsupport::resetPeakMemory();
        state.ResumeTiming();
        auto scene = std::make_unique<Stage3DScene>(project, EmbeddedAssetFiles{});
        state.PauseTiming();
        peak = std::max(peak, benchsupport::peakMemoryMB());
        nodes = scene->root().descendantCount();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LargeProfileFestivalScene)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(2);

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

std::unique_ptr<Stage3DScene> benchScene(int which)
{
    if (which == 0)
        return std::make_unique<Stage3DScene>(fixtures::profileFestivalProject(500), EmbeddedAssetFiles{});
    return benchsupport::heavyScene(benchsupport::heavyProject());
}

// Scene build with its peak memory; 0: the profile festival, 1: the heavy items.
void BM_DetailedScene(benchmark::State& state)
{
    const RivoraProject project =
        state.range(0) == 0 ? fixtures::profileFestivalProject(500) : benchsupport::heavyProject();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchsupport::resetPeakMemory();
        state.ResumeTiming();
        std::unique_ptr<Stage3DScene> scene =
            state.range(0) == 0 ? std::make_unique<Stage3DScene>(project, EmbeddedAssetFiles{})
                                : benchsupport::heavyScene(project);
        benchmark::DoNotOptimize(scene->fallbackCount());
        peak = std::max(peak, benchsupport::peakMemoryMB());
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_DetailedScene)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One step of an orbit (the camera turns a little, a frame is drawn and
// finished) into a framebuffer of four samples, as the preview window draws;
// the peak memory covers the scene and the renderer. The second argument is
// the level of detail threshold in hundredths of a pixel (-1 draws every part
// on its own); the third is 1 for a frame drawn while the camera moves (one
// sample per pixel, the preview's motion threshold at 800) and 0 for a still
// frame (the preview's at 10).
void BM_DetailedOrbitFrame(benchmark::State& state)
{
    benchsupport::resetPeakMemory();
    std::unique_ptr<Stage3DScene> scene = benchScene(int(state.range(0)));
    Stage3DCamera camera;
    camera.reset(scene->project().stage.audienceEdge);
    camera.apply(*scene, 1280.0 / 800, 800);
    Scene3DOffscreenRenderer renderer;
    if (!renderer.isValid()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run -a");
        return;
    }
    if (state.range(1) < 0)
        renderer.setFullDetail(true);
    else
        renderer.setDetailThreshold(float(state.range(1)) / 100);
    renderer.setMultisampling(state.range(2) == 0);
    renderer.drawFrame(*scene, QSize(1280, 800)); // meshes go to the card once
    for (auto _ : state) {
        camera.orbit(3, 1);
        camera.apply(*scene, 1280.0 / 800, 800);
        renderer.drawFrame(*scene, QSize(1280, 800));
    }
    state.counters["draw calls"] = renderer.lastFrame().drawCalls;
    state.counters["nodes"] = renderer.lastFrame().drawnNodes;
    state.counters["triangles"] = double(renderer.lastFrame().triangles);
    state.counters["multisampled"] = renderer.lastFrame().multisampled;
    state.counters["peak_MB"] = benchsupport::peakMemoryMB();
}
BENCHMARK(BM_DetailedOrbitFrame)
    ->ArgNames({"heavy", "threshold", "moving"})
    ->ArgsProduct({{0, 1}, {-1, 10, 25, 50}, {0}})
    ->ArgsProduct({{0, 1}, {10, 400, 800, 1600}, {1}})
    ->Unit(benchmark::kMillisecond);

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
