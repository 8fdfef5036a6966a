#include <RivoraCatalog/RiserPlanRenderer.h>

#include <QPainter>

#include <algorithm>

namespace rivora {
namespace {

// The outline colour with another alpha; an invalid colour has no copy with
// another alpha and is used as it is.
QColor withAlpha(const QColor& color, double alpha)
{
    if (!color.isValid()) return color;
    QColor copy = color;
    copy.setAlphaF(float(alpha));
    return copy;
}

QRectF inset(const QRectF& rect, double by)
{
    return rect.adjusted(by, by, -by, -by);
}

} // namespace

void RiserPlanRenderer::draw(const QRectF& rect, QPainter& painter, const QColor& outlineColor)
{
    // Written so that NaN sizes count as empty too.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;

    const double m = std::min(rect.width(), rect.height());
    const double lineWidth = std::clamp(0.018 * m, 1.0, 3.0);
    const QRectF outer = inset(rect, lineWidth / 2);
    if (!(outer.width() > 0) || !(outer.height() > 0)) return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The caller's cap style is kept; everything else of the pen is ours.
    QPen pen = painter.pen();
    pen.setStyle(Qt::SolidLine);
    pen.setCosmetic(false);
    pen.setJoinStyle(Qt::MiterJoin);

    // Deck.
    painter.fillRect(outer, withAlpha(outlineColor, 0.08));

    // Outline.
    pen.setColor(outlineColor);
    pen.setWidthF(lineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer);

    const double innerInset = std::min(std::max(2.2 * lineWidth, 2.0), 0.055 * m);
    const QRectF inner = inset(outer, innerInset);
    if (inner.width() > 0 && inner.height() > 0) {
        // Inner edge.
        pen.setColor(withAlpha(outlineColor, 0.34));
        pen.setWidthF(std::max(0.45 * lineWidth, 0.65));
        painter.setPen(pen);
        painter.drawRect(inner);

        // Corner dots.
        const double radius = std::clamp(0.014 * m, 0.8, 2.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(outlineColor, 0.55));
        for (const QPointF& corner :
             {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()})
            painter.drawEllipse(corner, radius, radius);
    }

    painter.restore();
}

} // namespace rivora
