#include "ObstacleIndex.h"

#include <RivoraRendering/ItemLegendLayout.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace rivora {

namespace {

constexpr std::array<int, 5> offsets{0, -1, 1, -2, 2};
// Labels stay this far inside their allowed area.
constexpr qreal boundsInset = 2;
// A candidate grown by this must not intersect an obstacle to count as free.
constexpr qreal obstacleClearance = 2;
constexpr qreal distancePenalty = 4;
constexpr qreal leaderAllowance = 8;
constexpr qreal minimumLabelWidth = 24;
constexpr qreal minimumLabelHeight = 14;

using ItemLegendLayout::Candidate;
using ItemLegendLayout::Side;

using Origins = std::array<qreal, ItemLegendLayout::candidateCount>;

// The origins of the candidates of size w x h around r, in list order. All
// candidates share that size; the side of candidate i is Side(i % 4) and
// only the first is the preferred one.
void candidateOrigins(const QRectF& r, qreal w, qreal h, qreal gap, Origins& xs, Origins& ys)
{
    const qreal step = std::max<qreal>(0.62 * w, 32);
    const QPointF mid = r.center();
    size_t n = 0;
    for (int ring = 0; ring < ItemLegendLayout::ringCount; ++ring) {
        const qreal d = gap + (h + gap) * ring;
        for (const int k : offsets) {
            xs[n] = mid.x() - w / 2 + step * k; // below
            ys[n++] = r.bottom() + d;
            xs[n] = mid.x() - w / 2 + step * k; // above
            ys[n++] = r.top() - d - h;
            xs[n] = r.right() + d; // right
            ys[n++] = mid.y() - h / 2 + (h + gap) * k;
            xs[n] = r.left() - d - w; // left
            ys[n++] = mid.y() - h / 2 + (h + gap) * k;
        }
    }
}

Side sideOf(int index)
{
    return Side(index % 4);
}

bool within(const QRectF& inner, const QRectF& outer)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
           inner.bottom() <= outer.bottom();
}

qreal clampValue(qreal v, qreal lo, qreal hi)
{
    return std::min(hi, std::max(v, lo));
}

} // namespace

bool ItemLegendLayout::HostFootprint::contains(const QPointF& point) const
{
    const QRectF r = rect.normalized();
    const QPointF c = r.center();
    const qreal theta = -rotationDegrees * std::numbers::pi / 180;
    const qreal dx = point.x() - c.x();
    const qreal dy = point.y() - c.y();
    const qreal x = c.x() + std::cos(theta) * dx - std::sin(theta) * dy;
    const qreal y = c.y() + std::sin(theta) * dx + std::cos(theta) * dy;
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
}

QList<Candidate> ItemLegendLayout::candidates(const QRectF& around, const QSizeF& labelSize, qreal gap)
{
    const qreal w = labelSize.width();
    const qreal h = labelSize.height();
    Origins xs;
    Origins ys;
    candidateOrigins(around.normalized(), w, h, gap, xs, ys);
    QList<Candidate> result;
    result.reserve(candidateCount);
    for (int i = 0; i < candidateCount; ++i)
        result.append({QRectF(xs[size_t(i)], ys[size_t(i)], w, h), sideOf(i), i == 0});
    return result;
}

ItemLegendLayout::LeaderLine ItemLegendLayout::leaderLine(Side side, const QRectF& itemRect,
                                                          const QRectF& labelRect)
{
    const QRectF i = itemRect.normalized();
    const QRectF l = labelRect.normalized();
    switch (side) {
    case Side::below:
        return {{clampValue(l.center().x(), i.left(), i.right()), i.bottom()},
                {clampValue(i.center().x(), l.left(), l.right()), l.top()}};
    case Side::above:
        return {{clampValue(l.center().x(), i.left(), i.right()), i.top()},
                {clampValue(i.center().x(), l.left(), l.right()), l.bottom()}};
    case Side::right:
        return {{i.right(), clampValue(l.center().y(), i.top(), i.bottom())},
                {l.left(), clampValue(i.center().y(), l.top(), l.bottom())}};
    case Side::left:
        return {{i.left(), clampValue(l.center().y(), i.top(), i.bottom())},
                {l.right(), clampValue(i.center().y(), l.top(), l.bottom())}};
    }
    return {};
}

ItemLegendLayout::Placement ItemLegendLayout::placement(const QRectF& itemRect, const QSizeF& labelSize,
                                                        const QRectF& bounds, qreal gap,
                                                        const std::optional<HostFootprint>& hostFootprint,
                                                        const QList<QRectF>& obstacles)
{
    return legend::place(itemRect, labelSize, bounds, gap, hostFootprint, legend::ObstacleList(obstacles));
}

namespace legend {

ItemLegendLayout::Placement place(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                                  qreal gap,
                                  const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                                  const Obstacles& obstacles)
{
    const QRectF r = itemRect.normalized();
    const QRectF a = bounds.normalized().adjusted(boundsInset, boundsInset, -boundsInset, -boundsInset);
    const qreal aw = std::max<qreal>(a.right() - a.left(), 0);
    const qreal ah = std::max<qreal>(a.bottom() - a.top(), 0);
    const qreal w = std::min(std::max<qreal>(aw, 1), std::max(labelSize.width(), minimumLabelWidth));
    const qreal h = std::min(std::max<qreal>(ah, 1), std::max(labelSize.height(), minimumLabelHeight));

    // The candidates by their origins; their rectangles are made as needed.
    Origins xs;
    Origins ys;
    candidateOrigins(r, w, h, gap, xs, ys);
    const auto rectAt = [&](int i) { return QRectF(xs[size_t(i)], ys[size_t(i)], w, h); };
    const auto onHost = [&](const QRectF& rect) {
        return !hostFootprint || hostFootprint->contains(rect.center());
    };

    // The pool, by candidate index: candidates wholly inside and on the
    // host; else every candidate pushed into the area, those on the host first.
    std::array<int, ItemLegendLayout::candidateCount> pool;
    int poolSize = 0;
    for (int i = 0; i < ItemLegendLayout::candidateCount; ++i) {
        const QRectF rect = rectAt(i);
        if (within(rect, a) && onHost(rect)) pool[size_t(poolSize++)] = i;
    }
    if (poolSize == 0) {
        for (int i = 0; i < ItemLegendLayout::candidateCount; ++i) {
            xs[size_t(i)] = std::min(a.right() - w, std::max(xs[size_t(i)], a.left()));
            ys[size_t(i)] = std::min(a.bottom() - h, std::max(ys[size_t(i)], a.top()));
            if (onHost(rectAt(i))) pool[size_t(poolSize++)] = i;
        }
        if (poolSize == 0) {
            for (int i = 0; i < ItemLegendLayout::candidateCount; ++i)
                pool[size_t(i)] = i;
            poolSize = ItemLegendLayout::candidateCount;
        }
    }

    const QPointF centre = r.center();
    const auto score = [&](int i) {
        const QPointF d = rectAt(i).center() - centre;
        return std::hypot(d.x(), d.y()) + (i == 0 ? 0 : distancePenalty);
    };
    std::array<qreal, ItemLegendLayout::candidateCount> scores;
    for (int p = 0; p < poolSize; ++p)
        scores[size_t(p)] = score(pool[size_t(p)]);

    // The free candidate with the lowest score, the earliest on equal scores.
    // Until one is found, the candidates of each ring are tried nearest
    // first, so the first free one of a ring is that ring's best; afterwards
    // a candidate that cannot beat it is not looked up at all.
    int chosen = -1;
    std::array<int, ItemLegendLayout::candidatesPerRing> order;
    for (int start = 0; start < poolSize;) {
        const int ring = pool[size_t(start)] / ItemLegendLayout::candidatesPerRing;
        int end = start;
        while (end < poolSize && pool[size_t(end)] / ItemLegendLayout::candidatesPerRing == ring)
            ++end;
        const auto isFree = [&](int p) {
            const QRectF grown =
                rectAt(pool[size_t(p)])
                    .adjusted(-obstacleClearance, -obstacleClearance, obstacleClearance, obstacleClearance);
            return !obstacles.intersectsAny(grown);
        };
        if (chosen < 0) {
            // Insertion sort by score, stable, so equal scores keep pool order.
            int count = 0;
            for (int p = start; p < end; ++p) {
                int at = count++;
                while (at > 0 && scores[size_t(p)] < scores[size_t(order[size_t(at - 1)])]) {
                    order[size_t(at)] = order[size_t(at - 1)];
                    --at;
                }
                order[size_t(at)] = p;
            }
            for (int k = 0; k < count; ++k)
                if (isFree(order[size_t(k)])) {
                    chosen = order[size_t(k)];
                    break;
                }
        } else {
            for (int p = start; p < end; ++p)
                if (scores[size_t(p)] < scores[size_t(chosen)] && isFree(p)) chosen = p;
        }
        start = end;
    }

    if (chosen < 0) {
        // Nothing is free: the least overlap, then the lowest score, then the
        // earliest. A candidate that does not score lower than the best so
        // far needs a strictly smaller overlap, so its sum may stop as soon
        // as it reaches the best overlap; otherwise once it exceeds it.
        OverlapUnits best = std::numeric_limits<OverlapUnits>::max();
        for (int p = 0; p < poolSize; ++p) {
            const bool scoresLower = chosen < 0 || scores[size_t(p)] < scores[size_t(chosen)];
            const OverlapUnits limit = scoresLower ? best : best - 1;
            const OverlapUnits overlap = obstacles.overlap(rectAt(pool[size_t(p)]), limit);
            if (chosen < 0 || overlap < best || (overlap == best && scoresLower)) {
                chosen = p;
                best = overlap;
            }
        }
    }
    chosen = pool[size_t(chosen)];

    const QRectF rect = rectAt(chosen);
    ItemLegendLayout::Placement result{rect, std::nullopt};
    const ItemLegendLayout::LeaderLine line = ItemLegendLayout::leaderLine(sideOf(chosen), r, rect);
    const QPointF d = line.end - line.start;
    if (std::hypot(d.x(), d.y()) > gap + leaderAllowance) result.leaderLine = line;
    return result;
}

bool ObstacleList::intersectsAny(const QRectF& rect) const
{
    return std::any_of(m_rects.begin(), m_rects.end(), [&](const QRectF& o) { return intersects(rect, o); });
}

OverlapUnits ObstacleList::overlap(const QRectF& rect, OverlapUnits limit) const
{
    OverlapUnits sum = 0;
    for (const QRectF& o : m_rects) {
        sum += overlapUnits(rect, o);
        if (sum > limit) break;
    }
    return sum;
}

namespace {
constexpr qreal minimumCell = 20;
constexpr int maximumCellsPerSide = 256;
} // namespace

ObstacleGrid::ObstacleGrid(const QRectF& area) : m_area(area.normalized())
{
    const qreal extent = std::max(m_area.width(), m_area.height());
    m_cell = std::isfinite(extent) ? std::max(minimumCell, extent / maximumCellsPerSide) : minimumCell;
    m_inverseCell = 1 / m_cell;
    if (std::isfinite(m_area.width()) && std::isfinite(m_area.height()) && std::isfinite(m_area.left()) &&
        std::isfinite(m_area.top())) {
        m_columns = std::clamp(int(std::ceil(m_area.width() / m_cell)), 1, maximumCellsPerSide);
        m_rows = std::clamp(int(std::ceil(m_area.height() / m_cell)), 1, maximumCellsPerSide);
    } else {
        m_area = QRectF();
    }
    m_buckets.resize(size_t(m_columns) * size_t(m_rows));
}

void ObstacleGrid::add(const QRectF& rect)
{
    const CellRange range = cells(rect);
    const Entry entry{rect.left(), rect.top(), rect.right(), rect.bottom(), range.x0, range.y0};
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            m_buckets[size_t(y) * size_t(m_columns) + size_t(x)].push_back(entry);
}

// The lookups below make the same tests as intersects() and overlapUnits(),
// on the stored edges.

bool ObstacleGrid::intersectsAny(const QRectF& rect) const
{
    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const CellRange range = cells(rect);
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            for (const Entry& e : m_buckets[size_t(y) * size_t(m_columns) + size_t(x)])
                if (left < e.right && e.left < right && top < e.bottom && e.top < bottom) return true;
    return false;
}

OverlapUnits ObstacleGrid::overlap(const QRectF& rect, OverlapUnits limit) const
{
    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const CellRange range = cells(rect);
    OverlapUnits sum = 0;
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            for (const Entry& e : m_buckets[size_t(y) * size_t(m_columns) + size_t(x)]) {
                // Counted in the first cell that both the obstacle and the query cover.
                if (x != std::max(e.firstX, range.x0) || y != std::max(e.firstY, range.y0)) continue;
                const qreal w = std::min(right, e.right) - std::max(left, e.left);
                const qreal h = std::min(bottom, e.bottom) - std::max(top, e.top);
                if (!(w > 0 && h > 0)) continue;
                const qreal units = w * h * overlapUnitsPerSquarePoint + 0.5;
                sum += units < 1e15 ? OverlapUnits(units) : OverlapUnits(1e15);
                if (sum > limit) return sum;
            }
    return sum;
}

} // namespace legend

} // namespace rivora
