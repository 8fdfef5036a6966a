// Drawing built-in symbols into an image, as the library sidebar and the stage
// renderer do.
#include <RivoraCatalog/ProfessionalSymbolRenderer.h>
#include <RivoraCatalog/RiserPlanRenderer.h>

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using rivora::BuiltInSymbolShape;

// All 63 shapes, each into its own 48 × 48 px cell of one anti-aliased image.
void BM_AllShapesAt48px(benchmark::State& state)
{
    const QList<BuiltInSymbolShape> shapes = rivora::allCases<BuiltInSymbolShape>();
    QImage image(8 * 48, 8 * 48, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            const QRectF cell(double(i % 8) * 48, double(i / 8) * 48, 48, 48);
            rivora::ProfessionalSymbolRenderer::draw(shapes[i], cell, painter, Qt::black);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * shapes.size());
}
BENCHMARK(BM_AllShapesAt48px)->Unit(benchmark::kMicrosecond);

// One shape at a time, to see which drawings cost most.
void BM_ShapeAt48px(benchmark::State& state)
{
    const auto shape = static_cast<BuiltInSymbolShape>(state.range(0));
    state.SetLabel(rivora::rawValue(shape).toStdString());
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto _ : state)
        rivora::ProfessionalSymbolRenderer::draw(shape, QRectF(0, 0, 48, 48), painter, Qt::black);
    painter.end();
}
BENCHMARK(BM_ShapeAt48px)
    ->Arg(int(BuiltInSymbolShape::microphone))
    ->Arg(int(BuiltInSymbolShape::drumKit))
    ->Arg(int(BuiltInSymbolShape::stageBox))
    ->Arg(int(BuiltInSymbolShape::violin))
    ->Unit(benchmark::kMicrosecond);

// A large riser plan, as on a zoomed-in stage.
void BM_RiserPlanAt600px(benchmark::State& state)
{
    QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto _ : state)
        rivora::RiserPlanRenderer::draw(QRectF(0, 0, 600, 300), painter, Qt::black);
    painter.end();
}
BENCHMARK(BM_RiserPlanAt600px)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
