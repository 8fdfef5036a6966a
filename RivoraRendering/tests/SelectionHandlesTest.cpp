/*
 * Checks where the selection outline and its handles land on screen, then that drawing paints them
 * there. The geometry tests pass a plot item, a fixed viewport and a handle style to the layout
 * function and compare the returned points with numbers worked out by hand. The drawing tests
 * paint an item onto a transparent image of the viewport's size and probe single pixels, so a
 * pixel coordinate equals a layout coordinate. A change to the viewport helper shifts the expected
 * numbers of both groups.
 */
#include "StageRendererPasses.h"

#include <RivoraRendering/StageRenderer.h>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace rivora;

namespace {

// Bounds of 1036 x 1036 with an 18-point margin fit a 1000 x 1000 mm stage at
// one point per millimetre, with the stage centre at (518, 518).
StageViewport unitViewport()
{
    return StageViewport({0, 0, 1036, 1036}, {1000, 1000}, 0, 18, 1, {});
}

// The position is the centre of the item, measured from the stage centre: {50, 0} with a width of
// 100 covers x 518 to 618 in the unit viewport. Each call makes a new id.
PlotItem item(StageSize size, double rotation = 0, StagePoint position = {})
{
    PlotItem result;
    result.id = QUuid::createUuid();
    result.position = position;
    result.size = size;
    result.rotationDegrees = rotation;
    return result;
}

// Rotated points carry rounding from the square root of one half, hence a tolerance instead of
// equality. A failure is reported at these lines, so the call has to be found from the values.
void expectPoint(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(SelectionHandles, StandardStaysAxisAlignedForRotatedItem)
{
    const SelectionHandleLayout layout = StageRenderer::selectionHandleLayout(
        item({100, 60}, 45, {50, 0}), unitViewport(), SelectionHandleStyle::standard());
    // Screen rect (518, 488, 100, 60) grown by 5.
    expectPoint(layout.topLeft, {513, 483});
    expectPoint(layout.topRight, {623, 483});
    expectPoint(layout.bottomRight, {623, 553});
    expectPoint(layout.bottomLeft, {513, 553});
    ASSERT_EQ(layout.outline.size(), 4);
    EXPECT_EQ(layout.outline,
              (QList<QPointF>{layout.topLeft, layout.topRight, layout.bottomRight, layout.bottomLeft}));
    // The stem starts at the middle of the outline's top edge, x (513 + 623) / 2 = 568, and the
    // handle sits 25 above it, 483 - 25 = 458.
    expectPoint(layout.rotationStemStart, {568, 483});
    expectPoint(layout.rotation, {568, 458});
    // These four are optionals, so this tests that they are absent, not that they lie at zero.
    EXPECT_FALSE(layout.top || layout.right || layout.bottom || layout.left);
}

TEST(SelectionHandles, TouchTurnsWithTheItem)
{
    const PlotItem turned = item({100, 60}, 45);
    const SelectionHandleLayout layout =
        StageRenderer::selectionHandleLayout(turned, unitViewport(), SelectionHandleStyle::touch());
    const QPointF c(518, 518);
    const double r = std::sqrt(0.5);
    // Clockwise by 45 degrees in the y-down space: (x, y) -> (r(x - y), r(x + y)) about c.
    const auto turn = [&](double x, double y) { return c + QPointF(r * (x - y), r * (x + y)); };
    expectPoint(layout.topLeft, turn(-55, -35));
    expectPoint(layout.topRight, turn(55, -35));
    expectPoint(layout.bottomRight, turn(55, 35));
    expectPoint(layout.bottomLeft, turn(-55, 35));
    expectPoint(layout.rotationStemStart, turn(0, -35));
    // The touch stem is 36 long and turns with the item: 35 + 36 = 71 above the centre before the
    // turn.
    expectPoint(layout.rotation, turn(0, -71));
    const QPointF stem = layout.rotation - layout.rotationStemStart;
    EXPECT_NEAR(std::hypot(stem.x(), stem.y()), 36, 1e-9);
    // Outline 110 x 70: top and bottom handles (110 >= 72), no left or right (70 < 72).
    ASSERT_TRUE(layout.top && layout.bottom);
    expectPoint(*layout.top, turn(0, -35));
    expectPoint(*layout.bottom, turn(0, 35));
    EXPECT_FALSE(layout.left || layout.right);
}

TEST(SelectionHandles, SideHandlesNeedLongEnoughSides)
{
    struct Case {
        StageSize size;
        bool showsSideHandles;
        bool topAndBottom;
        bool leftAndRight;
    };
    // Each side is first grown by 5 at both ends and then compared with 72. So 62 becomes 72 and
    // just qualifies, while 61 becomes 71 and does not; 80 x 50 becomes 90 x 60, which leaves only
    // the horizontal sides long enough. The last case is long enough but has the style flag off.
    for (const Case& c : {Case{{80, 50}, true, true, false}, Case{{50, 80}, true, false, true},
                          Case{{62, 62}, true, true, true}, Case{{61, 61}, true, false, false},
                          Case{{500, 500}, false, false, false}}) {
        SelectionHandleStyle style = SelectionHandleStyle::touch();
        style.showsSideHandles = c.showsSideHandles;
        const SelectionHandleLayout layout =
            StageRenderer::selectionHandleLayout(item(c.size), unitViewport(), style);
        EXPECT_EQ(layout.top.has_value(), c.topAndBottom) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(layout.bottom.has_value(), c.topAndBottom);
        EXPECT_EQ(layout.left.has_value(), c.leftAndRight);
        EXPECT_EQ(layout.right.has_value(), c.leftAndRight);
    }
}

TEST(SelectionHandles, EmptyItemStillGetsOutline)
{
    const SelectionHandleLayout layout = StageRenderer::selectionHandleLayout(
        item({0, 0}, 0, {100, 100}), unitViewport(), SelectionHandleStyle::standard());
    // The empty rect collapses to the point (618, 618), and the growth of 5 alone gives the
    // outline its 10 x 10 size.
    expectPoint(layout.topLeft, {613, 613});
    expectPoint(layout.bottomRight, {623, 623});
    expectPoint(layout.rotation, {618, 588});
    // The two items have different ids, so equality also shows that the id has no part in the
    // layout.
    EXPECT_EQ(layout, StageRenderer::selectionHandleLayout(item({0, 0}, 0, {100, 100}), unitViewport(),
                                                           SelectionHandleStyle::standard()));
}

QImage drawHandles(const SelectionHandleStyle& style)
{
    QImage image(1036, 1036, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the checks for an alpha of 0 would
    // mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StageRenderer::drawSelectionHandles(item({100, 60}), unitViewport(), style, painter);
    return image;
}

TEST(SelectionHandles, DrawsOutlineStemAndFilledHandles)
{
    const QImage image = drawHandles(SelectionHandleStyle::standard());
    // Outline: top edge at y 483 from x 463 to 573.
    EXPECT_GT(qAlpha(image.pixel(540, 483)), 200);
    // Stem between the outline (483) and the rotation handle (458).
    EXPECT_GT(qAlpha(image.pixel(518, 471)), 100);
    // Handles are filled white inside their accent rim.
    EXPECT_EQ(image.pixel(518, 458), qRgb(255, 255, 255));
    // qRgb sets alpha to 255, so equality demands an opaque white pixel, not merely a light one.
    EXPECT_EQ(image.pixel(463, 483), qRgb(255, 255, 255));
    // Inside the outline nothing is painted.
    EXPECT_EQ(qAlpha(image.pixel(518, 518)), 0);
}

TEST(SelectionHandles, OutlineOnlyWhenHandlesAreOff)
{
    SelectionHandleStyle style = SelectionHandleStyle::standard();
    style.showsHandles = false;
    const QImage image = drawHandles(style);
    EXPECT_GT(qAlpha(image.pixel(540, 483)), 200);
    EXPECT_EQ(qAlpha(image.pixel(518, 471)), 0);
    EXPECT_EQ(qAlpha(image.pixel(518, 458)), 0);
    // The outline's corner still passes through this pixel, so it is tested for not being handle
    // white instead of for being empty.
    EXPECT_NE(image.pixel(463, 483), qRgb(255, 255, 255));
}

} // namespace
