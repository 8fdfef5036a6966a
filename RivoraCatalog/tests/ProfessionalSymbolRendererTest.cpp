/*
 * Checks ProfessionalSymbolRenderer::draw from two sides: as a list of recorded paint operations,
 * which gives exact geometry, pens and transforms, and as pixels in a transparent image, which
 * shows what really gets covered. The parameterised tests hold rules common to the shapes, such as
 * staying in the rectangle and leaving the painter as it was. The tests after them pin single
 * shapes to worked-out numbers, and several index into the recorded operations, so they depend on
 * the drawing order. The last one saves a picture for viewing.
 */
#include <RivoraCatalog/ProfessionalSymbolRenderer.h>
#include <RivoraCatalog/RiserPlanRenderer.h>

#include "RecordingPaintDevice.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace rivora {
namespace {

using testing::PainterState;
using testing::PaintOp;
using testing::RecordingPaintDevice;

// The painter is ended before the operations are read, so the device is no longer being painted on
// at that point.
QList<PaintOp> recordShape(BuiltInSymbolShape shape, const QRectF& rect, const QColor& color = Qt::black)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    ProfessionalSymbolRenderer::draw(shape, rect, painter, color);
    painter.end();
    return device.ops();
}

QImage renderShape(BuiltInSymbolShape shape, const QSize& imageSize, const QRectF& rect,
                   const QColor& color = Qt::black)
{
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Starting from full transparency also lets a pixel's
    // alpha alone tell whether it was painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ProfessionalSymbolRenderer::draw(shape, rect, painter, color);
    painter.end();
    return image;
}

QString nameOf(BuiltInSymbolShape shape)
{
    return rawValue(shape);
}

class EveryShape : public ::testing::TestWithParam<BuiltInSymbolShape> {};

// The drum kit's side cymbals (32 wide at x -36, 34 wide at x 36) reach 2
// and 3 design units past the left and right edges: the drawing is made that
// way. Every other shape stays inside its 100 × 100 box.
double horizontalOverhang(BuiltInSymbolShape shape)
{
    return shape == BuiltInSymbolShape::drumKit ? 3 : 0;
}

TEST_P(EveryShape, DrawsItsGeometryInsideTheRectangle)
{
    const QRectF rect(30, 20, 160, 90);
    // Converts design units to pixels: for the drum kit 3 · 160 / 100 = 4.8 on either side,
    // otherwise 0.
    const double overhang = horizontalOverhang(GetParam()) * rect.width() / 100;
    const QList<PaintOp> ops = recordShape(GetParam(), rect);
    ASSERT_FALSE(ops.isEmpty());
    for (const PaintOp& op : ops) {
        const QRectF bounds = op.deviceBounds();
        EXPECT_TRUE(testing::within(bounds, rect.adjusted(-overhang, 0, overhang, 0)))
            << bounds.x() << ", " << bounds.y() << ", " << bounds.width() << " x " << bounds.height();
    }
}

TEST_P(EveryShape, PaintsPixelsOnlyInsideTheRectangle)
{
    // The strokes may reach half a line width (1.075 % of the side) past
    // geometry that touches the edge, plus a pixel of anti-aliasing.
    const QRect rect(40, 40, 200, 200);
    // The 200 pixel side makes one design unit 2 pixels, so the drum kit gets 6 more on the left
    // and right. The 4 used below covers half a line, 2.15, plus the pixel of anti-aliasing,
    // rounded up. The 40 pixel margin of the image leaves room for stray paint to show.
    const int overhang = int(horizontalOverhang(GetParam()) * 2);
    const QImage image = renderShape(GetParam(), QSize(280, 280), rect);
    EXPECT_GT(testing::paintedPixels(image), 200);
    EXPECT_EQ(testing::paintedPixels(image, rect.adjusted(-4 - overhang, -4, 4 + overhang, 4)), 0);
}

TEST_P(EveryShape, DrawsNothingForAnEmptyRectangle)
{
    for (const QRectF& rect : {QRectF(10, 10, 0, 50), QRectF(10, 10, 50, -20), QRectF(10, 10, -5, -5),
                               QRectF(10, 10, qQNaN(), 40)}) {
        RecordingPaintDevice device;
        QPainter painter(&device);
        // With a fresh painter, a draw that reset the state to its defaults would go unnoticed.
        testing::setUnusualState(painter);
        const PainterState before = PainterState::of(painter);
        ProfessionalSymbolRenderer::draw(GetParam(), rect, painter, Qt::red);
        // Compared before end(), because an ended painter has no state left to read.
        EXPECT_EQ(PainterState::of(painter), before);
        painter.end();
        EXPECT_TRUE(device.ops().isEmpty());
    }
}

TEST_P(EveryShape, RestoresThePainter)
{
    RecordingPaintDevice device;
    QPainter painter(&device);
    testing::setUnusualState(painter);
    const PainterState before = PainterState::of(painter);
    ProfessionalSymbolRenderer::draw(GetParam(), QRectF(0, 0, 120, 80), painter, Qt::blue);
    EXPECT_EQ(PainterState::of(painter), before);
    painter.end();
    // Guards the check above: a draw that did nothing would also leave the state unchanged.
    ASSERT_FALSE(device.ops().isEmpty());
}

TEST_P(EveryShape, UsesOnlyTheGivenColour)
{
    // The riser plan tints the colour with alphas of its own; the line art
    // uses it as given, round-capped and round-joined.
    const bool riser = GetParam() == BuiltInSymbolShape::riser;
    // Translucent on purpose: a drawing that dropped the alpha would fail the full colour
    // comparisons. The rgb() comparisons leave alpha out, which is what lets the riser's tints
    // pass.
    const QColor color(30, 120, 90, 200);
    for (const PaintOp& op : recordShape(GetParam(), QRectF(0, 0, 100, 100), color)) {
        if (op.strokes()) {
            EXPECT_EQ(op.pen.color().rgb(), color.rgb());
            if (!riser) {
                EXPECT_EQ(op.pen.color(), color);
                EXPECT_EQ(op.pen.capStyle(), Qt::RoundCap);
                EXPECT_EQ(op.pen.joinStyle(), Qt::RoundJoin);
            }
        }
        if (op.fills()) {
            EXPECT_EQ(op.brush.color().rgb(), color.rgb());
            if (!riser) {
                EXPECT_EQ(op.brush.color(), color);
            }
        }
        // Comparing the two flags for inequality rejects an operation that does both as well as
        // one that does neither.
        EXPECT_TRUE(op.strokes() != op.fills()) << "each element is either stroked or filled";
    }
}

// Runs the five tests above for each value that allCases returns. The name goes into the test's
// own name, so GoogleTest needs it to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape, ::testing::ValuesIn(allCases<BuiltInSymbolShape>()),
                         [](const ::testing::TestParamInfo<BuiltInSymbolShape>& info) {
                             return nameOf(info.param).toStdString();
                         });

TEST(ProfessionalSymbolRendererTest, HundredSquareAtTheOriginMapsDesignUnitsOneToOne)
{
    // Centred on (0, 0) and 100 on a side, the rectangle needs neither shift nor scale, so device
    // coordinates can be read as design units.
    const QList<PaintOp> ops = recordShape(BuiltInSymbolShape::microphone, QRectF(-50, -50, 100, 100));
    // capsule, stem, base ring, base line, three grille lines
    ASSERT_EQ(ops.size(), 7);
    const QRectF capsule = ops[0].deviceBounds();
    EXPECT_NEAR(capsule.x(), -7, 1e-9);
    EXPECT_NEAR(capsule.y(), -46, 1e-9);
    EXPECT_NEAR(capsule.width(), 14, 1e-9);
    EXPECT_NEAR(capsule.height(), 25, 1e-9);
    EXPECT_TRUE(ops[0].strokes());
    EXPECT_NEAR(ops[0].pen.widthF(), 2.15, 1e-12);
    EXPECT_TRUE(ops[0].transform.isIdentity());
    EXPECT_EQ(ops[2].kind, PaintOp::Kind::ellipse);
    EXPECT_EQ(ops[2].deviceBounds(), QRectF(-23, 26, 46, 15));
}

TEST(ProfessionalSymbolRendererTest, WideRectangleStretchesOnlyHorizontally)
{
    // frontFill: box, then the two drivers of diameter 26 at (-20, 0) and (20, 0).
    const QList<PaintOp> ops = recordShape(BuiltInSymbolShape::frontFill, QRectF(0, 0, 200, 100));
    ASSERT_EQ(ops.size(), 7);
    // The centre is (100, 50) and the scales are 2 and 1. The box from 12 to 188 is thus -44 to 44
    // in design units, and the left driver's centre lands at 100 - 20 · 2 = 60.
    EXPECT_EQ(ops[0].deviceBounds(), QRectF(12, 26, 176, 48));
    const QRectF leftCone = ops[1].deviceBounds();
    EXPECT_NEAR(leftCone.width(), 52, 1e-9);
    EXPECT_NEAR(leftCone.height(), 26, 1e-9);
    EXPECT_NEAR(leftCone.center().x(), 60, 1e-9);
    EXPECT_NEAR(leftCone.center().y(), 50, 1e-9);
    // The line width scales with the rectangle too: 2.15 units is 4.3 px across.
    EXPECT_NEAR(ops[1].transform.m11() * ops[1].pen.widthF(), 4.3, 1e-9);
    EXPECT_NEAR(ops[1].transform.m22() * ops[1].pen.widthF(), 2.15, 1e-9);
}

TEST(ProfessionalSymbolRendererTest, MicrophoneStandsUprightInAYDownSpace)
{
    const QRect rect(0, 0, 100, 200);
    const QImage image = renderShape(BuiltInSymbolShape::microphone, rect.size(), rect);
    // Capsule in the top quarter, base in the bottom quarter.
    EXPECT_GT(testing::paintedPixels(image.copy(0, 0, 100, 50)), 100);
    EXPECT_GT(testing::paintedPixels(image.copy(0, 150, 100, 50)), 100);
    // The height of 200 doubles the vertical units: the base ring ends at 100 + 2 · 41 = 182, and
    // half a line adds 2.15, so row 185 is just clear of it.
    EXPECT_EQ(qAlpha(image.pixel(50, 185)), 0) << "nothing below the base";
    EXPECT_GT(qAlpha(image.pixel(50, 12)), 0) << "the capsule near the top";
}

TEST(ProfessionalSymbolRendererTest, MicStraightIsTheMicrophoneDrawing)
{
    const QRect rect(3, 7, 90, 130);
    EXPECT_EQ(renderShape(BuiltInSymbolShape::micStraight, QSize(100, 150), rect),
              renderShape(BuiltInSymbolShape::microphone, QSize(100, 150), rect));
}

TEST(ProfessionalSymbolRendererTest, RightHandVariantsMirrorTheLeftHandDrawings)
{
    using S = BuiltInSymbolShape;
    const std::pair<S, S> pairs[] = {{S::vocalMicBoomLeft, S::vocalMicBoomRight},
                                     {S::micStandBoomLeft, S::micStandBoomRight},
                                     {S::micStandShortBoomLeft, S::micStandShortBoomRight}};
    // The centre line is at 10 + 120 / 2 = 70, which is also the middle of the 140 pixel wide
    // images below. Flipping a whole image therefore mirrors the drawing in its own axis; changing
    // the offset or either width alone would break the pixel comparison.
    const QRect rect(10, 0, 120, 100);
    const double axis = 70;
    for (const auto& [left, right] : pairs) {
        SCOPED_TRACE(qPrintable(nameOf(right)));
        // Element by element, the right-hand geometry is the left-hand one
        // reflected in the rectangle's vertical centre line.
        const QList<PaintOp> leftOps = recordShape(left, rect);
        const QList<PaintOp> rightOps = recordShape(right, rect);
        ASSERT_EQ(leftOps.size(), rightOps.size());
        for (qsizetype i = 0; i < leftOps.size(); ++i) {
            const QRectF l = leftOps[i].deviceBounds();
            const QRectF r = rightOps[i].deviceBounds();
            // Reflection sends x to 140 - x and swaps the sides: a left-hand right edge at 30
            // becomes a right-hand left edge at 110.
            EXPECT_NEAR(r.left(), 2 * axis - l.right(), 1e-9);
            EXPECT_NEAR(r.right(), 2 * axis - l.left(), 1e-9);
            EXPECT_NEAR(r.top(), l.top(), 1e-9);
            EXPECT_NEAR(r.bottom(), l.bottom(), 1e-9);
        }
        // And the pixels match the mirrored image, up to anti-aliasing.
        const QImage leftImage = renderShape(left, QSize(140, 100), rect).mirrored(true, false);
        const QImage rightImage = renderShape(right, QSize(140, 100), rect);
        int differing = 0;
        for (int y = 0; y < rightImage.height(); ++y)
            for (int x = 0; x < rightImage.width(); ++x)
                if (std::abs(qAlpha(leftImage.pixel(x, y)) - qAlpha(rightImage.pixel(x, y))) > 96)
                    ++differing;
        EXPECT_LT(differing, 10);
        // The rectangle given is the left half, 10 to 70, so the painted pixels counted are those
        // beyond it.
        EXPECT_GT(testing::paintedPixels(rightImage, QRect(10, 0, 60, 100)), 100)
            << "mostly on the left no more";
    }
}

TEST(ProfessionalSymbolRendererTest, RiserIsTheRiserPlan)
{
    const QRectF rect(10, 5, 300, 120);
    const QColor color(80, 20, 20);
    QImage viaShape(320, 140, QImage::Format_ARGB32_Premultiplied);
    viaShape.fill(Qt::transparent);
    // Copied after the fill and before any painting, so both images start from the same
    // transparent pixels.
    QImage viaPlan = viaShape;
    {
        // The inner scopes destroy each painter, which ends its painting before the images are
        // compared.
        QPainter painter(&viaShape);
        ProfessionalSymbolRenderer::draw(BuiltInSymbolShape::riser, rect, painter, color);
    }
    {
        QPainter painter(&viaPlan);
        RiserPlanRenderer::draw(rect, painter, color);
    }
    EXPECT_EQ(viaShape, viaPlan);
    // Its own line width (0.018 · 120), not the 2.15 % of the vector drawings.
    const QList<PaintOp> ops = recordShape(BuiltInSymbolShape::riser, rect, color);
    ASSERT_GE(ops.size(), 2);
    EXPECT_NEAR(ops[1].pen.widthF(), 2.16, 1e-9);
    EXPECT_TRUE(ops[1].transform.isIdentity());
}

TEST(ProfessionalSymbolRendererTest, ViolinBowIsDrawnUnscaledAtItsOwnLineWidth)
{
    const QList<PaintOp> ops = recordShape(BuiltInSymbolShape::violin, QRectF(-50, -50, 100, 100));
    ASSERT_GE(ops.size(), 3);
    // Counted from the end, because the bow's three operations come last; the size check above
    // keeps the index from going negative.
    const PaintOp& firstBowLine = ops[ops.size() - 3];
    EXPECT_NEAR(firstBowLine.pen.widthF(), 1.55, 1e-12);
    EXPECT_TRUE(firstBowLine.transform.isIdentity());
    EXPECT_EQ(firstBowLine.path.elementAt(0), QPointF(33, -43));
    // The body before it is scaled by (0.76, 0.92) and stroked at 2.15.
    EXPECT_NEAR(ops[0].pen.widthF(), 2.15, 1e-12);
    EXPECT_NEAR(ops[0].transform.m11(), 0.76, 1e-12);
    EXPECT_NEAR(ops[0].transform.m22(), 0.92, 1e-12);
}

// A sheet of every shape at two sizes and in two colours, for people to look at.
TEST(ProfessionalSymbolRendererTest, WritesAContactSheet)
{
    const QList<BuiltInSymbolShape> shapes = allCases<BuiltInSymbolShape>();
    const int columns = 8;
    // Rounds up so that a partly filled last row gets its space: 17 shapes would need (17 + 7) / 8
    // = 3 rows.
    const int rows = int((shapes.size() + columns - 1) / columns);
    const int sizes[] = {32, 96};
    const QColor colors[] = {QColor(20, 20, 20), QColor(30, 90, 200)};
    // Two colours at both sizes, 2 · (32 + 96) = 256, plus 50 for the gaps. The drawings start 10
    // in and advance by 2 · (40 + 104) = 288, ending within the 306.
    const int cell = 2 * (sizes[0] + sizes[1]) + 50;
    const int cellHeight = sizes[1] + 24;

    QImage sheet(columns * cell, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        const int left = int(i % columns) * cell + 10;
        const int top = int(i / columns) * cellHeight + 4;
        int x = left;
        for (const QColor& color : colors)
            for (int size : sizes) {
                // Centres the small drawing on the large one's height: (96 - 32) / 2 = 32 pixels
                // down.
                const QRectF rect(x, top + (sizes[1] - size) / 2.0, size, size);
                // Width 0 makes a cosmetic pen, one pixel wide at any scale. The frame shows where
                // a drawing leaves its rectangle.
                painter.setPen(QPen(QColor(220, 220, 220), 0));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect);
                ProfessionalSymbolRenderer::draw(shapes[i], rect, painter, color);
                x += size + 8;
            }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(left, top + sizes[1] + 2, cell - 20, 16), Qt::AlignLeft, nameOf(shapes[i]));
    }
    painter.end();

    // The macro must expand to a string literal, since it is joined to the text beside it at
    // compile time.
    const QString directory = QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/RivoraCatalog");
    ASSERT_TRUE(QDir().mkpath(directory));
    const QString path = directory + QStringLiteral("/symbol-contact-sheet.png");
    ASSERT_TRUE(sheet.save(path));
    // Loading the file again shows that it decodes, which a successful save alone does not.
    EXPECT_EQ(QImage(path).size(), sheet.size());
}

} // namespace
} // namespace rivora
