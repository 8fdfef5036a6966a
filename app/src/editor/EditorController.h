#pragma once

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraGeometry.h>
#include <RivoraCore/RivoraProject.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class QUndoStack;

namespace tarvelo {

// The per-window editing state of one document window and the edit
// operations every view of that window goes through. A view asks; the
// controller turns the wish into a command, checks the command's result on a
// copy of the project, and only then hands it to the document with its action
// name on the window's undo stack. A refused command shows its message
// through `failed` and changes nothing: not the document, not the undo
// stack, not the selection.
class EditorController final : public QObject {
    Q_OBJECT

public:
    static constexpr qreal minimumZoom = 0.25;
    static constexpr qreal maximumZoom = 4;

    EditorController(rivora::RivoraDocument* document, QUndoStack* undoStack, QObject* parent = nullptr);

    rivora::RivoraDocument* document() const { return m_document; }
    QUndoStack* undoStack() const { return m_undoStack; }
    const rivora::RivoraProject& project() const;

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

    // Selection edits.
    void alignSelection(rivora::ItemAlignment alignment);
    void groupSelection();
    void ungroupSelection();
    void moveSelectionToLayer(const QUuid& layerID);

    // Canvas requests.
    void moveItems(const QSet<QUuid>& itemIDs, const rivora::StagePoint& offset);
    void transformItems(const QList<rivora::PlotItem>& items);
    void deleteItems(const QSet<QUuid>& itemIDs);

    // Shows `message` in the window's alert.
    void reportFailure(const QString& message);
    // A file of this format ("png", "jpeg", "csv_inputs", "csv_monitors",
    // "pdf_production") was written; announced through `exportCompleted`.
    void reportExportCompleted(const QString& format);

Q_SIGNALS:
    void projectChanged();
    void selectionChanged();
    void activeLayerChanged();
    void zoomChanged(qreal zoom);
    // A refused edit or any other failure of the window: shown as "Operation Failed".
    void failed(const QString& message);
    // An export finished writing its file: the onboarding milestones listen here.
    void exportCompleted(const QString& format);

private:
    void documentChanged();
    // Symbols among `ids` that may be changed now, in project order.
    QList<rivora::PlotItem> editableItems(const QSet<QUuid>& ids) const;

    rivora::RivoraDocument* m_document;
    QUndoStack* m_undoStack;
    QSet<QUuid> m_selection;
    std::optional<QUuid> m_activeLayerID;
    qreal m_zoom = 1;

    // What the selection was last reconciled against.
    QList<rivora::PlotLayer> m_layers;
    QList<QUuid> m_itemIDs;

    mutable std::optional<QList<rivora::PreflightIssue>> m_preflight;
};

// "Symbol" for one, "Symbols" for more, after a verb: "Delete Symbols".
QString symbolActionName(const QString& verb, qsizetype count);

} // namespace tarvelo
