// Saving and reopening a package that holds 100 MB of images, beside copying
// the same package with `cp -r` in the same run.

#include "BenchmarkSupport.h"
#include "RandomImages.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

using namespace rivora;

namespace {

// Four images of 25,000,000 bytes make the 100 MB. The size must exceed the PNG header that
// addRandomImages() writes first, and its identifiers repeat the digit '0' + i, which stays a
// digit for up to ten images.
constexpr qsizetype imageBytes = 25'000'000;
constexpr int imageCount = 4;

RivoraDocumentSnapshot largeSnapshot()
{
    // The random images are made on the first call only; later benchmarks in the same run get the
    // same content.
    static const RivoraDocumentSnapshot snapshot = [] {
        RivoraDocumentSnapshot s{RivoraProject::newDocument(), {}};
        benchsupport::addRandomImages(s, imageCount, imageBytes);
        return s;
    }();
    return snapshot;
}

// A scratch folder on the same disk as the build, not in memory.
QString scratchRoot()
{
    // mkpath() also succeeds when the folder exists, so each benchmark and main() can call this
    // freely.
    const QString root = QDir::currentPath() + QStringLiteral("/package-bench");
    QDir().mkpath(root);
    return root;
}

void BM_SavePackageNew(benchmark::State& state)
{
    const RivoraDocumentSnapshot snapshot = largeSnapshot();
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/save-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    for (auto _ : state) {
        DocumentPackage::writePackage(snapshot, path);
        // Removing the package outside the timing lets every save start with nothing at the path.
        state.PauseTiming();
        QDir(path).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

void BM_SavePackageOverOld(benchmark::State& state)
{
    const RivoraDocumentSnapshot snapshot = largeSnapshot();
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/over-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    // An untimed first save, so that the first timed one already replaces a package.
    DocumentPackage::writePackage(snapshot, path);
    for (auto _ : state)
        DocumentPackage::writePackage(snapshot, path);
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

void BM_OpenPackage(benchmark::State& state)
{
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/open-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage(largeSnapshot(), path);
    for (auto _ : state) {
        RivoraDocumentSnapshot reread = DocumentPackage::readPackage(path);
        benchmark::DoNotOptimize(reread);
    }
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

void BM_CopyPackageWithCpR(benchmark::State& state)
{
    QTemporaryDir dir(scratchRoot() + QStringLiteral("/copy-XXXXXX"));
    const QString source = dir.filePath(QStringLiteral("Show.tarvelo"));
    const QString target = dir.filePath(QStringLiteral("Copy.tarvelo"));
    DocumentPackage::writePackage(largeSnapshot(), source);
    // The quotes keep a path with spaces together as one shell argument.
    const QByteArray command =
        "cp -r '" + QFile::encodeName(source) + "' '" + QFile::encodeName(target) + "'";
    for (auto _ : state) {
        if (std::system(command.constData()) != 0) state.SkipWithError("cp -r failed");
        state.PauseTiming();
        // The copy has to go before the next pass: given an existing target folder, cp -r would
        // copy into it, as Copy.tarvelo/Show.tarvelo.
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * imageBytes * imageCount);
}

// Wall-clock time is needed because waiting for the disk uses no processor time, and the work of
// cp happens in another process.
BENCHMARK(BM_SavePackageNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePackageOverOld)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPackageWithCpR)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int status = benchsupport::runBenchmarks<QGuiApplication>(argc, argv);
    // After a failed run the scratch folder stays; otherwise it is removed once all benchmarks
    // have deleted their own temporary folders inside it.
    if (status != 0) return status;
    QDir(scratchRoot()).removeRecursively();
    return 0;
}
