/*
 * Checks how a proposed drag offset is corrected so that the moving symbols line up with the stage
 * or with other symbols. A small fixture holds a project, and the tests add symbols, propose an
 * offset and compare the corrected offset and its guides with worked numbers. Each axis is settled
 * separately: a line within the threshold wins, otherwise the grid may round the offset, otherwise
 * the offset stays. The last two tests call the matching and target-listing steps directly, where
 * ties and list order can be seen.
 */
#include "CanvasSnapResolver.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rivora;
using Axis = CanvasAlignmentGuide::Axis;

namespace {

// The stage is centred on the origin, so its edges lie at x = ±6000 and y = ±4000; these lines
// attract symbols too, and test positions have to allow for them.
struct Stage {
    RivoraProject project;
    QUuid layer;

    Stage()
    {
        project = RivoraProject::newDocument();
        project.stage.size = {12000, 8000};
        project.stage.gridSpacingMillimeters = 500;
        layer = project.layers.first().id;
    }

    QUuid add(double x, double y, double w, double h, double rotation = 0, std::optional<QUuid> onLayer = {})
    {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.position = {x, y};
        item.size = {w, h};
        item.rotationDegrees = rotation;
        item.layerID = onLayer.value_or(layer);
        project.items.append(item);
        return item.id;
    }

    QUuid addLayer(bool visible, bool locked)
    {
        PlotLayer l;
        l.id = QUuid::createUuid();
        l.name = QStringLiteral("Extra");
        l.isVisible = visible;
        l.isLocked = locked;
        project.layers.append(l);
        return l.id;
    }

    // The three flags are neighbouring bools, so swapping two of them still compiles; the order
    // passed on must match the resolver's.
    CanvasSnapResolver::Resolution resolve(const QSet<QUuid>& moving, StagePoint offset, double threshold,
                                           bool grid = false, bool bypass = false,
                                           bool keepsReferences = false)
    {
        return CanvasSnapResolver::resolve(project, moving, grid, bypass, keepsReferences, offset, threshold);
    }
};

TEST(CanvasSnapResolver, SnapsToTheStageEdgeAndCentreWithGuides)
{
    Stage s;
    const QUuid moving = s.add(0, 0, 1000, 1000);
    const auto r = s.resolve({moving}, {5997, 0}, 80);
    EXPECT_EQ(r.offset, (StagePoint{6000, 0}));
    // The moving centre at 5997 is 3 from the stage edge, so x becomes 6000. Each guide covers the
    // stage and the snapped symbol together: the symbol then reaches from 5500 to 6500, which
    // stretches the horizontal guide past the stage to 6500.
    const QList<CanvasAlignmentGuide> expected{{Axis::vertical, 6000, -4000, 4000},
                                               {Axis::horizontal, 0, -6000, 6500}};
    EXPECT_EQ(r.guides, expected);
}

TEST(CanvasSnapResolver, BypassAndEmptyInputsUseTheProposedOffset)
{
    Stage s;
    const QUuid moving = s.add(0, 0, 1000, 1000);
    s.add(3000, 0, 1000, 1000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With the other symbol at 3000, an offset of 2997 would normally snap to 3000, and the grid
    // would round 130 to 250. An unchanged offset therefore shows that both steps were skipped.
    // One bad coordinate is enough to leave the other axis alone as well.
    const struct {
        const char* name;
        QSet<QUuid> moving;
        StagePoint offset;
        bool bypass;
    } cases[] = {
        {"bypass, even with the grid on", {moving}, {2997, 130}, true},
        {"no moving symbols", {}, {2997, 130}, false},
        {"unknown ids", {QUuid::createUuid()}, {2997, 130}, false},
        {"offset not a number", {moving}, {nan, 130}, false},
        {"offset infinite", {moving}, {std::numeric_limits<double>::infinity(), 0}, false},
    };
    for (const auto& c : cases) {
        const auto r = s.resolve(c.moving, c.offset, 80, true, c.bypass);
        EXPECT_TRUE(r.guides.isEmpty()) << c.name;
        EXPECT_TRUE(r.offset.x == c.offset.x || (std::isnan(r.offset.x) && std::isnan(c.offset.x))) << c.name;
        EXPECT_EQ(r.offset.y, c.offset.y) << c.name;
    }
}

TEST(CanvasSnapResolver, GeometryThatIsNotFiniteGivesTheProposedOffset)
{
    for (const bool movingIsBroken : {true, false}) {
        Stage s;
        const QUuid moving = s.add(0, 0, 1000, 1000);
        const QUuid other = s.add(3000, 0, 1000, 1000);
        // Items keep the order in which they were added, so index 0 is the moving symbol and 1 the
        // reference. The reference is taken after both adds because appending can reallocate the
        // list.
        PlotItem& broken = s.project.items[movingIsBroken ? 0 : 1];
        broken.size.width = std::numeric_limits<double>::infinity();
        (void)other;
        const auto r = s.resolve({moving}, {2997, 3}, 80, true);
        EXPECT_TRUE(r.guides.isEmpty()) << movingIsBroken;
        EXPECT_EQ(r.offset, (StagePoint{2997, 3})) << movingIsBroken;
    }
}

TEST(CanvasSnapResolver, GridFallbackRoundsTheOffsetToHalfTheSpacing)
{
    // Half of 500 is 250: 130 / 250 = 0.52 rounds to 1 step and -380 / 250 = -1.52 to -2 steps,
    // giving 250 and -500. The offset is rounded, not the position, so a symbol off the grid stays
    // off it by the same amount. A spacing of 0 turns rounding off.
    const struct {
        StagePoint proposed;
        double spacing;
        bool grid;
        StagePoint expected;
    } cases[] = {
        {{130, -380}, 500, true, {250, -500}},
        {{125, -125}, 500, true, {250, -250}}, // halves away from zero
        {{124.9, -124.9}, 500, true, {0, 0}},
        {{130, -380}, 0, true, {130, -380}},
        {{130, -380}, 500, false, {130, -380}},
    };
    for (const auto& c : cases) {
        Stage s;
        s.project.stage.gridSpacingMillimeters = c.spacing;
        // Odd place and size so that no line lies exactly on another.
        const QUuid moving = s.add(37, 41, 13, 17);
        const auto r = s.resolve({moving}, c.proposed, 1e-9, c.grid);
        EXPECT_EQ(r.offset, c.expected) << c.proposed.x << "," << c.proposed.y << " spacing " << c.spacing;
        EXPECT_TRUE(r.guides.isEmpty());
    }
}

TEST(CanvasSnapResolver, SnappedAxisIsNotRoundedButTheOtherIs)
{
    Stage s;
    const QUuid moving = s.add(37, 41, 100, 100);
    s.add(2037, 3000, 100, 100); // centre x 2037: the moving centre x lands on it
    const auto r = s.resolve({moving}, {2003, 130}, 50, true);
    EXPECT_EQ(r.offset, (StagePoint{2000, 250}));
    ASSERT_EQ(r.guides.size(), 1);
    // The span uses the y offset after rounding: the moving top edge is 41 - 50 + 250 = 241, and
    // the reference ends at 3000 + 50 = 3050.
    EXPECT_EQ(r.guides[0], (CanvasAlignmentGuide{Axis::vertical, 2037, 241, 3050}));
}

TEST(CanvasSnapResolver, TiesFollowTheRankingOrder)
{
    {
        // A symbol's right edge and the stage's right edge at the same distance: the stage wins.
        Stage s;
        const QUuid moving = s.add(0, 0, 1000, 1000);
        s.add(5800, 3000, 400, 400); // right edge at 6000, like the stage
        const auto r = s.resolve({moving}, {5490, 37}, 80);
        ASSERT_FALSE(r.guides.isEmpty());
        // Had the symbol been chosen, the span would start at the moving symbol's top edge, -500.
        EXPECT_EQ(r.guides[0].spanStart, -4000); // the stage's extent: the stage was chosen
        EXPECT_EQ(r.offset.x, 5500);
    }
    {
        // Centre-to-centre beats a pair with an edge at the same distance.
        Stage s;
        const QUuid moving = s.add(0, 1000, 1000, 1000);
        s.add(2520, 3000, 20, 20);    // left edge 2510: the moving right edge (500 + 2000) is 10 away
        s.add(2010, -3000, 100, 100); // centre 2010, 10 from the moving centre
        const auto r = s.resolve({moving}, {2000, 17}, 80);
        EXPECT_EQ(r.offset.x, 2010);
    }
    {
        // Two symbols at the same distance: the earlier one in the list wins.
        Stage s;
        const QUuid moving = s.add(0, 0, 100, 100);
        const QUuid first = s.add(1010, -3000, 100, 100);
        const QUuid second = s.add(990, 3000, 100, 100);
        (void)first;
        (void)second;
        // The moving centre at 1000 lies 10 from both centres but in opposite directions, so the
        // offset tells which was chosen: 1010 for the first, 990 for the second.
        const auto r = s.resolve({moving}, {1000, 7}, 80);
        EXPECT_EQ(r.offset.x, 1010);
    }
}

TEST(CanvasSnapResolver, ReferencesFollowLayerVisibilityNotLocks)
{
    const struct {
        const char* name;
        bool layerVisible;
        bool layerLocked;
        bool itemLocked;
        bool attracts;
    } cases[] = {
        {"hidden layer", false, false, false, false},
        {"locked layer", true, true, false, true},
        {"locked symbol", true, false, true, true},
        {"plain", true, false, false, true},
    };
    for (const auto& c : cases) {
        Stage s;
        const QUuid moving = s.add(0, 0, 100, 100);
        const QUuid layer = s.addLayer(c.layerVisible, c.layerLocked);
        s.add(2003, 2001, 100, 100, 0, layer);
        s.project.items.last().isLocked = c.itemLocked;
        // The moving centre lands 3 short of the reference at 2003, so x changes only if that
        // symbol counts as a reference.
        const auto r = s.resolve({moving}, {2000, 37}, 50);
        EXPECT_EQ(r.offset.x, c.attracts ? 2003 : 2000) << c.name;
    }
}

TEST(CanvasSnapResolver, DuplicatesSnapBackOntoTheirSourcesButMovesIgnoreThemselves)
{
    Stage s;
    const QUuid moving = s.add(1237, 1411, 100, 100);
    // With references kept, the original still attracts its copy: 6 and 5 are both within 8, so
    // the offset returns to zero with one guide per axis. In a plain move the only symbol is the
    // moving one, and no stage line is near.
    const auto duplicate = s.resolve({moving}, {6, -5}, 8, false, false, true);
    EXPECT_EQ(duplicate.offset, (StagePoint{0, 0}));
    EXPECT_EQ(duplicate.guides.size(), 2);
    const auto move = s.resolve({moving}, {6, -5}, 8, false, false, false);
    EXPECT_EQ(move.offset, (StagePoint{6, -5}));
    EXPECT_TRUE(move.guides.isEmpty());
}

TEST(CanvasSnapResolver, RotatedSymbolsSnapWithTheirTurnedBox)
{
    Stage s;
    s.add(0, 0, 1000, 500, 90);
    const auto bounds = CanvasSnapResolver::rotatedBounds(s.project.items);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_NEAR(bounds->minX, -250, 1e-9);
    EXPECT_NEAR(bounds->maxX, 250, 1e-9);
    EXPECT_NEAR(bounds->minY, -500, 1e-9);
    EXPECT_NEAR(bounds->maxY, 500, 1e-9);
    EXPECT_FALSE(CanvasSnapResolver::rotatedBounds({}).has_value());

    // Its left edge (-250 + 5750 = 5500) meets a line at 5500.
    const QUuid moving = s.project.items[0].id;
    s.add(5500, 3000, 100, 100);
    // The unturned width of 1000 would put the edges at 5247 and 6247, too far from any line, and
    // x would stay at 5747.
    const auto r = s.resolve({moving}, {5747, 31}, 10);
    EXPECT_NEAR(r.offset.x, 5750, 1e-9);
}

TEST(CanvasSnapResolver, BestMatchSkipsNaNAndKeepsTheFirstFullTie)
{
    using namespace CanvasSnapResolver;
    // The two targets differ only in their perpendicular bounds, which take no part in the
    // ranking, so those bounds reveal which one was kept.
    const std::vector<Target> targets{{{10, AnchorKind::center}, ReferenceKind::item, 3, {0, 1}},
                                      {{10, AnchorKind::center}, ReferenceKind::item, 3, {5, 6}}};
    const auto nanMatch =
        bestMatch({{std::numeric_limits<double>::quiet_NaN(), AnchorKind::center}}, targets, 100);
    EXPECT_FALSE(nanMatch.has_value());
    // The threshold is inclusive: 12 is exactly 2 from 10 and matches, while 12.5 does not. The
    // offset is target minus anchor, hence -2.
    const auto match = bestMatch({{12, AnchorKind::center}}, targets, 2);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->target.perpendicularBounds.first, 0);
    EXPECT_EQ(match->offset, -2);
    EXPECT_EQ(match->involvesEdge, 0);
    EXPECT_FALSE(bestMatch({{12.5, AnchorKind::center}}, targets, 2).has_value());
    // Lower anchor index wins a tie between anchors.
    const auto byAnchor = bestMatch({{12, AnchorKind::edge}, {8, AnchorKind::edge}}, targets, 2);
    ASSERT_TRUE(byAnchor.has_value());
    EXPECT_EQ(byAnchor->movingAnchorIndex, 0);
}

TEST(CanvasSnapResolver, TargetsListTheStageThenEachReference)
{
    PlotItem item;
    item.position = {100, 200};
    item.size = {40, 20};
    // Each source gives three lines in the order centre, low edge, high edge, with the stage
    // first. The 4 is the symbol's place in the ranking and is handed through unchanged. The
    // perpendicular bounds are its extent on the other axis, 200 ± 10.
    const auto x = CanvasSnapResolver::targetsX({{4, item}}, -600, 600, -400, 400);
    ASSERT_EQ(x.size(), 6u);
    EXPECT_EQ(x[0].anchor.position, 0);
    EXPECT_EQ(x[1].anchor.position, -600);
    EXPECT_EQ(x[2].anchor.position, 600);
    EXPECT_EQ(x[0].perpendicularBounds, std::make_pair(-400.0, 400.0));
    EXPECT_EQ(x[3].anchor.position, 100);
    EXPECT_EQ(x[4].anchor.position, 80);
    EXPECT_EQ(x[5].anchor.position, 120);
    EXPECT_EQ(x[5].referenceOrder, 4);
    EXPECT_EQ(x[5].perpendicularBounds, std::make_pair(190.0, 210.0));
    // The arguments keep the same order, x range before y range; for y targets the roles swap, so
    // the stage lines come from ±400 and their bounds from ±600.
    const auto y = CanvasSnapResolver::targetsY({{4, item}}, -600, 600, -400, 400);
    EXPECT_EQ(y[1].anchor.position, -400);
    EXPECT_EQ(y[0].perpendicularBounds, std::make_pair(-600.0, 600.0));
    EXPECT_EQ(y[4].anchor.position, 190);
    EXPECT_EQ(y[4].perpendicularBounds, std::make_pair(80.0, 120.0));
}

} // namespace
