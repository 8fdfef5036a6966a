/*
 * Turns an image or PDF picked by the user into a custom symbol on the active layer. The layer is
 * checked first, then the file is chosen and read, then asset and symbol go to the document in one
 * call along with the undo stack, and last the new symbol is selected. Having no active layer or
 * choosing no file ends quietly with false; a locked or unknown layer and a thrown exception are
 * reported through the controller.
 */
#include "editor/CustomSymbolImport.h"

#include "editor/EditorController.h"

#include <RivoraDocument/StageAssetImporter.h>

#include <QFileDialog>
#include <QStandardPaths>

namespace tarvelo {

using namespace rivora;

QString CustomSymbolImport::chooseFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Import Custom Symbol"),
                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Images and PDF (*.pdf *.png *.jpg *.jpeg)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog.setToolTip(panelMessage);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool CustomSymbolImport::run(EditorController& controller, const StagePoint& position, QWidget* parent,
                             const FileChooser& chooser)
{
    const RivoraProject& project = controller.project();
    const std::optional<QUuid> layerID = controller.activeLayerID();
    if (!layerID) return false;
    const auto layer = std::find_if(project.layers.begin(), project.layers.end(),
                                    [&](const PlotLayer& candidate) { return candidate.id == *layerID; });
    // The end check has to come first, as there is no layer to ask for its lock otherwise. Testing
    // before the chooser opens spares the user picking a file that could not be placed.
    if (layer == project.layers.end() || layer->isLocked) {
        controller.reportFailure(lockedLayerMessage);
        return false;
    }

    const QString path = chooser(parent);
    if (path.isEmpty()) return false;

    ImportedStageAsset asset;
    try {
        asset = StageAssetImporter::importFile(path);
    } catch (const std::exception& error) {
        controller.reportFailure(QString::fromUtf8(error.what()));
        return false;
    }

    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = PlotItemKind::custom;
    // The symbol refers to its asset by the hash of the manifest entry.
    item.assetID = asset.manifestEntry.sha256;
    item.position = position;
    item.size = asset.suggestedSize;
    item.layerID = *layerID;
    item.label = asset.suggestedLabel;
    try {
        controller.document()->performAssetImport(asset, item, actionName, controller.undoStack());
    } catch (const std::exception& error) {
        controller.reportFailure(QString::fromUtf8(error.what()));
        return false;
    }
    controller.setSelection({item.id});
    return true;
}

} // namespace tarvelo
