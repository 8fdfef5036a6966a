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

#include <vector>

namespace rivora::legend {

// Positive-area overlap: rectangles that only touch do not intersect.
inline bool intersects(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

using OverlapUnits = qint64;
constexpr qreal overlapUnitsPerSquarePoint = 4096;

// Area of positive overlap of two rectangles, in overlap units.
inline OverlapUnits overlapUnits(const QRectF& a, const QRectF& b)
{
    const qreal w = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const qreal h = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    if (!(w > 0 && h > 0)) return 0;
    const qreal units = w * h * overlapUnitsPerSquarePoint + 0.5;
    // Far beyond any label; keeps the conversion defined for absurd sizes.
    return units < 1e15 ? OverlapUnits(units) : OverlapUnits(1e15);
}

class Obstacles {
public:
    virtual ~Obstacles() = default;
    // Whether any obstacle intersects `rect`.
    virtual bool intersectsAny(const QRectF& rect) const = 0;
    // Sum of the overlaps with every obstacle; may stop early with a partial
    // sum once it exceeds `limit`.
    virtual OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const = 0;
};

class ObstacleList final : public Obstacles {
public:
    explicit ObstacleList(const QList<QRectF>& rects) : m_rects(rects) {}
    bool intersectsAny(const QRectF& rect) const override;
    OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const override;

private:
    const QList<QRectF>& m_rects;
};

class ObstacleGrid final : public Obstacles {
public:
    // `area` is where queries mostly fall; obstacles and queries outside it
    // are kept in its border cells.
    explicit ObstacleGrid(const QRectF& area);
    void add(const QRectF& rect);
    bool intersectsAny(const QRectF& rect) const override;
    OverlapUnits overlap(const QRectF& rect, OverlapUnits limit) const override;

private:
    struct CellRange {
        int x0, y0, x1, y1;
    };
    // An obstacle as stored in every cell it covers: its edges, worked out
    // once, and its first cell so that a query spanning several cells takes
    // it once.
    struct Entry {
        qreal left, top, right, bottom;
        int firstX;
        int firstY;
    };
    // Inline: every lookup starts here.
    CellRange cells(const QRectF& rect) const
    {
        return {cellIndex(rect.left(), m_area.left(), m_columns), cellIndex(rect.top(), m_area.top(), m_rows),
                cellIndex(rect.right(), m_area.left(), m_columns),
                cellIndex(rect.bottom(), m_area.top(), m_rows)};
    }
    int cellIndex(qreal v, qreal origin, int count) const
    {
        const qreal cell = (v - origin) * m_inverseCell;
        if (!(cell >= 0)) return 0; // also for a value that is not a number
        if (cell >= count - 1) return count - 1;
        return int(cell); // truncation is the floor for non-negative values
    }

    QRectF m_area;
    qreal m_cell = 32;
    qreal m_inverseCell = 1.0 / 32;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<std::vector<Entry>> m_buckets;
};

// The placement of ItemLegendLayout::placement against any obstacle lookup.
ItemLegendLayout::Placement place(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                                  qreal gap,
                                  const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                                  const Obstacles& obstacles);

} // namespace rivora::legend
