#pragma once

#include "editing/SymbolClipboard.h"

#include <variant>

namespace tarvelo {

// Whether some symbol's centre lies less than 1 mm from the point on both
// axes. Sizes and rotations play no part.
bool isPositionOccupied(const rivora::StagePoint& point, const QList<rivora::PlotItem>& items);

// Fresh copies of symbols ready to be added to a project as one edit: the
// command, the identifiers of the copies and the project with the command
// applied.
struct SymbolInsertion {
    rivora::DocumentCommand command;
    QSet<QUuid> itemIDs;
    rivora::RivoraProject project;

    // Distance between the spots a paste without a point tries, on both axes.
    static constexpr double pasteStep = 350;
    static constexpr int maximumPasteSteps = 40;
    // How close (exclusive, per axis) a symbol centre makes a spot occupied.
    static constexpr double occupancyTolerance = 1;

    // Each copy moves by the offset.
    struct Offset {
        double x = 0;
        double y = 0;
    };
    // Each copy keeps its place relative to the source centre, around the
    // target centre.
    struct Centres {
        rivora::StagePoint source;
        rivora::StagePoint target;
    };
    using Placement = std::variant<Offset, Centres>;

    // Copies of the selected editable symbols moved by the offset, with copies
    // of their rows. None when no selected symbol is editable.
    static std::optional<SymbolInsertion> duplicate(const QSet<QUuid>& selection,
                                                    const rivora::RivoraProject& project, Offset offset);

    // The clipboard's symbols placed into the project: centred on the point
    // when one is given, otherwise on the first free spot in 350 mm steps
    // from where they were copied (from the same spot for a cut), the centre
    // kept on the stage. Images the project lacks come along in the manifest.
    // None when no layer of the project can take the copies.
    static std::optional<SymbolInsertion> paste(const SymbolClipboard& clipboard,
                                                const rivora::RivoraProject& project,
                                                const std::optional<QUuid>& activeLayerID,
                                                const std::optional<rivora::StagePoint>& point);

    // The shared builder: fresh identifiers, no group, support links remapped
    // or kept or cleared, layers kept where editable or else the fallback,
    // rows copied (or, for a cut, relinked) with their links on the copies.
    static std::optional<SymbolInsertion>
    makeCopies(const QList<rivora::PlotItem>& items, const QList<rivora::InputChannel>& inputs,
               const QList<rivora::MonitorMix>& monitorMixes,
               const QList<rivora::EquipmentRequirement>& equipment, const rivora::RivoraProject& project,
               const std::optional<QUuid>& preferredLayerID, bool isCut, const Placement& placement);
};

} // namespace tarvelo
