#pragma once

// Obstacle lookups for label placement. The plain list answers by scanning;
// the grid answers the same questions by looking only at nearby obstacles,
// which keeps crowded plots fast. Overlaps are summed in whole units of
// 1/4096 square point, so the sum does not depend on the order in which
// obstacles are visited and both lookups give identical results.

#include <RivoraRendering/ItemLegendLayout.h>

#include <QList>
#include <QRectF>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace rivora::legend {

// Positive-area overlap: rectangles that only touch do not intersect.
inline bool intersects(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

using OverlapUnits = qint64;
constexpr qreal overlapUnitsPerSquarePoint = 4096;

// Overlap units of an intersection w x h; 0 unless both are positive.
inline OverlapUnits overlapUnits(qreal w, qreal h)
{
    if (!(w > 0 && h > 0)) return 0;
    const qreal units = w * h * overlapUnitsPerSquarePoint + 0.5;
    // Far beyond any label; keeps the conversion defined for absurd sizes.
    return units < 1e15 ? OverlapUnits(units) : OverlapUnits(1e15);
}

// Area of positive overlap of two rectangles, in overlap units.
inline OverlapUnits overlapUnits(const QRectF& a, const QRectF& b)
{
    return overlapUnits(std::min(a.right(), b.right()) - std::max(a.left(), b.left()),
                        std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()));
}

// An obstacle's edges as QRectF reports them, worked out once.
struct Edges {
    qreal left, top, right, bottom;

    static Edges of(const QRectF& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }
    // The same test as intersects() on the rectangles these edges come from.
    bool overlaps(const Edges& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

class Obstacles {
public:
    virtual ~Obstacles() = default;
    // Whether any obstacle intersects `rect`.
    virtual bool intersectsAny(const QRectF& rect) const = 0;
    // Sum of the overlaps with every obstacle; may stop early with a partial
    // sum once it exceeds `limit`.
    virtual OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const = 0;
    // Appends, once each, every obstacle whose edges overlap those of
    // `region` with positive extent on both axes.
    virtual void collect(const Edges& region, std::vector<Edges>& out) const = 0;
    // Hands every obstacle that may overlap `region`, once each, to
    // `batch(context, edges, count)` a few at a time; obstacles that do not
    // overlap it may come too. Spares the copy of collect() where the
    // caller tests each obstacle anyway.
    using Batch = void (*)(void* context, const Edges* edges, size_t count);
    virtual void visitNear(const Edges& region, Batch batch, void* context) const = 0;
    // Where the obstacles are held in runs of their own, appends to `out`
    // the runs that visitNear() would hand over for `region` and returns
    // true; otherwise returns false and leaves `out` as it was. Spares a
    // call per run where the caller goes through them in a loop of its own.
    virtual bool runsNear(const Edges& /*region*/, std::vector<std::span<const Edges>>& /*out*/) const
    {
        return false;
    }

    template <typename Visit> void forEachBatchNear(const Edges& region, Visit&& visit) const
    {
        using V = std::remove_reference_t<Visit>;
        visitNear(
            region,
            [](void* context, const Edges* edges, size_t count) {
                (*static_cast<V*>(context))(edges, count);
            },
            &visit);
    }
};

class ObstacleList final : public Obstacles {
public:
    explicit ObstacleList(const QList<QRectF>& rects) : m_rects(rects) {}
    bool intersectsAny(const QRectF& rect) const override;
    OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const override;
    void collect(const Edges& region, std::vector<Edges>& out) const override;
    void visitNear(const Edges& region, Batch batch, void* context) const override;

private:
    const QList<QRectF>& m_rects;
};

// Obstacles kept once each, in the cell of their top-left corner, on one of
// a few grids of growing cell size chosen by the obstacle's size; a lookup
// widens its range to the left and up by the largest obstacle of each grid.
// Obstacles too large for every grid, or with edges in the wrong order, are
// scanned on every lookup.
class ObstacleGrid final : public Obstacles {
public:
    // `area` is where queries mostly fall; obstacles and queries outside it
    // are kept in its border cells.
    explicit ObstacleGrid(const QRectF& area);
    void add(const QRectF& rect);
    bool intersectsAny(const QRectF& rect) const override;
    OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const override;
    void collect(const Edges& region, std::vector<Edges>& out) const override;
    void visitNear(const Edges& region, Batch batch, void* context) const override;
    bool runsNear(const Edges& region, std::vector<std::span<const Edges>>& out) const override;

private:
    struct Level {
        qreal cell = 32;
        qreal inverseCell = 1.0 / 32;
        qreal largest = 0; // obstacles up to this width and height belong here
        int columns = 1;
        int rows = 1;
        qreal widest = 0;  // of the obstacles held
        qreal tallest = 0; // of the obstacles held
        std::vector<std::vector<Edges>> buckets;
        // By bucket, the furthest right and bottom edges of its obstacles:
        // a lookup passes over buckets whose obstacles all end before it.
        struct Reach {
            qreal right = -std::numeric_limits<qreal>::infinity();
            qreal bottom = -std::numeric_limits<qreal>::infinity();
        };
        std::vector<Reach> reach;

        int index(qreal v, qreal origin, int count) const
        {
            const qreal c = (v - origin) * inverseCell;
            if (!(c >= 0)) return 0; // also for a value that is not a number
            if (c >= count - 1) return count - 1;
            return int(c); // truncation is the floor for non-negative values
        }
    };

    // Calls visitor(edges) for every obstacle that may overlap `query`
    // until it returns true; returns whether it did.
    template <typename Visit> bool visit(const Edges& query, Visit&& visitor) const;
    // The same a bucket at a time: visitor(edges, count).
    template <typename Visit> bool visitBuckets(const Edges& query, Visit&& visitor) const;

    QRectF m_area;
    std::array<Level, 3> m_levels;
    std::vector<Edges> m_others;
};

// Both sets of obstacles as one; the sets hold no obstacle in common.
class ObstacleUnion final : public Obstacles {
public:
    ObstacleUnion(const Obstacles& first, const Obstacles& second) : m_first(first), m_second(second) {}
    bool intersectsAny(const QRectF& rect) const override
    {
        return m_first.intersectsAny(rect) || m_second.intersectsAny(rect);
    }
    OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const override
    {
        const OverlapUnits sum = m_first.overlap(rect, limit);
        return sum > limit ? sum : sum + m_second.overlap(rect, limit - sum);
    }
    void collect(const Edges& region, std::vector<Edges>& out) const override
    {
        m_first.collect(region, out);
        m_second.collect(region, out);
    }
    void visitNear(const Edges& region, Batch batch, void* context) const override
    {
        m_first.visitNear(region, batch, context);
        m_second.visitNear(region, batch, context);
    }
    bool runsNear(const Edges& region, std::vector<std::span<const Edges>>& out) const override
    {
        const size_t before = out.size();
        if (m_first.runsNear(region, out) && m_second.runsNear(region, out)) return true;
        out.resize(before);
        return false;
    }

private:
    const Obstacles& m_first;
    const Obstacles& m_second;
};

// Whether `a` and `b` overlap or touch; true when either is not a number.
inline bool touches(const QRectF& a, const QRectF& b)
{
    return !(a.right() < b.left() || b.right() < a.left() || a.bottom() < b.top() || b.bottom() < a.top());
}

// Everything the placement of a label looks at: the candidates it chooses
// from, grown by the obstacle clearance and a little more, side by side.
// Obstacles that touch none of it cannot change the placement.
struct PlacementReach {
    std::array<QRectF, 4> sides; // null where a side has no candidate to choose
    bool everything = false;     // for input that is not all finite numbers

    bool touches(const QRectF& rect) const;
};

PlacementReach placementReach(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                              qreal gap, const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint);

// The overlap of every candidate of a label, in candidate order.
using CandidateTally = std::array<OverlapUnits, ItemLegendLayout::candidateCount>;

// Adds to `sums` the overlaps of the candidates of place() with `obstacles`,
// counted as place() counts them. Each obstacle adds its own share in whole
// units, so the sums over two sets of obstacles add up to the sums over both.
void addOverlaps(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds, qreal gap,
                 const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                 const Obstacles& obstacles, CandidateTally& sums);

// The candidates of a label with the smallest sums of addOverlaps(), for
// place() to choose among without reading every sum: as long as the
// obstacles those sums did not count lift none of the listed candidates to
// the smallest sum left out, the candidates left out cannot win.
struct Shortlist {
    static constexpr int capacity = 12;
    struct Entry {
        OverlapUnits sum;
        qreal x, y;    // the candidate's origin
        int candidate; // its index among the candidates
        int position;  // its position in the pool
    };
    // By sum, then by position in the pool.
    std::array<Entry, capacity> entries;
    int count = 0;
    // No candidate of the pool left out has a smaller sum; the largest
    // value where none is left out.
    OverlapUnits leftOut = 0;
    qreal w = 0; // the candidates' size
    qreal h = 0;
    int nearestRingEnd = 0; // the pool positions of the nearest ring come before this
    // Only where the origins are moderate numbers; else place() reads every sum.
    bool usable = false;
};

// The same as addOverlaps(), and the shortlist of the sums it leaves.
void addOverlaps(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds, qreal gap,
                 const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                 const Obstacles& obstacles, CandidateTally& sums, Shortlist& shortlist);

// The obstacles of place() that sums worked out beforehand do not count:
// a few of them listed, the others looked up; together, once each.
struct UncountedObstacles {
    std::span<const QRectF> few;
    const Obstacles* others = nullptr;
};

// Whether overlaps may be tallied four candidates at a time where the
// processor has the instructions; returns the former setting. The sums are
// the same either way.
bool allowWideTally(bool allowed);

// Overlap sums of place() worked out beforehand for part of its obstacles.
class KnownOverlaps {
public:
    virtual ~KnownOverlaps() = default;
    // Adds to `sums` the candidates' overlaps with every obstacle but those
    // it returns, as addOverlaps() gives them; returns nothing, adding
    // nothing, where they are not at hand.
    virtual std::optional<UncountedObstacles> addKnown(CandidateTally& sums) const = 0;
    // The shortlist of those sums where every obstacle they do not count
    // is listed in `uncounted`; nothing where that is not at hand. Either
    // way addKnown() gives the sums afterwards.
    struct Listed {
        const Shortlist* shortlist;
        std::span<const QRectF> uncounted;
    };
    virtual std::optional<Listed> shortlist() const { return std::nullopt; }
};

// The placement of ItemLegendLayout::placement against any obstacle lookup.
// `crowded`, when given, tells whether the nearest ring was full for the
// last label and receives whether it is for this one; it only decides the
// order of the search, never the result. `known`, when given, may spare
// tallying part of the obstacles; the result is the same.
ItemLegendLayout::Placement place(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                                  qreal gap,
                                  const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                                  const Obstacles& obstacles, bool* crowded = nullptr,
                                  const KnownOverlaps* known = nullptr);

} // namespace rivora::legend
