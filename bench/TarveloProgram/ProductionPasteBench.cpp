// Reading 2 MB of spreadsheet text into rows, and pasting 9,000 input rows
// into an input list of 1,000 (reading, numbering every new row and checking
// the whole extended list).

#include "BenchmarkSupport.h"

#include "editing/SpreadsheetText.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tarvelo;

namespace {

// Tab-separated input rows with a quoted cell in every tenth row.
QString inputText(int rows, int firstChannel)
{
    QString text;
    for (int i = 0; i < rows; ++i) {
        const int channel = firstChannel + i;
        text += QString::number(channel) + QStringLiteral("\tSource %1\tSM57\tShort boom\tNo\t").arg(channel);
        text += i % 10 == 0 ? QStringLiteral("\"Note with \"\"quotes\"\"\nand a line\"")
                            : QStringLiteral("Plain note");
        text += u'\n';
    }
    return text;
}

// As many rows as fit in 2,000,000 bytes.
QString twoMegabytes()
{
    QString text;
    const QString block = inputText(1000, 1);
    while (text.size() + block.size() <= maximumSpreadsheetBytes)
        text += block;
    while (text.size() < maximumSpreadsheetBytes)
        text += u'x';
    return text;
}

void BM_ParseTwoMegabytes(benchmark::State& state)
{
    const QString text = twoMegabytes();
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = parseSpreadsheetRows(text).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ParseTwoMegabytes)->Unit(benchmark::kMillisecond);

void BM_PasteNineThousandIntoOneThousand(benchmark::State& state)
{
    const QList<ProductionRecord> existing =
        makePastedRecords(inputText(1000, 1), {}, ProductionListKind::inputs);
    const QString pasted = inputText(9000, 1001);
    for (auto _ : state) {
        const QList<ProductionRecord> added = makePastedRecords(pasted, existing, ProductionListKind::inputs);
        if (added.size() != 9000) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_PasteNineThousandIntoOneThousand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QCoreApplication>(argc, argv);
}
