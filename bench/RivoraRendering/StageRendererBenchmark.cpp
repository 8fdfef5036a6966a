// Drawing whole plots into a 1440 x 900 canvas image, and label placement
// alone. Goals on one core: the whole plot with labels and selection within
// 8 ms at 500 items and 16 ms at 2,000, while an item is dragged (labels
// placed afresh) and when it is repainted unchanged; placing the labels of
// 500 crowded items within 2 ms, of 2,000 within 8 ms.

#include "../../RivoraRendering/src/StageRendererPasses.h"
#include "BenchmarkSupport.h"

#include <RivoraRendering/StageRenderer.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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

// Repaints of an unchanged plot.
void BM_DrawWholePlot(benchmark::State& state)
{
    const RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    const QSet<QUuid> selected = everyTenth(project);
    drawRepeatedly(state, project, selected);
    state.SetLabel(std::to_string(project.items.size()) + " items");
}
BENCHMARK(BM_DrawWholePlot)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every drawing follows a move of one item, as while dragging it, so that
// the labels are placed afresh each time.
void BM_DrawWhileDragging(benchmark::State& state)
{
    RivoraProject project = fixtures::crowdedProject(int(state.range(0)));
    const QSet<QUuid> selected = everyTenth(project);
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    PlotItem& dragged = project.items[project.items.size() / 2];
    int step = 0;
    for (auto _ : state) {
        dragged.position.x += (step++ % 2 == 0) ? 10 : -10;
        QPainter painter(&image);
        StageRenderer::draw(project, painter, QRectF(QPointF(), canvasSize), {}, selected,
                            RenderCoordinateSystem::topLeft, canvasOptions());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawWhileDragging)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PlaceLabels)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// The same on the pass's own thread, without helpers: what the overlap
// tallies cost without the threads' noise.
void BM_PlaceLabelsOnOneThread(benchmark::State& state)
{
    const int helpers = StageRenderer::setLabelPassHelpers(0);
    BM_PlaceLabels(state);
    StageRenderer::setLabelPassHelpers(helpers);
}
BENCHMARK(BM_PlaceLabelsOnOneThread)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_DrawLabelPlates)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PlaceSpreadLabels(benchmark::State& state)
{
    const RivoraProject project = fixtures::spreadProject(int(state.range(0)));
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), canvasOptions());
    for (auto _ : state)
        benchmark::DoNotOptimize(StageRenderer::placeLegendLabels(project.items, viewport));
}
BENCHMARK(BM_PlaceSpreadLabels)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// A dense plot: symbols of random size and turn strewn over a 12 x 8 m stage,
// most of them covered by others, so that hardly a label finds free room.
void BM_PlaceDenseLabels(benchmark::State& state)
{
    const RivoraProject project = fixtures::denseProject(int(state.range(0)));
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), canvasOptions());
    for (auto _ : state)
        benchmark::DoNotOptimize(StageRenderer::placeLegendLabels(project.items, viewport));
}
BENCHMARK(BM_PlaceDenseLabels)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
}
