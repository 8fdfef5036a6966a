/*
 * Checks the geometry, colours and painter handling of the riser plan drawing. Most tests draw
 * through recordRiser into a recording device and read the operations back by position: deck
 * first, then outline, inner edge and four corner dots. That order is part of what is tested, so a
 * change in the drawing sequence moves the indexes used throughout. The last test draws on a real
 * image instead, to see which pixels are touched.
 */
#include <RivoraCatalog/RiserPlanRenderer.h>

#include "RecordingPaintDevice.h"

#include <gtest/gtest.h>

namespace rivora {
namespace {

using testing::PainterState;
using testing::PaintOp;
using testing::RecordingPaintDevice;

QList<PaintOp> recordRiser(const QRectF& rect, const QColor& color = Qt::black)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    RiserPlanRenderer::draw(rect, painter, color);
    // The painter must end before the device goes out of scope; the list is returned by value and
    // outlives both.
    painter.end();
    return device.ops();
}

// Compares with a tolerance because the expected values come from decimal products such as 0.018 ·
// 120, which doubles do not hold exactly.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// One size of riser with the measures expected for it, written out by hand so that the test does
// not repeat the renderer's formulas.
struct RiserMeasures {
    QRectF rect;
    double lineWidth;
    double innerInset;
    double innerLineWidth;
    double dotRadius;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would show the parameter as raw bytes.
void PrintTo(const RiserMeasures& m, std::ostream* os)
{
    *os << m.rect.width() << " x " << m.rect.height();
}

class RiserPlanMeasures : public ::testing::TestWithParam<RiserMeasures> {};

TEST_P(RiserPlanMeasures, DeckOutlineInnerEdgeAndDotsFollowTheShortSide)
{
    const RiserMeasures m = GetParam();
    const QColor color(20, 60, 200);
    const QList<PaintOp> ops = recordRiser(m.rect, color);
    // Deck, outline, inner edge and four dots make 7. The check is fatal because the indexes below
    // run up to 6.
    ASSERT_EQ(ops.size(), 7);

    // A stroke straddles its path, so the path lies half a line width inside: with width 1.8 the
    // 100 square gives 0.9 to 99.1, and the painted edge falls on 0 and 100.
    const QRectF outer =
        m.rect.adjusted(m.lineWidth / 2, m.lineWidth / 2, -m.lineWidth / 2, -m.lineWidth / 2);
    const QRectF inner = outer.adjusted(m.innerInset, m.innerInset, -m.innerInset, -m.innerInset);

    // Deck: filled, not stroked, with the colour at alpha 0.08.
    EXPECT_TRUE(ops[0].fills());
    EXPECT_FALSE(ops[0].strokes());
    expectRect(ops[0].deviceBounds(), outer);
    // rgb() leaves the alpha out, so this compares the hue alone and the next line the tint.
    EXPECT_EQ(ops[0].brush.color().rgb(), color.rgb());
    // The tolerance is narrower than a rounding to 8 bits: 20 / 255 is 0.0784, which is 0.0016
    // away from 0.08 and would fail.
    EXPECT_NEAR(ops[0].brush.color().alphaF(), 0.08, 1e-3);

    // Outline: the colour itself, mitred, with the outer edge on the rectangle.
    EXPECT_TRUE(ops[1].strokes());
    EXPECT_FALSE(ops[1].fills());
    expectRect(ops[1].deviceBounds(), outer);
    EXPECT_NEAR(ops[1].pen.widthF(), m.lineWidth, 1e-9);
    EXPECT_EQ(ops[1].pen.color(), color);
    EXPECT_EQ(ops[1].pen.joinStyle(), Qt::MiterJoin);
    EXPECT_TRUE(ops[1].antialiased);

    // Inner edge at alpha 0.34.
    EXPECT_TRUE(ops[2].strokes());
    EXPECT_FALSE(ops[2].fills());
    expectRect(ops[2].deviceBounds(), inner);
    EXPECT_NEAR(ops[2].pen.widthF(), m.innerLineWidth, 1e-9);
    EXPECT_NEAR(ops[2].pen.color().alphaF(), 0.34, 1e-3);

    // Corner dots at alpha 0.55, in the order top left, top right, bottom left, bottom right.
    const QPointF corners[] = {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        const PaintOp& dot = ops[3 + i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(dot.fills());
        EXPECT_FALSE(dot.strokes());
        const double r = m.dotRadius;
        // The dots are centred on the inner corners, so they reach past the inner edge: for the
        // 100 square the first spans 4.86 ± 1.4, from 3.46 to 6.26.
        expectRect(dot.deviceBounds(), QRectF(corners[i].x() - r, corners[i].y() - r, 2 * r, 2 * r));
        EXPECT_NEAR(dot.brush.color().alphaF(), 0.55, 1e-3);
    }
}

// The last row works out as 0.018 · 120 = 2.16 for the line, 2.2 · 2.16 = 4.752 for the inset,
// 0.45 · 2.16 = 0.972 for the inner line and 0.014 · 120 = 1.68 for the dots. The long side of 300
// plays no part.
INSTANTIATE_TEST_SUITE_P(Sizes, RiserPlanMeasures,
                         ::testing::Values(
                             // 0.018 · 100 = 1.8; inset min(max(3.96, 2), 5.5); inner max(0.81, 0.65)
                             RiserMeasures{{0, 0, 100, 100}, 1.8, 3.96, 0.81, 1.4},
                             // lower clamps: line 1, inset bound 0.055 · 10, inner floor, dot floor
                             RiserMeasures{{0, 0, 10, 400}, 1.0, 0.55, 0.65, 0.8},
                             // upper clamps: line 3, inset 6.6, dot ceiling
                             RiserMeasures{{0, 0, 1000, 1000}, 3.0, 6.6, 1.35, 2.5},
                             // the short side rules: m = 120
                             RiserMeasures{{-40, 25, 300, 120}, 2.16, 4.752, 0.972, 1.68}));

TEST(RiserPlanRendererTest, HundredSquareMatchesTheWorkedExample)
{
    const QList<PaintOp> ops = recordRiser(QRectF(0, 0, 100, 100));
    ASSERT_EQ(ops.size(), 7);
    // Half of 1.8 is 0.9, and 0.9 + 3.96 = 4.86 places the inner edge; 100 - 2 · 4.86 = 90.28 is
    // its size and 100 - 4.86 = 95.14 the centre of the last dot.
    expectRect(ops[0].deviceBounds(), QRectF(0.9, 0.9, 98.2, 98.2));
    expectRect(ops[2].deviceBounds(), QRectF(4.86, 4.86, 90.28, 90.28));
    EXPECT_NEAR(ops[6].deviceBounds().center().x(), 95.14, 1e-9);
    EXPECT_NEAR(ops[6].deviceBounds().center().y(), 95.14, 1e-9);
}

TEST(RiserPlanRendererTest, EmptyAndTinyRectanglesDrawNothing)
{
    // Zero width, negative height, and NaN, which fails ordinary comparisons. At 1 × 1 the line is
    // held at its minimum of 1, which leaves an outer rectangle of 0 × 0.
    for (const QRectF& rect :
         {QRectF(0, 0, 0, 50), QRectF(0, 0, 50, -3), QRectF(0, 0, 1, 1), QRectF(0, 0, qQNaN(), 50)}) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 x %2").arg(rect.width()).arg(rect.height())));
        EXPECT_TRUE(recordRiser(rect).isEmpty());
    }
}

TEST(RiserPlanRendererTest, TooSmallForAnInnerEdgeKeepsDeckAndOutline)
{
    // 40 × 1.1: line width 1, an outer rectangle 0.1 high, and an inset of
    // 0.055 · 1.1 on both sides leaves no inner rectangle.
    const QList<PaintOp> ops = recordRiser(QRectF(0, 0, 40, 1.1));
    // The two insets take 2 · 0.0605 = 0.121 from a height of 0.1. The dots go with the inner
    // edge, since they sit on its corners.
    ASSERT_EQ(ops.size(), 2);
    EXPECT_TRUE(ops[0].fills());
    EXPECT_TRUE(ops[1].strokes());
}

TEST(RiserPlanRendererTest, TintsIgnoreTheOutlineColoursOwnAlpha)
{
    const QList<PaintOp> ops = recordRiser(QRectF(0, 0, 200, 100), QColor(200, 0, 0, 128));
    ASSERT_EQ(ops.size(), 7);
    // The tint replaces the caller's alpha. Multiplying by it would give about 0.04 here; only the
    // outline keeps the 128.
    EXPECT_NEAR(ops[0].brush.color().alphaF(), 0.08, 1e-3);
    EXPECT_EQ(ops[1].pen.color().alpha(), 128);
    EXPECT_NEAR(ops[2].pen.color().alphaF(), 0.34, 1e-3);
    EXPECT_NEAR(ops[3].brush.color().alphaF(), 0.55, 1e-3);
}

TEST(RiserPlanRendererTest, KeepsTheCallersCapAndRestoresThePainter)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    testing::setUnusualState(painter);
    const PainterState before = PainterState::of(painter);
    RiserPlanRenderer::draw(QRectF(10, 10, 300, 200), painter, Qt::darkGray);
    // Has to be read before end(), after which the painter no longer holds a state to compare.
    EXPECT_EQ(PainterState::of(painter), before);
    painter.end();

    const QList<PaintOp>& ops = device.ops();
    ASSERT_EQ(ops.size(), 7);
    // The cap comes from the caller's pen set in setUnusualState, while its dash pattern must not:
    // the outline is solid whatever was set before.
    EXPECT_EQ(ops[1].pen.capStyle(), Qt::SquareCap);
    EXPECT_EQ(ops[1].pen.style(), Qt::SolidLine);
    EXPECT_FALSE(ops[1].pen.isCosmetic());
}

TEST(RiserPlanRendererTest, PaintsInsideItsRectangleOnAnImage)
{
    QImage image(140, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RiserPlanRenderer::draw(QRectF(20, 20, 100, 60), painter, Qt::black);
    painter.end();
    EXPECT_GT(testing::paintedPixels(image), 0);
    EXPECT_EQ(testing::paintedPixels(image, QRect(20, 20, 100, 60)), 0);
    // The outline is opaque at the edge, the deck faint in the middle.
    EXPECT_GT(qAlpha(image.pixel(20, 50)), 200);
    // The middle of the rectangle, away from lines and dots, where only the deck shows: 0.08 · 255
    // = 20.4.
    EXPECT_NEAR(qAlpha(image.pixel(70, 50)), 0.08 * 255, 2);
}

} // namespace
} // namespace rivora
