// The offer of recovered changes with 5,000 copies in the recovery folder:
// how long until the question is on screen, and the longest time the GUI
// thread does not turn its event loop meanwhile.
#include "BenchmarkSupport.h"

#include "editing/Preferences.h"
#include "shell/DocumentController.h"
#include "shell/RecoveryOffer.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

constexpr int copyCount = 5000;

// What 5,000 killed windows would leave: a package and a description each.
QString recoveryFolder()
{
    static QTemporaryDir directory(QDir::currentPath() + QStringLiteral("/recovery-offer-bench-XXXXXX"));
    static const QString folder = [] {
        const QString path = directory.filePath(QStringLiteral("Recovery"));
        QDir().mkpath(path);
        rivora::RivoraProject project = rivora::RivoraProject::example();
        const QString first = path + QStringLiteral("/Show-000000000000.tarvelo");
        rivora::DocumentPackage::writePackage({project, {}}, first);
        QFile projectFile(first + QStringLiteral("/project.json"));
        projectFile.open(QIODevice::ReadOnly);
        const QByteArray projectJson = projectFile.readAll();
        for (int i = 0; i < copyCount; ++i) {
            const QString stem = path + QStringLiteral("/Show-%1").arg(i, 12, 10, QLatin1Char('0'));
            QDir().mkpath(stem + QStringLiteral(".tarvelo"));
            QFile copy(stem + QStringLiteral(".tarvelo/project.json"));
            copy.open(QIODevice::WriteOnly);
            copy.write(projectJson);
            QFile description(stem + QStringLiteral(".json"));
            description.open(QIODevice::WriteOnly);
            description.write(
                QJsonDocument(
                    QJsonObject{{QStringLiteral("title"), QStringLiteral("Show %1").arg(i)},
                                {QStringLiteral("documentPath"),
                                 QStringLiteral("/home/user/Shows/Show %1.tarvelo").arg(i)},
                                {QStringLiteral("writtenAt"), QStringLiteral("2026-12-14T10:00:00.000Z")}})
                    .toJson());
        }
        return path;
    }();
    return folder;
}

void BM_RecoveryOfferWithManyCopies(benchmark::State& state)
{
    const QString folder = recoveryFolder();
    QTemporaryDir settings;
    tarvelo::Preferences preferences(settings.filePath(QStringLiteral("settings.ini")));
    tarvelo::DocumentController documents(preferences);
    double longestStall = 0;
    for (auto _ : state) {
        tarvelo::RecoveryOffer offer(documents, folder);
        QEventLoop loop;
        // The question is on screen once its window is exposed.
        QObject::connect(&offer, &tarvelo::RecoveryOffer::shown, &loop, [&] {
            QWindow* window = offer.dialog()->windowHandle();
            while (!window->isExposed())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            offer.dialog()->repaint();
            loop.quit();
        });
        QObject::connect(&offer, &tarvelo::RecoveryOffer::finished, &loop, &QEventLoop::quit);
        // Every turn of the loop is counted.
        benchsupport::HeldMeter meter(0);
        offer.start();
        loop.exec();
        longestStall = std::max(longestStall, meter.longestMs());
        state.PauseTiming();
        if (!offer.dialog()) {
            state.SkipWithError("no question was shown");
            break;
        }
        // "Later": the copies stay for the next round.
        // The answer may finish the offer at once, before a loop could run.
        bool closed = false;
        QObject::connect(&offer, &tarvelo::RecoveryOffer::finished, [&closed] { closed = true; });
        offer.dialog()->reject();
        while (!closed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["gui_longest_stall_ms"] = longestStall;
    state.counters["copies"] = copyCount;
}
BENCHMARK(BM_RecoveryOfferWithManyCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runBenchmarks<QApplication>(argc, argv);
}
