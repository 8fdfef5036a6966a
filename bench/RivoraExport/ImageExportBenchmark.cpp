// PNG and JPEG images of a 500-symbol plot at 300 dpi (3510 × 2490 pixels).
// Peak memory is the resident high-water mark during one export.

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraExport/RivoraExporter.h>

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

double peakMemoryMB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void runExport(benchmark::State& state, RivoraExporter::ImageFileType type)
{
    static const RivoraProject project = fixtures::crowdedProject(500);
    qsizetype bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        const QByteArray image = RivoraExporter::imageData(project, {}, type, 300);
        benchmark::DoNotOptimize(image.data());
        bytes = image.size();
        peak = std::max(peak, peakMemoryMB());
    }
    state.counters["file_kB"] = double(bytes) / 1024;
    state.counters["peak_MB"] = peak;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
