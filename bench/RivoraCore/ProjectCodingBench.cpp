// Coding a festival-sized project: 2,000 items and 512 input rows.
#include <RivoraCore/RivoraProject.h>

#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

RivoraProject largeProject()
{
    RivoraProject project = RivoraProject::newDocument();
    const QUuid layer = project.layers[0].id;
    // The items form a grid of 50 by 40, x from -5000 to 4800 and y from -3600 to 3420, with no
    // position used twice. The angle steps through 0, 45 and so on to 315, then starts again.
    for (int i = 0; i < 2000; ++i) {
        project.items.append(PlotItem{
            QUuid::createUuid(), PlotItemKind::microphone, QStringLiteral("tvl.microphone.sm58.v1"),
            StagePoint{double(i % 50) * 200 - 5000, double(i / 50) * 180 - 3600}, StageSize{300, 300},
            double(i % 8) * 45, false, false, layer, std::nullopt, false, QStringLiteral("Mic %1").arg(i),
            std::nullopt, std::nullopt, std::nullopt, PlotItemStyle{std::nullopt, true, 1}});
    }
    // Each input links to the item of its own index, so the items must exist first and number at
    // least 512. Input numbers run from 1 to 512 without repeats.
    for (int i = 0; i < 512; ++i) {
        project.inputs.append(InputChannel{QUuid::createUuid(), i + 1, QStringLiteral("Source %1").arg(i),
                                           QStringLiteral("SM57"), QStringLiteral("Short boom"), i % 3 == 0,
                                           QString(), project.items[i].id});
    }
    return project;
}

void BM_EncodeProjectPackageJson(benchmark::State& state)
{
    const RivoraProject project = largeProject();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJsonData(project, JsonStyle::package));
}
BENCHMARK(BM_EncodeProjectPackageJson)->Unit(benchmark::kMillisecond);

void BM_DecodeProjectPackageJson(benchmark::State& state)
{
    // Encoded once before the loop, so only decoding is timed. The style has to be the one passed
    // to decodeJsonData() below.
    const QByteArray text = encodeJsonData(largeProject(), JsonStyle::package);
    state.counters["bytes"] = double(text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeJsonData<RivoraProject>(text, JsonStyle::package));
}
BENCHMARK(BM_DecodeProjectPackageJson)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
