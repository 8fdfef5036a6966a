#pragma once

// What the benchmarks of the program's windows share: opening a package
// as the program does, and the package of a dense plot.

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include "BenchmarkSupport.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/DocumentPackage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace benchsupport {

// Opens the package as the program does, and runs the event loop until its
// window is shown; null when it failed.
inline tarvelo::DocumentWindow* openedWindow(tarvelo::DocumentController& documents, const QString& package)
{
    bool ended = false;
    tarvelo::DocumentWindow* window = nullptr;
    documents.openDocument(package, &documents, [&](const tarvelo::DocumentController::OpenResult& result) {
        ended = true;
        window = result.window;
    });
    benchsupport::runUntil([&] { return ended; });
    return window;
}

// Writes the package of the dense plot of `count` symbols (random sizes,
// turns and places over 12 x 8 m, labelled) at `package`, its project text
// without indentation: indented, 20,000 symbols are over what a package may
// hold. False when it could not be written.
inline bool writeDensePackage(const QString& package, int count)
{
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
    const QByteArray text =
        QJsonDocument::fromJson(
            rivora::encodeJsonData(rivora::fixtures::denseProject(count), rivora::JsonStyle::package))
            .toJson(QJsonDocument::Compact);
    QFile file(QDir(package).filePath(rivora::DocumentPackage::projectFileName));
    return text.size() <= rivora::DocumentPackage::maximumProjectBytes &&
           file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Other programs that keep cores busy, each a shell loop at this process's
// own priority (a user's normal one), for as long as this lives.
class BusyPrograms {
public:
    explicit BusyPrograms(int count)
    {
        for (int n = 0; n < count; ++n) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            m_loops.push_back(std::move(loop));
        }
    }
    ~BusyPrograms()
    {
        for (const std::unique_ptr<QProcess>& loop : m_loops)
            loop->kill();
        for (const std::unique_ptr<QProcess>& loop : m_loops)
            loop->waitForFinished();
    }
    BusyPrograms(const BusyPrograms&) = delete;
    BusyPrograms& operator=(const BusyPrograms&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// Busy programs beside a program of the benchmark's own: `count` of them,
// started as it writes `fromLine` to its error output.
struct BusyBeside {
    int count = 0;
    const char* fromLine = nullptr;
};

// Starts this benchmark program again with `argument` and `package`, in a
// process of its own whose HOME is `home`, waits until it writes
// `quittingLine` to its error output, and times from there until it has
// ended: the ms, or none with `error` saying why. The busy programs of
// `busy` run from their line until it has ended.
inline std::optional<double> timeItsOwnQuit(const char* argument, const QString& package, const QString& home,
                                            const char* quittingLine, QByteArray& error,
                                            const BusyBeside& busy = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(argument), package});
    QByteArray messages;
    std::optional<BusyPrograms> others;
    QElapsedTimer waited;
    waited.start();
    while (!messages.contains(quittingLine) && child.state() != QProcess::NotRunning &&
           waited.elapsed() < 600'000) {
        child.waitForReadyRead(50);
        messages += child.readAllStandardError();
        if (busy.count > 0 && !others && messages.contains(busy.fromLine)) others.emplace(busy.count);
    }
    if (!messages.contains(quittingLine)) {
        child.kill();
        child.waitForFinished();
        error = "the program did not come to its Quit: " + messages;
        return std::nullopt;
    }
    QElapsedTimer quitting;
    quitting.start();
    child.waitForFinished(600'000);
    const double ms = double(quitting.nsecsElapsed()) / 1e6;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        error = "the program did not end normally";
        return std::nullopt;
    }
    return ms;
}

} // namespace benchsupport
