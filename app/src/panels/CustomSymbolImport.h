#pragma once

#include "session/EditorSession.h"

#include <RivoraCore/StageDefinition.h>

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tarvelo {

// Imports a PDF, PNG or JPEG picked by the user as a custom symbol on the
// active layer, as one undoable step "Import Custom Symbol". The picture's
// metadata never reaches the document: the importer keeps only the pixels.
struct CustomSymbolImport {
    static inline const QString actionName = QStringLiteral("Import Custom Symbol");
    static inline const QString lockedLayerMessage = EditorSession::unlockBeforeImportingMessage;
    static inline const QString panelMessage = QStringLiteral(
        "Import an original PDF, PNG, or JPEG symbol. Metadata will be removed before embedding.");

    // Asks for a file; an empty answer means the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;

    // The file dialog of the platform, limited to the three types.
    static QString chooseFile(QWidget* parent);

    // Runs the import: checks the layer before any dialog opens, asks for
    // the file, reads it and inserts the symbol at `position`. Failures go
    // to the window's alert; cancelling ends silently. Returns whether a
    // symbol was added; on success it is the selection.
    static bool run(EditorSession& session, const rivora::StagePoint& position, QWidget* parent,
                    const FileChooser& chooser = chooseFile);
};

} // namespace tarvelo
