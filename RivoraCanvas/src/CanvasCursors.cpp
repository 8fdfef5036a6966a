/*
 * Supplies the canvas's cursor pictures and decides which one applies at a view point. A held
 * space bar or a pan takes precedence, then the handles of the selection frame, then the plain
 * arrow. A refresh passes the hover point through regionCursor to setCursorShape, which records
 * the shape in m_cursor and installs the picture from cursorFor.
 */
#include "CanvasGeometry.h"

#include <RivoraCanvas/StageCanvas.h>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace rivora {

namespace {

// The cursor pictures are drawn in a 24 × 24 box whose y axis points up.
QPointF up(qreal x, qreal y)
{
    return {x, 24 - y};
}

// Two strokes run from the tip to points 5 units back along the shaft and 3.5 to either side. The
// two points must differ, because their distance is a divisor.
void addArrowHead(QPainterPath& path, const QPointF& tip, const QPointF& towards)
{
    const QPointF d = towards - tip;
    const qreal length = std::hypot(d.x(), d.y());
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    const QPointF base = tip + u * 5;
    path.moveTo(tip);
    path.lineTo(base + n * 3.5);
    path.moveTo(tip);
    path.lineTo(base - n * 3.5);
}

QPainterPath doubleArrow(const QPointF& a, const QPointF& b)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    addArrowHead(path, a, b);
    addArrowHead(path, b, a);
    return path;
}

QPainterPath rotationPath()
{
    QPainterPath path;
    // Counter-clockwise in the y-up box from 35° to 315°.
    for (int degrees = 35; degrees <= 315; degrees += 5) {
        const qreal t = degrees * std::numbers::pi / 180;
        const QPointF p = up(12 + 7 * std::cos(t), 12 + 7 * std::sin(t));
        if (degrees == 35)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.moveTo(up(17.7, 7.9));
    path.lineTo(up(20.2, 7.4));
    path.lineTo(up(19.6, 10.1));
    return path;
}

QCursor strokedCursor(const QPainterPath& path)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wide light stroke goes first and the narrow dark one over it, leaving a rim of (4 - 1.7)
    // / 2 = 1.15 pixels on each side that stands out on dark ground.
    QPen pen(QColor::fromRgbF(1, 1, 1, 0.95f), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(path, pen);
    pen.setColor(QColor::fromRgbF(0, 0, 0, 0.9f));
    pen.setWidthF(1.7);
    painter.strokePath(path, pen);
    painter.end();
    return QCursor(pixmap, 12, 12);
}

} // namespace

QCursor StageCanvasView::cursorFor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::arrow:
        return QCursor(Qt::ArrowCursor);
    case Cursor::openHand:
        return QCursor(Qt::OpenHandCursor);
    case Cursor::closedHand:
        return QCursor(Qt::ClosedHandCursor);
    case Cursor::nwseResize: {
        // Built on the first request and then reused. up(5, 19) is pixel (5, 5), so this arrow
        // runs from upper left to lower right.
        static const QCursor nwse = strokedCursor(doubleArrow(up(5, 19), up(19, 5)));
        return nwse;
    }
    case Cursor::neswResize: {
        static const QCursor nesw = strokedCursor(doubleArrow(up(5, 5), up(19, 19)));
        return nesw;
    }
    case Cursor::rotation: {
        static const QCursor rotation = strokedCursor(rotationPath());
        return rotation;
    }
    }
    return QCursor(Qt::ArrowCursor);
}

void StageCanvasView::setCursorShape(Cursor cursor)
{
    // m_cursor starts as arrow, so without the attribute test a first request for the arrow would
    // return before any cursor was set on the widget.
    if (cursor == m_cursor && testAttribute(Qt::WA_SetCursor)) return;
    m_cursor = cursor;
    setCursor(cursorFor(cursor));
}

StageCanvasView::Cursor StageCanvasView::regionCursor(const QPointF& point) const
{
    if (m_isSpacePressed || m_isPanning) return m_isPanning ? Cursor::closedHand : Cursor::openHand;
    const std::optional<SelectionFrame> frame = selectionFrame();
    if (!frame) return Cursor::arrow;
    const QRectF content = contentRect();
    // The first match wins, so where the squares of a small frame overlap, a corner beats the
    // rotation handle.
    for (const auto& [handlePoint, handle] : canvas::transformHandles(frame->rect)) {
        const QRectF square(handlePoint.x() - 10, handlePoint.y() - 10, 20, 20);
        const QRectF region = square.intersected(content);
        // A square wholly outside the content intersects to a null rectangle at the origin, which
        // the inclusive test would still match at (0, 0).
        if (region.isEmpty() || !canvas::containsInclusive(region, point)) continue;
        if (handle.kind == TransformHandle::Kind::rotation) return Cursor::rotation;
        return handle.corner == ResizeCorner::topLeft || handle.corner == ResizeCorner::bottomRight
                   ? Cursor::nwseResize
                   : Cursor::neswResize;
    }
    return Cursor::arrow;
}

void StageCanvasView::refreshCursorRegions()
{
    // Regions are re-evaluated at the pointer when it hovers over the view
    // and no button is held; a drag keeps the cursor its gesture set.
    if (m_hoverPoint && m_dragButton == Qt::NoButton) setCursorShape(regionCursor(*m_hoverPoint));
}

} // namespace rivora
