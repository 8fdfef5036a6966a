/*
 * Works out where the frame and handles around a selected item lie on the screen, and paints them.
 * The layout function turns the item's screen rectangle and the style into points, and the drawing
 * function paints from that same layout, so both agree on every position. Handle circles go
 * through the shared picture cache; the hash covers all points of a layout.
 */
#include "RenderStyle.h"
#include "ReusedPictures.h"
#include "StageRendererPasses.h"

#include <RivoraRendering/StageRenderer.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace rivora {

namespace {

// The outline lies this far outside the item's screen rectangle.
constexpr qreal outlineClearance = 5;
constexpr qreal strokeWidth = 2;

size_t hashPoint(const QPointF& point, size_t seed)
{
    return qHashMulti(seed, point.x(), point.y());
}

size_t hashOptionalPoint(const std::optional<QPointF>& point, size_t seed)
{
    // The 1 or 0 mixed in first keeps a missing handle distinct from one at (0, 0), and marks
    // which side is missing.
    return point ? hashPoint(*point, qHashMulti(seed, 1)) : qHashMulti(seed, 0);
}

} // namespace

size_t qHash(const SelectionHandleLayout& layout, size_t seed) noexcept
{
    for (const QPointF& point : layout.outline)
        seed = hashPoint(point, seed);
    for (const QPointF& point : {layout.topLeft, layout.topRight, layout.bottomLeft, layout.bottomRight})
        seed = hashPoint(point, seed);
    for (const auto& point : {layout.top, layout.right, layout.bottom, layout.left})
        seed = hashOptionalPoint(point, seed);
    seed = hashPoint(layout.rotationStemStart, seed);
    return hashPoint(layout.rotation, seed);
}

SelectionHandleLayout StageRenderer::selectionHandleLayout(const PlotItem& item,
                                                           const StageViewport& viewport,
                                                           const SelectionHandleStyle& style)
{
    // Normalized before growing, so that a rectangle of negative width still grows outwards. 100
    // by 40 becomes 110 by 50, and the side handle limits below are compared with this grown size.
    const QRectF u = viewport.screenRect(item).normalized().adjusted(-outlineClearance, -outlineClearance,
                                                                     outlineClearance, outlineClearance);
    const QPointF c = u.center();
    const qreal theta = style.followsItemRotation ? item.rotationDegrees * std::numbers::pi / 180 : 0;
    const qreal cosT = std::cos(theta);
    const qreal sinT = std::sin(theta);
    // Turns about the centre; in the y-down space a positive angle is clockwise.
    const auto turn = [&](qreal x, qreal y) {
        // At 90 degrees a point 10 above the centre lands 10 to its right.
        return QPointF(c.x() + cosT * (x - c.x()) - sinT * (y - c.y()),
                       c.y() + sinT * (x - c.x()) + cosT * (y - c.y()));
    };

    SelectionHandleLayout layout;
    layout.topLeft = turn(u.left(), u.top());
    layout.topRight = turn(u.right(), u.top());
    layout.bottomRight = turn(u.right(), u.bottom());
    layout.bottomLeft = turn(u.left(), u.bottom());
    // Listed around the perimeter, since the polygon joins neighbours in this order; swapping two
    // would cross the lines.
    layout.outline = {layout.topLeft, layout.topRight, layout.bottomRight, layout.bottomLeft};
    if (style.showsSideHandles) {
        // Top and bottom handles sit on the horizontal edges, so the unturned width decides: with
        // a minimum of 60, a 110 by 50 frame gets these two but not left and right.
        if (style.minimumSideLengthForSideHandles <= u.width()) {
            layout.top = turn(c.x(), u.top());
            layout.bottom = turn(c.x(), u.bottom());
        }
        if (style.minimumSideLengthForSideHandles <= u.height()) {
            layout.right = turn(u.right(), c.y());
            layout.left = turn(u.left(), c.y());
        }
    }
    layout.rotationStemStart = turn(c.x(), u.top());
    // The offset is applied before turning, so the stem stays perpendicular to the top edge at any
    // angle.
    layout.rotation = turn(c.x(), u.top() - style.rotationOffset);
    return layout;
}

void StageRenderer::drawSelectionHandles(const PlotItem& item, const StageViewport& viewport,
                                         const SelectionHandleStyle& style, QPainter& painter)
{
    const SelectionHandleLayout layout = selectionHandleLayout(item, viewport, style);
    const render::Palette& colors = render::palette();

    painter.save();
    QPen pen(colors.accent, strokeWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(layout.outline.constData(), int(layout.outline.size()));

    if (style.showsHandles) {
        // Drawn before the circles, so that the rotation handle's white fill covers the stem's
        // end.
        painter.drawLine(layout.rotationStemStart, layout.rotation);
        // Every handle is the same circle: drawn about its centre, so that
        // its picture is reused wherever a handle lands.
        const qreal d = style.diameter;
        const QRectF circle(-d / 2, -d / 2, d, d);
        // The cache compares name, size and transform but not pen or brush; a colour or stroke
        // width that varied would have to join this key.
        const QString key = QStringLiteral("selection handle\n%1").arg(d);
        const QTransform world = painter.worldTransform();
        for (const auto& point :
             {std::optional(layout.topLeft), std::optional(layout.topRight), std::optional(layout.bottomLeft),
              std::optional(layout.bottomRight), layout.top, layout.right, layout.bottom, layout.left,
              std::optional(layout.rotation)}) {
            if (!point) continue;
            painter.translate(*point);
            render::drawReusedPicture(painter, key, circle, [&](QPainter& target) {
                target.setPen(pen);
                // When drawn directly, the target is the painter itself, and this brush stays set
                // until the final restore.
                target.setBrush(Qt::white);
                target.drawEllipse(circle);
            });
            // Put back each time, or the translations would add up from handle to handle.
            painter.setWorldTransform(world);
        }
    }
    painter.restore();
}

} // namespace rivora
