/*
 * Builds the document commands for layer edits and for moving symbols between layers, and reorders
 * production rows. The project is only read: the command functions change copies and return a
 * command for the caller to apply, or nothing when the request cannot be met or would change
 * nothing. Layer moves share one path: orderedLayers gives the front-to-back list, the move
 * changes positions in it, and renumberedLayersCommand turns positions back into zIndex values.
 * Deletion uses the same order, through adjacentLayer, to choose where symbols go.
 */
#include "editing/LayerOrder.h"

#include <RivoraCore/RivoraGeometry.h>

#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

using namespace rivora;

namespace tarvelo {

namespace {

qsizetype indexOfLayer(const QList<PlotLayer>& layers, const QUuid& id)
{
    for (qsizetype i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return i;
    return -1;
}

// The first `count` grapheme clusters of the text.
QString leadingCharacters(const QString& text, qsizetype count)
{
    // Counting clusters rather than UTF-16 units keeps a cut from splitting a character: for "e",
    // a combining accent and "x", a count of 1 keeps the first two units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // The finder gives -1 once it is past the end, so a text with fewer clusters than count,
        // or an empty one, comes back whole.
        if (next < 0) return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    // Decomposing both sides makes a precomposed "é" equal to "e" with a combining accent; the
    // plain comparison first spares identical strings that work.
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

} // namespace

QList<PlotLayer> orderedLayers(const QList<PlotLayer>& layers)
{
    std::vector<qsizetype> order(size_t(layers.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Sorts indices because the tie rule needs array positions. With no two indices equal in this
    // order, std::sort needs no stability: zIndex values 0, 2, 2 give indices 2, 1, 0.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (layers[a].zIndex != layers[b].zIndex) return layers[a].zIndex > layers[b].zIndex;
        return a > b;
    });
    QList<PlotLayer> result;
    result.reserve(layers.size());
    for (qsizetype index : order)
        result.append(layers[index]);
    return result;
}

std::optional<PlotLayer> adjacentLayer(const QUuid& layerID, const RivoraProject& project)
{
    const QList<PlotLayer> ordered = orderedLayers(project.layers);
    if (ordered.size() < 2) return std::nullopt;
    const qsizetype i = indexOfLayer(ordered, layerID);
    if (i < 0) return std::nullopt;
    // With at least two layers, the back layer has one in front of it, so i - 1 is a valid index
    // here.
    return i + 1 < ordered.size() ? ordered[i + 1] : ordered[i - 1];
}

std::optional<DocumentCommand> deleteLayerCommand(const QUuid& layerID, const RivoraProject& project)
{
    const std::optional<PlotLayer> neighbour = adjacentLayer(layerID, project);
    if (!neighbour) return std::nullopt;

    QList<PlotItem> moved;
    for (const PlotItem& item : project.items) {
        // Locked symbols are moved too: one left behind would name a layer that no longer exists.
        if (item.layerID != layerID) continue;
        PlotItem changed = item;
        changed.layerID = neighbour->id;
        moved.append(changed);
    }
    QList<PlotLayer> remaining;
    for (const PlotLayer& layer : project.layers)
        if (layer.id != layerID) remaining.append(layer);

    if (moved.isEmpty()) return DocumentCommand::replaceLayers(remaining);
    std::vector<DocumentCommand> commands;
    // Symbols are reassigned before the layer list shrinks, so that, run in this order, no step
    // leaves a symbol on a removed layer.
    commands.push_back(DocumentCommand::replaceItems(moved));
    commands.push_back(DocumentCommand::replaceLayers(remaining));
    return DocumentCommand::compound(std::move(commands));
}

std::optional<DocumentCommand> renameLayerCommand(const QUuid& layerID, const QString& name,
                                                  const RivoraProject& project)
{
    // Trimming comes before the cut, so leading spaces do not use up the 80 characters.
    const QString newName = leadingCharacters(name.trimmed(), maximumLayerNameLength);
    if (newName.isEmpty()) return std::nullopt;
    const qsizetype i = indexOfLayer(project.layers, layerID);
    if (i < 0) return std::nullopt;
    if (canonicallyEqual(project.layers[i].name, newName)) return std::nullopt;
    QList<PlotLayer> layers = project.layers;
    layers[i].name = newName;
    return DocumentCommand::replaceLayers(layers);
}

std::optional<DocumentCommand> renumberedLayersCommand(const QList<PlotLayer>& frontToBack,
                                                       const RivoraProject& project)
{
    const qsizetype count = frontToBack.size();
    QHash<QUuid, qint64> newIndex;
    // Three layers get 2, 1, 0 from front to back, which also removes ties and gaps in the old
    // values.
    for (qsizetype p = 0; p < count; ++p)
        newIndex.insert(frontToBack[p].id, qint64(count - 1 - p));
    QList<PlotLayer> layers = project.layers;
    for (PlotLayer& layer : layers) {
        const auto found = newIndex.constFind(layer.id);
        // The array keeps its order and only zIndex changes. A layer missing from the given list
        // keeps its old value, which may then equal a new one; hence the need for a complete list.
        if (found != newIndex.constEnd()) layer.zIndex = *found;
    }
    if (layers == project.layers) return std::nullopt;
    return DocumentCommand::replaceLayers(layers);
}

std::optional<DocumentCommand> moveLayerCommand(const QUuid& layerID, bool up, const RivoraProject& project)
{
    QList<PlotLayer> ordered = orderedLayers(project.layers);
    const qsizetype i = indexOfLayer(ordered, layerID);
    if (i < 0) return std::nullopt;
    // Index 0 is the front, so up means a smaller index; the front layer moved up or the back
    // layer moved down has no target and gives nothing.
    const qsizetype target = up ? i - 1 : i + 1;
    if (target < 0 || target >= ordered.size()) return std::nullopt;
    // Positions are swapped, not zIndex values: two layers that both have zIndex 0 would not
    // change places by trading values.
    ordered.swapItemsAt(i, target);
    return renumberedLayersCommand(ordered, project);
}

std::optional<DocumentCommand> reorderLayerCommand(const QUuid& draggedID, const QUuid& targetID,
                                                   const RivoraProject& project)
{
    if (draggedID == targetID) return std::nullopt;
    QList<PlotLayer> ordered = orderedLayers(project.layers);
    const qsizetype d = indexOfLayer(ordered, draggedID);
    const qsizetype t = indexOfLayer(ordered, targetID);
    if (d < 0 || t < 0) return std::nullopt;
    const PlotLayer dragged = ordered.takeAt(d);
    // t was taken before the removal, so the dragged layer ends at the target's old index in
    // either direction. In A, B, C, D, dragging A onto C gives B, C, A, D, and dragging D onto B
    // gives A, D, B, C.
    ordered.insert(t, dragged);
    return renumberedLayersCommand(ordered, project);
}

std::optional<DocumentCommand> moveSelectionToLayerCommand(const QSet<QUuid>& selection, const QUuid& layerID,
                                                           const RivoraProject& project)
{
    if (indexOfLayer(project.layers, layerID) < 0) return std::nullopt;
    QList<PlotItem> moved;
    for (const PlotItem& item : project.items) {
        // Symbols already on the target are left out, so a selection that lies wholly there yields
        // no command.
        if (!selection.contains(item.id) || item.isLocked || item.layerID == layerID) continue;
        if (!canSelectItem(project, item)) continue;
        PlotItem changed = item;
        changed.layerID = layerID;
        moved.append(changed);
    }
    if (moved.isEmpty()) return std::nullopt;
    return DocumentCommand::replaceItems(moved);
}

std::optional<QList<ProductionRecord>> movedRecords(const QList<ProductionRecord>& records,
                                                    const QSet<qsizetype>& offsets, qsizetype destination)
{
    const qsizetype count = records.size();
    if (offsets.isEmpty()) return std::nullopt;
    // One bad index rejects the whole request; the loop below would otherwise pass over it
    // silently.
    for (qsizetype offset : offsets)
        if (offset < 0 || offset >= count) return std::nullopt;
    if (destination < 0 || destination > count) return std::nullopt;

    QList<ProductionRecord> block;
    QList<ProductionRecord> rest;
    qsizetype movedBeforeDestination = 0;
    // Walking the rows by index, not the unordered set, keeps the block in its listed order.
    for (qsizetype i = 0; i < count; ++i) {
        if (offsets.contains(i)) {
            block.append(records[i]);
            if (i < destination) ++movedBeforeDestination;
        } else {
            rest.append(records[i]);
        }
    }
    // destination counts rows of the original list, so the moved rows ahead of it are subtracted.
    // For A, B, C, D with offsets 0 and 2 and destination 3, rest is B, D and insertAt is 3 - 2 =
    // 1, giving B, A, C, D.
    const qsizetype insertAt = destination - movedBeforeDestination;
    QList<ProductionRecord> result = rest.mid(0, insertAt);
    result.append(block);
    result.append(rest.mid(insertAt));
    // Dropping a row just before or just after itself lands here, as row 1 moved to destination 1
    // or 2.
    if (result == records) return std::nullopt;
    return result;
}

} // namespace tarvelo
