#pragma once

#include <RivoraCore/DocumentCommand.h>

namespace rivora {

// How a set of items is lined up or spaced out. Works on the unrotated box of
// each item; rotation and flips play no part.
enum class ItemAlignment {
    left,                   // left edges on the leftmost left edge
    horizontalCenter,       // centres on the middle of the common horizontal extent
    right,                  // right edges on the rightmost right edge
    top,                    // top edges on the topmost top edge (smallest y)
    verticalCenter,         // centres on the middle of the common vertical extent
    bottom,                 // bottom edges on the bottommost bottom edge
    distributeHorizontally, // centres equally spaced along x
    distributeVertically,   // centres equally spaced along y
};

template <> struct RawValueEnum<ItemAlignment> {
    static constexpr std::array<std::pair<ItemAlignment, const char*>, 8> cases{{
        {ItemAlignment::left, "left"},
        {ItemAlignment::horizontalCenter, "horizontalCenter"},
        {ItemAlignment::right, "right"},
        {ItemAlignment::top, "top"},
        {ItemAlignment::verticalCenter, "verticalCenter"},
        {ItemAlignment::bottom, "bottom"},
        {ItemAlignment::distributeHorizontally, "distributeHorizontally"},
        {ItemAlignment::distributeVertically, "distributeVertically"},
    }};
};

inline size_t qHash(ItemAlignment alignment, size_t seed = 0)
{
    return qHash(rawValue(alignment), seed);
}

namespace RivoraGeometry {

// The items aligned or distributed, in input order. Only position.x (the
// horizontal cases) or position.y (the vertical cases) changes. Fewer than two
// items, or exactly two for distribution, come back unchanged. Every item
// passed in takes part: choosing them is the caller's task.
QList<PlotItem> applying(ItemAlignment alignment, const QList<PlotItem>& items);

} // namespace RivoraGeometry

// Whether the item may be selected: its layer exists, is visible and is not
// locked. The item's own lock does not matter here.
bool canSelectItem(const RivoraProject& project, const PlotItem& item);

// Whether the item may be changed: it is not locked and can be selected.
bool canEditItem(const RivoraProject& project, const PlotItem& item);

// The layer that receives new symbols: the chosen one when it exists (hidden
// or locked alike), else the first listed layer, else none.
std::optional<QUuid> resolvedActiveLayerID(const RivoraProject& project, const std::optional<QUuid>& chosen);

// The command that puts the editable items among the given identifiers into
// one new group named "Group <n>" (n = the number of groups before it, plus
// one), taking them out of the groups they were in and dropping groups left
// empty. None when fewer than two of them are editable.
std::optional<DocumentCommand> groupingCommand(const RivoraProject& project, const QSet<QUuid>& itemIDs);

} // namespace rivora
