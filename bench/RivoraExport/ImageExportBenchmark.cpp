// PNG and JPEG images of a 500-symbol plot at 300 dpi (3510 × 2490 pixels).
// Peak memory is the resident high-water mark during one export.

#include "BenchmarkSupport.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraExport/RivoraExporter.h>

#include <QGuiApplication>

using namespace rivora;

namespace {

void runExport(benchmark::State& state, RivoraExporter::ImageFileType type)
{
    static const RivoraProject project = fixtures::crowdedProject(500);
    benchsupport::measureFile(state, "file_kB",
                              [type] { return RivoraExporter::imageData(project, {}, type, 300); });
}

void BM_Png300Dpi500Symbols(benchmark::State& state)
{
    runExport(state, RivoraExporter::ImageFileType::png);
}

void BM_Jpeg300Dpi500Symbols(benchmark::State& state)
{
    runExport(state, RivoraExporter::ImageFileType::jpeg);
}

BENCHMARK(BM_Png300Dpi500Symbols)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg300Dpi500Symbols)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
}
