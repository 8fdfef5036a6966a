// Writing PDF documents: the example project with all production data, and a
// large rider with 1,000 inputs and 50 notes of 5,000 characters without
// spaces. Peak memory is the resident high-water mark during one export.

#include "BenchmarkSupport.h"

#include <RivoraExport/RivoraExporter.h>

#include <QGuiApplication>

using namespace rivora;

namespace {

RivoraProject largeRider()
{
    // Starting from the example keeps whatever else it holds; only its inputs and notes are
    // replaced.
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
    // The letter wraps after z, so note 26 is all a again and note 49 (49 % 26 = 23) is all x.
    for (int i = 0; i < 50; ++i)
        p.notes.append(ProjectNote{QUuid::createUuid(), QStringLiteral("Note %1").arg(i),
                                   QString(5000, QChar(QLatin1Char('a' + i % 26)))});
    return p;
}

void runExport(benchmark::State& state, const RivoraProject& project)
{
    // The lambda holds only a reference, so the project must outlive the measurement; a temporary
    // passed by a caller lasts until this function returns.
    benchsupport::measureFile(state, "pdf_kB", [&project] {
        return RivoraExporter::pdfData(project, {}, RivoraExporter::PDFContent::rivoraWithProductionData);
    });
}

void BM_ExampleProjectPdf(benchmark::State& state)
{
    runExport(state, RivoraProject::example());
}

void BM_LargeRiderPdf(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the rider is built once, outside the measured export.
    static const RivoraProject project = largeRider();
    runExport(state, project);
}

BENCHMARK(BM_ExampleProjectPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeRiderPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
}
