// The recovery copy of a 2,000-symbol project with 100 MB of images: how long
// the write takes on the thread pool, and the longest the GUI thread waits
// between two turns of its event loop meanwhile (the snapshot it takes and
// the hand-over of the result are all it does).

#include "BenchmarkSupport.h"
#include "RandomImages.h"

#include <RivoraDocument/DocumentRecovery.h>
#include <RivoraDocument/RivoraDocument.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>

using namespace rivora;

namespace {

constexpr qsizetype imageBytes = 25'000'000;
constexpr int imageCount = 4;

RivoraDocumentSnapshot largeSnapshot()
{
    RivoraDocumentSnapshot s{fixtures::crowdedProject(2000), {}};
    benchsupport::addRandomImages(s, imageCount, imageBytes);
    return s;
}

void BM_RecoveryWrite(benchmark::State& state)
{
    const RivoraDocumentSnapshot snapshot = largeSnapshot();
    RivoraDocument document(snapshot.project, snapshot.assets, false);
    // On the same disk as the build, not in memory.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/recovery-bench-XXXXXX"));
    DocumentRecoveryWriter writer(document, dir.path(), QStringLiteral("Festival"));
    writer.setTiming(0, 0);
    double longestStall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&writer, &DocumentRecoveryWriter::written, &loop, &QEventLoop::quit);
        // Every turn of the loop is counted.
        benchsupport::HeldMeter meter(0);
        writer.noteEdited();
        loop.exec();
        longestStall = std::max(longestStall, meter.longestMs());
        state.PauseTiming();
        writer.discard();
        state.ResumeTiming();
    }
    state.counters["gui_longest_stall_ms"] = longestStall;
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

BENCHMARK(BM_RecoveryWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
}
