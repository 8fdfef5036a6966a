// Drawing whole plots into a 1440 x 900 canvas image, and label placement
// alone. Goals on one core: 500 items within 8 ms, 2,000 within 16 ms, label
// placement of 500 items within 2 ms.

#include "../../RivoraRendering/src/StageRendererPasses.h"
#include "../../RivoraRendering/tests/RenderFixtures.h"

#include <RivoraRendering/StageRenderer.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

const QSize canvasSize(1440, 900);

StageRenderOptions canvasOptions()
{
    return StageRenderOptions{.drawWorkspace = true,
                              .drawHeader = true,
                              .drawSelection = true,
                              .zoomFactor = 1,
                              .panOffset = {},
                              .handleStyle = SelectionHandleStyle::standard()};
}

QSet<QUuid> everyTenth(const RivoraProject& project)
{
    QSet<QUuid> selected;
    for (qsizetype i = 0; i < project.items.size(); i += 10)
        selected.insert(project.items[i].id);
    return selected;
}

// Draws the whole plot into a canvas-sized image once per iteration.
void drawRepeatedly(benchmark::State& state, const RivoraProject& project, const QSet<QUuid>& selected)
{
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        StageRenderer::draw(project, painter, QRectF(QPointF(), canvasSize), {}, selected,
                            RenderCoordinateSystem::topLeft, canvasOptions());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_DrawWholePlot(benchmark::State& state)
{
    const RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    const QSet<QUuid> selected = everyTenth(project);
    drawRepeatedly(state, project, selected);
    state.SetLabel(std::to_string(project.items.size()) + " items");
}
BENCHMARK(BM_DrawWholePlot)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same with symbols spread so that most labels find a free place.
void BM_DrawSpreadPlot(benchmark::State& state)
{
    const RivoraProject project = fixtures::spreadProject(int(state.range(0)));
    const QSet<QUuid> selected = everyTenth(project);
    drawRepeatedly(state, project, selected);
}
BENCHMARK(BM_DrawSpreadPlot)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DrawBandPlot(benchmark::State& state)
{
    const RivoraProject project = fixtures::bandProject();
    drawRepeatedly(state, project, {project.items[7].id});
}
BENCHMARK(BM_DrawBandPlot)->Unit(benchmark::kMillisecond);

void BM_PlaceLabels(benchmark::State& state)
{
    const RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), canvasOptions());
    for (auto _ : state)
        benchmark::DoNotOptimize(StageRenderer::placeLegendLabels(project.items, viewport));
}
BENCHMARK(BM_PlaceLabels)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DrawNoLabels(benchmark::State& state)
{
    RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    for (auto& item : project.items)
        item.style.labelVisible = false;
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        StageRenderer::draw(project, painter, QRectF(QPointF(), canvasSize), {}, {},
                            RenderCoordinateSystem::topLeft, canvasOptions());
        painter.end();
    }
}
BENCHMARK(BM_DrawNoLabels)->Arg(1)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
void BM_DrawLabelPlates(benchmark::State& state)
{
    const RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), canvasOptions());
    const auto labels = StageRenderer::placeLegendLabels(project.items, viewport);
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& l : labels)
            StageRenderer::drawLabelPlate(l.text, l.placement, painter, l.fontSize);
        painter.end();
    }
}
BENCHMARK(BM_DrawLabelPlates)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_PlaceSpreadLabels(benchmark::State& state)
{
    const RivoraProject project = fixtures::spreadProject(int(state.range(0)));
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), canvasOptions());
    for (auto _ : state)
        benchmark::DoNotOptimize(StageRenderer::placeLegendLabels(project.items, viewport));
}
BENCHMARK(BM_PlaceSpreadLabels)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
