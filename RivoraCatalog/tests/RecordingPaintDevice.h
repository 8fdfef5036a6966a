/*
 * Stands in for a real paint target. QPainter hands its state to the engine's updateState, which
 * copies it to members, and the drawing call that follows reaches one of the draw overrides, which
 * turns its shape into a path. The overrides lead to record(), which joins that path to the copied
 * state and appends it to the list. The device owns the engine, so the list lives as long as the
 * device. Further helpers compare a painter's state before and after a drawing and count painted
 * pixels.
 */
#pragma once

// A paint device that keeps every drawing call made on it, with the pen,
// brush and transform in force, so that tests can read back exactly what a
// drawer painted.

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

namespace rivora::testing {

struct PaintOp {
    enum class Kind { path, rect, ellipse, line, polygon, polyline, image };

    Kind kind = Kind::path;
    QPainterPath path; // the geometry in the painter's user space at the call
    QPen pen;
    QBrush brush;
    QTransform transform;
    bool antialiased = false;
    QImage image;       // for image calls
    QRectF imageTarget; // for image calls, in user space

    // An image call still carries the pen in force at the time, so the kind has to be asked before
    // the pen style.
    bool strokes() const { return kind == Kind::image ? false : pen.style() != Qt::NoPen; }
    bool fills() const
    {
        // Lines and polylines enclose no area and images ignore the brush, so a brush left set by
        // the caller does not count as a fill for them.
        return kind != Kind::line && kind != Kind::polyline && kind != Kind::image &&
               brush.style() != Qt::NoBrush;
    }
    // The geometry (or image target) in device coordinates.
    QPainterPath devicePath() const { return transform.map(path); }
    // Bounds of the geometry alone, without the pen width: a stroked rectangle reports the centre
    // line of its stroke, not its outer edge.
    QRectF deviceBounds() const { return devicePath().boundingRect(); }
};

class RecordingPaintEngine final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating any of them, so shapes arrive in user
    // space with the transform beside them instead of already transformed.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QList<PaintOp> ops;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Copies the four values on each call without looking at the dirty flags; the state object
    // answers with current values whether or not they changed.
    void updateState(const QPaintEngineState& state) override
    {
        m_pen = state.pen();
        m_brush = state.brush();
        m_transform = state.transform();
        m_antialiased = state.renderHints().testFlag(QPainter::Antialiasing);
    }

    void drawPath(const QPainterPath& path) override { record(PaintOp::Kind::path, path); }

    void drawRects(const QRectF* rects, int count) override
    {
        // One operation per rectangle, so a single call with three rectangles adds three entries
        // to the list. The lines below are split up the same way.
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            record(PaintOp::Kind::rect, path);
        }
    }

    void drawEllipse(const QRectF& rect) override
    {
        QPainterPath path;
        path.addEllipse(rect);
        record(PaintOp::Kind::ellipse, path);
    }

    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path(lines[i].p1());
            path.lineTo(lines[i].p2());
            record(PaintOp::Kind::line, path);
        }
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // Reads the first point unconditionally, so count must be at least 1.
        QPainterPath path(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        // Closing adds the edge from the last point back to the first, which a polyline must not
        // have.
        if (mode != PolylineMode) path.closeSubpath();
        record(mode == PolylineMode ? PaintOp::Kind::polyline : PaintOp::Kind::polygon, path);
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override
    {
        drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override
    {
        QPainterPath path;
        path.addRect(target);
        // The reference points into the list and holds only until the next append, so the image
        // fields are filled in at once.
        PaintOp& op = record(PaintOp::Kind::image, path);
        // Rounds the source outwards to whole pixels: x from 0.5 to 10.5 keeps columns 0 to 10,
        // which is 11 columns.
        op.image = image.copy(source.toAlignedRect());
        op.imageTarget = target;
    }

private:
    PaintOp& record(PaintOp::Kind kind, const QPainterPath& path)
    {
        // Positional initialisation: the values must stay in the order in which PaintOp declares
        // its fields.
        ops.append(PaintOp{kind, path, m_pen, m_brush, m_transform, m_antialiased, {}, {}});
        return ops.last();
    }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    bool m_antialiased = false;
};

class RecordingPaintDevice final : public QPaintDevice {
public:
    explicit RecordingPaintDevice(QSize size = {1000, 1000}) : m_size(size) {}
    ~RecordingPaintDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<PaintOp>& ops() const { return m_engine.ops; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 72 dots per inch in whole numbers, 25.4 / 72 written as 254 / 720. A
            // width of 1000 gives 352, the fraction being dropped.
            return m_size.width() * 254 / 720;
        case PdmHeightMM:
            return m_size.height() * 254 / 720;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Must agree with the millimetre sizes above.
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale, so the device reports a pixel ratio of
            // exactly 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const in QPaintDevice yet must return a pointer through
    // which the painter records.
    mutable RecordingPaintEngine m_engine;
};

// The parts of a painter's state that a drawer must hand back unchanged.
struct PainterState {
    QPen pen;
    QBrush brush;
    QTransform transform;
    QPainter::RenderHints hints;
    double opacity = 1;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    // Tells only whether clipping is on; a changed clip region with clipping still on compares
    // equal.
    bool clipping = false;
    QFont font;
    QPointF brushOrigin;

    static PainterState of(const QPainter& painter)
    {
        return {painter.pen(),         painter.brush(),   painter.transform(),
                painter.renderHints(), painter.opacity(), painter.compositionMode(),
                painter.hasClipping(), painter.font(),    painter.brushOrigin()};
    }
    // Compares field by field and exactly, doubles included, so a state must be restored from a
    // saved copy and not by undoing the arithmetic.
    bool operator==(const PainterState&) const = default;
};

// A painter whose state differs from every default, to catch a drawer that
// resets rather than restores.
inline void setUnusualState(QPainter& painter)
{
    QPen pen(QColor(10, 200, 30, 128), 7.5, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(QBrush(QColor(90, 40, 160), Qt::Dense4Pattern));
    // Scales, shears and moves at once, so a drawer that sets its own transform instead of
    // combining or restoring it shows up in the comparison.
    painter.setTransform(QTransform(1.5, 0.1, 0.2, 0.8, 3, 4));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(0.75);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setBrushOrigin(5, 6);
}

// Whether `inner` lies inside `outer` (edges included, degenerate rectangles
// allowed, which QRectF::contains refuses).
inline bool within(const QRectF& inner, const QRectF& outer, double tolerance = 1e-9)
{
    // The tolerance pushes each edge of the outer rectangle outwards on its own, and a NaN edge
    // makes the answer false.
    return inner.left() >= outer.left() - tolerance && inner.right() <= outer.right() + tolerance &&
           inner.top() >= outer.top() - tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

// The number of pixels of an image whose alpha is not zero, optionally only
// those outside a rectangle.
inline int paintedPixels(const QImage& image, const QRect& outside = {})
{
    // The default rectangle is null and contains no point, so without a second argument the whole
    // image is counted.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0 && !outside.contains(x, y)) ++count;
    return count;
}

} // namespace rivora::testing
