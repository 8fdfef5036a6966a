// Writing PDF documents: the example project with all production data, and a
// large rider with 1,000 inputs and 50 notes of 5,000 characters without
// spaces. Peak memory is the resident high-water mark during one export.

#include <RivoraExport/RivoraExporter.h>

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace rivora;

namespace {

// Resets the resident-memory high-water mark of the process.
void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

// The high-water mark in megabytes since the last reset.
double peakMemoryMB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

RivoraProject largeRider()
{
    RivoraProject p = RivoraProject::example();
    p.inputs.clear();
    for (int i = 1; i <= 1000; ++i) {
        InputChannel row;
        row.id = QUuid::createUuid();
        row.channel = i;
        row.source = QStringLiteral("Source %1").arg(i);
        row.microphoneOrDI = QStringLiteral("Dynamic cardioid %1").arg(i % 7);
        row.stand = QStringLiteral("Short boom");
        row.phantomPower = i % 3 == 0;
        row.notes =
            QStringLiteral("Line %1 patched to stage box %2, check before doors").arg(i).arg(i / 48 + 1);
        p.inputs.append(row);
    }
    p.notes.clear();
    for (int i = 0; i < 50; ++i)
        p.notes.append(ProjectNote{QUuid::createUuid(), QStringLiteral("Note %1").arg(i),
                                   QString(5000, QChar(QLatin1Char('a' + i % 26)))});
    return p;
}

void runExport(benchmark::State& state, const RivoraProject& project)
{
    qsizetype bytes = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        const QByteArray pdf =
            RivoraExporter::pdfData(project, {}, RivoraExporter::PDFContent::rivoraWithProductionData);
        benchmark::DoNotOptimize(pdf.data());
        bytes = pdf.size();
        peak = std::max(peak, peakMemoryMB());
    }
    state.counters["pdf_kB"] = double(bytes) / 1024;
    state.counters["peak_MB"] = peak;
}

void BM_ExampleProjectPdf(benchmark::State& state)
{
    runExport(state, RivoraProject::example());
}

void BM_LargeRiderPdf(benchmark::State& state)
{
    static const RivoraProject project = largeRider();
    runExport(state, project);
}

BENCHMARK(BM_ExampleProjectPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeRiderPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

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
