/*
 * Works out lock, rotation and flip changes for a selection and returns the changed symbols as
 * copies; the project itself is only read, so the caller has to apply the result. Each operation
 * starts from `taking`, which gives the symbols in project order, and an empty list means there is
 * nothing to change.
 */
#include "editing/SelectionTransforms.h"

#include <RivoraCore/RivoraGeometry.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace rivora;

namespace tarvelo {

namespace {

QList<PlotItem> taking(const QSet<QUuid>& selection, const RivoraProject& project, bool lockedToo)
{
    QList<PlotItem> items;
    for (const PlotItem& item : project.items) {
        if (!selection.contains(item.id)) continue;
        // Locked symbols pass for the lock toggle alone, since otherwise they could never be
        // unlocked; rotating and flipping leave them out.
        if (!lockedToo && item.isLocked) continue;
        if (canSelectItem(project, item)) items.append(item);
    }
    return items;
}

} // namespace

double normalizedRotation(double degrees)
{
    // `fmod` keeps the sign and gives a value strictly between −360 and 360, so one correction is
    // enough: 270 becomes −90, and −180 becomes 180.
    double r = std::fmod(degrees, 360.0);
    if (r > 180)
        r -= 360;
    else if (r <= -180)
        r += 360;
    return r;
}

std::optional<LockToggle> lockToggledSelection(const QSet<QUuid>& selection, const RivoraProject& project)
{
    QList<PlotItem> items = taking(selection, project, true);
    if (items.isEmpty()) return std::nullopt;
    // A mixed selection counts as not all locked, so the first toggle locks everything and the
    // next unlocks it.
    const bool allLocked =
        std::all_of(items.cbegin(), items.cend(), [](const PlotItem& i) { return i.isLocked; });
    const bool newState = !allLocked;
    for (PlotItem& item : items)
        item.isLocked = newState;
    return LockToggle{items, newState};
}

QList<PlotItem> rotatedSelection(const QSet<QUuid>& selection, double degrees, const RivoraProject& project)
{
    QList<PlotItem> items = taking(selection, project, false);
    if (items.isEmpty()) return items;

    if (items.size() > 1) {
        // Starting from the infinities lets the first symbol set all four edges.
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX;
        double maxX = -minX;
        double maxY = -minX;
        for (const PlotItem& item : items) {
            minX = std::min(minX, item.position.x - item.size.width / 2);
            maxX = std::max(maxX, item.position.x + item.size.width / 2);
            minY = std::min(minY, item.position.y - item.size.height / 2);
            maxY = std::max(maxY, item.position.y + item.size.height / 2);
        }
        const double cx = (minX + maxX) / 2;
        const double cy = (minY + maxY) / 2;
        const double theta = degrees * std::numbers::pi / 180;
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        for (PlotItem& item : items) {
            const double dx = item.position.x - cx;
            const double dy = item.position.y - cy;
            // At 90 degrees a symbol 1 to the right of the centre, at (cx + 1, cy), moves to (cx,
            // cy + 1).
            item.position = {cx + c * dx - s * dy, cy + s * dx + c * dy};
        }
    }
    for (PlotItem& item : items)
        item.rotationDegrees = normalizedRotation(degrees + item.rotationDegrees);
    return items;
}

QList<PlotItem> flippedSelection(const QSet<QUuid>& selection, bool horizontally,
                                 const RivoraProject& project)
{
    QList<PlotItem> items = taking(selection, project, false);
    for (PlotItem& item : items) {
        if (horizontally)
            item.isFlippedHorizontally = !item.isFlippedHorizontally;
        else
            item.isFlippedVertically = !item.isFlippedVertically;
    }
    return items;
}

} // namespace tarvelo
