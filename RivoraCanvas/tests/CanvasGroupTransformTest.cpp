/*
 * Checks the arithmetic behind resizing and turning a group of symbols about a point. The tests on
 * items build them by value, pass them to the transform functions and compare the returned list
 * with worked numbers, so the input list stays at hand as the reference. Besides the new geometry,
 * a transformed item has to keep its id, label and flip. A factor or angle that is not finite has
 * to give the items back unchanged.
 */
#include <RivoraCanvas/CanvasGroupTransform.h>

#include <gtest/gtest.h>

#include <limits>

using namespace rivora;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The position is the centre of the box, not a corner. The label and flip let a test see whether a
// transform carries them over. Each call makes a new id, so an expected item must come from the
// same list and not from a second call.
PlotItem item(double x, double y, double w, double h, double rotation = 0)
{
    PlotItem result;
    result.id = QUuid::createUuid();
    result.position = {x, y};
    result.size = {w, h};
    result.rotationDegrees = rotation;
    result.label = QStringLiteral("Keep me");
    result.isFlippedHorizontally = true;
    return result;
}

TEST(CanvasGroupTransform, BoundsUseUnrotatedBoxes)
{
    EXPECT_FALSE(CanvasGroupTransform::bounds({}).has_value());
    const CanvasGroupTransform::Bounds one{-200, -100, 200, 100};
    EXPECT_EQ(CanvasGroupTransform::bounds({item(0, 0, 400, 200)}), one);
    EXPECT_EQ(CanvasGroupTransform::bounds({item(0, 0, 400, 200, 37)}), one);
    const auto two = CanvasGroupTransform::bounds({item(0, 0, 400, 200), item(1000, -500, 100, 100)});
    ASSERT_TRUE(two.has_value());
    // The second box spans 950 to 1050 by -550 to -450, so left and bottom come from the first
    // box, right and top from the second.
    EXPECT_EQ(*two, (CanvasGroupTransform::Bounds{-200, -550, 1050, 100}));
    EXPECT_EQ(two->center().x, 425);
    EXPECT_EQ(two->center().y, -225);
    EXPECT_EQ(two->width(), 1250);
    EXPECT_EQ(two->height(), 650);
}

TEST(CanvasGroupTransform, ScaleFactor)
{
    // The factor is the ratio of the two distances from the centre: 20 / 10 = 2. Starts at 0.0001
    // and 0.00005 give 1, which keeps a tiny divisor from producing a huge factor.
    const struct {
        StagePoint from;
        StagePoint to;
        double factor;
    } cases[] = {
        {{10, 0}, {20, 0}, 2},      {{0, 10}, {-5, 0}, 0.5}, // across the centre: the distance only
        {{0.00005, 0}, {20, 0}, 1}, {{0.0001, 0}, {20, 0}, 1},
        {{nan, 0}, {20, 0}, 1},     {{10, 0}, {std::numeric_limits<double>::infinity(), 0}, 1},
        {{10, 0}, {nan, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CanvasGroupTransform::scaleFactor(c.from, c.to, {0, 0}), c.factor)
            << c.from.x << "," << c.from.y << " -> " << c.to.x;
}

TEST(CanvasGroupTransform, ScalingHoldsTheMinimumAndMaximumSides)
{
    const QList<PlotItem> pair{item(100, 0, 400, 200), item(-1000, 500, 1000, 1000)};
    const struct {
        double factor;
        double used;
    } cases[] = {
        {0.01, 0.05}, // the 200 side stops at exactly 10
        {5000, 1000}, // the 1000 side stops at 1,000,000
        {2, 2},
        {0.5, 0.5},
    };
    for (const auto& c : cases) {
        // One factor serves the whole group, so the limits of either item bind both: 10 / 200 =
        // 0.05 and 1,000,000 / 1000 = 1000. The first item sits on the centre and stays there.
        const QList<PlotItem> scaled = CanvasGroupTransform::scaled(pair, c.factor, {100, 0}, 10);
        ASSERT_EQ(scaled.size(), 2);
        EXPECT_DOUBLE_EQ(scaled[0].size.height, 200 * c.used) << c.factor;
        EXPECT_DOUBLE_EQ(scaled[1].size.width, 1000 * c.used) << c.factor;
        EXPECT_DOUBLE_EQ(scaled[1].position.x, 100 + (-1100) * c.used) << c.factor;
        EXPECT_DOUBLE_EQ(scaled[1].position.y, 500 * c.used) << c.factor;
        EXPECT_EQ(scaled[0].id, pair[0].id);
        EXPECT_EQ(scaled[0].label, pair[0].label);
        EXPECT_TRUE(scaled[0].isFlippedHorizontally);
    }
    // The lower bound is capped at 1: a symbol already under the minimum neither shrinks nor grows.
    const QList<PlotItem> small{item(0, 0, 5, 5)};
    // Without the cap the lower bound would be 10 / 5 = 2, and a request to shrink would double
    // the symbol.
    EXPECT_EQ(CanvasGroupTransform::scaled(small, 0.5, {0, 0}, 10), small);
    // Factors that are not positive and finite change nothing.
    for (const double factor : {0.0, -2.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(CanvasGroupTransform::scaled(pair, factor, {0, 0}, 10), pair) << factor;
    EXPECT_TRUE(CanvasGroupTransform::scaled({}, 2, {0, 0}, 10).isEmpty());
}

TEST(CanvasGroupTransform, RotationTurnsPositionsAndNormalisesRotations)
{
    const QList<PlotItem> one{item(100, 0, 50, 50, 170)};
    const QList<PlotItem> turned = CanvasGroupTransform::rotated(one, 90, {0, 0});
    EXPECT_NEAR(turned[0].position.x, 0, 1e-9);
    EXPECT_NEAR(turned[0].position.y, 100, 1e-9); // clockwise on the plan: +y is toward the bottom
    // 170 + 90 = 260, which wraps to 260 - 360 = -100.
    EXPECT_DOUBLE_EQ(turned[0].rotationDegrees, -100);
    EXPECT_EQ(turned[0].label, one[0].label);

    const QList<PlotItem> full = CanvasGroupTransform::rotated(one, 360, {30, -40});
    EXPECT_NEAR(full[0].position.x, 100, 1e-9);
    EXPECT_NEAR(full[0].position.y, 0, 1e-9);
    EXPECT_DOUBLE_EQ(full[0].rotationDegrees, 170);

    for (const double angle : {0.0, -0.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(CanvasGroupTransform::rotated(one, angle, {0, 0}), one) << angle;
    EXPECT_TRUE(CanvasGroupTransform::rotated({}, 45, {0, 0}).isEmpty());
}

TEST(CanvasGroupTransform, NormalizedDegrees)
{
    // Results lie above -180 and up to 180 inclusive, so both half turns read as 180; 190 - 360 =
    // -170.
    const struct {
        double in;
        double out;
    } cases[] = {{180, 180},  {-180, 180}, {190, -170}, {-190, 170}, {360, 0},      {540, 180},
                 {-540, 180}, {725, 5},    {-725, -5},  {0, 0},      {179.5, 179.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CanvasGroupTransform::normalizedDegrees(c.in), c.out) << c.in;
}

} // namespace
