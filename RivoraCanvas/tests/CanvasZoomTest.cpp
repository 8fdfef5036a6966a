/*
 * Checks the static zoom and pan arithmetic of CanvasZoom without creating a widget. Each test
 * runs a table of inputs against exact results, so the rows double as the specification of ranges,
 * stops and tolerances. Non-finite input appears in every table or has rows of its own where a
 * factor, size or pan could carry it. No state is shared between the tests, so their order does
 * not matter.
 */
#include <RivoraCanvas/CanvasZoom.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rivora;

namespace {

constexpr qreal inf = std::numeric_limits<qreal>::infinity();
// NaN compares unequal even to itself, so it can only stand on the input side of a table; every
// expected value is finite.
constexpr qreal nan = std::numeric_limits<qreal>::quiet_NaN();

TEST(CanvasZoom, ClampsIntoRangeAndTakesNonFiniteAsOne)
{
    // Infinity does not go to the upper bound 4 as a large finite 7 does; it becomes 1 like NaN,
    // so the finiteness check has to come before the clamping.
    const struct {
        qreal value;
        qreal expected;
    } cases[] = {{inf, 1}, {-inf, 1},  {nan, 1}, {0.1, 0.25}, {-3, 0.25},
                 {7, 4},   {0.5, 0.5}, {4, 4},   {0.25, 0.25}};
    for (const auto& c : cases)
        EXPECT_EQ(CanvasZoom::clamped(c.value), c.expected) << c.value;
}

TEST(CanvasZoom, StepsInAndOutThroughTheStops)
{
    // Stepping out from 9 lands on 4, the first stop below it, not on 3. NaN goes to the end in
    // the direction of the step, 4 or 0.25, unlike clamped(), which makes it 1.
    const struct {
        qreal from;
        qreal in;
        qreal out;
    } cases[] = {
        {1.0, 1.25, 0.75},    {4.0, 4.0, 3.0},    {0.25, 0.33, 0.25},
        {0.33, 0.5, 0.25},    {0.326, 0.5, 0.25}, // within 0.005 below 0.33 counts as on it
        {0.334, 0.5, 0.25},                       // within 0.005 above 0.33 counts as on it
        {0.3249, 0.33, 0.25}, {0.336, 0.5, 0.33}, {0.1, 0.25, 0.25},
        {9, 4.0, 4.0},        {1.1, 1.25, 1.0},   {nan, 4.0, 0.25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasZoom::zoomedIn(c.from), c.in) << c.from;
        EXPECT_EQ(CanvasZoom::zoomedOut(c.from), c.out) << c.from;
    }
}

TEST(CanvasZoom, PercentageText)
{
    // The value is clamped before it is formatted, so 0.1 reads 25%. Halves round up: 0.625 is
    // 62.5, shown as 63%.
    const struct {
        qreal value;
        const char* text;
    } cases[] = {{0.33, "33%"}, {0.67, "67%"}, {0.1, "25%"},   {9, "400%"}, {4, "400%"},
                 {nan, "100%"}, {inf, "100%"}, {-inf, "100%"}, {1, "100%"}, {0.625, "63%"}};
    for (const auto& c : cases)
        EXPECT_EQ(CanvasZoom::percentageText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(CanvasZoom, AnchoredPanKeepsThePointUnderThePointer)
{
    // The distance from pan to pointer scales by to / from: 100 - (100 - 10) * 2 = -80 and 50 - 50
    // * 2 = -50. The way back halves it: 100 - 90 / 2 = 55.
    EXPECT_EQ(CanvasZoom::anchoredPan({10, 0}, {100, 50}, 1, 2), QPointF(-80, -50));
    EXPECT_EQ(CanvasZoom::anchoredPan({10, 0}, {100, 50}, 2, 1), QPointF(55, 25));
    // No usable ratio: the pan stays.
    const struct {
        qreal from;
        qreal to;
    } unusable[] = {{0, 2}, {-1, 2}, {nan, 2}, {inf, 2}, {1, nan}, {1, inf}};
    for (const auto& c : unusable)
        EXPECT_EQ(CanvasZoom::anchoredPan({10, 0}, {100, 50}, c.from, c.to), QPointF(10, 0))
            << c.from << c.to;
}

TEST(CanvasZoom, PanLimits)
{
    // The limit is half the overhang, with the margin counted on both sides: (600 + 2 * 34 - 500)
    // / 2 = 84. At 667 the overhang is 1, which gives 0.5.
    const struct {
        qreal stage;
        qreal viewport;
        qreal margin;
        qreal limit;
    } cases[] = {
        {600, 500, 34, 84},  {600, 667.5, 34, 0}, // an overhang of exactly 0.5 counts as fitting
        {600, 667, 34, 0.5}, {100, 500, 34, 0},   {inf, 500, 34, 0}, {nan, 500, 34, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasZoom::panLimit(c.stage, c.viewport, c.margin), c.limit)
            << c.stage << " " << c.viewport;
}

TEST(CanvasZoom, ClampedPan)
{
    const QSizeF stage(600, 600);
    const QSizeF view(500, 500);
    // The limit is 84 on both axes, as in the first row of PanLimits. Infinite pans stop at the
    // edge on their side, while NaN ends at the lower edge, -84.
    const struct {
        QPointF pan;
        QPointF expected;
    } cases[] = {
        {{500, -500}, {84, -84}}, {{10, -20}, {10, -20}}, {{nan, nan}, {-84, -84}},
        {{inf, -inf}, {84, -84}}, {{-84, 84}, {-84, 84}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasZoom::clampedPan(c.pan, stage, view, 34), c.expected)
            << c.pan.x() << " " << c.pan.y();
    // A stage that fits cannot be panned at all.
    EXPECT_EQ(CanvasZoom::clampedPan({30, 30}, {100, 100}, view, 34), QPointF(0, 0));
}

} // namespace
