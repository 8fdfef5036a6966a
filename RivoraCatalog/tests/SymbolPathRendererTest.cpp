/*
 * Draws built-in shapes through SymbolPathRenderer and checks the recorded paint operations: how
 * many there are, their pen, transform and path, and where they land. Most checks go through one
 * helper that paints a single shape on a recording device and hands back its operations. Tests
 * about painter state and pixels set up their own painter, because they compare its state before
 * and after drawing.
 */
#include <RivoraCatalog/SymbolPathRenderer.h>

#include "RecordingPaintDevice.h"

#include <gtest/gtest.h>

namespace rivora {
namespace {

using testing::PainterState;
using testing::PaintOp;
using testing::RecordingPaintDevice;
using S = BuiltInSymbolShape;

// The painter is ended before the operations are read, so the returned list is the finished
// recording of one draw call.
QList<PaintOp> recordOutline(BuiltInSymbolShape shape, const QRectF& rect, const QPen& pen = QPen(Qt::black))
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    painter.setPen(pen);
    SymbolPathRenderer::draw(shape, rect, painter);
    painter.end();
    return device.ops();
}

const QList<BuiltInSymbolShape> outlinedShapes{
    S::microphone,     S::wedge,          S::inEar,     S::guitarAmp, S::bassAmp, S::drumKit,   S::keyboard,
    S::acousticGuitar, S::electricGuitar, S::performer, S::riser,     S::diBox,   S::powerDrop, S::stool};

TEST(SymbolPathRendererTest, FourteenShapesAreOneStrokedPathEachInsideTheRectangle)
{
    const QRectF rect(20, 10, 140, 90);
    for (BuiltInSymbolShape shape : allCases<BuiltInSymbolShape>()) {
        SCOPED_TRACE(qPrintable(rawValue(shape)));
        const QList<PaintOp> ops = recordOutline(shape, rect);
        // Shapes outside the list are tested as well: they must record nothing, so giving another
        // shape an outline means adding it to the list.
        if (!outlinedShapes.contains(shape)) {
            EXPECT_TRUE(ops.isEmpty());
            continue;
        }
        ASSERT_EQ(ops.size(), 1);
        EXPECT_TRUE(ops[0].strokes());
        EXPECT_FALSE(ops[0].fills()) << "nothing is filled";
        // The acoustic guitar's lower bout, an ellipse [-30, 4, 60, 50], reaches
        // 4 design units below the box; the outline is made that way.
        const double below = shape == S::acousticGuitar ? 4 * rect.height() / 100 : 0;
        // The design box spans -50 to 50, so an ellipse ending at 4 + 50 = 54 overshoots by 4. At
        // height 90 one unit is 0.9, which allows 3.6 below the rectangle.
        EXPECT_TRUE(testing::within(ops[0].deviceBounds(), rect.adjusted(0, 0, 0, below)));
    }
}

TEST(SymbolPathRendererTest, MicrophoneInAHundredSquare)
{
    const QList<PaintOp> ops = recordOutline(S::microphone, QRectF(-50, -50, 100, 100));
    ASSERT_EQ(ops.size(), 1);
    const PaintOp& op = ops[0];
    EXPECT_NEAR(op.pen.widthF(), 3.2, 1e-12);
    EXPECT_EQ(op.pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(op.pen.joinStyle(), Qt::RoundJoin);
    // The rectangle equals the design box, so no scaling or shift is needed and the path points
    // below are plain design coordinates.
    EXPECT_TRUE(op.transform.isIdentity());
    // The head ellipse, the stem and the two legs in one path.
    const QList<QPolygonF> parts = op.path.toSubpathPolygons();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].boundingRect(), QRectF(-10, -44, 20, 30));
    EXPECT_EQ(parts[1], QPolygonF({QPointF(0, -14), QPointF(0, 37)}));
    EXPECT_EQ(parts[2], QPolygonF({QPointF(-22, 46), QPointF(0, 37), QPointF(22, 46)}));
}

TEST(SymbolPathRendererTest, WideRectangleThinsTheLineAlongTheShortSide)
{
    const QList<PaintOp> ops = recordOutline(S::wedge, QRectF(0, 0, 400, 100));
    ASSERT_EQ(ops.size(), 1);
    // The scale is 4 across and 1 down. Dividing 3.2 by the larger one gives a pen of 0.8, which
    // comes out as 3.2 along the long side and 0.8 along the short side.
    EXPECT_NEAR(ops[0].pen.widthF(), 0.8, 1e-12);
    EXPECT_NEAR(ops[0].transform.m11() * ops[0].pen.widthF(), 3.2, 1e-12);
    EXPECT_NEAR(ops[0].transform.m22() * ops[0].pen.widthF(), 0.8, 1e-12);
}

TEST(SymbolPathRendererTest, StrokesInTheCallersColourAndRestoresThePainter)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    testing::setUnusualState(painter);
    const PainterState before = PainterState::of(painter);
    SymbolPathRenderer::draw(S::performer, QRectF(0, 0, 60, 80), painter);
    // A shape without an outline must also leave the painter as it was, hence two draws before the
    // comparison.
    SymbolPathRenderer::draw(S::violin, QRectF(0, 0, 60, 80), painter);
    EXPECT_EQ(PainterState::of(painter), before);
    painter.end();
    ASSERT_EQ(device.ops().size(), 1) << "the violin has no outline";
    EXPECT_EQ(device.ops()[0].pen.color(), before.pen.color());
    EXPECT_EQ(device.ops()[0].brush.style(), Qt::NoBrush);
}

TEST(SymbolPathRendererTest, EmptyRectangleDrawsNothing)
{
    // Without this guard a 0 × 0 rectangle would give an infinite line width.
    for (const QRectF& rect :
         {QRectF(5, 5, 0, 0), QRectF(5, 5, 0, 40), QRectF(5, 5, 40, -1), QRectF(5, 5, qQNaN(), qQNaN())}) {
        // NaN sizes need their own case: comparisons such as width <= 0 are false for NaN, so a
        // guard written that way would let them through.
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 x %2").arg(rect.width()).arg(rect.height())));
        EXPECT_TRUE(recordOutline(S::microphone, rect).isEmpty());

        // The same rectangles are tried on a real raster image, where a stray stroke would show up
        // as painted pixels.
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const PainterState before = PainterState::of(painter);
        SymbolPathRenderer::draw(S::stool, rect, painter);
        EXPECT_EQ(PainterState::of(painter), before);
        painter.end();
        EXPECT_EQ(testing::paintedPixels(image), 0);
    }
}

TEST(SymbolPathRendererTest, RiserIsItsOwnOutlineNotTheRiserPlan)
{
    const QList<PaintOp> ops = recordOutline(S::riser, QRectF(-50, -50, 100, 100));
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].deviceBounds(), QRectF(-46, -38, 92, 84));
}

} // namespace
} // namespace rivora
