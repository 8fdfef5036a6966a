// How long the export preview sheet takes to show a new PDF after a choice
// changes, for a large production (2,000 inputs, 500 equipment rows), and
// how long the sheet's event loop is kept from running meanwhile.
#include "editor/ExportPreviewView.h"
#include "shell/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

// Toggles the notes on and off; each change makes the whole PDF anew. The
// time runs from the change until the new PDF is shown; the counter
// "longest_stall_ms" is the longest gap between two turns of the event loop
// while waiting, that is how long the sheet was unresponsive at worst.
void BM_ExportPreviewRegeneration(benchmark::State& state)
{
    QTemporaryDir directory;
    tarvelo::Preferences preferences(directory.filePath(QStringLiteral("settings.ini")));
    tarvelo::ExportPreviewView sheet(largeProduction(), {}, QImage(), nullptr,
                                     ExportSettings{PaperSize::a4, true, false, true, false}, preferences);
    sheet.show();
    const auto waitForPDF = [&sheet](qint64& longestStall) {
        QElapsedTimer turn;
        turn.start();
        while (!sheet.pdfData()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestStall = std::max(longestStall, turn.restart());
        }
    };
    qint64 stall = 0;
    waitForPDF(stall);
    stall = 0;
    bool notes = false;
    int pages = 0;
    for (auto _ : state) {
        notes = !notes;
        ExportSettings next = sheet.settings();
        next.includeNotes = notes;
        sheet.setSettings(next);
        waitForPDF(stall);
        pages = sheet.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["longest_stall_ms"] = double(stall);
}
BENCHMARK(BM_ExportPreviewRegeneration)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
