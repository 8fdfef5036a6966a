/*
 * Builds the copies that duplicating or pasting symbols adds to a project, as one command together
 * with the project it produces. Duplicate gathers the selected symbols and their linked rows from
 * the project, while paste takes both from the clipboard and works out a target centre first. Both
 * hand over to makeCopies, which gives fresh identifiers, repairs links and layers, and applies
 * the finished command to its own copy of the project. The project passed in is never changed, so
 * the caller gets command and result side by side. An empty optional means there was nothing to
 * copy or no layer to take it.
 */
#include "editing/SymbolInsertion.h"

#include "editing/LayerOrder.h"

#include <RivoraCore/RivoraGeometry.h>

#include <algorithm>
#include <cmath>

using namespace rivora;

namespace tarvelo {

namespace {

// Decides both whether a copy may stay on its source's layer and which layers qualify as fallback.
bool isEditable(const PlotLayer& layer)
{
    return layer.isVisible && !layer.isLocked;
}

// Copies the rows linked to copied symbols into the project's list. A cut
// relinks a row of the same identifier that lost its link; every other row is
// appended as a copy with a fresh identifier, cleared by `fresh`.
template <class Row, class Clear>
QList<Row> withCopiedRows(const QList<Row>& existing, const QList<Row>& rows,
                          const QHash<QUuid, QUuid>& newIDs, bool isCut, Clear fresh)
{
    // Starting from the existing list lets the caller compare the two and skip the command when
    // nothing changed.
    QList<Row> result = existing;
    // Holds positions rather than pointers, because appending below may move the rows in memory.
    QHash<QUuid, qsizetype> indexByID;
    if (isCut) {
        for (qsizetype i = 0; i < result.size(); ++i)
            indexByID.insert(result[i].id, i);
    }
    for (const Row& row : rows) {
        // Rows without a link, or linked to a symbol that is not being copied, add nothing.
        if (!row.plotItemID) continue;
        const auto copy = newIDs.constFind(*row.plotItemID);
        if (copy == newIDs.constEnd()) continue;
        if (isCut) {
            const auto found = indexByID.constFind(row.id);
            // The link is read from the result, not from the incoming row. After a cut, the first
            // paste finds row R unlinked and links it to the new symbol; a second paste finds R
            // linked and falls through to append a copy.
            if (found != indexByID.constEnd() && !result[*found].plotItemID) {
                // Only the link is written, so the project's row keeps its own number and other
                // values.
                result[*found].plotItemID = *copy;
                continue;
            }
        }
        Row added = row;
        added.id = QUuid::createUuid();
        added.plotItemID = *copy;
        fresh(added);
        result.append(added);
    }
    return result;
}

} // namespace

// The comparison is strict: with a symbol at x = 100 and equal y, a point at 100.5 is occupied and
// one at 101 is free.
bool isPositionOccupied(const StagePoint& point, const QList<PlotItem>& items)
{
    return std::any_of(items.cbegin(), items.cend(), [&](const PlotItem& item) {
        return std::abs(item.position.x - point.x) < SymbolInsertion::occupancyTolerance &&
               std::abs(item.position.y - point.y) < SymbolInsertion::occupancyTolerance;
    });
}

std::optional<SymbolInsertion> SymbolInsertion::makeCopies(
    const QList<PlotItem>& items, const QList<InputChannel>& inputs, const QList<MonitorMix>& monitorMixes,
    const QList<EquipmentRequirement>& equipment, const RivoraProject& project,
    const std::optional<QUuid>& preferredLayerID, bool isCut, const Placement& placement)
{
    if (items.isEmpty()) return std::nullopt;

    QHash<QUuid, QUuid> newIDs;
    newIDs.reserve(items.size());
    // The map must be complete before the copy loop, since a symbol may be supported by one that
    // comes later in the list.
    for (const PlotItem& item : items)
        newIDs.insert(item.id, QUuid::createUuid());

    QSet<QUuid> editableLayers;
    for (const PlotLayer& layer : project.layers)
        if (isEditable(layer)) editableLayers.insert(layer.id);
    // Stays empty when no layer is editable. That is no failure yet: it matters only once a symbol
    // needs a new layer.
    std::optional<QUuid> fallback;
    if (preferredLayerID && editableLayers.contains(*preferredLayerID)) {
        fallback = preferredLayerID;
    } else {
        for (const PlotLayer& layer : orderedLayers(project.layers)) {
            if (!isEditable(layer)) continue;
            fallback = layer.id;
            break;
        }
    }

    // Tells a support that still exists in the project from one that is gone or came from
    // elsewhere.
    QSet<QUuid> targetItems;
    targetItems.reserve(project.items.size());
    for (const PlotItem& item : project.items)
        targetItems.insert(item.id);

    QList<PlotItem> copies;
    copies.reserve(items.size());
    QSet<QUuid> itemIDs;
    itemIDs.reserve(items.size());
    for (const PlotItem& source : items) {
        PlotItem copy = source;
        copy.id = newIDs.value(source.id);
        // Without this the copies would carry the group identifier of their originals.
        copy.groupID.reset();
        if (const auto* offset = std::get_if<Offset>(&placement)) {
            copy.position = {source.position.x + offset->x, source.position.y + offset->y};
        } else {
            // Shifts by target minus source: with source centre (500, 0) and target (0, 0), a
            // symbol at (700, 100) lands at (200, 100).
            const Centres& centres = std::get<Centres>(placement);
            copy.position = {centres.target.x + source.position.x - centres.source.x,
                             centres.target.y + source.position.y - centres.source.y};
        }
        // If the support is copied too, the copy rests on the support's copy. If only the
        // supported symbol is copied, it keeps the original support as long as the project has it.
        // Otherwise the link would point at nothing and is cleared.
        if (source.supportItemID) {
            const auto remapped = newIDs.constFind(*source.supportItemID);
            if (remapped != newIDs.constEnd())
                copy.supportItemID = *remapped;
            else if (!targetItems.contains(*source.supportItemID))
                copy.supportItemID.reset();
        }
        if (!editableLayers.contains(source.layerID)) {
            // One symbol without a layer gives up the whole insertion, so a partial set of copies
            // is never returned.
            if (!fallback) return std::nullopt;
            copy.layerID = *fallback;
        }
        itemIDs.insert(copy.id);
        copies.append(copy);
    }

    // The symbols come ahead of the row lists, whose new links refer to them.
    std::vector<DocumentCommand> commands;
    commands.push_back(DocumentCommand::insertItems(copies));

    // The channel is cleared on appended rows only, so that a copy does not claim its original's
    // channel; a relinked row keeps its channel. Monitor mix numbers follow the same rule.
    const QList<InputChannel> newInputs =
        withCopiedRows(project.inputs, inputs, newIDs, isCut, [](InputChannel& row) { row.channel.reset(); });
    if (newInputs != project.inputs) commands.push_back(DocumentCommand::replaceInputs(newInputs));
    const QList<MonitorMix> newMixes = withCopiedRows(project.monitorMixes, monitorMixes, newIDs, isCut,
                                                      [](MonitorMix& row) { row.number.reset(); });
    if (newMixes != project.monitorMixes) commands.push_back(DocumentCommand::replaceMonitorMixes(newMixes));
    const QList<EquipmentRequirement> newEquipment =
        withCopiedRows(project.equipmentRequirements, equipment, newIDs, isCut, [](EquipmentRequirement&) {});
    if (newEquipment != project.equipmentRequirements)
        commands.push_back(DocumentCommand::replaceEquipment(newEquipment));

    DocumentCommand command =
        commands.size() == 1 ? std::move(commands.front()) : DocumentCommand::compound(std::move(commands));
    // Applied before the return moves the command away, and to a copy, so the caller's project
    // stays as it was.
    RivoraProject result = project;
    command.apply(result);
    return SymbolInsertion{std::move(command), std::move(itemIDs), std::move(result)};
}

std::optional<SymbolInsertion> SymbolInsertion::duplicate(const QSet<QUuid>& selection,
                                                          const RivoraProject& project, Offset offset)
{
    QList<PlotItem> items;
    QSet<QUuid> ids;
    for (const PlotItem& item : project.items) {
        // Locked or unselectable symbols drop out even when selected, and the rest keep project
        // order.
        if (!selection.contains(item.id) || item.isLocked || !canSelectItem(project, item)) continue;
        items.append(item);
        ids.insert(item.id);
    }
    if (items.isEmpty()) return std::nullopt;
    // Tests against the symbols really taken, not the selection, so rows of a skipped locked
    // symbol are not copied.
    const auto linked = [&](const std::optional<QUuid>& link) { return link && ids.contains(*link); };
    QList<InputChannel> inputs;
    for (const InputChannel& row : project.inputs)
        if (linked(row.plotItemID)) inputs.append(row);
    QList<MonitorMix> mixes;
    for (const MonitorMix& row : project.monitorMixes)
        if (linked(row.plotItemID)) mixes.append(row);
    QList<EquipmentRequirement> equipment;
    for (const EquipmentRequirement& row : project.equipmentRequirements)
        if (linked(row.plotItemID)) equipment.append(row);
    return makeCopies(items, inputs, mixes, equipment, project, std::nullopt, false, offset);
}

std::optional<SymbolInsertion> SymbolInsertion::paste(const SymbolClipboard& clipboard,
                                                      const RivoraProject& project,
                                                      const std::optional<QUuid>& activeLayerID,
                                                      const std::optional<StagePoint>& point)
{
    if (clipboard.items.isEmpty()) return std::nullopt;

    // Seeded from the first symbol, which is why the empty clipboard has to be turned away above.
    double minX = clipboard.items.front().position.x;
    double maxX = minX;
    double minY = clipboard.items.front().position.y;
    double maxY = minY;
    for (const PlotItem& item : clipboard.items) {
        minX = std::min(minX, item.position.x);
        maxX = std::max(maxX, item.position.x);
        minY = std::min(minY, item.position.y);
        maxY = std::max(maxY, item.position.y);
    }
    // The middle of the box around the centres, not their average: x values 0, 200 and 1000 give
    // 500.
    const StagePoint source{(minX + maxX) / 2, (minY + maxY) / 2};

    StagePoint target;
    if (point) {
        target = *point;
    } else {
        // A cut may return to its own spot, while a copy starts one step away.
        int k = clipboard.isCut ? 0 : 1;
        double d = pasteStep * k;
        if (!project.items.isEmpty()) {
            // Only the first symbol's centre is tested, standing for the whole group. If it was
            // copied from (0, 0) and (350, 350) is taken, the next try is (700, 700).
            const StagePoint first = clipboard.items.front().position;
            while (true) {
                d = pasteStep * k;
                if (!isPositionOccupied({first.x + d, first.y + d}, project.items)) break;
                // Ends the search when step 40 is taken too, falling back to a single step even
                // though that spot is occupied.
                if (k == maximumPasteSteps) {
                    d = pasteStep;
                    break;
                }
                ++k;
            }
        }
        // The stage origin is its middle, so each axis runs from minus half to plus half. Only the
        // group's centre is limited; outer symbols may still lie beyond the edge.
        const double halfWidth = project.stage.size.width / 2;
        const double halfHeight = project.stage.size.height / 2;
        // min/max rather than std::clamp, which needs an ordered range.
        target = {std::min(std::max(source.x + d, -halfWidth), halfWidth),
                  std::min(std::max(source.y + d, -halfHeight), halfHeight)};
    }

    std::optional<SymbolInsertion> insertion =
        makeCopies(clipboard.items, clipboard.inputs, clipboard.monitorMixes, clipboard.equipment, project,
                   activeLayerID, clipboard.isCut, Centres{source, target});
    if (!insertion) return std::nullopt;

    const QList<AssetManifestEntry> missing = clipboard.missingAssetEntries(project);
    if (!missing.isEmpty()) {
        // The command replaces the whole manifest, so the existing entries must be included.
        QList<AssetManifestEntry> manifest = project.assetManifest;
        manifest.append(missing);
        const DocumentCommand manifestCommand = DocumentCommand::replaceAssetManifest(manifest);
        // Keeps the returned project in step with the command, which gains the same manifest
        // change below.
        manifestCommand.apply(insertion->project);
        std::vector<DocumentCommand> commands;
        commands.push_back(manifestCommand);
        commands.push_back(std::move(insertion->command));
        insertion->command = DocumentCommand::compound(std::move(commands));
    }
    return insertion;
}

} // namespace tarvelo
