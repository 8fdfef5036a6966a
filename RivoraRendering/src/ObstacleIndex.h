#pragma once

// Obstacle lookups for label placement. The plain list answers by scanning;
// the grid answers the same questions by looking only at nearby obstacles,
// which keeps crowded plots fast. Both sum overlaps in insertion order so
// that their results are identical to the last bit.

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

inline qreal intersectionArea(const QRectF& a, const QRectF& b)
{
    const qreal w = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const qreal h = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return (w > 0 && h > 0) ? w * h : 0;
}

class Obstacles {
public:
    virtual ~Obstacles() = default;
    virtual bool intersectsAny(const QRectF& rect) const = 0;
    // Sum of the areas of intersection with every obstacle, in insertion
    // order; may stop early with a partial sum once it exceeds `limit`.
    virtual qreal overlap(const QRectF& rect, qreal limit) const = 0;
};

class ObstacleList final : public Obstacles {
public:
    explicit ObstacleList(const QList<QRectF>& rects) : m_rects(rects) {}
    bool intersectsAny(const QRectF& rect) const override;
    qreal overlap(const QRectF& rect, qreal limit) const override;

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
    qreal overlap(const QRectF& rect, qreal limit) const override;

private:
    struct CellRange {
        int x0, y0, x1, y1;
    };
    CellRange cells(const QRectF& rect) const;
    int cellIndex(qreal v, qreal origin, int count) const;
    // Identifiers of the obstacles in the cells of `rect`, each once, ascending.
    const std::vector<int>& nearby(const QRectF& rect) const;

    QRectF m_area;
    qreal m_cell = 32;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<QRectF> m_rects;
    std::vector<std::vector<int>> m_buckets;
    mutable std::vector<unsigned> m_seen;
    mutable unsigned m_stamp = 0;
    mutable std::vector<int> m_found;
};

// The placement of ItemLegendLayout::placement against any obstacle lookup.
ItemLegendLayout::Placement place(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                                  qreal gap,
                                  const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                                  const Obstacles& obstacles);

} // namespace rivora::legend
