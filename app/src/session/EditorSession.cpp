/*
 * Turns the actions of the editor window into document edits and keeps the state around them, such
 * as selection, active layer, zoom and pending pastes. An ordinary edit becomes a DocumentCommand
 * that tryPerform applies to a copy and validates before the document takes it; saved sets,
 * imported images and pastes hand the document their own prepared content. The document's changed
 * signal leads back to documentChanged, which drops cached findings, prunes the selection and
 * tells the views. Methods that select their result do so only after the edit has gone in, and a
 * refused edit is reported through the failed signal.
 */
#include "session/EditorSession.h"

#include "editing/BackgroundWork.h"
#include "editing/FailureMessage.h"
#include "editing/LayerOrder.h"
#include "editing/SavedSymbolSet.h"
#include "editing/SelectionTransforms.h"
#include "editing/SymbolClipboard.h"
#include "editing/SymbolClipboardReader.h"
#include "editing/SymbolInsertion.h"
#include "editing/SymbolPlacement.h"

#include <RivoraCanvas/CanvasDropPayload.h>
#include <RivoraCanvas/CanvasZoom.h>
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/DocumentValidation.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace tarvelo {

using namespace rivora;

namespace {

// Keeps the project's order, so comparing two of these lists notices a reordering as well as an
// added or removed symbol.
QList<QUuid> itemIDs(const RivoraProject& project)
{
    QList<QUuid> ids;
    ids.reserve(project.items.size());
    for (const PlotItem& item : project.items)
        ids.append(item.id);
    return ids;
}

// The name a pasted image is stored under: its own digest name, unless the
// document already keeps other bytes under it; then the first free
// "<digest>-<n>.<extension>". A name holding the very same bytes is shared.
QString pastedImageName(const QString& digestName, const QByteArray& bytes, const EmbeddedAssetFiles& stored)
{
    // A name fits when it is free or already holds exactly these bytes; in the second case the
    // caller's insert changes nothing.
    const auto fits = [&](const QString& name) {
        const auto it = stored.constFind(name);
        return it == stored.constEnd() || *it == bytes;
    };
    if (fits(digestName)) return digestName;
    // The extension keeps its dot: "ab12.png" splits into "ab12" and ".png", so the first
    // alternative is "ab12-2.png". Without a dot the whole name is the stem and the number goes at
    // its end.
    const qsizetype dot = digestName.lastIndexOf(u'.');
    const QString stem = dot < 0 ? digestName : digestName.left(dot);
    const QString extension = dot < 0 ? QString() : digestName.mid(dot);
    // The loop needs no upper bound: the stored files are finite, so some number is free sooner or
    // later.
    for (int n = 2;; ++n) {
        const QString name = stem + u'-' + QString::number(n) + extension;
        if (fits(name)) return name;
    }
}

} // namespace

// Only a count of exactly one gives the singular: "Delete" with 1 becomes "Delete Symbol", with 3
// "Delete Symbols".
QString symbolActionName(const QString& verb, qsizetype count)
{
    return verb + (count == 1 ? QStringLiteral(" Symbol") : QStringLiteral(" Symbols"));
}

// The session owns the document, while the undo stack is a plain pointer that it passes along with
// each edit and does not delete here.
EditorSession::EditorSession(std::unique_ptr<RivoraDocument> document, QUndoStack* undoStack, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_undoStack(undoStack),
      m_clipboardReader(new SymbolClipboardReader(this))
{
    // The unique pointer must be the only owner. A QObject parent would delete the document a
    // second time when it goes away.
    m_document->setParent(nullptr);
    // The layers and identifiers as they stand now are the baseline that documentChanged compares
    // the next structural change with.
    m_layers = project().layers;
    m_itemIDs = itemIDs(project());
    connect(m_document.get(), &RivoraDocument::changed, this, &EditorSession::documentChanged);
}

EditorSession::~EditorSession() = default;

const RivoraProject& EditorSession::project() const
{
    return m_document->project();
}

const EmbeddedAssetFiles& EditorSession::embeddedAssets() const
{
    return m_document->embeddedAssets();
}

// Setting the same selection again emits nothing, so callers can pass their result without
// comparing first. The identifiers are taken as given and are not checked against the project
// here.
void EditorSession::setSelection(const QSet<QUuid>& selection)
{
    if (selection == m_selection) return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

// The stored identifier is resolved against the current project on every call, so the answer can
// differ from m_activeLayerID.
std::optional<QUuid> EditorSession::activeLayerID() const
{
    return resolvedActiveLayerID(project(), m_activeLayerID);
}

void EditorSession::setActiveLayerID(const std::optional<QUuid>& layerID)
{
    if (layerID == m_activeLayerID) return;
    m_activeLayerID = layerID;
    Q_EMIT activeLayerChanged();
}

void EditorSession::setZoom(qreal zoom)
{
    // NaN and infinity fall back to 1.0. A NaN would pass through the clamp and, being unequal to
    // itself, would defeat the comparison below and emit a change every time. Comparing after the
    // clamp also means that zooming in at the maximum emits nothing.
    const qreal next = std::isfinite(zoom) ? std::clamp(zoom, minimumZoom, maximumZoom) : 1.0;
    if (next == m_zoom) return;
    m_zoom = next;
    Q_EMIT zoomChanged(m_zoom);
}

// Without an identifier the present selection stays; it is not cleared.
void EditorSession::selectRelated(const std::optional<QUuid>& itemID)
{
    if (itemID) setSelection({*itemID});
}

void EditorSession::replaceNotes(const QList<ProjectNote>& notes)
{
    perform(DocumentCommand::replaceNotes(notes), QStringLiteral("Edit Notes"));
}

std::unique_ptr<RivoraDocument> EditorSession::makeDocument(const RivoraProject& project)
{
    return std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
}

void EditorSession::zoomIn()
{
    setZoom(CanvasZoom::zoomedIn(m_zoom));
}

void EditorSession::zoomOut()
{
    setZoom(CanvasZoom::zoomedOut(m_zoom));
}

// The pan reset goes out even when the zoom was 1.0 already, because the canvas may still be
// scrolled away.
void EditorSession::zoomToFit()
{
    setZoom(1.0);
    Q_EMIT panResetRequested();
}

void EditorSession::setGridLockingEnabled(bool enabled)
{
    if (enabled == m_gridLocking) return;
    m_gridLocking = enabled;
    Q_EMIT gridLockingChanged(enabled);
}

void EditorSession::setSymbolPickerPresented(bool presented)
{
    if (presented == m_symbolPickerPresented) return;
    m_symbolPickerPresented = presented;
    Q_EMIT symbolPickerPresentedChanged(presented);
}

void EditorSession::setTemplateGalleryPresented(bool presented)
{
    if (presented == m_templateGalleryPresented) return;
    m_templateGalleryPresented = presented;
    Q_EMIT templateGalleryPresentedChanged(presented);
}

// The inspection runs on first use and is kept until documentChanged drops it. The returned
// reference dies with that list, so don't hold it across an edit.
const QList<PreflightIssue>& EditorSession::preflightIssues() const
{
    if (!m_preflight) m_preflight = PreflightEngine::inspect(project(), SymbolCatalog::knownAssetIDs());
    return *m_preflight;
}

// Counts the findings of every severity except information.
int EditorSession::actionablePreflightCount() const
{
    const QList<PreflightIssue>& issues = preflightIssues();
    return int(std::count_if(issues.begin(), issues.end(), [](const PreflightIssue& issue) {
        return issue.severity != PreflightSeverity::information;
    }));
}

bool EditorSession::hasProductionData() const
{
    const RivoraProject& p = project();
    return !p.inputs.isEmpty() || !p.monitorMixes.isEmpty() || !p.equipmentRequirements.isEmpty() ||
           !p.notes.isEmpty();
}

void EditorSession::reportFailure(const QString& message)
{
    Q_EMIT failed(message);
}

void EditorSession::reportExportCompleted(const QString& format)
{
    Q_EMIT exportCompleted(format);
}

// Applies the command to a copy and validates the outcome, so a command that leads to an invalid
// project never touches the document. On false the failure has already been reported and callers
// only skip their follow-up steps.
bool EditorSession::tryPerform(const DocumentCommand& command, const QString& actionName)
{
    RivoraProject copy = project();
    // The result of applying is kept, because the document needs it together with the finished
    // copy and does not get the command itself.
    CommandResult result = command.apply(copy);
    try {
        DocumentValidation::validate(copy);
    } catch (const DocumentValidationError& error) {
        reportFailure(failureMessage(error));
        return false;
    }
    // The checked copy becomes the document's project as it is.
    m_document->performApplied(std::move(copy), std::move(result), actionName, m_undoStack);
    return true;
}

// For edits with nothing to do afterwards; callers that select or count something on success need
// tryPerform and its answer.
void EditorSession::perform(const DocumentCommand& command, const QString& actionName)
{
    tryPerform(command, actionName);
}

// Runs on every change the document announces. The new selection is worked out in a local copy and
// set once at the end, so listeners get at most one selection change for each edit.
void EditorSession::documentChanged(const ChangeSet& changes)
{
    // A paste being prepared in the background compares this number to learn that the project it
    // started from is outdated.
    ++m_revision;
    // Dropped before any signal goes out, so a listener that asks for the findings during
    // projectChanged gets fresh ones.
    m_preflight.reset();
    const RivoraProject& current = project();

    // The selection follows the symbols and layers that still exist; an edit
    // that keeps both lists leaves it alone. Only a change of the document's
    // structure can touch either.
    if (!changes.affectsDocumentStructure && !changes.replacesProject) {
        Q_EMIT projectChanged(changes);
        return;
    }
    QSet<QUuid> selection = m_selection;
    // Any difference in the layer list counts, not only an added or removed layer, since locking
    // or hiding one can make its symbols unselectable.
    if (current.layers != m_layers) {
        m_layers = current.layers;
        // The resolved layer replaces the stored choice, so a choice that no longer resolves to
        // itself is forgotten and does not come back later.
        const std::optional<QUuid> resolved = resolvedActiveLayerID(current, m_activeLayerID);
        if (resolved != m_activeLayerID) {
            m_activeLayerID = resolved;
            Q_EMIT activeLayerChanged();
        }
        QSet<QUuid> selectable;
        for (const PlotItem& item : current.items)
            if (selection.contains(item.id) && canSelectItem(current, item)) selectable.insert(item.id);
        selection = std::move(selectable);
    }
    // This works on what the layer step left over. If a deleted layer took symbols with it, both
    // steps run and the selection only shrinks.
    QList<QUuid> items = itemIDs(current);
    if (items != m_itemIDs) {
        m_itemIDs = std::move(items);
        QSet<QUuid> existing;
        for (const QUuid& id : m_itemIDs)
            if (selection.contains(id)) existing.insert(id);
        selection = std::move(existing);
    }
    // Views learn of the new project before the selection changes. While this signal is handled,
    // the selection can still name symbols that are gone.
    Q_EMIT projectChanged(changes);
    setSelection(selection);
}

// Returns copies in project order, whatever the order of the set. Identifiers that match no
// symbol, or one that canEditItem refuses, are left out without a message.
QList<PlotItem> EditorSession::editableItems(const QSet<QUuid>& ids) const
{
    QList<PlotItem> result;
    const RivoraProject& current = project();
    // The smaller count is the upper bound: 3 identifiers in a project of 2000 symbols reserve
    // room for 3.
    result.reserve(std::min(ids.size(), current.items.size()));
    for (const PlotItem& item : current.items)
        if (ids.contains(item.id) && canEditItem(current, item)) result.append(item);
    return result;
}

void EditorSession::replaceItems(const QList<PlotItem>& items)
{
    perform(DocumentCommand::replaceItems(items), QStringLiteral("Edit Symbol"));
}

void EditorSession::replaceMetadata(const ProjectMetadata& metadata)
{
    perform(DocumentCommand::replaceMetadata(metadata), QStringLiteral("Edit Project Details"));
}

void EditorSession::replaceStage(const StageDefinition& stage)
{
    // Copied before the edit, because the symbols must be turned from the old side to the new one
    // and the project holds only the new side afterwards.
    const AudienceEdge oldEdge = project().stage.audienceEdge;
    if (oldEdge == stage.audienceEdge) {
        perform(DocumentCommand::replaceStage(stage), QStringLiteral("Edit Stage"));
        return;
    }
    // Both steps travel as one compound command, so they are validated together and the stage
    // cannot change its side while the symbols keep the old orientation.
    std::vector<DocumentCommand> steps;
    steps.push_back(DocumentCommand::replaceStage(stage));
    steps.push_back(DocumentCommand::replaceItems(
        SymbolCatalog::reorientedItems(project().items, oldEdge, stage.audienceEdge)));
    perform(DocumentCommand::compound(std::move(steps)), QStringLiteral("Change Audience Side"));
}

void EditorSession::alignSelection(ItemAlignment alignment)
{
    const QList<PlotItem> items = editableItems(m_selection);
    const QList<PlotItem> result = RivoraGeometry::applying(alignment, items);
    // Symbols that are already in place, and an empty selection, leave no entry in the undo
    // history.
    if (result == items) return;
    perform(DocumentCommand::replaceItems(result), QStringLiteral("Arrange Symbols"));
}

void EditorSession::groupSelection()
{
    if (const std::optional<DocumentCommand> command = groupingCommand(project(), m_selection))
        perform(*command, QStringLiteral("Group Symbols"));
}

// Dissolves whole groups, even when only one member is selected. With symbols 1 and 2 in a group
// and only 1 selected, both lose the group and both end up selected.
void EditorSession::ungroupSelection()
{
    const RivoraProject& current = project();
    QSet<QUuid> groups;
    for (const PlotItem& item : current.items)
        if (m_selection.contains(item.id) && item.groupID) groups.insert(*item.groupID);
    if (groups.isEmpty()) return;

    // One member that cannot be edited, selected or not, stops the whole ungrouping, for otherwise
    // a group would be dissolved around a symbol that must not change.
    for (const PlotItem& item : current.items)
        if (item.groupID && groups.contains(*item.groupID) && !canEditItem(current, item)) return;

    QList<PlotGroup> remaining;
    for (const PlotGroup& group : current.groups)
        if (!groups.contains(group.id)) remaining.append(group);
    // The symbols' own group decides membership, not the groups' member
    // lists: a symbol naming a dissolved group never keeps a dangling group,
    // and a symbol of a surviving group keeps it, whatever the lists say.
    QSet<QUuid> members;
    // Copies with the group cleared; the originals in the project stay untouched until the command
    // is accepted.
    QList<PlotItem> changed;
    for (const PlotItem& item : current.items) {
        if (!item.groupID || !groups.contains(*item.groupID)) continue;
        members.insert(item.id);
        PlotItem copy = item;
        copy.groupID.reset();
        changed.append(copy);
    }
    std::vector<DocumentCommand> steps;
    steps.push_back(DocumentCommand::replaceItems(changed));
    steps.push_back(DocumentCommand::replaceGroups(remaining));
    // A refused ungroup leaves the selection as it was.
    if (tryPerform(DocumentCommand::compound(std::move(steps)), QStringLiteral("Ungroup Symbols")))
        setSelection(members);
}

void EditorSession::moveSelectionToLayer(const QUuid& layerID)
{
    const std::optional<DocumentCommand> command =
        moveSelectionToLayerCommand(m_selection, layerID, project());
    if (!command) return;
    if (!tryPerform(*command, QStringLiteral("Move to Layer"))) return;
    // Symbols moved onto a hidden or locked layer leave the selection.
    QSet<QUuid> kept;
    // Reads the project again after the edit. The pruning in documentChanged does not cover this
    // case: it looks at symbols only when the layer list or the list of identifiers changes, and a
    // symbol that merely changes its layer alters neither.
    for (const PlotItem& item : project().items)
        if (m_selection.contains(item.id) && canSelectItem(project(), item)) kept.insert(item.id);
    setSelection(kept);
}

// Every symbol gets the same offset, so their distances to each other stay. A zero offset returns
// early and leaves no undo entry.
void EditorSession::moveItems(const QSet<QUuid>& ids, const StagePoint& offset)
{
    QList<PlotItem> moved = editableItems(ids);
    if (moved.isEmpty() || offset == StagePoint::zero()) return;
    for (PlotItem& item : moved) {
        item.position.x += offset.x;
        item.position.y += offset.y;
    }
    perform(DocumentCommand::replaceItems(moved), QStringLiteral("Move Symbols"));
}

// On success the copies replace the originals as the selection, so a following move or delete acts
// on the copies.
void EditorSession::duplicateItems(const QSet<QUuid>& ids, const StagePoint& offset)
{
    const std::optional<SymbolInsertion> insertion =
        SymbolInsertion::duplicate(ids, project(), SymbolInsertion::Offset{offset.x, offset.y});
    if (!insertion) return;
    if (tryPerform(insertion->command,
                   symbolActionName(QStringLiteral("Duplicate"), insertion->itemIDs.size())))
        setSelection(insertion->itemIDs);
}

void EditorSession::transformItems(const QList<PlotItem>& items)
{
    // The canvas computed these values from what it showed; symbols that have
    // been locked or hidden since are left alone.
    QSet<QUuid> editable;
    // Built from the current project, so symbols deleted in the meantime drop out along with those
    // that are no longer editable.
    for (const PlotItem& item : project().items)
        if (canEditItem(project(), item)) editable.insert(item.id);
    QList<PlotItem> taken;
    for (const PlotItem& item : items)
        if (editable.contains(item.id)) taken.append(item);
    if (taken.isEmpty()) return;
    perform(DocumentCommand::replaceItems(taken),
            symbolActionName(QStringLiteral("Transform"), taken.size()));
}

void EditorSession::deleteItems(const QSet<QUuid>& ids)
{
    // Only the identifiers: thousands of symbols are not copied to be deleted.
    QSet<QUuid> deleted;
    const RivoraProject& current = project();
    deleted.reserve(std::min(ids.size(), current.items.size()));
    for (const PlotItem& item : current.items)
        if (ids.contains(item.id) && canEditItem(current, item)) deleted.insert(item.id);
    if (deleted.isEmpty()) return;
    // A refused delete leaves the selection as it was.
    if (!tryPerform(DocumentCommand::deleteItems(deleted),
                    symbolActionName(QStringLiteral("Delete"), deleted.size())))
        return;
    // The identifiers may come from elsewhere than the selection, so other selected symbols must
    // stay selected.
    setSelection(m_selection - deleted);
}

void EditorSession::rotateSelection()
{
    const QList<PlotItem> rotated = rotatedSelection(m_selection, 90, project());
    if (rotated.isEmpty()) return;
    perform(DocumentCommand::replaceItems(rotated), QStringLiteral("Rotate 90°"));
}

void EditorSession::flipSelection(bool horizontally)
{
    flipSelection(horizontally,
                  horizontally ? QStringLiteral("Flip Horizontal") : QStringLiteral("Flip Vertical"));
}

void EditorSession::flipSelection(bool horizontally, const QString& actionName)
{
    const QList<PlotItem> flipped = flippedSelection(m_selection, horizontally, project());
    if (flipped.isEmpty()) return;
    perform(DocumentCommand::replaceItems(flipped), actionName);
}

// The whole selection goes one way, and the state it goes to picks the action's name, "Lock" or
// "Unlock".
void EditorSession::toggleLockSelection()
{
    const std::optional<LockToggle> toggle = lockToggledSelection(m_selection, project());
    if (!toggle || toggle->items.isEmpty()) return;
    perform(DocumentCommand::replaceItems(toggle->items),
            symbolActionName(toggle->isLocked ? QStringLiteral("Lock") : QStringLiteral("Unlock"),
                             toggle->items.size()));
}

void EditorSession::duplicateSelection()
{
    duplicateItems(m_selection, {SymbolInsertion::pasteStep, SymbolInsertion::pasteStep});
}

void EditorSession::deleteSelection()
{
    deleteItems(m_selection);
}

// Takes the symbols that can be edited, so the commands that follow apply to everything selected
// here.
void EditorSession::selectAllSymbols()
{
    QSet<QUuid> all;
    for (const PlotItem& item : project().items)
        if (canEditItem(project(), item)) all.insert(item.id);
    setSelection(all);
}

void EditorSession::toggleStageGrid()
{
    StageDefinition stage = project().stage;
    stage.showGrid = !stage.showGrid;
    // The copy is already toggled here, so the name tells the new state: a hidden grid gives "Show
    // Grid".
    perform(DocumentCommand::replaceStage(stage),
            stage.showGrid ? QStringLiteral("Show Grid") : QStringLiteral("Hide Grid"));
}

// A payload naming a saved set is tried first. If there is no lookup or it does not know the set,
// the payload still goes on to the catalogue, and false means that nothing was added.
bool EditorSession::dropSymbol(const QString& payload, const StagePoint& point)
{
    if (const std::optional<QUuid> setID = CanvasDropPayload::savedSetID(payload)) {
        if (m_savedSetLookup)
            if (const std::optional<SavedSymbolSet> set = m_savedSetLookup(*setID))
                return addSavedSet(*set, point);
    }
    // Anything else is a catalogue identifier, matched exactly.
    const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(payload);
    // The lookup may return a descriptor whose identifier differs from the payload, so the two are
    // compared again.
    if (!descriptor || descriptor->id != payload) return false;
    // addSymbol returns nothing, so the number of symbols tells whether it worked: 12 before and
    // 13 after is a success, 12 and 12 a refusal.
    const qsizetype before = project().items.size();
    addSymbol(*descriptor, point);
    return project().items.size() > before;
}

// A locked layer reports the caller's refusal text. When no layer resolves at all the answer is
// empty without a message, so a caller that wants to say something then must check first.
std::optional<QUuid> EditorSession::unlockedActiveLayer(const QString& refusal)
{
    const RivoraProject& current = project();
    const std::optional<QUuid> layerID = resolvedActiveLayerID(current, m_activeLayerID);
    if (!layerID) return std::nullopt;
    const auto layer = std::find_if(current.layers.begin(), current.layers.end(),
                                    [&](const PlotLayer& l) { return l.id == *layerID; });
    if (layer == current.layers.end() || layer->isLocked) {
        reportFailure(refusal);
        return std::nullopt;
    }
    return layerID;
}

bool EditorSession::addSavedSet(const SavedSymbolSet& set, const StagePoint& point)
{
    // Covers the case in which unlockedActiveLayer stays silent, so a drop without any usable
    // layer gets a message too.
    if (!activeLayerID()) {
        reportFailure(unlockBeforeAddingSetMessage);
        return false;
    }
    const std::optional<QUuid> layerID = unlockedActiveLayer(unlockBeforeAddingSetMessage);
    if (!layerID) return false;
    // A copy, not a reference: project() changes with the edit below, and the old symbols are
    // needed afterwards to find the new ones.
    const RivoraProject before = project();
    try {
        m_document->performSnapshot(set.instantiate(before, embeddedAssets(), *layerID, point),
                                    QStringLiteral("Add ") + set.name, m_undoStack);
    } catch (const std::exception& error) {
        reportFailure(failureMessage(error));
        return false;
    }
    // The new symbols are found by difference: with a and b before and a, b, c and d after, c and
    // d become the selection.
    QSet<QUuid> existing;
    for (const PlotItem& item : before.items)
        existing.insert(item.id);
    QSet<QUuid> added;
    for (const PlotItem& item : project().items)
        if (!existing.contains(item.id)) added.insert(item.id);
    setSelection(added);
    reportSymbolAdded();
    return true;
}

bool EditorSession::importCustomSymbol(const ImportedStageAsset& asset, const StagePoint& point)
{
    const std::optional<QUuid> layerID = unlockedActiveLayer(unlockBeforeImportingMessage);
    if (!layerID) return false;
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = PlotItemKind::custom;
    // The symbol refers to its image by the digest of the content, not by a file name, so the
    // stored name plays no part in the link.
    item.assetID = asset.manifestEntry.sha256;
    item.position = point;
    item.size = asset.suggestedSize;
    item.layerID = *layerID;
    item.label = asset.suggestedLabel;
    // Image and symbol go in through one call, under one action name. An exception ends the import
    // with a message and leaves the selection alone.
    try {
        m_document->performAssetImport(asset, item, QStringLiteral("Import Custom Symbol"), m_undoStack);
    } catch (const std::exception& error) {
        reportFailure(failureMessage(error));
        return false;
    }
    setSelection({item.id});
    reportSymbolAdded();
    return true;
}

void EditorSession::requestProductionNavigation(const ProductionNavigation& navigation)
{
    Q_EMIT productionNavigationRequested(navigation);
}

void EditorSession::requestPreflightSection(const QUuid& requestID)
{
    Q_EMIT preflightSectionRequested(requestID);
}

// Without a point the symbol goes to the position newSymbolPosition works out from the visible
// part of the stage. Only an accepted insert reports the symbol as used, selects it and announces
// the milestone.
void EditorSession::addSymbol(const SymbolDescriptor& descriptor, const std::optional<StagePoint>& point)
{
    const std::optional<QUuid> layerID = unlockedActiveLayer(unlockBeforeAddingMessage);
    if (!layerID) return;
    const RivoraProject& current = project();
    const PlotItem item = SymbolPlacement::newSymbol(descriptor, point ? *point : newSymbolPosition(),
                                                     *layerID, current.stage.audienceEdge);
    // What follows the insert happens only when the symbol is really there.
    if (!tryPerform(DocumentCommand::insertItems({item}), QStringLiteral("Add ") + descriptor.name)) return;
    Q_EMIT symbolUsed(descriptor.id);
    setSelection({item.id});
    reportSymbolAdded();
}

// Sent after every successful add from the catalogue, a saved set or an import, not just after the
// first one. Nothing here remembers earlier adds, so telling the first from the rest is up to the
// receiver.
void EditorSession::reportSymbolAdded()
{
    Q_EMIT activationMilestone(QString::fromLatin1(ActivationMilestone::addFirstSymbolStep),
                               QString::fromLatin1(ActivationMilestone::firstSymbolAddedEvent),
                               QString::fromLatin1(ActivationMilestone::firstSymbolAddedKey));
}

StagePoint EditorSession::snappedVisibleStageCenter() const
{
    // The function that supplies the visible centre may not be set; the placement code then gets
    // no centre and has to choose one itself.
    return SymbolPlacement::snappedCenter(m_visibleCenter ? m_visibleCenter() : std::nullopt,
                                          project().stage.gridSpacingMillimeters, m_gridLocking);
}

StagePoint EditorSession::newSymbolPosition() const
{
    return SymbolPlacement::newSymbolPosition(project(), snappedVisibleStageCenter(), m_gridLocking);
}

bool EditorSession::isResolvedActiveLayer(const QUuid& layerID) const
{
    // With no resolved layer the comparison is false for every identifier.
    return resolvedActiveLayerID(project(), m_activeLayerID) == layerID;
}

// Asking for the field that already has the focus emits nothing; a repeated request is noticed
// only if the focus was reset in between.
void EditorSession::setInspectorFocus(const std::optional<QString>& field)
{
    if (field == m_inspectorFocus) return;
    m_inspectorFocus = field;
    Q_EMIT inspectorFocusChanged();
}

void EditorSession::focusInspectorLabel()
{
    setInspectorFocus(QStringLiteral("Label"));
}

void EditorSession::focusInspector(const PreflightIssue& issue)
{
    // A missing label leads to the label field; a finding of any other rule leads to the X field.
    setInspectorFocus(issue.rule == PreflightRule::missingItemLabel ? QStringLiteral("Label")
                                                                    : QStringLiteral("X"));
}

QClipboard* EditorSession::clipboard() const
{
    // A clipboard set on the session takes the place of the system's one, for copy, cut and paste
    // alike.
    return m_clipboard ? m_clipboard : QGuiApplication::clipboard();
}

void EditorSession::copySelection()
{
    const std::optional<SymbolClipboard> copy =
        SymbolClipboard::make(m_selection, project(), m_document->embeddedAssets(), false);
    // When there is nothing to copy, the clipboard keeps what it held.
    if (copy) copy->offer(clipboard());
}

void EditorSession::cutSelection()
{
    // The clipboard holds the symbols before any of them is deleted; a
    // refused delete leaves them on the clipboard and in the document.
    const std::optional<SymbolCut> cut =
        cutToClipboard(m_selection, project(), m_document->embeddedAssets(), clipboard());
    if (!cut) return;
    // Selected symbols that the cut did not take stay selected.
    if (tryPerform(cut->command, cut->actionName)) setSelection(m_selection - cut->itemIDs);
}

bool EditorSession::canPaste() const
{
    return SymbolClipboard::canPaste(clipboard());
}

void EditorSession::paste(const std::optional<StagePoint>& point)
{
    // A large content decodes on the pool while the window goes on; the
    // symbols then go into the project as it is by then.
    const std::optional<QByteArray> data = SymbolClipboard::data(clipboard());
    if (!data) return;
    // The new number makes a background preparation of an earlier paste stale. An empty clipboard
    // returns before this point and so leaves an earlier paste running.
    ++m_pasteGeneration;
    // Cleared here because the stale preparation returns without touching the flag.
    m_preparingPaste = false;
    // The point is captured by value, as it must outlive this call. Content that could not be read
    // comes back empty, and nothing is pasted.
    m_clipboardReader->read(*data, [this, point](const std::optional<SymbolClipboard>& content) {
        if (content) pasteContent(*content, point);
    });
}

// A paste passes through two waits, decoding and then preparing the copies, and either one counts
// as reading.
bool EditorSession::isReadingPaste() const
{
    return m_clipboardReader->isReading() || m_preparingPaste;
}

// Works only on its arguments and touches no session state, which is what lets it run on a pool
// thread. The outcome is either no insertion, or an insertion with its missing images listed, or
// one that has been validated and perhaps carries a refusal.
EditorSession::PreparedPaste EditorSession::preparePaste(const SymbolClipboard& content,
                                                         const RivoraProject& project,
                                                         const std::optional<QUuid>& layerID,
                                                         const std::optional<StagePoint>& point)
{
    PreparedPaste prepared;
    prepared.insertion = SymbolInsertion::paste(content, project, layerID, point);
    if (!prepared.insertion) return prepared;
    prepared.missing = content.missingAssetEntries(project);
    // A paste with images is checked whole when the document takes it.
    if (!prepared.missing.isEmpty()) return prepared;
    // The exception is turned into text here, so a refusal travels back as a plain value and is
    // reported later by performPaste.
    try {
        DocumentValidation::validate(prepared.insertion->project);
    } catch (const DocumentValidationError& error) {
        prepared.refusal = failureMessage(error);
    }
    return prepared;
}

void EditorSession::pasteContent(const SymbolClipboard& content, const std::optional<StagePoint>& point)
{
    const RivoraProject& current = project();
    const std::optional<QUuid> layerID = resolvedActiveLayerID(current, m_activeLayerID);
    if (content.items.size() < backgroundPasteItems) {
        performPaste(content, preparePaste(content, current, layerID, point));
        return;
    }
    // Many copies are made and checked on the pool, from the project as it
    // is now; the paste goes in when they are ready and the project is
    // still the same, and is made again from the newer one otherwise.
    const quint64 generation = m_pasteGeneration;
    const quint64 revision = m_revision;
    m_preparingPaste = true;
    // The first function captures copies, the project included, so edits made in the meantime do
    // not reach the data the pool is reading.
    runInBackground(
        this, [content, current, layerID, point] { return preparePaste(content, current, layerID, point); },
        [this, content, point, generation, revision](PreparedPaste prepared) {
            // If this paste began as number 4 and another has made it 5, the result is dropped.
            // The flag stays as it is, because it now belongs to the newer paste.
            if (generation != m_pasteGeneration) return;
            m_preparingPaste = false;
            // Started at revision 10 and finished at 11, the copies belong to an outdated project.
            // Starting over resolves the layer again and may set the flag again, which is why it
            // is cleared first.
            if (revision != m_revision) {
                pasteContent(content, point);
                return;
            }
            performPaste(content, std::move(prepared));
        });
}

// The prepared paste must come from the project as it is now. Its validation and its list of
// missing images hold only for that project, and pasteContent sees to this by comparing revisions.
void EditorSession::performPaste(const SymbolClipboard& clipboard, PreparedPaste prepared)
{
    const SymbolClipboard* content = &clipboard;
    const RivoraProject& current = project();
    std::optional<SymbolInsertion>& insertion = prepared.insertion;
    if (!insertion) {
        reportFailure(QStringLiteral("Show and unlock a layer before pasting symbols."));
        return;
    }
    const QString actionName = symbolActionName(QStringLiteral("Paste"), insertion->itemIDs.size());
    const QList<AssetManifestEntry>& missing = prepared.missing;
    if (missing.isEmpty()) {
        // Checked where it was prepared, on this very project.
        if (prepared.refusal) {
            reportFailure(*prepared.refusal);
            return;
        }
        // Goes to the document directly, without tryPerform, since validating a large project a
        // second time would hold up the window.
        m_document->perform(insertion->command, actionName, m_undoStack);
        setSelection(insertion->itemIDs);
        return;
    }

    // Only the images of the entries that are added come along. Each is kept
    // under a name that holds exactly its bytes, so no entry points at bytes
    // that do not hash to it; a clash with other bytes gets a name of its own.
    EmbeddedAssetFiles assets = m_document->embeddedAssets();
    QHash<QString, QString> renamed; // by digest
    // The collection grows with each round, so two images of the same paste that want one name are
    // also kept apart.
    for (const AssetManifestEntry& entry : missing) {
        const QByteArray& bytes = content->assets[entry.filename];
        const QString name = pastedImageName(entry.filename, bytes, assets);
        assets.insert(name, bytes);
        // Only changed names are noted, under the digest, because that is how the manifest entries
        // are found again below.
        if (name != entry.filename) renamed.insert(entry.sha256, name);
    }
    if (!renamed.isEmpty()) {
        // Entries before this index were in the project already and keep their file names. With 3
        // entries before and 5 in the pasted project, only those at 3 and 4 are looked at.
        const qsizetype firstAdded = current.assetManifest.size();
        QList<AssetManifestEntry>& manifest = insertion->project.assetManifest;
        for (qsizetype i = firstAdded; i < manifest.size(); ++i)
            if (const auto it = renamed.constFind(manifest[i].sha256); it != renamed.constEnd())
                manifest[i].filename = *it;
    }
    try {
        m_document->performSnapshot(RivoraDocumentSnapshot{insertion->project, assets}, actionName,
                                    m_undoStack);
    } catch (const std::exception& error) {
        reportFailure(failureMessage(error));
        return;
    }
    // Reached only when the document took the snapshot, so a refused paste keeps the old
    // selection.
    setSelection(insertion->itemIDs);
}

} // namespace tarvelo
