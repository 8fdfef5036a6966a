/*
 * Fits a stage measured in millimetres into a screen area and converts positions between the two.
 * The constructor settles one scale and one stage rectangle from bounds, margins, header, zoom and
 * pan; the conversions afterwards rely on just these and the stage size. Stage coordinates have
 * their origin at the stage's centre, screen coordinates at the drawing's. The hashes combine the
 * values that tell handle styles and viewports apart.
 */
#include <RivoraRendering/StageViewport.h>

#include <algorithm>
#include <cmath>

namespace rivora {

const SelectionHandleStyle& SelectionHandleStyle::standard()
{
    static const SelectionHandleStyle style{.diameter = 10,
                                            .rotationOffset = 25,
                                            .followsItemRotation = false,
                                            .showsSideHandles = false,
                                            .minimumSideLengthForSideHandles = 72,
                                            .showsHandles = true};
    return style;
}

const SelectionHandleStyle& SelectionHandleStyle::touch()
{
    static const SelectionHandleStyle style{.diameter = 16,
                                            .rotationOffset = 36,
                                            .followsItemRotation = true,
                                            .showsSideHandles = true,
                                            .minimumSideLengthForSideHandles = 72,
                                            .showsHandles = true};
    return style;
}

// A field added to the style has to be added here too if it should influence the hash.
size_t qHash(const SelectionHandleStyle& style, size_t seed) noexcept
{
    return qHashMulti(seed, style.diameter, style.rotationOffset, style.followsItemRotation,
                      style.showsSideHandles, style.minimumSideLengthForSideHandles, style.showsHandles);
}

namespace {

size_t hashRect(const QRectF& rect, size_t seed)
{
    return qHashMulti(seed, rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

StageViewport::StageViewport(const QRectF& bounds, const StageSize& stageSize, qreal headerHeight,
                             qreal margin, qreal zoomFactor, const QPointF& panOffset)
    : m_bounds(bounds), m_stageSize(stageSize), m_headerHeight(headerHeight), m_margin(margin)
{
    const QRectF area = bounds.normalized();
    const qreal areaX = area.left() + margin;
    const qreal areaY = area.top() + margin + headerHeight;
    // At least one point remains after margins and header, so tiny bounds still give a positive
    // ratio.
    const qreal areaWidth = std::max<qreal>(area.width() - 2 * margin, 1);
    const qreal areaHeight = std::max<qreal>(area.height() - 2 * margin - headerHeight, 1);

    const qreal heightRatio = areaHeight / stageSize.height;
    const qreal widthRatio = areaWidth / stageSize.width;
    // The smaller ratio makes the whole stage fit. Bounds of 868 by 600 with margin 34 and header
    // 52 leave 800 by 480; a 10000 by 8000 stage gives 0.08 across and 0.06 down, so 0.06 is taken
    // and the stage measures 600 by 480.
    const qreal fitted = heightRatio < widthRatio ? heightRatio : widthRatio;

    // A zoom that is not a number, zero or negative draws at the floor rather
    // than blanking the drawing; the same holds for a scale that a degenerate
    // stage size makes infinite or not a number.
    const qreal zoom = zoomFactor >= minimumZoomFactor ? zoomFactor : minimumZoomFactor;
    const qreal zoomed = fitted * zoom;
    m_scale = (std::isfinite(zoomed) && zoomed >= minimumScale) ? zoomed : minimumScale;

    const qreal width = stageSize.width * m_scale;
    const qreal height = stageSize.height * m_scale;
    const qreal midX = areaX + areaWidth / 2;
    const qreal midY = areaY + areaHeight / 2;
    // The pan is added after scaling, so it counts in screen points and moves the stage equally
    // far at any zoom.
    m_stageRect = QRectF(midX - width / 2 + panOffset.x(), midY - height / 2 + panOffset.y(), width, height);
}

// Half the stage size shifts the origin from the centre to the corner: at scale 0.06 on a stage
// 10000 wide, x = 0 lies 5000 * 0.06 = 300 right of the left edge.
QPointF StageViewport::screenPoint(const StagePoint& point) const
{
    const QRectF rect = m_stageRect.normalized();
    return {rect.left() + (point.x + m_stageSize.width / 2) * m_scale,
            rect.top() + (point.y + m_stageSize.height / 2) * m_scale};
}

// The exact reverse of screenPoint, so the two must change together: 300 points from the left edge
// gives 300 / 0.06 - 5000 = 0.
StagePoint StageViewport::stagePoint(const QPointF& point) const
{
    const QRectF rect = m_stageRect.normalized();
    return {(point.x() - rect.left()) / m_scale - m_stageSize.width / 2,
            (point.y() - rect.top()) / m_scale - m_stageSize.height / 2};
}

// An item's position is its centre. The rectangle is the unturned one; callers apply the rotation
// themselves.
QRectF StageViewport::screenRect(const PlotItem& item) const
{
    const QPointF centre = screenPoint(item.position);
    const qreal w = item.size.width * m_scale;
    const qreal h = item.size.height * m_scale;
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

// Zoom and pan are not kept as such and enter through the scale and the stage rectangle. Two zooms
// that end at the same floor therefore hash alike.
size_t qHash(const StageViewport& viewport, size_t seed) noexcept
{
    seed = hashRect(viewport.bounds(), seed);
    seed = qHashMulti(seed, viewport.stageSize().width, viewport.stageSize().height, viewport.headerHeight(),
                      viewport.margin(), viewport.scale());
    return hashRect(viewport.stageRect(), seed);
}

} // namespace rivora
