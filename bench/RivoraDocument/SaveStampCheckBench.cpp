// What noticing another writer adds to a save: the document saving a package
// of 100 MB of images over its previous version, with and without first
// comparing the package's stamp with the one it remembers. Goal: at most 5 %
// more.

#include "BenchmarkSupport.h"
#include "RandomImages.h"

#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace rivora;

namespace {

constexpr qsizetype imageBytes = 25'000'000;
constexpr int imageCount = 4;

// A scratch folder on the same disk as the build, not in memory.
QString scratchRoot()
{
    const QString root = QDir::currentPath() + QStringLiteral("/stamp-bench");
    QDir().mkpath(root);
    return root;
}

std::unique_ptr<RivoraDocument> largeDocument(const QString& path)
{
    RivoraDocumentSnapshot snapshot{RivoraProject::newDocument(), {}};
    benchsupport::addRandomImages(snapshot, imageCount, imageBytes);
    DocumentPackage::writePackage(snapshot, path);
    return RivoraDocument::open(path);
}

void BM_SaveOverOld(benchmark::State& state)
{
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/plain-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    const std::unique_ptr<RivoraDocument> document = largeDocument(path);
    for (auto _ : state)
        document->save(path);
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

void BM_SaveOverOldCheckingTheStamp(benchmark::State& state)
{
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/checked-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    const std::unique_ptr<RivoraDocument> document = largeDocument(path);
    for (auto _ : state) {
        if (document->packageChangedElsewhere(path)) {
            state.SkipWithError("the document's own save was taken for another writer's");
            break;
        }
        document->save(path);
    }
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

// The check alone, for its absolute cost.
void BM_StampCheck(benchmark::State& state)
{
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/check-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    const std::unique_ptr<RivoraDocument> document = largeDocument(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(document->packageChangedElsewhere(path));
}

// Interleaved repetitions even out the disk's moods between the two saves.
BENCHMARK(BM_SaveOverOld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)->Repetitions(3);
BENCHMARK(BM_SaveOverOldCheckingTheStamp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8)
    ->Repetitions(3);
BENCHMARK(BM_StampCheck)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int status = benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
    if (status != 0) return status;
    QDir(scratchRoot()).removeRecursively();
    return 0;
}
