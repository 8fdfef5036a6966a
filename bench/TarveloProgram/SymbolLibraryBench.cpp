// The symbol library sidebar: one keystroke of a search over the whole
// catalogue (filtering and rebuilding the list), and starting the personal
// library with 50 saved sets of about 2 MB each (reading, Base64, digest
// and image checks): how long the GUI thread is held, and how long until the
// sets are there.

#include "BenchmarkSupport.h"

#include "editing/PersonalSymbolLibrary.h"
#include "editing/Preferences.h"
#include "editing/SavedSymbolSet.h"
#include "editing/SymbolClipboard.h"
#include "panels/AssetLibraryView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>

#include <benchmark/benchmark.h>

using namespace rivora;
using namespace tarvelo;

namespace {

void BM_SearchKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("settings.ini")));
    PersonalSymbolLibrary library(preferences, dir.filePath(QStringLiteral("SymbolSets")));
    AssetLibraryView view(library);
    view.resize(320, 800);
    view.show();
    const QStringList texts = {QStringLiteral("m"),    QStringLiteral("mi"),    QStringLiteral("mic"),
                               QStringLiteral("mic "), QStringLiteral("mic s"), QString()};
    qsizetype i = 0;
    for (auto _ : state) {
        view.setSearch(texts[i++ % texts.size()]);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder of 50 sets, each a symbol with a picture of noise whose set file
// is about 2 MB.
const QTemporaryDir& setFolder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        QTemporaryDir scratch;
        Preferences preferences(scratch.filePath(QStringLiteral("settings.ini")));
        PersonalSymbolLibrary writer(preferences, dir.path());
        for (int n = 0; n < 50; ++n) {
            QImage image(700, 700, QImage::Format_RGB888);
            for (int y = 0; y < image.height(); ++y) {
                uchar* line = image.scanLine(y);
                for (int x = 0; x < image.width() * 3; ++x)
                    line[x] = uchar(QRandomGenerator::global()->bounded(256));
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            const QString digest = sha256Hex(bytes);
            RivoraProject project = RivoraProject::newDocument();
            PlotItem item;
            item.id = QUuid::createUuid();
            item.kind = PlotItemKind::custom;
            item.assetID = digest;
            item.size = {500, 500};
            item.layerID = project.layers.first().id;
            project.items = {item};
            project.assetManifest = {AssetManifestEntry{digest, digest + QStringLiteral(".png"),
                                                        QStringLiteral("image/png"), bytes.size()}};
            writer.save(SavedSymbolSet::make(QStringLiteral("Set %1").arg(n), project,
                                             {{digest + QStringLiteral(".png"), bytes}}, {item.id}));
        }
        return true;
    }();
    Q_UNUSED(written);
    return dir;
}

qint64 folderBytes(const QString& path)
{
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files))
        bytes += info.size();
    return bytes;
}

// The time the GUI thread spends on the load: the constructor, and applying
// the read sets once the worker is done. The worker's own time is left out
// by waiting for it without running the event loop.
void BM_LoadFiftySetsGuiThreadBlocked(benchmark::State& state)
{
    const QTemporaryDir& folder = setFolder();
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("settings.ini")));
    using Clock = std::chrono::steady_clock;
    double constructorMs = 0, applyMs = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        PersonalSymbolLibrary library(preferences, folder.path());
        const Clock::duration constructing = Clock::now() - start;
        QThreadPool::globalInstance()->waitForDone();
        const Clock::time_point applyStart = Clock::now();
        while (library.isLoading())
            QCoreApplication::processEvents();
        const Clock::duration applying = Clock::now() - applyStart;
        if (library.sets().size() != 50) state.SkipWithError("sets did not load");
        state.SetIterationTime(std::chrono::duration<double>(constructing + applying).count());
        constructorMs += std::chrono::duration<double, std::milli>(constructing).count();
        applyMs += std::chrono::duration<double, std::milli>(applying).count();
    }
    state.counters["constructorMs"] = benchmark::Counter(constructorMs, benchmark::Counter::kAvgIterations);
    state.counters["applyMs"] = benchmark::Counter(applyMs, benchmark::Counter::kAvgIterations);
    state.counters["folderMB"] = double(folderBytes(folder.path())) / 1e6;
}
BENCHMARK(BM_LoadFiftySetsGuiThreadBlocked)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// From the constructor until the sets are listed, the event loop running
// meanwhile as it does in the program.
void BM_LoadFiftySetsTotal(benchmark::State& state)
{
    const QTemporaryDir& folder = setFolder();
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("settings.ini")));
    for (auto _ : state) {
        PersonalSymbolLibrary library(preferences, folder.path());
        QEventLoop loop;
        QObject::connect(&library, &PersonalSymbolLibrary::loaded, &loop, &QEventLoop::quit);
        if (library.isLoading()) loop.exec();
        if (library.sets().size() != 50) state.SkipWithError("sets did not load");
        benchmark::DoNotOptimize(library.sets().size());
    }
    state.counters["folderMB"] = double(folderBytes(folder.path())) / 1e6;
}
BENCHMARK(BM_LoadFiftySetsTotal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
