/*
 * Draws symbols as line art from hard-coded geometry. draw asks outline for a path in design
 * units, centred on (0, 0) with y growing downwards, and lets the painter's transform stretch 100
 * such units over the width and the height of the target rectangle. The geometry therefore holds
 * no pixel sizes, and the pen width has to be worked back into design units. A shape without an
 * outline yields an empty path, which draw takes as the sign to paint nothing.
 */
#include <RivoraCatalog/SymbolPathRenderer.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <initializer_list>

namespace rivora {
namespace {

// Starts a new subpath, so the points never join on to what the path already holds. The first
// point is read unconditionally: the list must have at least one.
void addPolyline(QPainterPath& path, std::initializer_list<QPointF> points, bool closed)
{
    path.moveTo(*points.begin());
    for (auto point = points.begin() + 1; point != points.end(); ++point)
        path.lineTo(*point);
    if (closed) path.closeSubpath();
}

void addLine(QPainterPath& path, double x1, double y1, double x2, double y2)
{
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
}

// The outline of a shape in design units; empty for the shapes without one.
QPainterPath outline(BuiltInSymbolShape shape)
{
    using S = BuiltInSymbolShape;
    QPainterPath path;
    switch (shape) {
    case S::microphone:
        path.addEllipse(-10, -44, 20, 30);
        addLine(path, 0, -14, 0, 37);
        addPolyline(path, {{-22, 46}, {0, 37}, {22, 46}}, false);
        break;
    case S::wedge:
        addPolyline(path, {{-45, 33}, {-34, -30}, {37, -20}, {45, 33}}, true);
        path.addEllipse(-17, -12, 34, 34);
        break;
    case S::inEar:
        path.addEllipse(-32, -42, 64, 84);
        path.addEllipse(-13, -16, 26, 32);
        // Without this move the curve would start where the ellipse before it ended.
        path.moveTo(13, 16);
        path.cubicTo(17, 28, 24, 34, 31, 38);
        break;
    case S::guitarAmp:
    case S::bassAmp:
        path.addRect(-46, -38, 92, 76);
        path.addRect(-38, -25, 76, 52);
        path.addEllipse(-26, -20, 52, 45);
        addLine(path, -32, -31, 30, -31);
        break;
    case S::drumKit:
        path.addEllipse(-30, -30, 60, 60);
        path.addEllipse(-48, -40, 35, 35);
        path.addEllipse(13, -40, 35, 35);
        addLine(path, -45, 25, 45, 25);
        path.addEllipse(-44, 16, 28, 17);
        path.addEllipse(16, 16, 28, 17);
        break;
    case S::keyboard:
        path.addRect(-48, -30, 96, 60);
        for (int k = 0; k <= 6; ++k)
            addLine(path, -36 + 12 * k, -30, -36 + 12 * k, 30);
        for (int k = 0; k <= 6; ++k)
            path.addRect(-42 + 12 * k, -30, 6, 30);
        break;
    case S::acousticGuitar:
        path.addEllipse(-30, 4, 60, 50);
        path.addEllipse(-22, -20, 44, 42);
        path.addRect(-6, -46, 12, 40);
        path.addEllipse(-7, -2, 14, 14);
        break;
    case S::electricGuitar:
        path.moveTo(-7, -6);
        path.cubicTo(-9, 5, -25, 1, -22, -18);
        path.cubicTo(-12, 15, -35, 8, -30, 29);
        // The control points at y 57 lie outside the box, but the curve turns at (29 + 3 · 57 + 3
        // · 57 + 29) / 8 = 50, right on its lower edge.
        path.cubicTo(-26, 57, 29, 57, 28, 29);
        path.cubicTo(36, 6, 8, 12, 16, -17);
        path.cubicTo(15, -25, 9, -10, 7, -6);
        path.closeSubpath();
        path.addRect(-5, -46, 10, 43);
        path.addRect(-12, 7, 24, 5);
        path.addRect(-12, 23, 24, 5);
        break;
    case S::performer:
        path.addEllipse(-15, -45, 30, 30);
        addLine(path, 0, -15, 0, 22);
        addPolyline(path, {{-32, 0}, {0, -6}, {32, 0}}, false);
        addPolyline(path, {{-24, 45}, {0, 22}, {24, 45}}, false);
        break;
    case S::riser:
        path.addRect(-46, -38, 84, 76);
        // Left open, since both ends sit on corners of the rectangle, (38, -38) and (-46, 38),
        // whose sides complete the figure.
        addPolyline(path, {{38, -38}, {46, -30}, {46, 46}, {-38, 46}, {-46, 38}}, false);
        break;
    case S::diBox:
        path.addRect(-42, -30, 84, 60);
        path.addEllipse(-29, -6, 12, 12);
        path.addEllipse(17, -6, 12, 12);
        addLine(path, -10, 0, 10, 0);
        break;
    case S::powerDrop:
        path.addEllipse(-42, -42, 84, 84);
        addPolyline(path, {{2, -35}, {-20, 4}, {3, 4}, {-3, 35}, {22, -8}, {0, -8}}, false);
        break;
    case S::stool:
        path.addEllipse(-35, -35, 70, 70);
        addLine(path, -22, 22, -38, 46);
        addLine(path, 22, 22, 38, 46);
        break;
    default:
        break;
    }
    return path;
}

} // namespace

void SymbolPathRenderer::draw(BuiltInSymbolShape shape, const QRectF& rect, QPainter& painter)
{
    // An empty rectangle would scale the drawing to nothing and make the line
    // width (320 / the longer side) unbounded: draw nothing, as the vector
    // renderer does. Written so that NaN sizes count as empty too.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;

    const QPainterPath path = outline(shape);
    if (path.isEmpty()) return;

    painter.save();
    painter.translate(rect.center());
    painter.scale(rect.width() / 100, rect.height() / 100);
    // The colour is the caller's: only the line of the current pen changes.
    QPen pen = painter.pen();
    // A cosmetic pen would ignore the transform, and the width set next would count as pixels.
    pen.setCosmetic(false);
    // The transform multiplies this width back: for 200 × 100 the pen is 320 / 200 = 1.6 units,
    // which the scales 2 and 1 turn into 3.2 horizontally and 1.6 vertically.
    pen.setWidthF(320 / std::max(rect.width(), rect.height()));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);
    painter.restore();
}

} // namespace rivora
