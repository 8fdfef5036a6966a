// How long the export preview sheet takes to show a new PDF after a choice
// changes, for a large production (2,000 inputs, 500 equipment rows), and
// how long the sheet's event loop is kept from running meanwhile.
#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "editor/ExportPreviewView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace rivora;

RivoraProject largeProduction()
{
    RivoraProject project = RivoraProject::example();
    project.inputs.clear();
    project.equipmentRequirements.clear();
    for (int i = 1; i <= 2000; ++i)
        project.inputs.append(InputChannel{QUuid::createUuid(), i, QStringLiteral("Source %1").arg(i),
                                           QStringLiteral("SM57"), QStringLiteral("Short boom"), i % 4 == 0,
                                           QStringLiteral("Channel note %1").arg(i), std::nullopt});
    for (int i = 1; i <= 500; ++i)
        project.equipmentRequirements.append(EquipmentRequirement{
            QUuid::createUuid(), QStringLiteral("Audio"), QStringLiteral("Stand %1").arg(i), 1 + i % 3,
            QStringLiteral("Venue"), QStringLiteral("Black, with clip"), std::nullopt});
    return project;
}

// Waits in the event loop until the sheet shows a PDF. A timer ticking every
// 10 ms on the GUI thread measures how late its ticks come: the longest delay
// is how long the sheet could not answer the user at worst.
qint64 waitForPDF(tarvelo::ExportPreviewView& sheet)
{
    if (sheet.pdfData()) return 0;
    QEventLoop loop;
    QObject::connect(&sheet, &tarvelo::ExportPreviewView::pdfDataChanged, &loop, [&] {
        if (sheet.pdfData()) loop.quit();
    });
    qint64 longestDelay = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestDelay = std::max(longestDelay, sinceTick.restart() - 10); });
    ticker.start();
    loop.exec();
    return longestDelay;
}

// Toggles the notes on and off; each change makes the whole PDF anew. The
// time runs from the change until the new PDF is shown; the counter
// "longest_stall_ms" is the longest time the sheet's event loop was kept
// from running meanwhile.
void BM_ExportPreviewRegeneration(benchmark::State& state)
{
    QTemporaryDir directory;
    tarvelo::Preferences preferences(directory.filePath(QStringLiteral("settings.ini")));
    tarvelo::ExportPreviewView sheet(largeProduction(), {}, QImage(), nullptr,
                                     ExportSettings{PaperSize::a4, true, false, true, false}, preferences);
    sheet.show();
    waitForPDF(sheet);
    qint64 stall = 0;
    bool notes = false;
    int pages = 0;
    for (auto _ : state) {
        notes = !notes;
        ExportSettings next = sheet.settings();
        next.includeNotes = notes;
        sheet.setSettings(next);
        stall = std::max(stall, waitForPDF(sheet));
        pages = sheet.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["longest_stall_ms"] = double(stall);
}
BENCHMARK(BM_ExportPreviewRegeneration)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The part of the above that the export library does on the worker thread.
void BM_ExportPreviewPdfDataOnly(benchmark::State& state)
{
    RivoraProject project = largeProduction();
    project.exportSettings = ExportSettings{PaperSize::a4, true, false, true, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RivoraExporter::pdfData(project, {}, RivoraExporter::PDFContent::rivoraWithProductionData));
}
BENCHMARK(BM_ExportPreviewPdfDataOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
