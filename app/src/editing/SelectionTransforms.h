#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QSet>

namespace tarvelo {

// The symbols of a lock toggle and the lock state they now carry.
struct LockToggle {
    QList<rivora::PlotItem> items;
    bool isLocked = false;

    bool operator==(const LockToggle&) const = default;
};

// The selected, selectable symbols (locked ones too) with their lock set to
// the new state: unlocked when all of them were locked, else locked. None
// when no selected symbol is selectable.
std::optional<LockToggle> lockToggledSelection(const QSet<QUuid>& selection,
                                               const rivora::RivoraProject& project);

// The selected, editable symbols turned by the angle (degrees, clockwise on
// the plan). Several symbols also turn about the centre of their unrotated
// bounding box; one symbol only turns. Rotations come out in (−180, 180].
QList<rivora::PlotItem> rotatedSelection(const QSet<QUuid>& selection, double degrees,
                                         const rivora::RivoraProject& project);

// The selected, editable symbols with their horizontal or vertical flip
// toggled, each in place.
QList<rivora::PlotItem> flippedSelection(const QSet<QUuid>& selection, bool horizontally,
                                         const rivora::RivoraProject& project);

// An angle brought into (−180, 180].
double normalizedRotation(double degrees);

} // namespace tarvelo
