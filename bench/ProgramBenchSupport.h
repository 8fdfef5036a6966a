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
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QString>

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

} // namespace benchsupport
