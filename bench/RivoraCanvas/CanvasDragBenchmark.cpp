// A scripted drag of one symbol across plots of labelled symbols in a
// 1920 x 1080 canvas: each of the 120 drag events is snapped and the canvas
// repainted. Goals: p95 per event within 8 ms at 500 symbols and 16 ms at
// 2,000; snapping alone within 1 ms at 10,000 symbols. The whole plot drawn
// afresh per event is measured beside it for comparison.

#include "../../RivoraCanvas/src/CanvasSnapResolver.h"
#include "BenchmarkSupport.h"
#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraRendering/StageRenderer.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace rivora;

namespace {

const QSize canvasSize(1920, 1080);
constexpr int dragEvents = 120;

void send(QWidget& view, QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, view.mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size())) - 1));
    return values[index];
}

void BM_DragSymbol(benchmark::State& state)
{
    const RivoraProject project = fixtures::spreadProject(int(state.range(0)));
    StageCanvasView view;
    view.resize(canvasSize);
    view.setProject(project);
    view.show();
    QImage target(canvasSize, QImage::Format_ARGB32_Premultiplied);

    // The symbol in the middle of the list, dragged a third of the view across.
    const PlotItem& item = project.items[project.items.size() / 2];
    std::vector<double> eventTimes;
    std::vector<double> pressTimes;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        view.setSelection({});
        // The canvas as the user sees it before pressing.
        view.render(&target);
        const QPointF start = view.viewport().screenPoint(item.position);
        const QPointF travel(canvasSize.width() / 3.0, canvasSize.height() / 5.0);

        const auto pressStart = Clock::now();
        send(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
        view.render(&target);
        pressTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressStart).count());

        double total = 0;
        for (int i = 1; i <= dragEvents; ++i) {
            const auto t0 = Clock::now();
            send(view, QEvent::MouseMove, start + travel * (double(i) / dragEvents), Qt::LeftButton);
            view.render(&target);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            eventTimes.push_back(ms);
            total += ms;
        }
        send(view, QEvent::MouseButtonRelease, start + travel, Qt::NoButton);
        state.SetIterationTime(total / 1000 / dragEvents);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["p50_ms"] = percentile(eventTimes, 0.50);
    state.counters["p95_ms"] = percentile(eventTimes, 0.95);
    state.counters["max_ms"] = percentile(eventTimes, 1.0);
    state.counters["press_ms"] = percentile(pressTimes, 0.5);
    state.SetLabel(std::to_string(project.items.size()) + " symbols, time per drag event");
}
BENCHMARK(BM_DragSymbol)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// For comparison: the whole plot drawn afresh, as a frame without a kept picture would.
void BM_FullRedraw(benchmark::State& state)
{
    const RivoraProject project = fixtures::spreadProject(int(state.range(0)));
    QImage target(canvasSize, QImage::Format_ARGB32_Premultiplied);
    const StageRenderOptions options{.drawWorkspace = true,
                                     .drawHeader = true,
                                     .drawSelection = true,
                                     .zoomFactor = 1,
                                     .panOffset = {},
                                     .handleStyle = SelectionHandleStyle::standard()};
    for (auto _ : state) {
        QPainter painter(&target);
        StageRenderer::draw(project, painter, QRectF(QPointF(), canvasSize), {}, {project.items[0].id},
                            RenderCoordinateSystem::topLeft, options);
    }
}
BENCHMARK(BM_FullRedraw)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Resolve(benchmark::State& state)
{
    const RivoraProject project = fixtures::spreadProject(int(state.range(0)));
    const QSet<QUuid> moving{project.items[project.items.size() / 2].id};
    const StageViewport viewport(QRectF(QPointF(), canvasSize), project.stage.size, 52, 34, 1, {});
    const double threshold = 8 / viewport.scale();
    double dx = 0;
    for (auto _ : state) {
        dx += 37.5;
        benchmark::DoNotOptimize(
            CanvasSnapResolver::resolve(project, moving, true, false, false, {dx, dx / 3}, threshold));
    }
    state.SetLabel(std::to_string(project.items.size()) + " symbols");
}
BENCHMARK(BM_Resolve)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
