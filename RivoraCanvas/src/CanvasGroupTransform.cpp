/*
 * Works out group resizes and rotations of plot items on copies, so the lists passed in stay as
 * they were. A group drag takes the centre of the bounds as its pivot, turns the pointer's
 * distances from that pivot into a factor and scales all items by it. A rotation moves each item's
 * centre about the pivot and turns the item by the same angle. Item positions are centres, not
 * corners.
 */
#include <RivoraCanvas/CanvasGroupTransform.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rivora {

std::optional<CanvasGroupTransform::Bounds> CanvasGroupTransform::bounds(const QList<PlotItem>& items)
{
    // The box uses the unturned width and height, so an item's rotation has no effect on it. An
    // item at x 10 with width 4 spans 8 to 12.
    if (items.isEmpty()) return std::nullopt;
    Bounds b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const PlotItem& item : items) {
        b.minX = std::min(b.minX, item.position.x - item.size.width / 2);
        b.minY = std::min(b.minY, item.position.y - item.size.height / 2);
        b.maxX = std::max(b.maxX, item.position.x + item.size.width / 2);
        b.maxY = std::max(b.maxY, item.position.y + item.size.height / 2);
    }
    return b;
}

double CanvasGroupTransform::scaleFactor(const StagePoint& from, const StagePoint& to,
                                         const StagePoint& about)
{
    const double d0 = std::hypot(from.x - about.x, from.y - about.y);
    const double d1 = std::hypot(to.x - about.x, to.y - about.y);
    // A start point almost on the pivot would blow the quotient up, so the factor falls back to 1.
    // The negated comparison also catches a d0 that is not a number.
    if (!std::isfinite(d1) || !(d0 > 0.0001)) return 1;
    return d1 / d0;
}

QList<PlotItem> CanvasGroupTransform::scaled(const QList<PlotItem>& items, double factor,
                                             const StagePoint& about, double minimumDimension)
{
    if (items.isEmpty() || !(factor > 0) || !std::isfinite(factor)) return items;
    double minSide = std::numeric_limits<double>::infinity();
    double maxSide = 0;
    for (const PlotItem& item : items) {
        minSide = std::min(minSide, std::min(item.size.width, item.size.height));
        maxSide = std::max(maxSide, std::max(item.size.width, item.size.height));
    }
    // One factor serves the whole group, so its proportions hold. With a smallest side of 40 and a
    // minimum of 10 it stops at 0.25. Capping at 1 keeps a group that is already below the minimum
    // from being forced to grow.
    const double lower = minSide > 0 ? std::min(minimumDimension / minSide, 1.0) : 1.0;
    const double upper = maxSide > 0 ? std::max(1'000'000 / maxSide, 1.0) : 1.0;
    const double used = std::min(std::max(factor, lower), upper);

    QList<PlotItem> result = items;
    for (PlotItem& item : result) {
        item.position = {about.x + (item.position.x - about.x) * used,
                         about.y + (item.position.y - about.y) * used};
        item.size = {item.size.width * used, item.size.height * used};
    }
    return result;
}

QList<PlotItem> CanvasGroupTransform::rotated(const QList<PlotItem>& items, double degrees,
                                              const StagePoint& about)
{
    if (degrees == 0 || !std::isfinite(degrees)) return items;
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    QList<PlotItem> result = items;
    for (PlotItem& item : result) {
        const double dx = item.position.x - about.x;
        const double dy = item.position.y - about.y;
        item.position = {about.x + c * dx - s * dy, about.y + s * dx + c * dy};
        item.rotationDegrees = normalizedDegrees(item.rotationDegrees + degrees);
    }
    return result;
}

double CanvasGroupTransform::normalizedDegrees(double degrees)
{
    // fmod keeps the sign, so r lies between -360 and 360 and one correction is enough. The result
    // is above -180 and at most 180: 270 becomes -90, and -180 becomes 180.
    const double r = std::fmod(degrees, 360.0);
    if (r > 180) return r - 360;
    if (r <= -180) return r + 360;
    return r;
}

} // namespace rivora
