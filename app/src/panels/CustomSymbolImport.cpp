/*
 * Runs an import as a chain of lock check, file choice, reading and insertion, where the first
 * step that fails ends it with false. The chooser is passed in, so the chain works with any source
 * of a path.
 */
#include "panels/CustomSymbolImport.h"

#include "editing/FailureMessage.h"
#include "editing/StartFolder.h"
#include "session/EditorSession.h"

#include <RivoraDocument/StageAssetImporter.h>

#include <QFileDialog>
#include <QStandardPaths>

namespace tarvelo {

using namespace rivora;

QString CustomSymbolImport::chooseFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Import Custom Symbol"),
                       startFolder(QStandardPaths::PicturesLocation));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Images and PDF (*.pdf *.png *.jpg *.jpeg)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog.setToolTip(panelMessage);
    dialog.setWindowModality(Qt::WindowModal);
    // Cancelling and an empty selection both come back as an empty string, which run() takes as a
    // silent end.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool CustomSymbolImport::run(EditorSession& session, const StagePoint& position, QWidget* parent,
                             const FileChooser& chooser)
{
    // The layer is checked before any dialog opens.
    if (!session.unlockedActiveLayer(lockedLayerMessage)) return false;

    const QString path = chooser(parent);
    if (path.isEmpty()) return false;

    // Declared outside the try block so that the insertion stays out of it: the handler reports
    // errors from reading the file.
    ImportedStageAsset asset;
    try {
        asset = StageAssetImporter::importFile(path);
    } catch (const std::exception& error) {
        session.reportFailure(failureMessage(error));
        return false;
    }
    return session.importCustomSymbol(asset, position);
}

} // namespace tarvelo
