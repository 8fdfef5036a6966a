#pragma once

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraGeometry.h>
#include <RivoraCore/RivoraProject.h>
#include <RivoraDocument/RivoraDocument.h>
#include <RivoraDocument/StageAssetImporter.h>

#include "editing/ProductionRecords.h"
#include "editing/SymbolInsertion.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QUndoStack;

namespace rivora {
struct SymbolDescriptor;
}

namespace tarvelo {

struct SavedSymbolSet;
struct SymbolClipboard;
class SymbolClipboardReader;

// The onboarding step and event the editor reports when symbols are added.
namespace ActivationMilestone {
inline constexpr char addFirstSymbolStep[] = "add_first_symbol";
inline constexpr char firstSymbolAddedEvent[] = "first_symbol_added";
inline constexpr char firstSymbolAddedKey[] = "first_symbol_added";
} // namespace ActivationMilestone

// The editing session of one document window: its editing state and the
// edit operations every view of that window goes through. It is not a
// widget. A view asks; the session turns the wish into a command, checks the
// command's result on a copy of the project, and only then hands it to the
// document with its action name on the window's undo stack. A refused
// command shows its message through `failed` and changes nothing: not the
// document, not the undo stack, not the selection.
//
// Views read the project here and follow `projectChanged`, whose change set
// says what an edit touched. Requests that one view makes of another (show a
// production row, the Preflight tab, a field of the inspector) travel as the
// session's signals.
class EditorSession final : public QObject {
    Q_OBJECT

public:
    static constexpr qreal minimumZoom = 0.25;
    static constexpr qreal maximumZoom = 4;
    static inline const QString unlockBeforeAddingMessage =
        QStringLiteral("Unlock the active layer before adding symbols.");
    static inline const QString unlockBeforeAddingSetMessage =
        QStringLiteral("Select an unlocked layer before adding a set.");
    static inline const QString unlockBeforeImportingMessage =
        QStringLiteral("Unlock the active layer before importing symbols.");

    // The session owns the document; the undo stack stays the window's.
    EditorSession(std::unique_ptr<rivora::RivoraDocument> document, QUndoStack* undoStack,
                  QObject* parent = nullptr);
    ~EditorSession() override;

    QUndoStack* undoStack() const { return m_undoStack; }
    const rivora::RivoraProject& project() const;
    // The images the project's custom symbols show.
    const rivora::EmbeddedAssetFiles& embeddedAssets() const;

    // Identifiers of the selected symbols.
    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(const QSet<QUuid>& selection);

    // The layer chosen for new symbols, as chosen; it may name a deleted layer.
    const std::optional<QUuid>& chosenLayerID() const { return m_activeLayerID; }
    // The layer that actually receives new symbols.
    std::optional<QUuid> activeLayerID() const;
    void setActiveLayerID(const std::optional<QUuid>& layerID);

    qreal zoom() const { return m_zoom; }
    // Clamped to 0.25 … 4; a value that is not finite gives 1.
    void setZoom(qreal zoom);
    // One step of the canvas's zoom scale in or out.
    void zoomIn();
    void zoomOut();
    // Back to 100 %, with the stage centred again (`panResetRequested`).
    void zoomToFit();

    // The preflight of the current project, computed once per change.
    const QList<rivora::PreflightIssue>& preflightIssues() const;
    // Issues that are not information only.
    int actionablePreflightCount() const;
    // The project holds inputs, monitor mixes, equipment or notes.
    bool hasProductionData() const;

    // Applies the command to a copy, validates it, then performs it on the
    // document. A refused command emits `failed` with the validation message.
    void perform(const rivora::DocumentCommand& command, const QString& actionName);
    bool tryPerform(const rivora::DocumentCommand& command, const QString& actionName);

    // Edits of the inspector.
    void replaceItems(const QList<rivora::PlotItem>& items);
    void replaceMetadata(const rivora::ProjectMetadata& metadata);
    void replaceStage(const rivora::StageDefinition& stage);

    // Selects the symbol alone; none changes nothing.
    void selectRelated(const std::optional<QUuid>& itemID);
    // One undo step "Edit Notes".
    void replaceNotes(const QList<rivora::ProjectNote>& notes);

    // A new untitled document holding the project and no images, for opening
    // a template in a window of its own.
    static std::unique_ptr<rivora::RivoraDocument> makeDocument(const rivora::RivoraProject& project);

    // Selection edits.
    void alignSelection(rivora::ItemAlignment alignment);
    void groupSelection();
    void ungroupSelection();
    void moveSelectionToLayer(const QUuid& layerID);

    // Selection commands of the menus and the context menu; each acts on the
    // editable selected symbols and does nothing when none qualifies.
    void rotateSelection();
    void flipSelection(bool horizontally);
    void flipSelection(bool horizontally, const QString& actionName);
    void toggleLockSelection();
    void duplicateSelection();
    void deleteSelection();
    // Selects every editable symbol.
    void selectAllSymbols();
    // Shows or hides the stage grid as one undo step.
    void toggleStageGrid();

    // Canvas requests. Every handler picks the symbols that may be changed
    // from the identifiers it is given, against the project as it is now.
    void moveItems(const QSet<QUuid>& itemIDs, const rivora::StagePoint& offset);
    void duplicateItems(const QSet<QUuid>& itemIDs, const rivora::StagePoint& offset);
    void transformItems(const QList<rivora::PlotItem>& items);
    void deleteItems(const QSet<QUuid>& itemIDs);
    // A library drag dropped on the canvas: a catalogue identifier (matched
    // exactly) or "set:" and a saved set's UUID. Answers whether symbols were added.
    bool dropSymbol(const QString& payload, const rivora::StagePoint& point);

    // Adding symbols.
    // Adds one catalogue symbol on the active layer, at the point or at the
    // next free spot near the visible centre, and selects it. Refused on a
    // locked or missing layer ("Unlock the active layer before adding
    // symbols."); only a symbol actually added is recorded and reported.
    void addSymbol(const rivora::SymbolDescriptor& descriptor,
                   const std::optional<rivora::StagePoint>& point = std::nullopt);
    // The visible centre, grid-rounded when grid locking is on.
    rivora::StagePoint snappedVisibleStageCenter() const;
    // Where a symbol added without a point goes.
    rivora::StagePoint newSymbolPosition() const;
    // Whether the layer is the one new symbols go to.
    bool isResolvedActiveLayer(const QUuid& layerID) const;

    // The layer new symbols go to when it exists and is unlocked; otherwise
    // none, and a locked or deleted layer shows `refusal`.
    std::optional<QUuid> unlockedActiveLayer(const QString& refusal);
    // Places a saved set on the active layer around the point as one undo
    // step "Add <name>" and selects what it added.
    bool addSavedSet(const SavedSymbolSet& set, const rivora::StagePoint& point);
    // Embeds an imported picture and inserts the custom symbol that shows
    // it at the point on the active layer, as one undo step "Import Custom
    // Symbol", and selects it.
    bool importCustomSymbol(const rivora::ImportedStageAsset& asset, const rivora::StagePoint& point);

    // The saved set with this identifier, for drops naming one; none when
    // the library holds no such set.
    using SavedSetLookup = std::function<std::optional<SavedSymbolSet>(const QUuid& setID)>;
    void setSavedSetLookup(SavedSetLookup lookup) { m_savedSetLookup = std::move(lookup); }

    // The stage point under the middle of the visible canvas, or none.
    using VisibleCenterSource = std::function<std::optional<rivora::StagePoint>()>;
    void setVisibleCenterSource(VisibleCenterSource source) { m_visibleCenter = std::move(source); }
    // Grid locking of the canvas, one setting for every window: the window
    // keeps it in step with the preferences both ways.
    bool isGridLockingEnabled() const { return m_gridLocking; }
    void setGridLockingEnabled(bool enabled);

    // Requests to present the symbol picker and the template gallery, for the
    // views that present them.
    bool isSymbolPickerPresented() const { return m_symbolPickerPresented; }
    void setSymbolPickerPresented(bool presented);
    bool isTemplateGalleryPresented() const { return m_templateGalleryPresented; }
    void setTemplateGalleryPresented(bool presented);

    // The inspector field asked to take the focus ("Label", "X"), or none.
    const std::optional<QString>& inspectorFocus() const { return m_inspectorFocus; }
    void setInspectorFocus(const std::optional<QString>& field);
    void focusInspectorLabel();
    void focusInspector(const rivora::PreflightIssue& issue);

    // The symbol clipboard on the system clipboard.
    void copySelection();
    // Writes the clipboard first and deletes only after the write succeeded.
    void cutSelection();
    // Pastes centred on the point, or at the next free step from where the
    // symbols were copied.
    // Large content is decoded off the GUI thread, and the copies of many
    // symbols are made and checked there too; the paste is performed when
    // ready, on the project as it is by then. A newer paste drops an older
    // one still on its way.
    void paste(const std::optional<rivora::StagePoint>& point);
    // Whether a paste is still decoding its content or making its copies.
    bool isReadingPaste() const;
    // From this many symbols on, a paste makes its copies on the thread pool.
    static constexpr qsizetype backgroundPasteItems = 200;
    // Whether the clipboard offers our type; the content is not read.
    bool canPaste() const;
    // The clipboard used (the application's by default).
    void setClipboard(QClipboard* clipboard) { m_clipboard = clipboard; }
    QClipboard* clipboard() const;

    // Shows `message` in the window's alert.
    void reportFailure(const QString& message);
    // A file of this format ("png", "jpeg", "csv_inputs", "csv_monitors",
    // "pdf_production") was written; announced through `exportCompleted`.
    void reportExportCompleted(const QString& format);

    // Asks the production pane to show one row (each request has its own identifier).
    void requestProductionNavigation(const ProductionNavigation& navigation);
    // Asks the production pane for its Preflight tab.
    void requestPreflightSection(const QUuid& requestID);

Q_SIGNALS:
    // After every edit, undo and redo; `changes` says what it touched.
    void projectChanged(const rivora::ChangeSet& changes);
    void selectionChanged();
    void activeLayerChanged();
    void zoomChanged(qreal zoom);
    // The canvas is asked to centre the stage again.
    void panResetRequested();
    void gridLockingChanged(bool enabled);
    void symbolPickerPresentedChanged(bool presented);
    void templateGalleryPresentedChanged(bool presented);
    // A refused edit or any other failure of the window: shown as "Operation Failed".
    void failed(const QString& message);
    void inspectorFocusChanged();
    // A catalogue symbol was added, for the recent-symbols list.
    void symbolUsed(const QString& assetID);
    // An onboarding step was reached, with its event and the event's dedupe key.
    void activationMilestone(const QString& step, const QString& event, const QString& dedupeKey);
    // An export finished writing its file: the onboarding milestones listen here.
    void exportCompleted(const QString& format);
    // The production pane is asked to select a row and column.
    void productionNavigationRequested(const tarvelo::ProductionNavigation& navigation);
    // The production pane is asked to switch to its Preflight tab (once per identifier).
    void preflightSectionRequested(const QUuid& requestID);

private:
    // Only the window that holds the session reaches the document itself, to
    // save it, revert it and keep its recovery copy; everything else edits
    // through the operations above.
    friend class DocumentWindow;
    rivora::RivoraDocument& document() { return *m_document; }
    const rivora::RivoraDocument& document() const { return *m_document; }

    void documentChanged(const rivora::ChangeSet& changes);
    // Symbols were added from the library, the picker, a saved set or an import.
    void reportSymbolAdded();
    void pasteContent(const SymbolClipboard& content, const std::optional<rivora::StagePoint>& point);
    // The paste of `content` into the project as it is now: its insertion
    // (none: no layer can take it) and, when that fails to check, the message.
    struct PreparedPaste {
        std::optional<SymbolInsertion> insertion;
        QList<rivora::AssetManifestEntry> missing;
        std::optional<QString> refusal;
    };
    static PreparedPaste preparePaste(const SymbolClipboard& content, const rivora::RivoraProject& project,
                                      const std::optional<QUuid>& layerID,
                                      const std::optional<rivora::StagePoint>& point);
    void performPaste(const SymbolClipboard& content, PreparedPaste prepared);
    // Symbols among `ids` that may be changed now, in project order.
    QList<rivora::PlotItem> editableItems(const QSet<QUuid>& ids) const;

    std::unique_ptr<rivora::RivoraDocument> m_document;
    QUndoStack* m_undoStack;
    QSet<QUuid> m_selection;
    std::optional<QUuid> m_activeLayerID;
    qreal m_zoom = 1;

    // What the selection was last reconciled against.
    QList<rivora::PlotLayer> m_layers;
    QList<QUuid> m_itemIDs;

    mutable std::optional<QList<rivora::PreflightIssue>> m_preflight;

    SavedSetLookup m_savedSetLookup;
    VisibleCenterSource m_visibleCenter;
    bool m_gridLocking = true;
    bool m_symbolPickerPresented = false;
    bool m_templateGalleryPresented = false;
    std::optional<QString> m_inspectorFocus;
    QClipboard* m_clipboard = nullptr;
    SymbolClipboardReader* m_clipboardReader;
    // Counts the document's changes, so that work prepared off the GUI
    // thread knows whether the project it started from is still current.
    quint64 m_revision = 0;
    // The newest paste; an older one still preparing is dropped.
    quint64 m_pasteGeneration = 0;
    bool m_preparingPaste = false;
};

// "Symbol" for one, "Symbols" for more, after a verb: "Delete Symbols".
QString symbolActionName(const QString& verb, qsizetype count);

} // namespace tarvelo
