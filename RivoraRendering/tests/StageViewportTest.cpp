/*
 * Checks how a stage is fitted, zoomed and panned inside a window area, how points and items
 * convert between stage and screen, and which values the selection handle presets hold. A table of
 * cases pins scale and stage rectangle, including the floors for bad input; separate tests then
 * rely on that placement for round trips, axis directions and item rectangles. Most expected
 * numbers come from one set-up: bounds 1000 x 700, stage 10000 x 6000, header 52 and margin 34,
 * which gives scale 0.0932 around the screen point (500, 376). Each test builds its own viewports,
 * so the tests can run in any order.
 */
#include <RivoraRendering/StageViewport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rivora;

namespace {

// Compares position and size one by one, so a failure names the value that is off. A NaN in either
// rectangle fails, because its difference is never within the tolerance.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The position is the item's centre, as the screenRect() test below relies on. Fields not set here
// keep the defaults of PlotItem.
PlotItem itemAt(StagePoint position, StageSize size, double rotation = 0)
{
    PlotItem item;
    item.id = QUuid::createUuid();
    item.position = position;
    item.size = size;
    item.rotationDegrees = rotation;
    return item;
}

// The inputs come first, in the order of the constructor's arguments, then the expected results.
// The table fills the fields by position, so reordering them would silently swap numbers such as
// header and margin.
struct ViewportCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    QRectF bounds;
    StageSize stage;
    qreal header;
    qreal margin;
    qreal zoom;
    QPointF pan;
    // The smaller of the width and height ratios times the zoom, after both floors.
    qreal scale;
    QRectF stageRect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ViewportCase.
void PrintTo(const ViewportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ViewportTable : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(ViewportTable, FitsZoomsAndPans)
{
    const ViewportCase& c = GetParam();
    const StageViewport viewport(c.bounds, c.stage, c.header, c.margin, c.zoom, c.pan);
    EXPECT_NEAR(viewport.scale(), c.scale, 1e-9);
    expectRect(viewport.stageRect(), c.stageRect, 1e-6);
    // The inputs are handed back as given, even where the derived values were floored: tinyBounds
    // still reports 40 x 40.
    EXPECT_EQ(viewport.bounds(), c.bounds);
    EXPECT_EQ(viewport.stageSize(), c.stage);
    EXPECT_EQ(viewport.headerHeight(), c.header);
    EXPECT_EQ(viewport.margin(), c.margin);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// The stage is centred in the area and then moved by the pan, which zoom does not multiply. In
// zoomAndPan the centre is (500 + 10, 376 - 20) = (510, 356) and the size 1864 x 1118.4, so the
// left edge is 510 - 932 = -422 and the top 356 - 559.2 = -203.2.
INSTANTIATE_TEST_SUITE_P(
    Viewport, ViewportTable,
    ::testing::Values(
        // Area (34, 86, 932, 580): the width ratio 0.0932 is the smaller one.
        ViewportCase{
            "workspace", {0, 0, 1000, 700}, {10000, 6000}, 52, 34, 1, {}, 0.0932, {34, 96.4, 932, 559.2}},
        ViewportCase{"zoomAndPan",
                     {0, 0, 1000, 700},
                     {10000, 6000},
                     52,
                     34,
                     2,
                     {10, -20},
                     0.1864,
                     {-422, -203.2, 1864, 1118.4}},
        // Height-limited: area (18, 18, 964, 264); 264 / 6000 = 0.044.
        ViewportCase{
            "heightLimited", {0, 0, 1000, 300}, {10000, 6000}, 0, 18, 1, {}, 0.044, {280, 18, 440, 264}},
        // Bounds not at the origin.
        ViewportCase{"offsetBounds",
                     {100, 50, 1000, 700},
                     {10000, 6000},
                     52,
                     34,
                     1,
                     {},
                     0.0932,
                     {134, 146.4, 932, 559.2}},
        // Zoom floors: below, zero, negative and not a number all draw at 0.25.
        ViewportCase{"zoomBelowFloor",
                     {0, 0, 1000, 700},
                     {10000, 6000},
                     52,
                     34,
                     0.1,
                     {},
                     0.0233,
                     {383.5, 306.1, 233, 139.8}},
        ViewportCase{
            "zoomZero", {0, 0, 1000, 700}, {10000, 6000}, 52, 34, 0, {}, 0.0233, {383.5, 306.1, 233, 139.8}},
        ViewportCase{"zoomNegative",
                     {0, 0, 1000, 700},
                     {10000, 6000},
                     52,
                     34,
                     -3,
                     {},
                     0.0233,
                     {383.5, 306.1, 233, 139.8}},
        ViewportCase{
            "zoomNaN", {0, 0, 1000, 700}, {10000, 6000}, 52, 34, nan, {}, 0.0233, {383.5, 306.1, 233, 139.8}},
        // No upper limit on zoom.
        ViewportCase{
            "zoomLarge", {0, 0, 1000, 700}, {10000, 6000}, 52, 34, 10, {}, 0.932, {-4160, -2420, 9320, 5592}},
        // Bounds smaller than the margins and header: a 1 x 1 area at (34, 86); scale floors at 0.001.
        ViewportCase{"tinyBounds", {0, 0, 40, 40}, {10000, 6000}, 52, 34, 1, {}, 0.001, {29.5, 83.5, 10, 6}},
        // Degenerate stage sizes still give a usable scale instead of infinity or NaN.
        ViewportCase{"zeroStage", {0, 0, 1000, 700}, {0, 0}, 52, 34, 1, {}, 0.001, {500, 376, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Viewport, NotANumberStageGivesFlooredScale)
{
    const StageViewport viewport({0, 0, 1000, 700}, {nan, 6000}, 52, 34, 1, {});
    EXPECT_EQ(viewport.scale(), StageViewport::minimumScale);
    // The valid height still follows the floored scale: 6000 * 0.001 = 6.
    EXPECT_EQ(viewport.stageRect().height(), 6);
}

TEST(Viewport, ConversionsRoundTrip)
{
    for (const qreal zoom : {0.25, 1.0, 3.7}) {
        const StageViewport viewport({0, 0, 1440, 900}, {12000, 8000}, 52, 34, zoom, {37.5, -12.25});
        // The last point lies far off the stage: conversions must not clamp to it.
        for (const StagePoint p : {StagePoint{0, 0}, StagePoint{-6000, -4000}, StagePoint{6000, 4000},
                                   StagePoint{1234.5, -987.25}, StagePoint{-50000, 70000}}) {
            const StagePoint back = viewport.stagePoint(viewport.screenPoint(p));
            // Looser than the screen check below, since going back divides by the scale. At zoom
            // 0.25 that is 0.0975 * 0.25, so one pixel spans about 41 stage units and rounding
            // errors grow with it.
            EXPECT_NEAR(back.x, p.x, 1e-6);
            EXPECT_NEAR(back.y, p.y, 1e-6);
        }
        for (const QPointF q : {QPointF(0, 0), QPointF(720.3, 450.9), QPointF(-100, 2000)}) {
            const QPointF back = viewport.screenPoint(viewport.stagePoint(q));
            EXPECT_NEAR(back.x(), q.x(), 1e-9);
            EXPECT_NEAR(back.y(), q.y(), 1e-9);
        }
        // The stage's origin is its centre, whatever the zoom and pan.
        const StagePoint centre = viewport.stagePoint(viewport.stageRect().center());
        EXPECT_NEAR(centre.x, 0, 1e-9);
        EXPECT_NEAR(centre.y, 0, 1e-9);
    }
}

TEST(Viewport, StageAxesPointRightAndDown)
{
    const StageViewport viewport({0, 0, 1000, 700}, {10000, 6000}, 52, 34, 1, {});
    // QPointF compares with a small tolerance of its own, so EXPECT_EQ suits these computed
    // corners.
    EXPECT_EQ(viewport.screenPoint({-5000, -3000}), viewport.stageRect().topLeft());
    EXPECT_EQ(viewport.screenPoint({5000, 3000}), viewport.stageRect().bottomRight());
    const QPointF p = viewport.screenPoint({1000, 500});
    EXPECT_NEAR(p.x(), 500 + 93.2, 1e-9);
    EXPECT_NEAR(p.y(), 376 + 46.6, 1e-9);
}

TEST(Viewport, ScreenRectIgnoresRotationAndFlips)
{
    const StageViewport viewport({0, 0, 1000, 700}, {10000, 6000}, 52, 34, 1, {});
    PlotItem item = itemAt({1000, -500}, {1000, 500});
    const QRectF plain = viewport.screenRect(item);
    // The centre lands on (500 + 93.2, 376 - 46.6) = (593.2, 329.4); half the scaled size is then
    // taken off to reach the top left corner.
    expectRect(plain, QRectF(593.2 - 46.6, 329.4 - 23.3, 93.2, 46.6), 1e-9);
    // A quarter turn would make a bounding box 46.6 x 93.2, so a result that took rotation into
    // account could not pass.
    item.rotationDegrees = 90;
    item.isFlippedHorizontally = true;
    EXPECT_EQ(viewport.screenRect(item), plain);
}

TEST(Viewport, EqualInputsGiveEqualViewports)
{
    const StageViewport a({0, 0, 1000, 700}, {10000, 6000}, 52, 34, 2, {10, -20});
    const StageViewport b({0, 0, 1000, 700}, {10000, 6000}, 52, 34, 2, {10, -20});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, StageViewport({0, 0, 1000, 700}, {10000, 6000}, 52, 34, 2, {11, -20}));

    // Replacing a viewport replaces its derived values with it.
    StageViewport changed = a;
    changed = StageViewport({0, 0, 500, 350}, {10000, 6000}, 52, 34, 2, {10, -20});
    // The smaller bounds leave an area 432 x 230, where height is now the limit: 230 / 6000 * 2 is
    // about 0.0767, against 0.1864 before.
    EXPECT_NE(changed.scale(), a.scale());
    EXPECT_NE(changed.stageRect(), a.stageRect());
    EXPECT_NE(changed, a);
}

TEST(HandleStyle, Presets)
{
    const SelectionHandleStyle standard = SelectionHandleStyle::standard();
    // The parentheses around the initializer keep its commas from being read as macro argument
    // separators.
    EXPECT_EQ(standard, (SelectionHandleStyle{.diameter = 10,
                                              .rotationOffset = 25,
                                              .followsItemRotation = false,
                                              .showsSideHandles = false,
                                              .minimumSideLengthForSideHandles = 72,
                                              .showsHandles = true}));
    const SelectionHandleStyle touch = SelectionHandleStyle::touch();
    EXPECT_EQ(touch, (SelectionHandleStyle{.diameter = 16,
                                           .rotationOffset = 36,
                                           .followsItemRotation = true,
                                           .showsSideHandles = true,
                                           .minimumSideLengthForSideHandles = 72,
                                           .showsHandles = true}));
    EXPECT_NE(standard, touch);
    // Unequal values may share a hash in general; this only pins that these two presets do not.
    EXPECT_NE(qHash(standard), qHash(touch));
}

} // namespace
