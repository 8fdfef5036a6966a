#include "ObstacleIndex.h"
#include "RenderStyle.h"
#include "StageRendererPasses.h"

#include <RivoraRendering/ItemLegendLayout.h>
#include <RivoraRendering/StageRenderer.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QLineF>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <tuple>
#include <vector>

using namespace rivora;
using ItemLegendLayout::Side;

namespace {

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

const QRectF wideArea(0, 0, 1000, 1000);

TEST(LegendCandidates, FixedOrderOfRingsOffsetsAndSides)
{
    const QRectF symbol(100, 100, 20, 20);
    const QList<ItemLegendLayout::Candidate> all = ItemLegendLayout::candidates(symbol, {40, 14}, 3);
    ASSERT_EQ(all.size(), 240);
    EXPECT_TRUE(all[0].isPreferred);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& c) { return c.isPreferred; }), 1);
    // Ring 0, offset 0: below, above, right, left.
    expectRect(all[0].rect, {90, 123, 40, 14});
    EXPECT_EQ(all[0].side, Side::below);
    expectRect(all[1].rect, {90, 83, 40, 14});
    EXPECT_EQ(all[1].side, Side::above);
    expectRect(all[2].rect, {123, 103, 40, 14});
    EXPECT_EQ(all[2].side, Side::right);
    expectRect(all[3].rect, {57, 103, 40, 14});
    EXPECT_EQ(all[3].side, Side::left);
    // Ring 0, offset -1: the step is max(0.62 x 40, 32) = 32 sideways, 17 up and down.
    expectRect(all[4].rect, {58, 123, 40, 14});
    expectRect(all[6].rect, {123, 86, 40, 14});
    // Ring 0, offset 2 below.
    expectRect(all[16].rect, {154, 123, 40, 14});
    // Ring 1 starts one label height plus gap further out.
    expectRect(all[20].rect, {90, 140, 40, 14});
    expectRect(all[23].rect, {40, 103, 40, 14});
    // The last ring: distance 3 + 17 x 11.
    expectRect(all[239].rect, {100 - 190 - 40, 110 - 7 + 34, 40, 14});
    // A wide label steps by 0.62 of its width.
    expectRect(ItemLegendLayout::candidates(symbol, {100, 14}, 3)[4].rect, {60 - 62, 123, 100, 14});
}

TEST(LegendCandidates, LeaderLineRunsBetweenFacingEdges)
{
    const QRectF item(100, 100, 20, 20);
    struct Case {
        Side side;
        QRectF label;
        QPointF start;
        QPointF end;
    };
    for (const Case& c : {
             Case{Side::below, {150, 140, 40, 14}, {120, 120}, {150, 140}},
             Case{Side::below, {90, 140, 40, 14}, {110, 120}, {110, 140}},
             Case{Side::above, {40, 60, 40, 14}, {100, 100}, {80, 74}},
             Case{Side::right, {140, 130, 40, 14}, {120, 120}, {140, 130}},
             Case{Side::left, {40, 103, 40, 14}, {100, 110}, {80, 110}},
         }) {
        const ItemLegendLayout::LeaderLine line = ItemLegendLayout::leaderLine(c.side, item, c.label);
        EXPECT_EQ(line.start, c.start) << int(c.side);
        EXPECT_EQ(line.end, c.end) << int(c.side);
    }
}

TEST(LegendPlacement, SquareSymbolGetsCentredLabelBelowWithoutLeader)
{
    const QRectF symbol(480, 480, 40, 40);
    const auto p = ItemLegendLayout::placement(symbol, {50, 14}, wideArea, 3, std::nullopt, {symbol});
    expectRect(p.rect, {475, 523, 50, 14});
    EXPECT_FALSE(p.leaderLine);
}

TEST(LegendPlacement, TallNarrowSymbolGetsLabelBeside)
{
    const QRectF symbol(495, 400, 10, 200);
    const auto p = ItemLegendLayout::placement(symbol, {40, 14}, wideArea, 3, std::nullopt, {symbol});
    expectRect(p.rect, {508, 493, 40, 14});
    EXPECT_FALSE(p.leaderLine);
}

TEST(LegendPlacement, LabelIsAtLeastMinimumAndAtMostTheArea)
{
    const QRectF symbol(480, 480, 40, 40);
    expectRect(ItemLegendLayout::placement(symbol, {5, 5}, wideArea, 3, std::nullopt, {}).rect,
               {488, 523, 24, 14});
    // An allowed area of 10 x 8 (6 x 4 after the inset) makes the label 6 x 4.
    const auto tiny = ItemLegendLayout::placement(symbol, {50, 14}, {0, 0, 10, 8}, 3, std::nullopt, {});
    expectRect(tiny.rect, {2, 2, 6, 4});
    // An empty area still yields a 1 x 1 label.
    const auto none = ItemLegendLayout::placement(symbol, {50, 14}, {5, 5, 0, 0}, 3, std::nullopt, {});
    EXPECT_EQ(none.rect.size(), QSizeF(1, 1));
}

TEST(LegendPlacement, SymbolAtBottomEdgeTakesNearestRemainingCandidate)
{
    // The symbol touches the bottom of the area: nothing below fits. Above is
    // nearer than the sides for a wide, low symbol.
    const QRectF symbol(400, 960, 200, 38);
    const auto p = ItemLegendLayout::placement(symbol, {50, 14}, wideArea, 3, std::nullopt, {symbol});
    expectRect(p.rect, {475, 943, 50, 14});
    EXPECT_FALSE(p.leaderLine);
}

TEST(LegendPlacement, AvoidsObstaclesAndDrawsLeaderWhenFar)
{
    const QRectF symbol(480, 480, 40, 40);
    // Block the whole first ring: below, above, both sides and their offsets.
    const QList<QRectF> obstacles{symbol, QRectF(300, 520, 400, 20), QRectF(300, 460, 400, 20),
                                  QRectF(520, 300, 50, 400), QRectF(430, 300, 50, 400)};
    const auto p = ItemLegendLayout::placement(symbol, {50, 14}, wideArea, 3, std::nullopt, obstacles);
    for (const QRectF& o : obstacles)
        EXPECT_FALSE(legend::intersects(p.rect.adjusted(-2, -2, 2, 2), o));
    ASSERT_TRUE(p.leaderLine);
    const QPointF d = p.leaderLine->end - p.leaderLine->start;
    EXPECT_GT(std::hypot(d.x(), d.y()), 11);
}

TEST(LegendPlacement, LeastOverlapWhenNothingIsFree)
{
    const QRectF symbol(40, 40, 20, 20);
    const QRectF area(0, 0, 100, 100);
    // A blanket over the whole area except a strip at the top right where it is thinner.
    const QList<QRectF> obstacles{QRectF(0, 0, 100, 100), QRectF(0, 20, 100, 80)};
    const auto p = ItemLegendLayout::placement(symbol, {30, 14}, area, 3, std::nullopt, obstacles);
    // Every candidate overlaps the blanket; the least-overlap ones lie in the top strip.
    EXPECT_LE(p.rect.bottom(), 20);
    EXPECT_GE(p.rect.top(), 2);
}

TEST(LegendPlacement, EqualOverlapsGoToTheNearestCandidate)
{
    // One obstacle over everything: every candidate overlaps it fully, so the
    // preferred one, centred below, wins on its score.
    const QRectF symbol(480, 480, 40, 40);
    const auto p = ItemLegendLayout::placement(symbol, {50, 14}, wideArea, 3, std::nullopt, {wideArea});
    expectRect(p.rect, {475, 523, 50, 14});
    // With the below side out of the area, above is next nearest.
    const QRectF low(480, 960, 40, 38);
    const auto q = ItemLegendLayout::placement(low, {50, 14}, wideArea, 3, std::nullopt, {wideArea});
    expectRect(q.rect, {475, 943, 50, 14});
}

TEST(LegendPlacement, HostFootprintKeepsLabelCentreOnRiser)
{
    // A riser turned by 90 degrees: 200 wide and 60 deep unrotated, so it
    // covers x 470..530 and y 400..600 on screen.
    const ItemLegendLayout::HostFootprint host{QRectF(400, 470, 200, 60), 90};
    EXPECT_TRUE(host.contains({500, 590}));
    EXPECT_FALSE(host.contains({590, 500}));
    const QRectF symbol(485, 570, 30, 30);
    const auto p = ItemLegendLayout::placement(symbol, {40, 14}, wideArea, 3, host, {symbol});
    EXPECT_TRUE(host.contains(p.rect.center()));
}

// The placement rules written out as plainly as possible: every candidate
// against every obstacle.
ItemLegendLayout::Placement plainPlacement(const QRectF& r, QSizeF size, const QRectF& bounds, qreal gap,
                                           const std::optional<ItemLegendLayout::HostFootprint>& host,
                                           const QList<QRectF>& obstacles)
{
    const QRectF a = bounds.adjusted(2, 2, -2, -2);
    const qreal w = std::min(std::max(a.width(), 1.0), std::max(size.width(), 24.0));
    const qreal h = std::min(std::max(a.height(), 1.0), std::max(size.height(), 14.0));
    const QList<ItemLegendLayout::Candidate> all = ItemLegendLayout::candidates(r, {w, h}, gap);
    const auto onHost = [&](const QRectF& c) { return !host || host->contains(c.center()); };
    QList<ItemLegendLayout::Candidate> pool;
    for (const auto& c : all)
        if (c.rect.left() >= a.left() && c.rect.right() <= a.right() && c.rect.top() >= a.top() &&
            c.rect.bottom() <= a.bottom() && onHost(c.rect))
            pool.append(c);
    if (pool.isEmpty()) {
        QList<ItemLegendLayout::Candidate> clamped;
        for (auto c : all) {
            c.rect.moveTo(std::min(a.right() - w, std::max(c.rect.x(), a.left())),
                          std::min(a.bottom() - h, std::max(c.rect.y(), a.top())));
            clamped.append(c);
        }
        for (const auto& c : clamped)
            if (onHost(c.rect)) pool.append(c);
        if (pool.isEmpty()) pool = clamped;
    }
    const auto score = [&](const ItemLegendLayout::Candidate& c) {
        return QLineF(c.rect.center(), r.center()).length() + (c.isPreferred ? 0 : 4);
    };
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < pool.size(); ++i) {
        const QRectF grown = pool[i].rect.adjusted(-2, -2, 2, 2);
        const bool free = std::none_of(obstacles.begin(), obstacles.end(),
                                       [&](const QRectF& o) { return legend::intersects(grown, o); });
        if (free && (chosen < 0 || score(pool[i]) < score(pool[chosen]))) chosen = i;
    }
    if (chosen < 0) {
        double best = 0;
        for (qsizetype i = 0; i < pool.size(); ++i) {
            double overlap = 0;
            for (const QRectF& o : obstacles)
                overlap += double(legend::overlapUnits(pool[i].rect, o));
            if (chosen < 0 || overlap < best || (overlap == best && score(pool[i]) < score(pool[chosen]))) {
                chosen = i;
                best = overlap;
            }
        }
    }
    ItemLegendLayout::Placement result{pool[chosen].rect, std::nullopt};
    const auto line = ItemLegendLayout::leaderLine(pool[chosen].side, r, pool[chosen].rect);
    if (QLineF(line.start, line.end).length() > gap + 8) result.leaderLine = line;
    return result;
}

TEST(LegendPlacement, FollowsThePlainRulesOnRandomLayouts)
{
    QRandomGenerator random(11);
    const QRectF area(0, 0, 600, 400);
    for (int round = 0; round < 150; ++round) {
        QList<QRectF> obstacles;
        const int count = int(random.bounded(round % 2 ? 40 : 400));
        for (int i = 0; i < count; ++i)
            obstacles.append(QRectF(random.bounded(700.0) - 50, random.bounded(500.0) - 50,
                                    random.bounded(70.0), random.bounded(30.0)));
        const QRectF symbol(random.bounded(600.0), random.bounded(400.0), 2 + random.bounded(60.0),
                            2 + random.bounded(60.0));
        const QSizeF size(10 + random.bounded(120.0), 10 + random.bounded(10.0));
        std::optional<ItemLegendLayout::HostFootprint> host;
        if (round % 3 == 0)
            host = ItemLegendLayout::HostFootprint{symbol.adjusted(-30, -50, 30, 50), random.bounded(360.0)};
        const QRectF bounds =
            round % 5 == 0 ? QRectF(symbol.center() - QPointF(20, 20), QSizeF(40, 40)) : area;
        EXPECT_EQ(ItemLegendLayout::placement(symbol, size, bounds, 3, host, obstacles),
                  plainPlacement(symbol, size, bounds, 3, host, obstacles))
            << "round " << round;
    }
}

// Layouts on whole points, mirrored about the symbol and with obstacles
// exactly at or just inside the clearance of some candidate, so that many
// candidates tie on overlap, on score or on both, and free tests hinge on
// touching edges. Both obstacle lookups must pick what the plain rules pick.
TEST(LegendPlacement, FollowsThePlainRulesWhenOverlapsAndScoresTie)
{
    QRandomGenerator random(23);
    const QRectF area(0, 0, 600, 400);
    for (int round = 0; round < 240; ++round) {
        const QRectF symbol(2 * random.bounded(100, 200), 2 * random.bounded(60, 140),
                            2 * random.bounded(1, 30), 2 * random.bounded(1, 30));
        const QSizeF size(random.bounded(10, 120), random.bounded(10, 20));
        const QPointF c = symbol.center();
        QList<QRectF> obstacles;
        // A blanket under everything in some rounds: nothing is free and most
        // candidates overlap it equally.
        if (round % 2 == 0) obstacles.append(area.adjusted(-10, -10, 10, 10));
        const int pairs = random.bounded(0, 12);
        for (int i = 0; i < pairs; ++i) {
            const QRectF o(random.bounded(0, 600), random.bounded(0, 400), random.bounded(1, 80),
                           random.bounded(1, 40));
            obstacles.append(o);
            // Its mirror image left to right and top to bottom about the symbol's centre.
            obstacles.append(QRectF(2 * c.x() - o.right(), o.top(), o.width(), o.height()));
            obstacles.append(QRectF(o.left(), 2 * c.y() - o.bottom(), o.width(), o.height()));
        }
        const QList<ItemLegendLayout::Candidate> all = ItemLegendLayout::candidates(symbol, size, 3);
        const int touching = random.bounded(0, 8);
        for (int i = 0; i < touching; ++i) {
            const QRectF cand = all[random.bounded(0, int(all.size()))].rect;
            // Just clear of the grown candidate, touching it, or edge to edge with it.
            const qreal gap = std::array<qreal, 3>{2, 1.5, 0}[size_t(random.bounded(0, 3))];
            switch (random.bounded(0, 4)) {
            case 0:
                obstacles.append(QRectF(cand.right() + gap, cand.top(), 20, cand.height()));
                break;
            case 1:
                obstacles.append(QRectF(cand.left() - gap - 20, cand.top(), 20, cand.height()));
                break;
            case 2:
                obstacles.append(QRectF(cand.left(), cand.bottom() + gap, cand.width(), 10));
                break;
            default:
                obstacles.append(QRectF(cand.left(), cand.top() - gap - 10, cand.width(), 10));
                break;
            }
        }
        std::optional<ItemLegendLayout::HostFootprint> host;
        if (round % 3 == 1)
            host = ItemLegendLayout::HostFootprint{symbol.adjusted(-40, -60, 40, 60),
                                                   90.0 * random.bounded(0, 4)};
        // Mostly the whole area; sometimes one so small that the candidates
        // are pushed into it and many end up in the same place.
        const QRectF bounds = round % 4 == 3 ? QRectF(c - QPointF(30, 20), QSizeF(60, 40)) : area;

        legend::ObstacleGrid grid(area);
        for (const QRectF& o : obstacles)
            grid.add(o);
        const auto expected = plainPlacement(symbol, size, bounds, 3, host, obstacles);
        EXPECT_EQ(ItemLegendLayout::placement(symbol, size, bounds, 3, host, obstacles), expected)
            << "round " << round;
        EXPECT_EQ(legend::place(symbol, size, bounds, 3, host, grid), expected) << "round " << round;
    }
}

TEST(LegendPlacement, GridLookupMatchesPlainScan)
{
    QRandomGenerator random(7);
    const QRectF area(0, 0, 800, 500);
    for (int round = 0; round < 40; ++round) {
        QList<QRectF> obstacles;
        legend::ObstacleGrid grid(area);
        const int count = 5 + int(random.bounded(300));
        for (int i = 0; i < count; ++i) {
            const QRectF r(random.bounded(900.0) - 50, random.bounded(600.0) - 50, random.bounded(60.0),
                           random.bounded(40.0));
            obstacles.append(r);
            grid.add(r);
        }
        const QRectF symbol(random.bounded(800.0), random.bounded(500.0), 5 + random.bounded(60.0),
                            5 + random.bounded(60.0));
        const QSizeF size(10 + random.bounded(80.0), 14);
        std::optional<ItemLegendLayout::HostFootprint> host;
        if (round % 3 == 0) host = ItemLegendLayout::HostFootprint{symbol.adjusted(-40, -40, 40, 40), 30};
        const auto expected = ItemLegendLayout::placement(symbol, size, area, 3, host, obstacles);
        const auto actual = legend::place(symbol, size, area, 3, host, grid);
        EXPECT_EQ(actual, expected) << "round " << round;
    }
}

// Random layouts of every kind that decides a placement, each checked
// through the plain list, the grid and the plain rules alike.
enum class LayoutKind {
    crowded,       // nothing free: the least overlap decides
    spread,        // room nearby: the nearest free candidate decides
    ties,          // whole points, mirrored obstacles, blankets: equal overlaps and scores
    touching,      // obstacles exactly at, just inside or just beyond the clearance
    onRiser,       // a turned host footprint keeps the label's centre on it
    tooLittleRoom, // an allowed area smaller than the label: candidates pushed into it
    hugeLabels     // plates of hundreds of points on a far larger area, some too large for 32-bit shares
};

struct RandomLayout {
    QRectF symbol;
    QSizeF size;
    QRectF bounds;
    std::optional<ItemLegendLayout::HostFootprint> host;
    QList<QRectF> obstacles;
};

RandomLayout randomLayout(LayoutKind kind, QRandomGenerator& random)
{
    const QRectF area(0, 0, 600, 400);
    RandomLayout layout;
    const auto between = [&](double lo, double hi) { return lo + random.bounded(hi - lo); };
    layout.bounds = area;
    const auto randomRect = [&](double maxW, double maxH) {
        return QRectF(random.bounded(area.width() + 100) - 50, random.bounded(area.height() + 100) - 50,
                      random.bounded(maxW), random.bounded(maxH));
    };
    switch (kind) {
    case LayoutKind::crowded:
    case LayoutKind::spread: {
        const bool crowded = kind == LayoutKind::crowded;
        layout.symbol = QRectF(random.bounded(600.0), random.bounded(400.0), 2 + random.bounded(40.0),
                               2 + random.bounded(40.0));
        layout.size = QSizeF(10 + random.bounded(crowded ? 120.0 : 60.0), 10 + random.bounded(10.0));
        const int count = crowded ? 150 + int(random.bounded(250)) : int(random.bounded(60));
        for (int i = 0; i < count; ++i)
            layout.obstacles.append(randomRect(crowded ? 80 : 40, crowded ? 30 : 20));
        // Now and then an obstacle far larger than the rest, or one whose
        // edges are in the wrong order.
        if (random.bounded(4) == 0) layout.obstacles.append(QRectF(-100, 150, 2000, 30));
        if (random.bounded(4) == 0) layout.obstacles.append(QRectF(300, 200, -40, -20));
        layout.obstacles.append(layout.symbol);
        break;
    }
    case LayoutKind::ties: {
        layout.symbol = QRectF(2 * random.bounded(100, 200), 2 * random.bounded(60, 140),
                               2 * random.bounded(1, 30), 2 * random.bounded(1, 30));
        layout.size = QSizeF(random.bounded(10, 120), random.bounded(10, 20));
        const QPointF c = layout.symbol.center();
        if (random.bounded(2) == 0) layout.obstacles.append(area.adjusted(-10, -10, 10, 10));
        const int pairs = random.bounded(0, 40);
        for (int i = 0; i < pairs; ++i) {
            const QRectF o(random.bounded(0, 600), random.bounded(0, 400), random.bounded(1, 80),
                           random.bounded(1, 40));
            layout.obstacles.append(o);
            layout.obstacles.append(QRectF(2 * c.x() - o.right(), o.top(), o.width(), o.height()));
            layout.obstacles.append(QRectF(o.left(), 2 * c.y() - o.bottom(), o.width(), o.height()));
            layout.obstacles.append(
                QRectF(2 * c.x() - o.right(), 2 * c.y() - o.bottom(), o.width(), o.height()));
        }
        break;
    }
    case LayoutKind::touching: {
        layout.symbol = QRectF(random.bounded(100, 500), random.bounded(100, 300), random.bounded(4, 40),
                               random.bounded(4, 40));
        layout.size = QSizeF(random.bounded(24, 90), random.bounded(14, 20));
        const QList<ItemLegendLayout::Candidate> all =
            ItemLegendLayout::candidates(layout.symbol, layout.size, 3);
        // Obstacles hugging many candidates, so that nearly all are taken
        // and the free ones hinge on touching edges.
        const int count = random.bounded(20, 200);
        for (int i = 0; i < count; ++i) {
            const QRectF cand = all[random.bounded(0, int(all.size()))].rect;
            const qreal gap = std::array<qreal, 5>{2, 1.5, 0, -1, 2.000001}[size_t(random.bounded(0, 5))];
            switch (random.bounded(0, 4)) {
            case 0:
                layout.obstacles.append(QRectF(cand.right() + gap, cand.top(), 20, cand.height()));
                break;
            case 1:
                layout.obstacles.append(QRectF(cand.left() - gap - 20, cand.top(), 20, cand.height()));
                break;
            case 2:
                layout.obstacles.append(QRectF(cand.left(), cand.bottom() + gap, cand.width(), 10));
                break;
            default:
                layout.obstacles.append(QRectF(cand.left(), cand.top() - gap - 10, cand.width(), 10));
                break;
            }
        }
        break;
    }
    case LayoutKind::onRiser: {
        const QRectF riser(between(50.0, 400.0), between(50.0, 250.0), between(40.0, 200.0),
                           between(30.0, 150.0));
        const qreal turn = random.bounded(4) == 0 ? 90.0 * random.bounded(0, 4) : random.bounded(360.0);
        layout.host = ItemLegendLayout::HostFootprint{riser, turn};
        const QPointF c = riser.center();
        layout.symbol = QRectF(c.x() + between(-20.0, 20.0), c.y() + between(-15.0, 15.0),
                               4 + random.bounded(30.0), 4 + random.bounded(30.0));
        layout.size = QSizeF(10 + random.bounded(80.0), 10 + random.bounded(10.0));
        // The riser's visual bounds, as the label pass allows, or the stage.
        const qreal t = turn * std::numbers::pi / 180;
        const qreal vw = std::abs(std::cos(t)) * riser.width() + std::abs(std::sin(t)) * riser.height();
        const qreal vh = std::abs(std::sin(t)) * riser.width() + std::abs(std::cos(t)) * riser.height();
        if (random.bounded(3) != 0) layout.bounds = QRectF(c.x() - vw / 2, c.y() - vh / 2, vw, vh) & area;
        const int count = random.bounded(0, 120);
        for (int i = 0; i < count; ++i)
            layout.obstacles.append(randomRect(50, 25));
        layout.obstacles.append(layout.symbol);
        break;
    }
    case LayoutKind::tooLittleRoom: {
        layout.symbol = QRectF(between(100.0, 500.0), between(100.0, 300.0), 2 + random.bounded(30.0),
                               2 + random.bounded(30.0));
        layout.size = QSizeF(30 + random.bounded(120.0), 14 + random.bounded(10.0));
        // Narrower or lower than the label, sometimes both, sometimes empty.
        const QPointF c = layout.symbol.center();
        const qreal w = random.bounded(3) == 0 ? between(0.0, 20.0) : between(10.0, 200.0);
        const qreal h = random.bounded(3) == 0 ? between(0.0, 12.0) : between(8.0, 60.0);
        layout.bounds = QRectF(c.x() - random.bounded(w + 1), c.y() - random.bounded(h + 1), w, h);
        if (random.bounded(2) == 0)
            layout.host = ItemLegendLayout::HostFootprint{layout.symbol.adjusted(-20, -10, 20, 10),
                                                          random.bounded(360.0)};
        const int count = random.bounded(0, 60);
        for (int i = 0; i < count; ++i)
            layout.obstacles.append(QRectF(c.x() + between(-100.0, 100.0), c.y() + between(-60.0, 60.0),
                                           random.bounded(40.0), random.bounded(20.0)));
        break;
    }
    case LayoutKind::hugeLabels: {
        // Overlaps of a label this size reach past 2^30 units of 1/4096 square point.
        layout.bounds = QRectF(-1500, -1000, 4000, 3000);
        layout.symbol = QRectF(between(-500.0, 1500.0), between(-300.0, 1000.0), 2 + random.bounded(200.0),
                               2 + random.bounded(200.0));
        layout.size = QSizeF(between(200.0, 1500.0), between(100.0, 900.0));
        const int count = random.bounded(20, 200);
        for (int i = 0; i < count; ++i)
            layout.obstacles.append(QRectF(between(-1600.0, 2600.0), between(-1100.0, 2100.0),
                                           random.bounded(900.0), random.bounded(600.0)));
        layout.obstacles.append(layout.symbol);
        break;
    }
    }
    return layout;
}

// Overlap sums worked out beforehand for all but the last `uncounted`
// obstacles of a layout, as the label pass's helpers hand them over; with
// `listed`, their shortlist too.
class SplitOverlaps final : public legend::KnownOverlaps {
public:
    SplitOverlaps(const RandomLayout& l, qsizetype uncounted, bool listed = false)
        : m_uncounted(l.obstacles.last(uncounted)), m_listed(listed)
    {
        const QList<QRectF> counted = l.obstacles.first(l.obstacles.size() - uncounted);
        m_sums.fill(0);
        legend::addOverlaps(l.symbol, l.size, l.bounds, 3, l.host, legend::ObstacleList(counted), m_sums,
                            m_shortlist);
    }
    std::optional<legend::UncountedObstacles> addKnown(legend::CandidateTally& sums) const override
    {
        ++m_reads;
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += m_sums[i];
        return legend::UncountedObstacles{uncounted(), nullptr};
    }
    // How often every sum was read.
    int reads() const { return m_reads; }
    std::optional<Listed> shortlist() const override
    {
        if (!m_listed) return std::nullopt;
        return Listed{&m_shortlist, uncounted()};
    }

private:
    std::span<const QRectF> uncounted() const
    {
        return std::span(m_uncounted.constData(), size_t(m_uncounted.size()));
    }

    QList<QRectF> m_uncounted;
    bool m_listed;
    mutable int m_reads = 0;
    legend::CandidateTally m_sums;
    legend::Shortlist m_shortlist;
};

TEST(LegendPlacement, FollowsThePlainRulesOnEveryKindOfLayout)
{
    struct Case {
        LayoutKind kind;
        const char* name;
        int rounds;
    };
    QRandomGenerator random(2027);
    for (const Case& c : {Case{LayoutKind::crowded, "crowded", 250}, Case{LayoutKind::spread, "spread", 200},
                          Case{LayoutKind::ties, "ties", 200}, Case{LayoutKind::touching, "touching", 200},
                          Case{LayoutKind::onRiser, "on a riser", 200},
                          Case{LayoutKind::tooLittleRoom, "too little room", 150},
                          Case{LayoutKind::hugeLabels, "huge labels", 60}}) {
        for (int round = 0; round < c.rounds; ++round) {
            const RandomLayout l = randomLayout(c.kind, random);
            legend::ObstacleGrid grid(QRectF(0, 0, 600, 400));
            for (const QRectF& o : l.obstacles)
                grid.add(o);
            const auto expected = plainPlacement(l.symbol, l.size, l.bounds, 3, l.host, l.obstacles);
            EXPECT_EQ(ItemLegendLayout::placement(l.symbol, l.size, l.bounds, 3, l.host, l.obstacles),
                      expected)
                << c.name << " round " << round;
            EXPECT_EQ(legend::place(l.symbol, l.size, l.bounds, 3, l.host, grid), expected)
                << c.name << " round " << round;
            // Searching the nearest ring first or not changes nothing.
            for (const bool crowdedBefore : {false, true}) {
                bool crowded = crowdedBefore;
                EXPECT_EQ(legend::place(l.symbol, l.size, l.bounds, 3, l.host, grid, &crowded), expected)
                    << c.name << " round " << round << (crowdedBefore ? " crowded" : " roomy");
            }
            // Nor do sums worked out beforehand for all but the last few
            // obstacles, read in full or chosen from by their shortlist.
            const qsizetype count = l.obstacles.size();
            for (const qsizetype uncounted :
                 {qsizetype(0), std::min<qsizetype>(count, 1), count / 10, count}) {
                for (const bool listed : {false, true}) {
                    const SplitOverlaps known(l, uncounted, listed);
                    bool crowded = true;
                    EXPECT_EQ(legend::place(l.symbol, l.size, l.bounds, 3, l.host, grid, &crowded, &known),
                              expected)
                        << c.name << " round " << round << ", " << uncounted << " obstacles not counted"
                        << (listed ? ", shortlist" : "");
                }
            }
        }
    }
}

// On a stage packed so full that no candidate is free, as on a large
// festival plot, a label is chosen from its shortlist alone but for the few
// where the obstacles left uncounted lift every listed candidate past those
// left out; then every sum is read. Either way the choice is the plain one.
TEST(LegendPlacement, ShortlistDecidesLabelsOnAPackedStage)
{
    QRandomGenerator random(404);
    const QRectF area(0, 0, 600, 400);
    int readInFull = 0;
    constexpr int labels = 80;
    for (int round = 0; round < labels; ++round) {
        RandomLayout l;
        l.bounds = area;
        l.symbol = QRectF(100 + random.bounded(400.0), 80 + random.bounded(240.0), 8, 8);
        l.size = QSizeF(30 + random.bounded(50.0), 14);
        for (int i = 0; i < 1500; ++i)
            l.obstacles.append(QRectF(random.bounded(620.0) - 20, random.bounded(410.0) - 10,
                                      10 + random.bounded(40.0), 8 + random.bounded(8.0)));
        legend::ObstacleGrid grid(area);
        for (const QRectF& o : l.obstacles)
            grid.add(o);
        // The last few obstacles stand for the labels placed since the sums were worked out.
        const SplitOverlaps known(l, 1 + random.bounded(30), true);
        bool crowded = true;
        EXPECT_EQ(legend::place(l.symbol, l.size, l.bounds, 3, l.host, grid, &crowded, &known),
                  plainPlacement(l.symbol, l.size, l.bounds, 3, l.host, l.obstacles))
            << "round " << round;
        readInFull += known.reads();
    }
    EXPECT_LT(readInFull, labels / 10) << readInFull << " of " << labels << " labels read every sum";
}

// Where the processor tallies four candidates at a time, the sums are those
// of two at a time, to the unit, on every kind of layout.
TEST(LegendPlacement, WideTallyGivesTheSameSums)
{
    QRandomGenerator random(31);
    for (const LayoutKind kind :
         {LayoutKind::crowded, LayoutKind::spread, LayoutKind::ties, LayoutKind::touching,
          LayoutKind::onRiser, LayoutKind::tooLittleRoom, LayoutKind::hugeLabels}) {
        for (int round = 0; round < 60; ++round) {
            const RandomLayout l = randomLayout(kind, random);
            const legend::ObstacleList obstacles(l.obstacles);
            std::array<legend::CandidateTally, 2> sums{};
            for (const bool wide : {false, true}) {
                const bool before = legend::allowWideTally(wide);
                legend::addOverlaps(l.symbol, l.size, l.bounds, 3, l.host, obstacles, sums[wide]);
                legend::allowWideTally(before);
            }
            EXPECT_EQ(sums[0], sums[1]) << int(kind) << " round " << round;
        }
    }
}

// Thousands of obstacles stacked on the same candidates, so that their sums
// pass what 32 bits hold: every sum is still the plain one, whichever lookup
// hands the obstacles over and however many candidates are tallied at once.
TEST(LegendPlacement, SumsPastThirtyTwoBitsStayExact)
{
    QRandomGenerator random(43);
    const QRectF symbol(280, 180, 30, 30);
    const QSizeF size(60, 14);
    const QRectF area(0, 0, 600, 400);
    QList<QRectF> obstacles;
    for (int i = 0; i < 3000; ++i) {
        // A third cover every candidate near the symbol wholly, the others in part.
        if (i % 3 == 0)
            obstacles.append(QRectF(100, 40, 400, 320));
        else
            obstacles.append(QRectF(180 + random.bounded(200.0), 100 + random.bounded(160.0),
                                    random.bounded(120.0), random.bounded(40.0)));
    }
    const QList<ItemLegendLayout::Candidate> candidates = ItemLegendLayout::candidates(symbol, size, 3);
    legend::CandidateTally expected{};
    for (size_t i = 0; i < expected.size(); ++i)
        for (const QRectF& o : obstacles)
            expected[i] += legend::overlapUnits(candidates[qsizetype(i)].rect, o);
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()),
              legend::OverlapUnits(std::numeric_limits<std::int32_t>::max()));

    const legend::ObstacleList list(obstacles);
    legend::ObstacleGrid grid(area);
    legend::ObstacleGrid firstHalf(area);
    legend::ObstacleGrid secondHalf(area);
    QList<QRectF> secondHalfListed;
    for (qsizetype i = 0; i < obstacles.size(); ++i) {
        grid.add(obstacles[i]);
        if (i % 2 == 0) {
            firstHalf.add(obstacles[i]);
        } else {
            secondHalf.add(obstacles[i]);
            secondHalfListed.append(obstacles[i]);
        }
    }
    const legend::ObstacleUnion halves(firstHalf, secondHalf);
    const legend::ObstacleList listedHalf(secondHalfListed);
    const legend::ObstacleUnion gridAndList(firstHalf, listedHalf);
    struct Lookup {
        const char* name;
        const legend::Obstacles& obstacles;
    };
    for (const bool wide : {false, true}) {
        for (const Lookup& lookup : {Lookup{"list", list}, Lookup{"grid", grid}, Lookup{"two grids", halves},
                                     Lookup{"a grid and a list", gridAndList}}) {
            legend::CandidateTally sums{};
            const bool before = legend::allowWideTally(wide);
            legend::addOverlaps(symbol, size, area, 3, std::nullopt, lookup.obstacles, sums);
            legend::allowWideTally(before);
            EXPECT_EQ(sums, expected) << lookup.name << (wide ? ", wide" : "");
        }
    }
}

// The same placement to the bit, where coordinates that are not numbers compare unequal.
bool identical(const ItemLegendLayout::Placement& a, const ItemLegendLayout::Placement& b)
{
    const auto bits = [](const ItemLegendLayout::Placement& p) {
        std::vector<quint64> result;
        for (const qreal v : {p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height()})
            result.push_back(std::bit_cast<quint64>(v));
        if (p.leaderLine) {
            for (const QPointF& point : {p.leaderLine->start, p.leaderLine->end}) {
                result.push_back(std::bit_cast<quint64>(point.x()));
                result.push_back(std::bit_cast<quint64>(point.y()));
            }
        }
        return result;
    };
    return bits(a) == bits(b);
}

// Obstacles that no layout above holds: edges that are not numbers or are
// infinite, and a symbol or an area that is not all numbers.
TEST(LegendPlacement, KnownOverlapsGiveWhatTallyingEveryObstacleGives)
{
    const qreal nan = std::nan("");
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // Under a blanket that every candidate overlaps alike, the nearest
    // candidate wins unless an obstacle that is not there counts.
    const QList<QRectF> odd{QRectF(-1000, -1000, 3000, 3000), QRectF(nan, 120, 20, 20),
                            QRectF(80, nan, 20, 20),          QRectF(80, 120, nan, 20),
                            QRectF(80, 120, 20, nan),         QRectF(0, 200, inf, 20),
                            QRectF(-inf, 90, inf, 30),        QRectF(120, 80, -30, -20)};
    struct Case {
        const char* name;
        QRectF symbol;
        QRectF bounds;
        qreal shift; // of the obstacles along x
    };
    // Far from the origin, the overlaps are tallied with other arithmetic.
    const qreal far = 1e13;
    for (const Case& c :
         {Case{"numbers", QRectF(100, 100, 20, 20), QRectF(0, 0, 600, 400), 0},
          Case{"far from the origin", QRectF(far + 100, 100, 20, 20), QRectF(far, 0, 600, 400), far},
          Case{"symbol not a number", QRectF(nan, 100, 20, 20), QRectF(0, 0, 600, 400), 0},
          Case{"symbol far out", QRectF(1e300, 100, 20, 20), QRectF(0, 0, 600, 400), 0},
          Case{"area not a number", QRectF(100, 100, 20, 20), QRectF(0, 0, nan, 400), 0},
          Case{"area unbounded", QRectF(100, 100, 20, 20), QRectF(-inf, -inf, inf, inf), 0}}) {
        RandomLayout l;
        l.symbol = c.symbol;
        l.size = QSizeF(60, 14);
        l.bounds = c.bounds;
        for (qsizetype first = 0; first < odd.size(); ++first) {
            // Every odd obstacle among the counted ones and among those not counted.
            l.obstacles.clear();
            for (const QRectF& o : odd.mid(first) + odd.first(first))
                l.obstacles.append(o.translated(c.shift, 0));
            legend::ObstacleGrid grid(QRectF(0, 0, 600, 400));
            for (const QRectF& o : l.obstacles)
                grid.add(o);
            bool crowded = true;
            const auto expected = legend::place(l.symbol, l.size, l.bounds, 3, l.host, grid, &crowded);
            for (const qsizetype uncounted : {qsizetype(1), qsizetype(3), odd.size()}) {
                for (const bool listed : {false, true}) {
                    const SplitOverlaps known(l, uncounted, listed);
                    crowded = true;
                    EXPECT_TRUE(identical(
                        legend::place(l.symbol, l.size, l.bounds, 3, l.host, grid, &crowded, &known),
                        expected))
                        << c.name << ", from " << first << ", " << uncounted << " not counted"
                        << (listed ? ", shortlist" : "");
                }
            }
        }
    }
}

TEST(LegendPlacement, GridAnswersEveryLookupLikeTheList)
{
    // Obstacles of every size the grid sorts apart (small, large, larger than
    // the area, edges in the wrong order, not a number) and lookups inside,
    // across and outside the area.
    QRandomGenerator random(5);
    const QRectF area(0, 0, 800, 500);
    QList<QRectF> obstacles;
    legend::ObstacleGrid grid(area);
    for (int i = 0; i < 600; ++i) {
        const double size = std::array<double, 4>{30, 150, 900, 5000}[size_t(random.bounded(4))];
        QRectF r(random.bounded(1200.0) - 200, random.bounded(900.0) - 200, random.bounded(size),
                 random.bounded(size / 2));
        if (i % 97 == 0) r = QRectF(r.right(), r.bottom(), -r.width(), -r.height());
        if (i == 300) r = QRectF(std::nan(""), 10, 20, 20);
        obstacles.append(r);
        grid.add(r);
    }
    const legend::ObstacleList list(obstacles);
    for (int q = 0; q < 400; ++q) {
        const QRectF query(random.bounded(1400.0) - 300, random.bounded(1000.0) - 300, random.bounded(120.0),
                           random.bounded(40.0));
        EXPECT_EQ(grid.intersectsAny(query), list.intersectsAny(query)) << q;
        EXPECT_EQ(grid.overlap(query, std::numeric_limits<legend::OverlapUnits>::max()),
                  list.overlap(query, std::numeric_limits<legend::OverlapUnits>::max()))
            << q;
        const legend::Edges region = legend::Edges::of(query);
        std::vector<legend::Edges> fromGrid;
        std::vector<legend::Edges> fromList;
        grid.collect(region, fromGrid);
        list.collect(region, fromList);
        const auto key = [](const legend::Edges& e) { return std::tuple(e.left, e.top, e.right, e.bottom); };
        const auto byEdges = [&](const legend::Edges& a, const legend::Edges& b) { return key(a) < key(b); };
        std::sort(fromGrid.begin(), fromGrid.end(), byEdges);
        std::sort(fromList.begin(), fromList.end(), byEdges);
        ASSERT_EQ(fromGrid.size(), fromList.size()) << q;
        for (size_t i = 0; i < fromGrid.size(); ++i)
            EXPECT_EQ(key(fromGrid[i]), key(fromList[i])) << q;
    }
}

// --- The label pass over a project's items ---

StageViewport unitViewport()
{
    return StageViewport({0, 0, 1036, 1036}, {1000, 1000}, 0, 18, 1, {});
}

PlotItem symbol(const QString& label, StagePoint position, StageSize size = {40, 40},
                PlotItemKind kind = PlotItemKind::microphone)
{
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.assetID = QStringLiteral("tvl.audio.mic.v1");
    item.position = position;
    item.size = size;
    item.label = label;
    return item;
}

PlotItem riser(const QString& label, StagePoint position, StageSize size, double height = 400)
{
    PlotItem item = symbol(label, position, size, PlotItemKind::riser);
    item.riserHeightMillimeters = height;
    return item;
}

TEST(LegendLabels, LabelSizeFollowsTextAndScale)
{
    PlotItem small = symbol(QStringLiteral("Vox"), {-300, 0});
    small.style.labelScale = 0.5;
    PlotItem large = symbol(QStringLiteral("Vox"), {300, 0});
    large.style.labelScale = 2;
    PlotItem notANumber = symbol(QStringLiteral("Vox"), {0, -300});
    notANumber.style.labelScale = std::nan("");
    PlotItem longText = symbol(QString(200, QLatin1Char('W')), {0, 300});

    const auto labels =
        StageRenderer::placeLegendLabels({small, large, notANumber, longText}, unitViewport());
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[0].fontSize, 9);
    EXPECT_EQ(labels[1].fontSize, 20);
    EXPECT_EQ(labels[2].fontSize, 9);
    EXPECT_EQ(labels[3].fontSize, 10);
    const auto line = render::metrics(20, QFont::Medium);
    EXPECT_EQ(labels[1].placement.rect.height(), std::max(std::ceil(line.ascent + line.descent) + 2, 14.0));
    EXPECT_EQ(labels[1].placement.rect.width(),
              std::max(std::ceil(render::textWidth(QStringLiteral("Vox"), 20, QFont::Medium)) + 6, 24.0));
    EXPECT_EQ(labels[3].placement.rect.width(), 260);
    EXPECT_TRUE(render::elided(labels[3].text, 10, QFont::Medium, 254).endsWith(QChar(0x2026)));
}

TEST(LegendLabels, HiddenAndEmptyLabelsAreSkippedAndNoObstacle)
{
    PlotItem hidden = symbol(QStringLiteral("Hidden"), {0, 0});
    hidden.style.labelVisible = false;
    const PlotItem empty = symbol(QString(), {0, 0});
    const PlotItem plainRiser = riser(QString(), {0, 300}, {200, 100}, 0);
    const PlotItem raised = riser(QString(), {0, -300}, {200, 100}, 400);
    const auto labels = StageRenderer::placeLegendLabels({hidden, empty, plainRiser, raised}, unitViewport());
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].text, QStringLiteral("H 0.40 m"));

    // A visible label next to an item with a hidden label is placed as if that label did not exist.
    const PlotItem shown = symbol(QStringLiteral("Shown"), {0, 0});
    const auto alone = StageRenderer::placeLegendLabels({shown}, unitViewport());
    const auto withHidden = StageRenderer::placeLegendLabels({hidden, shown}, unitViewport());
    ASSERT_EQ(withHidden.size(), 1);
    EXPECT_EQ(withHidden[0].placement, alone[0].placement);
}

TEST(LegendLabels, RotatedSymbolIsLabelledAroundItsTurnedBounds)
{
    PlotItem bar = symbol(QStringLiteral("Bar"), {0, 0}, {200, 20});
    bar.rotationDegrees = 90;
    const auto labels = StageRenderer::placeLegendLabels({bar}, unitViewport());
    ASSERT_EQ(labels.size(), 1);
    // Turned, the bar spans y 418..618; its label sits beside it or below that.
    const QRectF label = labels[0].placement.rect;
    EXPECT_FALSE(legend::intersects(label, QRectF(508, 418, 20, 200)));
}

TEST(LegendLabels, SymbolOnRiserKeepsLabelOnRiserAndAvoidsRiserLabel)
{
    const PlotItem deck = riser(QStringLiteral("Drum riser"), {0, 0}, {300, 200});
    const PlotItem drums = symbol(QStringLiteral("Drums"), {0, 0}, {120, 100});
    const auto labels = StageRenderer::placeLegendLabels({drums, deck}, unitViewport());
    ASSERT_EQ(labels.size(), 2);
    // The riser is placed first, whatever the paint order.
    EXPECT_TRUE(labels[0].text.startsWith(QStringLiteral("Drum riser")));
    const QRectF riserLabel = labels[0].placement.rect;
    const QRectF drumLabel = labels[1].placement.rect;
    const QRectF riserRect(368, 418, 300, 200);
    const QRectF drumRect(458, 468, 120, 100);
    EXPECT_FALSE(legend::intersects(riserLabel, drumRect));
    EXPECT_FALSE(legend::intersects(riserLabel, drumLabel));
    EXPECT_TRUE(riserRect.adjusted(2, 2, -2, -2).contains(drumLabel));
}

TEST(LegendLabels, SmallerOfTwoRisersIsTheHost)
{
    const PlotItem big = riser(QStringLiteral("Big"), {0, 0}, {600, 400});
    const PlotItem small = riser(QStringLiteral("Small"), {100, 0}, {160, 120});
    const PlotItem keys = symbol(QStringLiteral("Keys"), {100, 0}, {60, 30});
    const auto labels = StageRenderer::placeLegendLabels({big, small, keys}, unitViewport());
    ASSERT_EQ(labels.size(), 3);
    const QRectF smallRect(518 + 100 - 80, 518 - 60, 160, 120);
    EXPECT_TRUE(smallRect.adjusted(2, 2, -2, -2).contains(labels[2].placement.rect));
}

TEST(LegendLabels, EverySymbolFindsItsRiserAcrossTheStage)
{
    // Risers all over the stage, some turned, some reaching past its edges,
    // and one under all of them: each symbol's label stays on the smallest
    // riser under its centre.
    QList<PlotItem> items{riser(QStringLiteral("Floor"), {0, 0}, {1200, 1200})};
    QList<QRectF> expectedAreas;
    const StageViewport viewport = unitViewport();
    for (int i = 0; i < 36; ++i) {
        const StagePoint centre{-500.0 + (i % 6) * 200, -500.0 + (i / 6) * 200};
        // Shallow decks: a label below the symbol would leave them.
        PlotItem deck = riser(QStringLiteral("Deck %1").arg(i), centre, {160, 60});
        deck.rotationDegrees = (i % 3) * 15;
        items.append(deck);
        items.append(symbol(QStringLiteral("On %1").arg(i), centre, {20, 40}));
        expectedAreas.append(StageRenderer::legendGeometry(deck, viewport).visualBounds &
                             viewport.stageRect().normalized());
    }
    const auto labels = StageRenderer::placeLegendLabels(items, viewport);
    ASSERT_EQ(labels.size(), items.size());
    for (int i = 0; i < 36; ++i) {
        const auto it = std::find_if(labels.begin(), labels.end(), [&](const StageRenderer::PlacedLabel& l) {
            return l.text == QStringLiteral("On %1").arg(i);
        });
        ASSERT_NE(it, labels.end());
        EXPECT_TRUE(expectedAreas[i].adjusted(1.999, 1.999, -1.999, -1.999).contains(it->placement.rect))
            << i;
    }
}

QList<PlotItem> bandLayout()
{
    QList<PlotItem> items;
    const QStringList names{QStringLiteral("Lead vocal"), QStringLiteral("Guitar amp"),
                            QStringLiteral("Bass DI"),    QStringLiteral("Keys"),
                            QStringLiteral("Wedge 1"),    QStringLiteral("Wedge 2"),
                            QStringLiteral("Overhead L"), QStringLiteral("Overhead R")};
    for (int i = 0; i < 24; ++i)
        items.append(symbol(names[i % names.size()] + QString::number(i),
                            {-400.0 + (i % 6) * 160, -300.0 + (i / 6) * 180}, {50, 40}));
    items.append(riser(QStringLiteral("Drum riser"), {0, 350}, {300, 200}));
    return items;
}

TEST(LegendLabels, SameItemsGiveSameLabelsAndNoOverlapWithRoom)
{
    const QList<PlotItem> items = bandLayout();
    const auto first = StageRenderer::placeLegendLabels(items, unitViewport());
    const auto second = StageRenderer::placeLegendLabels(items, unitViewport());
    ASSERT_EQ(first.size(), items.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].text, second[i].text);
        EXPECT_EQ(first[i].placement, second[i].placement);
    }
    for (qsizetype i = 0; i < first.size(); ++i) {
        const QRectF a = first[i].placement.rect;
        EXPECT_TRUE(unitViewport().stageRect().contains(a));
        for (qsizetype j = i + 1; j < first.size(); ++j)
            EXPECT_FALSE(legend::intersects(a, first[j].placement.rect)) << i << " and " << j;
        for (const PlotItem& item : items) {
            if (item.kind != PlotItemKind::riser) {
                EXPECT_FALSE(legend::intersects(a, unitViewport().screenRect(item))) << i;
            }
        }
    }
}

TEST(LegendLabels, CrowdedStageStillPlacesEveryLabelInside)
{
    QList<PlotItem> items;
    for (int i = 0; i < 100; ++i)
        items.append(symbol(QStringLiteral("Crowded %1").arg(i),
                            {-50.0 + (i % 10) * 10, -50.0 + (i / 10) * 10}, {30, 30}));
    const StageViewport viewport({0, 0, 236, 236}, {200, 200}, 0, 18, 1, {});
    const auto labels = StageRenderer::placeLegendLabels(items, viewport);
    ASSERT_EQ(labels.size(), 100);
    const QRectF allowed = viewport.stageRect().adjusted(2, 2, -2, -2);
    for (const auto& label : labels)
        EXPECT_TRUE(allowed.contains(label.placement.rect));
}

} // namespace

namespace {

// The options the editing canvas draws with.
StageRenderOptions canvasOptions()
{
    return {.drawWorkspace = true,
            .drawHeader = true,
            .drawSelection = true,
            .zoomFactor = 1,
            .panOffset = {},
            .handleStyle = SelectionHandleStyle::standard()};
}

// The obstacles that touch a candidate of the placement, wherever it is
// pushed: the others cannot change the choice.
QList<QRectF> obstaclesInReach(const QList<QRectF>& obstacles, const QRectF& r, QSizeF size,
                               const QRectF& bounds)
{
    const QRectF a = bounds.adjusted(2, 2, -2, -2);
    const qreal w = std::min(std::max(a.width(), 1.0), std::max(size.width(), 24.0));
    const qreal h = std::min(std::max(a.height(), 1.0), std::max(size.height(), 14.0));
    QRectF reach;
    bool pushed = false;
    for (const auto& c : ItemLegendLayout::candidates(r, {w, h}, 3)) {
        reach = reach.isNull() ? c.rect : reach.united(c.rect);
        pushed = pushed || !(c.rect.left() >= a.left() && c.rect.right() <= a.right() &&
                             c.rect.top() >= a.top() && c.rect.bottom() <= a.bottom());
    }
    if (pushed) reach = reach.united(a);
    reach.adjust(-3, -3, 3, 3);
    QList<QRectF> result;
    for (const QRectF& o : obstacles)
        if (legend::touches(reach, o)) result.append(o);
    return result;
}

// Symbols stacked on a few points: two risers on one point with symbols on
// them, and a stack off the risers, so that labels of the same size around
// the same symbol come again and again, a few labels apart. The last symbol
// repeats the first one's label after hundreds of others.
RivoraProject stackedProject()
{
    RivoraProject project = RivoraProject::newDocument();
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < 2; ++i) {
        PlotItem riser = fixtures::catalogItem(QStringLiteral("tvl.staging.riser.v1"), layer, {-2000, 0},
                                               QStringLiteral("Riser"));
        riser.size = {2000, 2000};
        project.items.append(riser);
    }
    static const char* const ids[] = {"tvl.audio.microphone.v1", "tvl.audio.wedge.v1", "tvl.utility.di.v1"};
    for (int i = 0; i < 330; ++i) {
        const StagePoint at = i % 2 == 0 ? StagePoint{-2000, 0} : StagePoint{2000, 1000};
        project.items.append(
            fixtures::catalogItem(QLatin1String(ids[i % 3]), layer, at, QStringLiteral("Mic %1").arg(i / 6)));
    }
    project.items.append(project.items[2]);
    project.items.last().id = QUuid::createUuid();
    return project;
}

} // namespace

// Crowded plots of up to thousands of symbols, and stacked ones: each label
// of the pass is the one the plain rules pick among the symbols and the
// labels placed before it.
TEST(LegendLabels, CrowdedPassesFollowThePlainRulesLabelForLabel)
{
    const StageRenderOptions options = canvasOptions();
    struct Plot {
        const char* name;
        RivoraProject project;
        size_t everyNth; // labels checked: all of small plots, an even sample of large ones
    };
    for (const Plot& plot :
         {Plot{"crowded", fixtures::crowdedProject(250), 2},
          Plot{"crowded", fixtures::crowdedProject(1000), 9},
          Plot{"crowded", fixtures::crowdedProject(4000), 47}, Plot{"stacked", stackedProject(), 1}}) {
        const RivoraProject& project = plot.project;
        const StageViewport viewport = StageRenderer::viewport(project, QRectF(0, 0, 1440, 900), options);
        StageRenderer::PlacementMemory pass;
        StageRenderer::placeLegendLabels(project.items, viewport, pass);
        ASSERT_EQ(pass.records.size(), size_t(project.items.size()));
        // A riser's label avoids every symbol, the others every symbol but the risers.
        QList<QRectF> everySymbol;
        QList<QRectF> notRisers;
        for (size_t k = 0; k < pass.symbolBounds.size(); ++k) {
            everySymbol.append(pass.symbolBounds[k]);
            if (!pass.risers[k]) notRisers.append(pass.symbolBounds[k]);
        }
        QList<QRectF> placed;
        for (size_t n = 0; n < pass.records.size(); ++n) {
            const StageRenderer::LabelRecord& r = pass.records[n];
            if (n % plot.everyNth == 0 ||
                r.isRiser != pass.records[std::min(n + 1, pass.records.size() - 1)].isRiser) {
                const QList<QRectF> obstacles = obstaclesInReach(
                    (r.isRiser ? everySymbol : notRisers) + placed, r.itemRect, r.labelSize, r.allowed);
                EXPECT_EQ(r.placement,
                          plainPlacement(r.itemRect, r.labelSize, r.allowed, 3, r.footprint, obstacles))
                    << plot.name << " plot of " << project.items.size() << " symbols, label " << n;
            }
            placed.append(r.placement.rect);
        }
    }
}

// Helper threads that work out overlaps ahead of the pass change no label,
// however many there are, however far they get, and whichever thread the
// pass runs on: passes from pool threads, side by side, share the helpers.
TEST(LegendLabels, HelperThreadsChangeNoLabel)
{
    // Enough labels for a single helper to start, too.
    const RivoraProject project = fixtures::crowdedProject(800);
    const StageViewport viewport = StageRenderer::viewport(project, QRectF(0, 0, 1440, 900), canvasOptions());
    // The same plot zoomed in: a pass after it moved every symbol keeps no
    // label of the pass before, and may take helpers as a fresh pass does.
    StageRenderOptions zoomedIn = canvasOptions();
    zoomedIn.zoomFactor = 1.25;
    const StageViewport zoomed = StageRenderer::viewport(project, QRectF(0, 0, 1440, 900), zoomedIn);
    const int helpers = StageRenderer::setLabelPassHelpers(0);
    const auto alone = StageRenderer::placeLegendLabels(project.items, viewport);
    const auto zoomedAlone = StageRenderer::placeLegendLabels(project.items, zoomed);
    ASSERT_EQ(alone.size(), 800);
    for (const int count : {1, 2, 64}) {
        StageRenderer::setLabelPassHelpers(count);
        EXPECT_EQ(StageRenderer::placeLegendLabels(project.items, viewport), alone) << count << " helpers";
        StageRenderer::PlacementMemory memory;
        StageRenderer::placeLegendLabels(project.items, viewport, memory);
        EXPECT_EQ(StageRenderer::placeLegendLabels(project.items, zoomed, memory), zoomedAlone)
            << count << " helpers, zoomed in after a pass";
    }
    StageRenderer::setLabelPassHelpers(std::max(helpers, 1));
    constexpr int passes = 4;
    std::array<QList<StageRenderer::PlacedLabel>, passes> labels;
    QSemaphore done;
    for (auto& pass : labels) {
        QThreadPool::globalInstance()->start([&pass, &project, &viewport, &done] {
            pass = StageRenderer::placeLegendLabels(project.items, viewport);
            done.release();
        });
    }
    ASSERT_TRUE(done.tryAcquire(passes, 300000));
    for (size_t k = 0; k < labels.size(); ++k)
        EXPECT_EQ(labels[k], alone) << "pass " << k << " on a pool thread";
    StageRenderer::setLabelPassHelpers(helpers);
}

// Helpers start once a pass turns out to be crowded, from the label it has
// come to: a pass whose first labels find room beside their symbols and
// whose later ones crowd gives the same labels with helpers as without.
TEST(LegendLabels, HelpersStartingMidwayChangeNoLabel)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {60000, 20000};
    const QUuid layer = project.layers.first().id;
    // Far apart on the left third of the stage, then packed on the rest.
    constexpr int spread = 40;
    for (int i = 0; i < spread; ++i)
        project.items.append(fixtures::catalogItem(QStringLiteral("tvl.utility.di.v1"), layer,
                                                   {-28000.0 + (i % 5) * 4000, -8500.0 + (i / 5) * 2400},
                                                   QStringLiteral("S %1").arg(i)));
    // Enough labels for a single helper to start, too.
    for (int i = 0; i < 800; ++i) {
        PlotItem item = fixtures::catalogItem(QStringLiteral("tvl.audio.wedge.v1"), layer,
                                              {-9500.0 + (i % 40) * 1000, -9500.0 + (i / 40) * 1000},
                                              QStringLiteral("Item %1").arg(i));
        item.size = {700, 500};
        item.rotationDegrees = (i % 7) * 15;
        project.items.append(item);
    }
    const StageViewport viewport = StageRenderer::viewport(project, QRectF(0, 0, 1440, 900), canvasOptions());

    const int helpers = StageRenderer::setLabelPassHelpers(0);
    const auto alone = StageRenderer::placeLegendLabels(project.items, viewport);
    ASSERT_EQ(alone.size(), project.items.size());
    // The first labels lie right beside their symbols, most later ones away.
    for (int n = 0; n < spread; ++n)
        EXPECT_FALSE(alone[n].placement.leaderLine.has_value()) << "label " << n;
    EXPECT_GT(
        std::count_if(alone.begin() + spread, alone.end(),
                      [](const StageRenderer::PlacedLabel& l) { return l.placement.leaderLine.has_value(); }),
        400);
    for (const int count : {1, 2, 64}) {
        StageRenderer::setLabelPassHelpers(count);
        EXPECT_EQ(StageRenderer::placeLegendLabels(project.items, viewport), alone) << count << " helpers";
    }
    StageRenderer::setLabelPassHelpers(helpers);
}

// A pass that keeps labels of the last one must give exactly what placing
// every label afresh gives, whatever changed in between.
TEST(LegendLabels, KeptLabelsAreThoseAFreshPassPlaces)
{
    QRandomGenerator random(4049);
    const StageRenderOptions baseOptions = canvasOptions();
    // A roomy plot, where few labels move, and crowded ones, where a label
    // that moves pushes others on.
    struct Plot {
        int items;
        QSizeF canvas;
        int steps;
    };
    for (const Plot& plot :
         {Plot{160, {1440, 900}, 60}, Plot{160, {640, 400}, 40}, Plot{500, {2400, 1500}, 25}}) {
        const QSizeF canvas = plot.canvas;
        RivoraProject project = fixtures::crowdedProject(plot.items);
        StageRenderOptions options = baseOptions;
        StageRenderer::PlacementMemory memory;
        for (int step = 0; step < plot.steps; ++step) {
            auto& items = project.items;
            PlotItem& item = items[random.bounded(int(items.size()))];
            const auto pick = [&](int n) { return random.bounded(n); };
            switch (pick(11)) {
            case 0: // dragged a little or far
                item.position.x += (pick(2) ? 1 : -1) * (pick(2) ? 40 : 900);
                item.position.y += pick(3) * 150 - 150;
                break;
            case 1:
                item.rotationDegrees = 15.0 * pick(24);
                break;
            case 2:
                item.label = pick(2) ? item.label + QStringLiteral(" long name") : QStringLiteral("X");
                break;
            case 3:
                item.style.labelVisible = !item.style.labelVisible;
                break;
            case 4:
                item.style.labelScale = 0.5 + 0.25 * pick(8);
                break;
            case 5:
                item.size = {300.0 + 100 * pick(10), 300.0 + 100 * pick(10)};
                break;
            case 6: { // onto a riser, or a riser moved under others
                const auto riser = std::find_if(items.begin(), items.end(), [&](const PlotItem& i) {
                    return i.kind == PlotItemKind::riser && pick(4) == 0;
                });
                if (riser != items.end()) {
                    if (item.kind == PlotItemKind::riser)
                        riser->position.x += 300;
                    else
                        item.position = riser->position;
                }
                break;
            }
            case 7:
                options.zoomFactor = pick(2) ? 1.0 : 1.5;
                options.panOffset = QPointF(pick(3) * 20, 0);
                break;
            case 8:
                if (pick(2) && items.size() > 20)
                    items.removeAt(random.bounded(int(items.size())));
                else
                    items.append(fixtures::crowdedProject(7).items.last());
                break;
            case 9:
                std::swap(items[random.bounded(int(items.size()))], items[random.bounded(int(items.size()))]);
                break;
            default: // drawn again unchanged
                break;
            }
            const StageViewport viewport =
                StageRenderer::viewport(project, QRectF(QPointF(), canvas), options);
            const auto kept = StageRenderer::placeLegendLabels(project.items, viewport, memory);
            const auto fresh = StageRenderer::placeLegendLabels(project.items, viewport);
            ASSERT_EQ(kept.size(), fresh.size()) << "step " << step;
            for (qsizetype i = 0; i < fresh.size(); ++i) {
                EXPECT_EQ(kept[i].placement, fresh[i].placement) << "step " << step << " label " << i;
                EXPECT_EQ(kept[i].text, fresh[i].text) << "step " << step << " label " << i;
                EXPECT_EQ(kept[i].fontSize, fresh[i].fontSize) << "step " << step << " label " << i;
            }
        }
    }
}

// A label that moves changes what the labels after it may take, although
// their own symbols stay where they are; one that keeps its place but
// changes its neighbourhood within the clearance does too.
TEST(LegendLabels, KeptLabelsFollowWhatMovedNearThem)
{
    struct Case {
        const char* name;
        std::function<void(QList<PlotItem>&)> change;
    };
    const std::vector<Case> cases{
        {"first label shorter", [](QList<PlotItem>& items) { items[0].label = QStringLiteral("X"); }},
        {"first label longer",
         [](QList<PlotItem>& items) { items[0].label = QStringLiteral("A much longer first name"); }},
        {"first label hidden", [](QList<PlotItem>& items) { items[0].style.labelVisible = false; }},
        {"first symbol nudged", [](QList<PlotItem>& items) { items[0].position.x += 1; }},
        {"last symbol nudged", [](QList<PlotItem>& items) { items[2].position.x -= 7; }},
    };
    for (const Case& c : cases) {
        QList<PlotItem> items{symbol(QStringLiteral("Left vocal"), {300, 500}, {20, 20}),
                              symbol(QStringLiteral("Right vocal"), {360, 500}, {20, 20}),
                              symbol(QStringLiteral("Wedge"), {420, 500}, {20, 20})};
        StageRenderer::PlacementMemory memory;
        StageRenderer::placeLegendLabels(items, unitViewport(), memory);
        c.change(items);
        EXPECT_EQ(StageRenderer::placeLegendLabels(items, unitViewport(), memory),
                  StageRenderer::placeLegendLabels(items, unitViewport()))
            << c.name;
    }
}
