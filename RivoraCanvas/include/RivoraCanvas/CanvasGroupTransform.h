#pragma once

#include <RivoraCore/PlotItem.h>

#include <QList>

#include <optional>

namespace rivora {

// Bounds, scaling and rotation of several symbols at once, as the canvas's
// group handles use them. Millimetres and degrees; pure functions.
namespace CanvasGroupTransform {

struct Bounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    StagePoint center() const { return {(minX + maxX) / 2, (minY + maxY) / 2}; }
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }

    bool operator==(const Bounds&) const = default;
};

// The union of the symbols' unrotated boxes; none for no symbols.
std::optional<Bounds> bounds(const QList<PlotItem>& items);

// The ratio of the distances of `to` and of `from` from `about`; 1 when the
// first distance is 0.0001 or less (or not a number) or the second not finite.
double scaleFactor(const StagePoint& from, const StagePoint& to, const StagePoint& about);

// The symbols scaled about a point: positions move away from or toward it and
// sizes grow or shrink by the factor. The factor is held so that no side
// shrinks below `minimumDimension` (unless it already is smaller) and none
// grows past 1,000,000 mm. A factor that is not positive and finite changes nothing.
QList<PlotItem> scaled(const QList<PlotItem>& items, double factor, const StagePoint& about,
                       double minimumDimension);

// The symbols turned about a point by the angle (clockwise on the plan for a
// positive angle); each rotation is added to and normalised. A zero or
// non-finite angle changes nothing.
QList<PlotItem> rotated(const QList<PlotItem>& items, double degrees, const StagePoint& about);

// The angle in (-180, 180].
double normalizedDegrees(double degrees);

} // namespace CanvasGroupTransform

} // namespace rivora
