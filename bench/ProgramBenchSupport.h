#pragma once

// What the benchmarks of the program's windows share.

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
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

} // namespace benchsupport
