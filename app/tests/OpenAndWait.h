#pragma once

#include "shell/DocumentController.h"

#include <QTest>

#include <memory>
#include <optional>

namespace tarvelo::testing {

// Opens the package at `path` as the program does, and runs the event loop
// until the opening has ended: its window is shown, it failed, or the user
// declined. The package is read on a thread of its own meanwhile.
inline DocumentController::OpenResult openAndWait(DocumentController& documents, const QString& path)
{
    auto outcome = std::make_shared<std::optional<DocumentController::OpenResult>>();
    documents.openDocument(path, &documents,
                           [outcome](const DocumentController::OpenResult& result) { *outcome = result; });
    if (!QTest::qWaitFor([&outcome] { return outcome->has_value(); }, 60'000))
        return {nullptr, QStringLiteral("The opening did not end within a minute.")};
    return **outcome;
}

} // namespace tarvelo::testing
