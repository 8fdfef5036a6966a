/*
 * Computes new positions for aligned or distributed plot items, and decides which items and layers
 * may be worked on. The geometry functions work on their own copy of the list and return it in
 * input order, leaving the caller's items as they were. Grouping relies on the same layer and lock
 * checks as selection, and returns a command describing the change instead of altering the
 * project.
 */
#include <RivoraCore/RivoraGeometry.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rivora {

namespace {

struct Extent {
    double left;
    double right;
    double top;
    double bottom;
};

// The box around all items, from their centres and unrotated sizes; y grows from top to bottom.
// The list must not be empty, since the first item seeds the box. Starting from zeros instead
// would wrongly pull the origin into it.
Extent extentOf(const QList<PlotItem>& items)
{
    Extent extent{items.first().position.x - items.first().size.width / 2,
                  items.first().position.x + items.first().size.width / 2,
                  items.first().position.y - items.first().size.height / 2,
                  items.first().position.y + items.first().size.height / 2};
    for (const PlotItem& item : items) {
        extent.left = std::min(extent.left, item.position.x - item.size.width / 2);
        extent.right = std::max(extent.right, item.position.x + item.size.width / 2);
        extent.top = std::min(extent.top, item.position.y - item.size.height / 2);
        extent.bottom = std::max(extent.bottom, item.position.y + item.size.height / 2);
    }
    return extent;
}

// Moves each item along one axis so that its edge or centre meets the shared box. Take a 100 wide
// item at x 0 and a 50 wide one at x 200: the box runs from -50 to 225. Left alignment gives
// centres 0 and -25, right alignment 175 and 200, and horizontal centring 87.5 for both.
QList<PlotItem> aligned(ItemAlignment alignment, QList<PlotItem> items)
{
    const Extent extent = extentOf(items);
    for (PlotItem& item : items) {
        const double w = item.size.width;
        const double h = item.size.height;
        switch (alignment) {
        case ItemAlignment::left:
            item.position.x = extent.left + w / 2;
            break;
        case ItemAlignment::horizontalCenter:
            item.position.x = (extent.left + extent.right) / 2;
            break;
        case ItemAlignment::right:
            item.position.x = extent.right - w / 2;
            break;
        case ItemAlignment::top:
            item.position.y = extent.top + h / 2;
            break;
        case ItemAlignment::verticalCenter:
            item.position.y = (extent.top + extent.bottom) / 2;
            break;
        case ItemAlignment::bottom:
            item.position.y = extent.bottom - h / 2;
            break;
        case ItemAlignment::distributeHorizontally:
        // The distributing cases go to distributed instead, so applying never sends them here.
        case ItemAlignment::distributeVertically:
            break;
        }
    }
    return items;
}

// Spaces the centres evenly between the two outermost ones, ignoring item sizes, so gaps between
// items of different widths can still differ. Two items are already evenly spaced and come back
// unchanged.
QList<PlotItem> distributed(double StagePoint::*axis, QList<PlotItem> items)
{
    const qsizetype n = items.size();
    if (n <= 2) return items;

    // Slots are handed out by input position rather than by identifier, so
    // every input item comes back once even if two share an identifier.
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // A NaN coordinate sorts last, which keeps the ordering strict and weak.
    const auto before = [&](qsizetype a, qsizetype b) {
        const double x = items.at(a).position.*axis;
        const double y = items.at(b).position.*axis;
        if (std::isnan(y)) return !std::isnan(x);
        return x < y;
    };
    // Stable, so items with equal coordinates take their slots in input order.
    std::stable_sort(order.begin(), order.end(), before);

    const double first = items.at(order.front()).position.*axis;
    const double last = items.at(order.back()).position.*axis;
    // At least three items remain here, so the divisor is 2 or more. Centres 0, 10 and 90 give a
    // step of 45 and end at 0, 45 and 90.
    const double step = (last - first) / static_cast<double>(n - 1);
    for (qsizetype j = 0; j < n; ++j) {
        // Each slot is worked out from the first one rather than from its neighbour, so rounding
        // errors do not add up along the row.
        const double product = step * static_cast<double>(j);
        items[order[static_cast<size_t>(j)]].position.*axis = first + product;
    }
    return items;
}

} // namespace

namespace RivoraGeometry {

QList<PlotItem> applying(ItemAlignment alignment, const QList<PlotItem>& items)
{
    if (items.size() < 2) return items;
    switch (alignment) {
    case ItemAlignment::distributeHorizontally:
        return distributed(&StagePoint::x, items);
    case ItemAlignment::distributeVertically:
        return distributed(&StagePoint::y, items);
    default:
        return aligned(alignment, items);
    }
}

} // namespace RivoraGeometry

// An item whose layer is not in the project cannot be selected. The item's own lock is not
// consulted, so a locked item on a visible, unlocked layer can be selected but not edited.
bool canSelectItem(const RivoraProject& project, const PlotItem& item)
{
    const auto layer = std::find_if(project.layers.cbegin(), project.layers.cend(),
                                    [&](const PlotLayer& candidate) { return candidate.id == item.layerID; });
    return layer != project.layers.cend() && layer->isVisible && !layer->isLocked;
}

bool canEditItem(const RivoraProject& project, const PlotItem& item)
{
    return !item.isLocked && canSelectItem(project, item);
}

// Keeps the chosen layer as long as it exists, even if it is hidden or locked. Otherwise the first
// layer stands in, and a project without layers gives no value.
std::optional<QUuid> resolvedActiveLayerID(const RivoraProject& project, const std::optional<QUuid>& chosen)
{
    if (chosen && std::any_of(project.layers.cbegin(), project.layers.cend(),
                              [&](const PlotLayer& layer) { return layer.id == *chosen; }))
        return chosen;
    if (project.layers.isEmpty()) return std::nullopt;
    return project.layers.first().id;
}

std::optional<DocumentCommand> groupingCommand(const RivoraProject& project, const QSet<QUuid>& itemIDs)
{
    // The editable selected items, in project order.
    QList<QUuid> members;
    QSet<QUuid> memberSet;
    for (const PlotItem& item : project.items) {
        if (!itemIDs.contains(item.id) || !canEditItem(project, item)) continue;
        // Two items sharing an identifier count as one member, so they cannot make up a group by
        // themselves.
        if (!memberSet.contains(item.id)) members.append(item.id);
        memberSet.insert(item.id);
    }
    if (members.size() < 2) return std::nullopt;

    // The number is one more than the current count of groups, so it can repeat a name still in
    // use; items refer to the group by its id.
    const PlotGroup group{QUuid::createUuid(), QStringLiteral("Group %1").arg(project.groups.size() + 1),
                          members};

    QList<PlotItem> updatedItems;
    for (const PlotItem& item : project.items) {
        if (!memberSet.contains(item.id)) continue;
        PlotItem updated = item;
        updated.groupID = group.id;
        updatedItems.append(updated);
    }

    QList<PlotGroup> updatedGroups;
    // Works on a copy of each group, since the project is only read. Grouping items 2 and 3 leaves
    // an old group of 1 and 2 with just item 1, and it is kept; grouping 1 and 2 empties it, and
    // it is dropped.
    for (PlotGroup existing : project.groups) {
        // Only a group that loses its last members here goes; one that was
        // already empty is left alone.
        const qsizetype removed =
            existing.itemIDs.removeIf([&](const QUuid& id) { return memberSet.contains(id); });
        if (removed == 0 || !existing.itemIDs.isEmpty()) updatedGroups.append(existing);
    }
    updatedGroups.append(group);

    // Both steps travel in one compound command because they must agree: the items point to the
    // new group's id, and the group list must contain that group. The item list holds just the
    // members, while the group list holds all groups that remain.
    std::vector<DocumentCommand> steps;
    steps.push_back(DocumentCommand::replaceItems(std::move(updatedItems)));
    steps.push_back(DocumentCommand::replaceGroups(std::move(updatedGroups)));
    return DocumentCommand::compound(std::move(steps));
}

} // namespace rivora
