/*
 * Keeps the selection, active layer, zoom and preflight result of one window and turns edit
 * requests into document commands. Edits go through tryPerform, which tries the command on a copy
 * of the project before the document gets it. The document's changed signal leads to
 * documentChanged, which drops the stored preflight, fits the active layer and selection to the
 * new project and tells the views. Methods that set a selection after an edit do so only once
 * tryPerform has returned true.
 */
#include "editor/EditorController.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/DocumentValidation.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QUndoStack>

#include <cmath>

namespace tarvelo {

using namespace rivora;

namespace {

// Keeps the project's order, so comparing two of these lists shows a changed order as well as
// added or removed symbols.
QList<QUuid> itemIDs(const RivoraProject& project)
{
    QList<QUuid> ids;
    ids.reserve(project.items.size());
    for (const PlotItem& item : project.items)
        ids.append(item.id);
    return ids;
}

} // namespace

// A count of 1 gives "Delete Symbol" and 3 gives "Delete Symbols"; zero takes the plural as well.
QString symbolActionName(const QString& verb, qsizetype count)
{
    return verb + (count == 1 ? QStringLiteral(" Symbol") : QStringLiteral(" Symbols"));
}

EditorController::EditorController(RivoraDocument* document, QUndoStack* undoStack, QObject* parent)
    : QObject(parent), m_document(document), m_undoStack(undoStack)
{
    // These snapshots are taken before the signal is connected, so the first change is compared
    // with the project as it was at the start.
    m_layers = project().layers;
    m_itemIDs = itemIDs(project());
    connect(document, &RivoraDocument::changed, this, [this] { documentChanged(); });
}

const RivoraProject& EditorController::project() const
{
    return m_document->project();
}

void EditorController::setSelection(const QSet<QUuid>& selection)
{
    // Setting the same set again emits nothing, so listeners run only on a real change.
    if (selection == m_selection) return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

std::optional<QUuid> EditorController::activeLayerID() const
{
    // Resolved anew on each call against the current project; the stored choice is left as it is.
    return resolvedActiveLayerID(project(), m_activeLayerID);
}

void EditorController::setActiveLayerID(const std::optional<QUuid>& layerID)
{
    if (layerID == m_activeLayerID) return;
    m_activeLayerID = layerID;
    Q_EMIT activeLayerChanged();
}

void EditorController::setZoom(qreal zoom)
{
    // A zoom of 10 becomes 4 and 0.1 becomes 0.25. The finite check comes first because a NaN
    // would pass through clamp unchanged. The comparison below uses the clamped value, so asking
    // for 5 while at 4 emits nothing.
    const qreal next = std::isfinite(zoom) ? std::clamp(zoom, minimumZoom, maximumZoom) : 1.0;
    if (next == m_zoom) return;
    m_zoom = next;
    Q_EMIT zoomChanged(m_zoom);
}

// The first call after a change does the inspection and later calls reuse it until documentChanged
// drops it. The returned reference points into that stored result, so it must not be kept across
// an edit.
const QList<PreflightIssue>& EditorController::preflightIssues() const
{
    if (!m_preflight) m_preflight = PreflightEngine::inspect(project(), SymbolCatalog::knownAssetIDs());
    return *m_preflight;
}

int EditorController::actionablePreflightCount() const
{
    const QList<PreflightIssue>& issues = preflightIssues();
    return int(std::count_if(issues.begin(), issues.end(), [](const PreflightIssue& issue) {
        return issue.severity != PreflightSeverity::information;
    }));
}

bool EditorController::hasProductionData() const
{
    const RivoraProject& p = project();
    return !p.inputs.isEmpty() || !p.monitorMixes.isEmpty() || !p.equipmentRequirements.isEmpty() ||
           !p.notes.isEmpty();
}

void EditorController::reportFailure(const QString& message)
{
    Q_EMIT failed(message);
}

void EditorController::reportExportCompleted(const QString& format)
{
    Q_EMIT exportCompleted(format);
}

// Returns true only after the document has received the command. A failed validation is reported
// here, so callers need no message of their own, only to stop when they get false.
bool EditorController::tryPerform(const DocumentCommand& command, const QString& actionName)
{
    RivoraProject copy = project();
    command.apply(copy);
    try {
        DocumentValidation::validate(copy);
    } catch (const DocumentValidationError& error) {
        reportFailure(QString::fromUtf8(error.what()));
        return false;
    }
    m_document->perform(command, actionName, m_undoStack);
    return true;
}

// For edits with nothing left to do afterwards; a refusal has already been reported by tryPerform.
void EditorController::perform(const DocumentCommand& command, const QString& actionName)
{
    tryPerform(command, actionName);
}

// The preflight is dropped first, so a listener that asks for it during the signals below gets one
// for the new project. The selection is worked out in a local set and stored at the end.
void EditorController::documentChanged()
{
    m_preflight.reset();
    const RivoraProject& current = project();

    // The selection follows the symbols and layers that still exist; an edit
    // that keeps both lists leaves it alone.
    QSet<QUuid> selection = m_selection;
    if (current.layers != m_layers) {
        m_layers = current.layers;
        const std::optional<QUuid> resolved = resolvedActiveLayerID(current, m_activeLayerID);
        // The stored choice is replaced only when it no longer resolves to itself, for example
        // after its layer was deleted.
        if (resolved != m_activeLayerID) {
            m_activeLayerID = resolved;
            Q_EMIT activeLayerChanged();
        }
        QSet<QUuid> selectable;
        for (const PlotItem& item : current.items)
            if (selection.contains(item.id) && canSelectItem(current, item)) selectable.insert(item.id);
        selection = std::move(selectable);
    }
    QList<QUuid> items = itemIDs(current);
    // With symbols A, B, C and a selection of B and C, deleting C leaves B selected. A mere change
    // of order also comes through here and drops nothing.
    if (items != m_itemIDs) {
        m_itemIDs = std::move(items);
        QSet<QUuid> existing;
        for (const QUuid& id : m_itemIDs)
            if (selection.contains(id)) existing.insert(id);
        selection = std::move(existing);
    }
    // The project is announced before the selection, so views already know the new symbols when
    // selectionChanged arrives. During projectChanged, selection() still gives the earlier set.
    Q_EMIT projectChanged();
    setSelection(selection);
}

// Identifiers that are not in the project, or whose symbols cannot be edited now, are left out
// without a message, so the result may be empty.
QList<PlotItem> EditorController::editableItems(const QSet<QUuid>& ids) const
{
    QList<PlotItem> result;
    const RivoraProject& current = project();
    for (const PlotItem& item : current.items)
        if (ids.contains(item.id) && canEditItem(current, item)) result.append(item);
    return result;
}

void EditorController::replaceItems(const QList<PlotItem>& items)
{
    perform(DocumentCommand::replaceItems(items), QStringLiteral("Edit Symbol"));
}

void EditorController::replaceMetadata(const ProjectMetadata& metadata)
{
    perform(DocumentCommand::replaceMetadata(metadata), QStringLiteral("Edit Project Details"));
}

void EditorController::replaceStage(const StageDefinition& stage)
{
    const AudienceEdge oldEdge = project().stage.audienceEdge;
    if (oldEdge == stage.audienceEdge) {
        perform(DocumentCommand::replaceStage(stage), QStringLiteral("Edit Stage"));
        return;
    }
    // A new audience side also changes the symbols. Both steps go into one compound command, so
    // they are validated together and share one action name.
    std::vector<DocumentCommand> steps;
    steps.push_back(DocumentCommand::replaceStage(stage));
    steps.push_back(DocumentCommand::replaceItems(
        SymbolCatalog::reorientedItems(project().items, oldEdge, stage.audienceEdge)));
    perform(DocumentCommand::compound(std::move(steps)), QStringLiteral("Change Audience Side"));
}

// Only editable symbols take part in the calculation. When nothing would change, it returns early
// so that no empty edit reaches the undo stack.
void EditorController::alignSelection(ItemAlignment alignment)
{
    const QList<PlotItem> items = editableItems(m_selection);
    const QList<PlotItem> result = RivoraGeometry::applying(alignment, items);
    if (result == items) return;
    perform(DocumentCommand::replaceItems(result), QStringLiteral("Arrange Symbols"));
}

void EditorController::groupSelection()
{
    if (const std::optional<DocumentCommand> command = groupingCommand(project(), m_selection))
        perform(*command, QStringLiteral("Group Symbols"));
}

// One selected member is enough to dissolve its whole group. With a and b in one group, c in
// another and only a selected, a and b lose their group, the other group stays, and a and b end up
// selected.
void EditorController::ungroupSelection()
{
    const RivoraProject& current = project();
    QSet<QUuid> groups;
    for (const PlotItem& item : current.items)
        if (m_selection.contains(item.id) && item.groupID) groups.insert(*item.groupID);
    if (groups.isEmpty()) return;

    // A single member that cannot be edited stops the whole operation, so no group is left half
    // dissolved.
    for (const PlotItem& item : current.items)
        if (item.groupID && groups.contains(*item.groupID) && !canEditItem(current, item)) return;

    QSet<QUuid> members;
    QList<PlotGroup> remaining;
    for (const PlotGroup& group : current.groups) {
        if (groups.contains(group.id))
            for (const QUuid& id : group.itemIDs)
                members.insert(id);
        else
            remaining.append(group);
    }
    QList<PlotItem> changed;
    for (const PlotItem& item : current.items) {
        if (!members.contains(item.id)) continue;
        PlotItem copy = item;
        copy.groupID.reset();
        changed.append(copy);
    }
    // Membership is recorded twice, in each symbol's groupID and in the group's itemIDs, so both
    // sides have to change in the same command.
    std::vector<DocumentCommand> steps;
    steps.push_back(DocumentCommand::replaceItems(changed));
    steps.push_back(DocumentCommand::replaceGroups(remaining));
    // A refused ungroup leaves the selection as it was.
    if (tryPerform(DocumentCommand::compound(std::move(steps)), QStringLiteral("Ungroup Symbols")))
        setSelection(members);
}

void EditorController::moveSelectionToLayer(const QUuid& layerID)
{
    const RivoraProject& current = project();
    // An unknown layer is ignored before any symbol is given its identifier.
    if (std::none_of(current.layers.begin(), current.layers.end(),
                     [&](const PlotLayer& layer) { return layer.id == layerID; }))
        return;
    QList<PlotItem> moved;
    for (PlotItem item : editableItems(m_selection)) {
        // Symbols already on the target layer are skipped; if that leaves none, no edit is made.
        if (item.layerID == layerID) continue;
        item.layerID = layerID;
        moved.append(item);
    }
    if (moved.isEmpty()) return;
    if (!tryPerform(DocumentCommand::replaceItems(moved), QStringLiteral("Move to Layer"))) return;
    // Symbols that cannot be selected on their new layer leave the selection. The project is read
    // again here because the edit has changed it.
    QSet<QUuid> kept;
    for (const PlotItem& item : project().items)
        if (m_selection.contains(item.id) && canSelectItem(project(), item)) kept.insert(item.id);
    setSelection(kept);
}

void EditorController::moveItems(const QSet<QUuid>& ids, const StagePoint& offset)
{
    QList<PlotItem> moved = editableItems(ids);
    // A zero offset, as from a drag that ends where it began, adds nothing to the undo stack.
    if (moved.isEmpty() || offset == StagePoint::zero()) return;
    for (PlotItem& item : moved) {
        item.position.x += offset.x;
        item.position.y += offset.y;
    }
    perform(DocumentCommand::replaceItems(moved), QStringLiteral("Move Symbols"));
}

// The symbols arrive with their new values already in place, so they go into the command as they
// are.
void EditorController::transformItems(const QList<PlotItem>& items)
{
    if (items.isEmpty()) return;
    perform(DocumentCommand::replaceItems(items),
            symbolActionName(QStringLiteral("Transform"), items.size()));
}

// With A, B and C selected and a request to delete A and B, where B cannot be edited, only A goes.
// The action is then named "Delete Symbol", and B and C stay selected.
void EditorController::deleteItems(const QSet<QUuid>& ids)
{
    QSet<QUuid> deleted;
    for (const PlotItem& item : editableItems(ids))
        deleted.insert(item.id);
    if (deleted.isEmpty()) return;
    if (!tryPerform(DocumentCommand::deleteItems(deleted),
                    symbolActionName(QStringLiteral("Delete"), deleted.size())))
        return;
    setSelection(m_selection - deleted);
}

} // namespace tarvelo
