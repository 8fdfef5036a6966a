#pragma once

#include "editing/ProductionRecord.h"

#include <RivoraCore/DocumentCommand.h>

#include <QSet>

#include <optional>

namespace tarvelo {

// The one order in which layers are listed: highest zIndex first; among equal
// zIndex values the layer later in the array comes first.
QList<rivora::PlotLayer> orderedLayers(const QList<rivora::PlotLayer>& layers);

// The layer just behind the given one in the listed order, or the one just
// in front of it when it is the back layer. None with fewer than two layers
// or an unknown identifier.
std::optional<rivora::PlotLayer> adjacentLayer(const QUuid& layerID, const rivora::RivoraProject& project);

// Removes a layer and moves its symbols to the adjacent layer. None for the
// project's only layer or an unknown identifier.
std::optional<rivora::DocumentCommand> deleteLayerCommand(const QUuid& layerID,
                                                          const rivora::RivoraProject& project);

// Longest layer name, in user-perceived characters.
inline constexpr qsizetype maximumLayerNameLength = 80;

// Renames a layer to the trimmed name, cut to its first 80 characters. None
// when that is empty, the layer is unknown or already has that name.
std::optional<rivora::DocumentCommand> renameLayerCommand(const QUuid& layerID, const QString& name,
                                                          const rivora::RivoraProject& project);

// Gives every layer of the complete front-to-back list the zIndex of its place
// (front = count − 1, back = 0). None when nothing changes.
std::optional<rivora::DocumentCommand> renumberedLayersCommand(const QList<rivora::PlotLayer>& frontToBack,
                                                               const rivora::RivoraProject& project);

// Swaps a layer with its neighbour toward the front (up) or the back.
std::optional<rivora::DocumentCommand> moveLayerCommand(const QUuid& layerID, bool up,
                                                        const rivora::RivoraProject& project);

// Puts the dragged layer where the target layer stood in the listed order.
std::optional<rivora::DocumentCommand> reorderLayerCommand(const QUuid& draggedID, const QUuid& targetID,
                                                           const rivora::RivoraProject& project);

// Moves the editable selected symbols that are not on the target layer onto
// it. The target may be hidden or locked.
std::optional<rivora::DocumentCommand> moveSelectionToLayerCommand(const QSet<QUuid>& selection,
                                                                   const QUuid& layerID,
                                                                   const rivora::RivoraProject& project);

// Moves the rows at the given indices, as one block in their order, before the
// row that stood at `destination` (the end for the count). None for an empty
// or out-of-range request, or when the order does not change.
std::optional<QList<ProductionRecord>> movedRecords(const QList<ProductionRecord>& records,
                                                    const QSet<qsizetype>& offsets, qsizetype destination);

} // namespace tarvelo
