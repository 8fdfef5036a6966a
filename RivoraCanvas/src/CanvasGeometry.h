#pragma once

// Small geometry helpers shared by the canvas's drawing and input code.

#include <RivoraCanvas/StageCanvas.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <optional>
#include <utility>

namespace rivora::canvas {

// The colour of the drop marker and the marquee.
inline QColor tealColor()
{
    return QColor(48, 176, 199);
}

// Whether the point lies inside the rectangle or on its edge.
inline bool containsInclusive(const QRectF& rect, const QPointF& point)
{
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom();
}

// The overlap of two rectangles, edges included: a rectangle of zero width or
// height when they only touch, none when they are apart.
inline std::optional<QRectF> intersection(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    const qreal left = std::max(p.left(), q.left());
    const qreal right = std::min(p.right(), q.right());
    const qreal top = std::max(p.top(), q.top());
    const qreal bottom = std::min(p.bottom(), q.bottom());
    if (!(left <= right) || !(top <= bottom)) return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

// The rectangle two points span, whichever way the drag went.
inline QRectF spannedRect(const QPointF& a, const QPointF& b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                  std::abs(a.y() - b.y()));
}

// The five handle points of a selection frame, in hit-test order: the four
// corners, then the rotation handle 25 points above the top edge's middle.
inline QList<std::pair<QPointF, StageCanvasView::TransformHandle>> transformHandles(const QRectF& frame)
{
    using Handle = StageCanvasView::TransformHandle;
    using Corner = StageCanvasView::ResizeCorner;
    return {{frame.topLeft(), {Handle::Kind::resize, Corner::topLeft}},
            {frame.topRight(), {Handle::Kind::resize, Corner::topRight}},
            {frame.bottomLeft(), {Handle::Kind::resize, Corner::bottomLeft}},
            {frame.bottomRight(), {Handle::Kind::resize, Corner::bottomRight}},
            {QPointF(frame.center().x(), frame.top() - 25), {Handle::Kind::rotation, Corner::topLeft}}};
}

} // namespace rivora::canvas
