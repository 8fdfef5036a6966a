#include "ObstacleIndex.h"

#include <RivoraRendering/ItemLegendLayout.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

namespace {

// The candidates of one side share their size, and their origins vary along
// one axis with the offset and along the other with the ring; so do the
// clamped ones, as x and y are pushed into the area independently. Each
// obstacle near that side then meets a run of offsets and a run of rings,
// and only those pairs are visited.
template <int N> struct SideAxis {
    // The axis' positions in ascending order of their near edge (left or
    // top), with the edges as QRectF reports them.
    std::array<qreal, N> near{};
    std::array<qreal, N> far{};
    std::array<int, N> step{}; // the position's offset or ring

    SideAxis(const std::array<qreal, N>& values, qreal size)
    {
        // Insertion sort, stable: equal positions keep their order. A dozen
        // values; no buffer to allocate.
        for (int i = 0; i < N; ++i) {
            int at = i;
            while (at > 0 && values[size_t(i)] < values[size_t(step[size_t(at - 1)])]) {
                step[size_t(at)] = step[size_t(at - 1)];
                --at;
            }
            step[size_t(at)] = i;
        }
        for (size_t i = 0; i < size_t(N); ++i) {
            near[i] = values[size_t(step[i])];
            far[i] = near[i] + size;
        }
    }

    // The run [first, last) of positions whose span [lo, hi) overlaps the
    // open interval (from, to): lo < to and from < hi. As both edges
    // ascend, counting stands in for bisection, without branches.
    static std::pair<int, int> run(const std::array<qreal, N>& lo, const std::array<qreal, N>& hi, qreal from,
                                   qreal to)
    {
        int first = 0;
        int last = 0;
        for (size_t i = 0; i < size_t(N); ++i) {
            first += hi[i] <= from;
            last += lo[i] < to;
        }
        return {first, std::max(first, last)};
    }

    qreal minimum() const { return near[0]; }
    qreal maximum() const { return far[size_t(N - 1)]; }
};

constexpr int sideCount = 4;
constexpr int offsetCount = int(offsets.size());
constexpr int ringCount = ItemLegendLayout::ringCount;

// One side's candidates against the obstacles near them. `candidate(i, j)`
// gives the candidate index of the i-th x and the j-th y position.
template <int NX, int NY, typename Index>
void tallySide(const SideAxis<NX>& ax, const SideAxis<NY>& ay, Index&& candidate, const Obstacles& obstacles,
               std::vector<Edges>& nearby, CandidateTally& result)
{
    nearby.clear();
    obstacles.collect({ax.minimum(), ay.minimum(), ax.maximum(), ay.maximum()}, nearby);
    for (const Edges& o : nearby) {
        const auto [x0, x1] = SideAxis<NX>::run(ax.near, ax.far, o.left, o.right);
        const auto [y0, y1] = SideAxis<NY>::run(ay.near, ay.far, o.top, o.bottom);
        for (int j = y0; j < y1; ++j) {
            const qreal oh = std::min(ay.far[size_t(j)], o.bottom) - std::max(ay.near[size_t(j)], o.top);
            for (int i = x0; i < x1; ++i) {
                const qreal ow = std::min(ax.far[size_t(i)], o.right) - std::max(ax.near[size_t(i)], o.left);
                result[size_t(candidate(i, j))] += overlapUnits(ow, oh);
            }
        }
    }
}

// Where no share of an overlap can reach this many units, each share is cut
// to a whole number through a 32-bit integer.
constexpr qreal smallShare = 0x1p30;

// A side's positions padded to whole vectors of `Width` doubles, with its
// sums by position in 32-bit lanes. Padding x positions span nothing and so
// overlap nothing; padding y positions start after everything and end
// before, so they meet nothing. The sums are handed over to the candidates'
// before any lane could pass 2^31 - 1, so they stay exact for any number of
// obstacles.
template <int NX, int NY, int Width> struct PaddedSide {
    static_assert(NY <= 32);
    static constexpr int lanes = (NX + Width - 1) / Width * Width;
    static constexpr int rowLanes = (NY + Width - 1) / Width * Width;
    // Sums by row; whole 32-byte vectors of them.
    static constexpr int sumLanes = (lanes + 7) / 8 * 8;

    alignas(8 * Width) std::array<double, lanes> xNear{};
    alignas(8 * Width) std::array<double, lanes> xFar{};
    alignas(8 * Width) std::array<double, rowLanes> yNear;
    alignas(8 * Width) std::array<double, rowLanes> yFar;
    alignas(32) std::array<std::array<std::int32_t, sumLanes>, NY> sums{};
    Edges region;
    // How many obstacles may add their shares between two hand-overs.
    int capacity = 1;

    PaddedSide(const SideAxis<NX>& ax, const SideAxis<NY>& ay)
        : region{ax.minimum(), ay.minimum(), ax.maximum(), ay.maximum()}
    {
        std::copy(ax.near.begin(), ax.near.end(), xNear.begin());
        std::copy(ax.far.begin(), ax.far.end(), xFar.begin());
        yNear.fill(std::numeric_limits<double>::infinity());
        yFar.fill(-std::numeric_limits<double>::infinity());
        std::copy(ay.near.begin(), ay.near.end(), yNear.begin());
        std::copy(ay.far.begin(), ay.far.end(), yFar.begin());
        // An obstacle adds at most one share to a lane, and no share exceeds
        // that of the widest position by the tallest: an overlap's extent is
        // its position's cut down, and rounding keeps the order of values.
        double widest = 0;
        double tallest = 0;
        for (size_t i = 0; i < size_t(NX); ++i)
            widest = std::max(widest, ax.far[i] - ax.near[i]);
        for (size_t j = 0; j < size_t(NY); ++j)
            tallest = std::max(tallest, ay.far[j] - ay.near[j]);
        const double largest = std::floor(widest * tallest * overlapUnitsPerSquarePoint + 0.5);
        constexpr double laneLimit = std::numeric_limits<std::int32_t>::max();
        capacity = int(std::clamp(std::floor(laneLimit / std::max(largest, 1.0)), 1.0, laneLimit));
    }

    // Adds the sums to the candidates' and starts them afresh.
    template <typename Index> void handOver(Index&& candidate, CandidateTally& result)
    {
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i)
                result[size_t(candidate(i, j))] += sums[size_t(j)][size_t(i)];
        for (auto& row : sums)
            row.fill(0);
    }

    // Called before an obstacle adds its shares, with the count of those
    // that still may before the next hand-over.
    template <typename Index> void makeRoom(int& room, Index&& candidate, CandidateTally& result)
    {
        if (room == 0) {
            handOver(candidate, result);
            room = capacity;
        }
        --room;
    }
};

// The runs of obstacles near `region`, in a buffer of the thread's, where
// the lookup holds them in runs (Obstacles::runsNear); null otherwise.
const std::vector<std::span<const Edges>>* runsNear(const Obstacles& obstacles, const Edges& region)
{
    thread_local std::vector<std::span<const Edges>> runs;
    runs.clear();
    return obstacles.runsNear(region, runs) ? &runs : nullptr;
}

// The same sums where the label is small enough for that, two x positions
// at a time, the sums kept by position while the obstacles go by. The y
// positions of a side hardly overlap each other (rings above and below,
// offsets beside), so an obstacle meets one or two of them, found by their
// bits; the x positions overlap a lot, and are all taken at once, those the
// obstacle misses adding nothing. Each share is worked out with the same
// double arithmetic as overlapUnits(), so the sums are the same.
template <int NX, int NY, typename Index>
void tallySideSmall(const SideAxis<NX>& ax, const SideAxis<NY>& ay, Index&& candidate,
                    const Obstacles& obstacles, CandidateTally& result)
{
    PaddedSide<NX, NY, 2> side(ax, ay);
    constexpr int lanes = decltype(side)::lanes;
    [[maybe_unused]] constexpr int rowLanes = decltype(side)::rowLanes; // for SSE2
    int room = side.capacity;
    auto tallyRun = [&](const Edges* edges, size_t count) {
        for (const Edges& o : std::span(edges, count)) {
            if (!(o.left < side.region.right && side.region.left < o.right)) continue;
            // The y positions the obstacle overlaps, one bit each.
            std::uint32_t rows = 0;
#if defined(__SSE2__)
            const __m128d top = _mm_set1_pd(o.top);
            const __m128d bottom = _mm_set1_pd(o.bottom);
            for (int j = 0; j < rowLanes / 2; ++j) {
                const __m128d meets =
                    _mm_and_pd(_mm_cmplt_pd(_mm_load_pd(&side.yNear[size_t(2 * j)]), bottom),
                               _mm_cmplt_pd(top, _mm_load_pd(&side.yFar[size_t(2 * j)])));
                rows |= std::uint32_t(_mm_movemask_pd(meets)) << (2 * j);
            }
#else
            for (int j = 0; j < NY; ++j)
                rows |= std::uint32_t(side.yNear[size_t(j)] < o.bottom && o.top < side.yFar[size_t(j)]) << j;
#endif
            if (rows == 0) continue;
            side.makeRoom(room, candidate, result);
#if defined(__SSE2__)
            const __m128d zero = _mm_setzero_pd();
            const __m128d left = _mm_set1_pd(o.left);
            const __m128d right = _mm_set1_pd(o.right);
            __m128d widths[lanes / 2];
            for (int i = 0; i < lanes / 2; ++i) {
                const __m128d near = _mm_load_pd(&side.xNear[size_t(2 * i)]);
                const __m128d far = _mm_load_pd(&side.xFar[size_t(2 * i)]);
                const __m128d width = _mm_sub_pd(_mm_min_pd(far, right), _mm_max_pd(near, left));
                widths[i] = _mm_max_pd(width, zero);
            }
#else
            std::array<double, lanes> widths;
            for (size_t i = 0; i < size_t(lanes); ++i) {
                const double width = std::min(side.xFar[i], o.right) - std::max(side.xNear[i], o.left);
                widths[i] = width > 0 ? width : 0;
            }
#endif
            while (rows != 0) {
                const int j = std::countr_zero(rows);
                rows &= rows - 1;
                const qreal height0 =
                    std::min(ay.far[size_t(j)], o.bottom) - std::max(ay.near[size_t(j)], o.top);
                const qreal height = height0 > 0 ? height0 : 0;
                std::int32_t* row = side.sums[size_t(j)].data();
#if defined(__SSE2__)
                const __m128d h = _mm_set1_pd(height);
                const __m128d unitsPerSquarePoint = _mm_set1_pd(overlapUnitsPerSquarePoint);
                const __m128d half = _mm_set1_pd(0.5);
                for (int i = 0; i < lanes / 2; ++i) {
                    const __m128d units =
                        _mm_add_pd(_mm_mul_pd(_mm_mul_pd(widths[i], h), unitsPerSquarePoint), half);
                    void* sum = row + 2 * i;
                    _mm_storel_epi64(static_cast<__m128i*>(sum),
                                     _mm_add_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(sum)),
                                                   _mm_cvttpd_epi32(units)));
                }
#else
                for (size_t i = 0; i < size_t(lanes); ++i)
                    row[i] += std::int32_t(widths[i] * height * overlapUnitsPerSquarePoint + 0.5);
#endif
            }
        }
    };
    if (const auto* runs = runsNear(obstacles, side.region))
        for (const std::span<const Edges> run : *runs)
            tallyRun(run.data(), run.size());
    else
        obstacles.forEachBatchNear(side.region, tallyRun);
    side.handOver(candidate, result);
}

std::atomic<bool>& wideTallyAllowed()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RIVORA_WIDE_TALLY 1

// Scaling by a power of two is exact, so w * (h * 4096) is (w * h) * 4096
// to the bit, unless w * h falls below the normal range, where both are so
// small that adding a half gives a half and the share is 0 either way: the
// wide tally scales a row's height once instead of every product. Where the
// compiler may fuse a multiplication with the addition after it, the
// products are scaled instead, as only a fused exact scaling rounds alike.
#if defined(__FMA__)
constexpr bool scaledHeights = false;
#else
constexpr bool scaledHeights = true;
#endif

// Adds the shares of runs of obstacles to the side's sums as
// tallySideSmall() does, four positions at a time; `room` and the result as
// in PaddedSide::makeRoom().
template <int NX, int NY, typename Index>
__attribute__((target("avx2"))) int addRunsWide(PaddedSide<NX, NY, 4>& side,
                                                std::span<const std::span<const Edges>> runs, int room,
                                                const Index& candidate, CandidateTally& result)
{
    constexpr int lanes = PaddedSide<NX, NY, 4>::lanes;
    constexpr int rowLanes = PaddedSide<NX, NY, 4>::rowLanes;
    // Kept apart from the sums, which the compiler cannot tell from them.
    const qreal regionLeft = side.region.left;
    const qreal regionRight = side.region.right;
    for (const std::span<const Edges> run : runs)
        for (const Edges& o : run) {
            if (!(o.left < regionRight && regionLeft < o.right)) continue;
            std::uint32_t rows = 0;
            const __m256d top = _mm256_set1_pd(o.top);
            const __m256d bottom = _mm256_set1_pd(o.bottom);
            for (int j = 0; j < rowLanes / 4; ++j) {
                // The obstacle's edges come first, so that the rows' are
                // read as they are compared.
                const __m256d meets = _mm256_and_pd(
                    _mm256_cmp_pd(bottom, _mm256_load_pd(&side.yNear[size_t(4 * j)]), _CMP_GT_OQ),
                    _mm256_cmp_pd(top, _mm256_load_pd(&side.yFar[size_t(4 * j)]), _CMP_LT_OQ));
                rows |= std::uint32_t(_mm256_movemask_pd(meets)) << (4 * j);
            }
            if (rows == 0) continue;
            side.makeRoom(room, candidate, result);
            const __m256d zero = _mm256_setzero_pd();
            const __m256d left = _mm256_set1_pd(o.left);
            const __m256d right = _mm256_set1_pd(o.right);
            __m256d widths[lanes / 4];
            for (int i = 0; i < lanes / 4; ++i) {
                const __m256d near = _mm256_load_pd(&side.xNear[size_t(4 * i)]);
                const __m256d far = _mm256_load_pd(&side.xFar[size_t(4 * i)]);
                // Neither edge is other than a number, and the order of
                // equal zeros does not matter to the share.
                const __m256d width = _mm256_sub_pd(_mm256_min_pd(right, far), _mm256_max_pd(left, near));
                widths[i] = _mm256_max_pd(width, zero);
            }
            while (rows != 0) {
                const unsigned j = unsigned(std::countr_zero(rows));
                rows &= rows - 1;
                const qreal height0 =
                    std::min(side.yFar[size_t(j)], o.bottom) - std::max(side.yNear[size_t(j)], o.top);
                const qreal height = height0 > 0 ? height0 : 0;
                const __m256d h =
                    _mm256_set1_pd(scaledHeights ? height * overlapUnitsPerSquarePoint : height);
                const __m256d half = _mm256_set1_pd(0.5);
                __m128i shares[lanes / 4];
                for (int i = 0; i < lanes / 4; ++i) {
                    __m256d units = _mm256_mul_pd(widths[i], h);
                    if constexpr (!scaledHeights)
                        units = _mm256_mul_pd(units, _mm256_set1_pd(overlapUnitsPerSquarePoint));
                    shares[i] = _mm256_cvttpd_epi32(_mm256_add_pd(units, half));
                }
                std::int32_t* row = side.sums[size_t(j)].data();
                int i = 0;
                for (; i + 1 < lanes / 4; i += 2) {
                    __m256i* sum = reinterpret_cast<__m256i*>(row + 4 * i);
                    _mm256_store_si256(sum, _mm256_add_epi32(_mm256_load_si256(sum),
                                                             _mm256_set_m128i(shares[i + 1], shares[i])));
                }
                if (i < lanes / 4) {
                    __m128i* sum = reinterpret_cast<__m128i*>(row + 4 * i);
                    _mm_store_si128(sum, _mm_add_epi32(_mm_load_si128(sum), shares[i]));
                }
            }
        }
    return room;
}

// The same as tallySideSmall() four positions at a time, for processors
// that have the instructions.
template <int NX, int NY, typename Index>
__attribute__((target("avx2"))) void tallySideWide(const SideAxis<NX>& ax, const SideAxis<NY>& ay,
                                                   Index&& candidate, const Obstacles& obstacles,
                                                   CandidateTally& result)
{
    PaddedSide<NX, NY, 4> side(ax, ay);
    int room = side.capacity;
    if (const auto* runs = runsNear(obstacles, side.region)) {
        room = addRunsWide(side, *runs, room, candidate, result);
    } else {
        obstacles.forEachBatchNear(side.region, [&](const Edges* edges, size_t count) {
            const std::span<const Edges> run(edges, count);
            room = addRunsWide(side, std::span(&run, 1), room, candidate, result);
        });
    }
    side.handOver(candidate, result);
}
#endif

// The sum of the overlaps of each candidate at (xs, ys) of size w x h with
// all obstacles. `moderate`: every origin and the size are below 2^40.
void tally(const Origins& xs, const Origins& ys, qreal w, qreal h, bool moderate, const Obstacles& obstacles,
           CandidateTally& result)
{
    // Kept between labels, so that its memory is allocated once per thread.
    thread_local std::vector<Edges> nearby;
    // An overlap is no larger than the label, give or take the rounding of
    // its far edges, which stays well below a point for moderate origins.
    const bool small = moderate && (w + 1) * (h + 1) * overlapUnitsPerSquarePoint < smallShare;
#if defined(RIVORA_WIDE_TALLY)
    static const bool processorHasWide = __builtin_cpu_supports("avx2");
    const bool wide = processorHasWide && wideTallyAllowed().load(std::memory_order_relaxed);
#else
    constexpr bool wide = false;
#endif
    const auto tallyOneSide = [&](const auto& ax, const auto& ay, auto&& candidate) {
        if (small && wide) {
#if defined(RIVORA_WIDE_TALLY)
            tallySideWide(ax, ay, candidate, obstacles, result);
#endif
        } else if (small) {
            tallySideSmall(ax, ay, candidate, obstacles, result);
        } else {
            tallySide(ax, ay, candidate, obstacles, nearby, result);
        }
    };
    for (int side = 0; side < sideCount; ++side) {
        const auto index = [side](int ring, int offset) {
            return ring * ItemLegendLayout::candidatesPerRing + offset * sideCount + side;
        };
        std::array<qreal, offsetCount> byOffset{};
        std::array<qreal, ringCount> byRing{};
        if (side == int(Side::below) || side == int(Side::above)) {
            // Offsets move along x, rings along y.
            for (int k = 0; k < offsetCount; ++k)
                byOffset[size_t(k)] = xs[size_t(index(0, k))];
            for (int r = 0; r < ringCount; ++r)
                byRing[size_t(r)] = ys[size_t(index(r, 0))];
            const SideAxis<offsetCount> ax(byOffset, w);
            const SideAxis<ringCount> ay(byRing, h);
            tallyOneSide(ax, ay, [&](int i, int j) { return index(ay.step[size_t(j)], ax.step[size_t(i)]); });
        } else {
            for (int r = 0; r < ringCount; ++r)
                byRing[size_t(r)] = xs[size_t(index(r, 0))];
            for (int k = 0; k < offsetCount; ++k)
                byOffset[size_t(k)] = ys[size_t(index(0, k))];
            const SideAxis<ringCount> ax(byRing, w);
            const SideAxis<offsetCount> ay(byOffset, h);
            tallyOneSide(ax, ay, [&](int i, int j) { return index(ax.step[size_t(i)], ay.step[size_t(j)]); });
        }
    }
}

// The same, one candidate at a time; for origins that are not all numbers,
// which have no order to bisect.
void tallyEach(const Origins& xs, const Origins& ys, qreal w, qreal h, const Obstacles& obstacles,
               CandidateTally& result)
{
    for (size_t i = 0; i < size_t(ItemLegendLayout::candidateCount); ++i)
        result[i] += obstacles.overlap(QRectF(xs[i], ys[i], w, h), std::numeric_limits<OverlapUnits>::max());
}

// The candidates a label chooses from: the label's size within the area,
// every candidate's origin, and the pool by candidate index, which holds the
// candidates wholly inside the area and on the host; else every candidate
// pushed into the area, those on the host first; else all of them.
struct CandidatePool {
    QRectF item;
    qreal w = 0;
    qreal h = 0;
    Origins xs;
    Origins ys;
    std::array<int, ItemLegendLayout::candidateCount> pool;
    int size = 0;

    QRectF rectAt(int i) const { return QRectF(xs[size_t(i)], ys[size_t(i)], w, h); }
};

CandidatePool candidatePool(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds, qreal gap,
                            const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint)
{
    CandidatePool c;
    c.item = itemRect.normalized();
    const QRectF a = bounds.normalized().adjusted(boundsInset, boundsInset, -boundsInset, -boundsInset);
    const qreal aw = std::max<qreal>(a.right() - a.left(), 0);
    const qreal ah = std::max<qreal>(a.bottom() - a.top(), 0);
    c.w = std::min(std::max<qreal>(aw, 1), std::max(labelSize.width(), minimumLabelWidth));
    c.h = std::min(std::max<qreal>(ah, 1), std::max(labelSize.height(), minimumLabelHeight));
    candidateOrigins(c.item, c.w, c.h, gap, c.xs, c.ys);
    const auto onHost = [&](const QRectF& rect) {
        return !hostFootprint || hostFootprint->contains(rect.center());
    };
    // Whether a candidate lies wholly inside the area, without branches; on
    // a host, those inside are looked up on it in turn.
    const qreal left = a.left();
    const qreal right = a.right();
    const qreal top = a.top();
    const qreal bottom = a.bottom();
    const auto inside = [&](size_t i) {
        return (c.xs[i] >= left) & (c.xs[i] + c.w <= right) & (c.ys[i] >= top) & (c.ys[i] + c.h <= bottom);
    };
    if (hostFootprint) {
        for (int i = 0; i < ItemLegendLayout::candidateCount; ++i)
            if (inside(size_t(i)) && onHost(c.rectAt(i))) c.pool[size_t(c.size++)] = i;
    } else {
        for (int i = 0; i < ItemLegendLayout::candidateCount; ++i) {
            c.pool[size_t(c.size)] = i;
            c.size += int(inside(size_t(i)));
        }
    }
    if (c.size == 0) {
        for (int i = 0; i < ItemLegendLayout::candidateCount; ++i) {
            c.xs[size_t(i)] = std::min(a.right() - c.w, std::max(c.xs[size_t(i)], a.left()));
            c.ys[size_t(i)] = std::min(a.bottom() - c.h, std::max(c.ys[size_t(i)], a.top()));
            if (onHost(c.rectAt(i))) c.pool[size_t(c.size++)] = i;
        }
        if (c.size == 0) {
            for (int i = 0; i < ItemLegendLayout::candidateCount; ++i)
                c.pool[size_t(i)] = i;
            c.size = ItemLegendLayout::candidateCount;
        }
    }
    return c;
}

// The end of the pool positions of the nearest ring the pool holds.
int nearestRingEnd(const CandidatePool& c)
{
    const int ring = c.pool[0] / ItemLegendLayout::candidatesPerRing;
    int end = 0;
    while (end < c.size && c.pool[size_t(end)] / ItemLegendLayout::candidatesPerRing == ring)
        ++end;
    return end;
}

// What the overlaps of a pool's candidates are tallied with, worked out
// where they are tallied only.
struct OriginRange {
    // Every origin and the size are below 2^40: then the overlaps are
    // tallied side by side, and rounding cannot eat the clearance.
    bool moderate = true;
    bool numbers = true; // no origin is not a number

    explicit OriginRange(const CandidatePool& c)
    {
        constexpr qreal limit = 0x1p40;
        moderate = c.w < limit && c.h < limit;
#if defined(__SSE2__)
        // Two origins at a time; a comparison with a value that is not a
        // number fails, as it does one at a time.
        static_assert(ItemLegendLayout::candidateCount % 2 == 0);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const __m128d bound = _mm_set1_pd(limit);
        __m128d below = _mm_castsi128_pd(_mm_set1_epi64x(-1));
        __m128d ordered = below;
        for (size_t i = 0; i < size_t(ItemLegendLayout::candidateCount); i += 2) {
            const __m128d x = _mm_loadu_pd(&c.xs[i]);
            const __m128d y = _mm_loadu_pd(&c.ys[i]);
            below = _mm_and_pd(below, _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(x, magnitude), bound),
                                                 _mm_cmplt_pd(_mm_and_pd(y, magnitude), bound)));
            ordered = _mm_and_pd(ordered, _mm_and_pd(_mm_cmpord_pd(x, x), _mm_cmpord_pd(y, y)));
        }
        moderate = moderate && _mm_movemask_pd(below) == 3;
        numbers = _mm_movemask_pd(ordered) == 3;
#else
        for (size_t i = 0; i < size_t(ItemLegendLayout::candidateCount); ++i) {
            moderate &= (std::abs(c.xs[i]) < limit) & (std::abs(c.ys[i]) < limit);
            numbers &= !std::isnan(c.xs[i]) & !std::isnan(c.ys[i]);
        }
#endif
    }
};

// Adds every candidate's overlaps with `obstacles` to `overlaps`.
void tallyCandidates(const CandidatePool& c, const OriginRange& range, const Obstacles& obstacles,
                     CandidateTally& overlaps)
{
    if (range.numbers)
        tally(c.xs, c.ys, c.w, c.h, range.moderate, obstacles, overlaps);
    else
        tallyEach(c.xs, c.ys, c.w, c.h, obstacles, overlaps);
}

// The same sums as tallyCandidates() for a few obstacles, pair by pair:
// the share of each candidate and obstacle is that of overlapUnits() on the
// candidate's and the obstacle's edges, whichever way the sums go. Where
// the origins are all numbers, the side-by-side tally passes over obstacles
// with an edge that is not a number; so does this.
void tallyFew(const CandidatePool& c, const OriginRange& range, std::span<const QRectF> rects,
              CandidateTally& overlaps)
{
    const auto isNumber = [](qreal v) { return !std::isnan(v); };
    const bool numbers = range.numbers;
    // With moderate origins, a side's candidates lie within a region that an
    // obstacle must overlap to overlap any of them.
    const bool finite = range.moderate;
    for (int side = 0; side < sideCount; ++side) {
        const auto index = [side](int ring, int offset) {
            return size_t(ring * ItemLegendLayout::candidatesPerRing + offset * sideCount + side);
        };
        // Below and above, offsets move along x and rings along y; beside, the other way round.
        const bool offsetsAlongX = side == int(Side::below) || side == int(Side::above);
        const Origins& offsetAxis = offsetsAlongX ? c.xs : c.ys;
        const Origins& ringAxis = offsetsAlongX ? c.ys : c.xs;
        const qreal offsetSize = offsetsAlongX ? c.w : c.h;
        const qreal ringSize = offsetsAlongX ? c.h : c.w;
        std::array<qreal, offsetCount> byOffset;
        std::array<qreal, ringCount> byRing;
        for (int k = 0; k < offsetCount; ++k)
            byOffset[size_t(k)] = offsetAxis[index(0, k)];
        for (int r = 0; r < ringCount; ++r)
            byRing[size_t(r)] = ringAxis[index(r, 0)];
        const auto [offsetLow, offsetHigh] = std::minmax_element(byOffset.begin(), byOffset.end());
        const auto [ringLow, ringHigh] = std::minmax_element(byRing.begin(), byRing.end());
        for (const QRectF& rect : rects) {
            const Edges e = Edges::of(rect);
            if (numbers && !(isNumber(e.left) && isNumber(e.top) && isNumber(e.right) && isNumber(e.bottom)))
                continue;
            const qreal alongLow = offsetsAlongX ? e.left : e.top;
            const qreal alongHigh = offsetsAlongX ? e.right : e.bottom;
            const qreal acrossLow = offsetsAlongX ? e.top : e.left;
            const qreal acrossHigh = offsetsAlongX ? e.bottom : e.right;
            if (finite && !(alongLow < *offsetHigh + offsetSize && *offsetLow < alongHigh &&
                            acrossLow < *ringHigh + ringSize && *ringLow < acrossHigh))
                continue;
            std::array<qreal, offsetCount> along;
            for (size_t k = 0; k < along.size(); ++k)
                along[k] = std::min(byOffset[k] + offsetSize, alongHigh) - std::max(byOffset[k], alongLow);
            for (int r = 0; r < ringCount; ++r) {
                const qreal across = std::min(byRing[size_t(r)] + ringSize, acrossHigh) -
                                     std::max(byRing[size_t(r)], acrossLow);
                if (!(across > 0)) continue;
                for (int k = 0; k < offsetCount; ++k)
                    overlaps[index(r, k)] += overlapUnits(along[size_t(k)], across);
            }
        }
    }
}

// A candidate's score: its distance from the symbol's centre, with a
// penalty for all but the preferred candidate.
qreal candidateScore(int candidate, const QRectF& rect, const QPointF& centre)
{
    const QPointF d = rect.center() - centre;
    return std::hypot(d.x(), d.y()) + (candidate == 0 ? 0 : distancePenalty);
}

// Whether a candidate keeps the clearance from every obstacle.
bool isClear(const QRectF& rect, const Obstacles& obstacles)
{
    return !obstacles.intersectsAny(
        rect.adjusted(-obstacleClearance, -obstacleClearance, obstacleClearance, obstacleClearance));
}

// The chosen candidate's placement, with a leader line where it lies
// further from the symbol than the gap allows for.
ItemLegendLayout::Placement placementAt(int candidate, const QRectF& rect, const QRectF& item, qreal gap)
{
    ItemLegendLayout::Placement result{rect, std::nullopt};
    const ItemLegendLayout::LeaderLine line = ItemLegendLayout::leaderLine(sideOf(candidate), item, rect);
    const QPointF d = line.end - line.start;
    if (std::hypot(d.x(), d.y()) > gap + leaderAllowance) result.leaderLine = line;
    return result;
}

// place()'s choice for a label whose nearest ring is full, from a
// shortlist of sums worked out beforehand and the obstacles they did not
// count; nothing where the shortlist cannot tell. Each listed candidate's
// share of an uncounted obstacle is the one tallyFew() gives it.
std::optional<ItemLegendLayout::Placement> placeFromShortlist(const QRectF& itemRect, qreal gap,
                                                              const KnownOverlaps::Listed& listed,
                                                              const Obstacles& obstacles, bool& crowded)
{
    const Shortlist& s = *listed.shortlist;
    if (!s.usable || s.count == 0) return std::nullopt;
    const auto entries = std::span(s.entries).first(size_t(s.count));
    std::array<OverlapUnits, Shortlist::capacity> totals;
    Edges reach{std::numeric_limits<qreal>::infinity(), std::numeric_limits<qreal>::infinity(),
                -std::numeric_limits<qreal>::infinity(), -std::numeric_limits<qreal>::infinity()};
    for (size_t k = 0; k < entries.size(); ++k) {
        totals[k] = entries[k].sum;
        reach.left = std::min(reach.left, entries[k].x);
        reach.top = std::min(reach.top, entries[k].y);
        reach.right = std::max(reach.right, entries[k].x + s.w);
        reach.bottom = std::max(reach.bottom, entries[k].y + s.h);
    }
    for (const QRectF& rect : listed.uncounted) {
        const Edges e = Edges::of(rect);
        // As in the side-by-side tally, obstacles with an edge that is not a number count nothing.
        if (std::isnan(e.left) || std::isnan(e.top) || std::isnan(e.right) || std::isnan(e.bottom)) continue;
        if (!e.overlaps(reach)) continue;
        for (size_t k = 0; k < entries.size(); ++k) {
            const Shortlist::Entry& c = entries[k];
            totals[k] += overlapUnits(std::min(c.x + s.w, e.right) - std::max(c.x, e.left),
                                      std::min(c.y + s.h, e.bottom) - std::max(c.y, e.top));
        }
    }

    const QRectF r = itemRect.normalized();
    const QPointF centre = r.center();
    const auto rectAt = [&](size_t k) { return QRectF(entries[k].x, entries[k].y, s.w, s.h); };
    std::array<qreal, Shortlist::capacity> scoreOf;
    std::array<bool, Shortlist::capacity> scored{};
    const auto score = [&](size_t k) {
        if (!scored[k]) {
            scoreOf[k] = candidateScore(entries[k].candidate, rectAt(k), centre);
            scored[k] = true;
        }
        return scoreOf[k];
    };
    const auto isFree = [&](size_t k) { return isClear(rectAt(k), obstacles); };

    // The free candidate with the lowest score, the earliest on equal
    // scores: free ones overlap nothing, and those with no overlap before
    // the uncounted obstacles come first, in pool order; all of them are
    // listed only where a candidate left out overlaps something.
    if (s.leftOut == 0) return std::nullopt;
    std::optional<size_t> chosen;
    for (size_t k = 0; k < entries.size() && entries[k].sum == 0; ++k)
        if (totals[k] == 0 && (!chosen || score(k) < score(*chosen)) && isFree(k)) chosen = k;
    bool leftCrowded = true;
    if (chosen) {
        leftCrowded = entries[*chosen].position >= s.nearestRingEnd;
    } else {
        // Else the least overlap, then the lowest score, then the earliest;
        // a candidate left out overlaps at least as much as the least left out.
        for (size_t k = 0; k < entries.size(); ++k) {
            if (!chosen || totals[k] < totals[*chosen] ||
                (totals[k] == totals[*chosen] &&
                 (score(k) < score(*chosen) ||
                  (score(k) == score(*chosen) && entries[k].position < entries[*chosen].position))))
                chosen = k;
        }
        if (!(totals[*chosen] < s.leftOut)) return std::nullopt;
    }
    crowded = leftCrowded;
    return placementAt(entries[*chosen].candidate, rectAt(*chosen), r, gap);
}

} // namespace

bool allowWideTally(bool allowed)
{
    return wideTallyAllowed().exchange(allowed);
}

void addOverlaps(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds, qreal gap,
                 const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                 const Obstacles& obstacles, CandidateTally& sums)
{
    const CandidatePool c = candidatePool(itemRect, labelSize, bounds, gap, hostFootprint);
    tallyCandidates(c, OriginRange(c), obstacles, sums);
}

void addOverlaps(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds, qreal gap,
                 const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                 const Obstacles& obstacles, CandidateTally& sums, Shortlist& shortlist)
{
    const CandidatePool c = candidatePool(itemRect, labelSize, bounds, gap, hostFootprint);
    const OriginRange range(c);
    tallyCandidates(c, range, obstacles, sums);
    shortlist.count = 0;
    shortlist.leftOut = std::numeric_limits<OverlapUnits>::max();
    shortlist.w = c.w;
    shortlist.h = c.h;
    shortlist.nearestRingEnd = nearestRingEnd(c);
    shortlist.usable = range.moderate && range.numbers;
    if (!shortlist.usable) return;
    // The smallest sums with their pool positions, one more than are
    // listed, each packed into one key that orders by sum, then by position.
    constexpr int kept = Shortlist::capacity + 1;
    constexpr int positionBits = 8;
    static_assert(ItemLegendLayout::candidateCount <= 1 << positionBits);
    constexpr OverlapUnits largestPacked = std::numeric_limits<OverlapUnits>::max() >> positionBits;
    std::array<OverlapUnits, kept> keys;
    keys.fill(std::numeric_limits<OverlapUnits>::max());
    for (int p = 0; p < c.size; ++p) {
        const OverlapUnits sum = sums[size_t(c.pool[size_t(p)])];
        if (sum > largestPacked) {
            // Too large to pack; not seen on a stage.
            shortlist.usable = false;
            return;
        }
        const OverlapUnits key = (sum << positionBits) | p;
        if (key >= keys.back()) continue;
        int at = kept - 1;
        while (at > 0 && key < keys[size_t(at - 1)]) {
            keys[size_t(at)] = keys[size_t(at - 1)];
            --at;
        }
        keys[size_t(at)] = key;
    }
    shortlist.count = std::min(c.size, Shortlist::capacity);
    for (int k = 0; k < shortlist.count; ++k) {
        const int p = int(keys[size_t(k)] & ((1 << positionBits) - 1));
        const int i = c.pool[size_t(p)];
        shortlist.entries[size_t(k)] = {keys[size_t(k)] >> positionBits, c.xs[size_t(i)], c.ys[size_t(i)], i,
                                        p};
    }
    if (c.size > Shortlist::capacity) shortlist.leftOut = keys.back() >> positionBits;
}

PlacementReach placementReach(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                              qreal gap, const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint)
{
    PlacementReach reach;
    const auto finite = [](const QRectF& rect) {
        return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
               std::isfinite(rect.height());
    };
    if (!finite(itemRect) || !finite(bounds) || !std::isfinite(labelSize.width()) ||
        !std::isfinite(labelSize.height()) || !std::isfinite(gap) ||
        (hostFootprint && !finite(hostFootprint->rect))) {
        reach.everything = true;
        return reach;
    }
    // The same pool as place() chooses from; only its candidates are looked at.
    const CandidatePool c = candidatePool(itemRect, labelSize, bounds, gap, hostFootprint);
    // Each side's candidates lie close together; one rectangle around each.
    constexpr qreal margin = obstacleClearance + 1;
    for (int p = 0; p < c.size; ++p) {
        const int i = c.pool[size_t(p)];
        const QRectF grown = c.rectAt(i).adjusted(-margin, -margin, margin, margin);
        QRectF& side = reach.sides[size_t(i % 4)];
        side = side.isNull() ? grown : side.united(grown);
    }
    return reach;
}

bool PlacementReach::touches(const QRectF& rect) const
{
    return everything || std::any_of(sides.begin(), sides.end(), [&](const QRectF& side) {
               return !side.isNull() && legend::touches(side, rect);
           });
}

ItemLegendLayout::Placement place(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds,
                                  qreal gap,
                                  const std::optional<ItemLegendLayout::HostFootprint>& hostFootprint,
                                  const Obstacles& obstacles, bool* crowded, const KnownOverlaps* known)
{
    // A label whose nearest ring is most likely full is chosen from the
    // shortlist of sums worked out beforehand, where it tells.
    if (crowded && *crowded && known) {
        if (const std::optional<KnownOverlaps::Listed> listed = known->shortlist()) {
            if (auto placement = placeFromShortlist(itemRect, gap, *listed, obstacles, *crowded))
                return *placement;
        }
    }
    const CandidatePool c = candidatePool(itemRect, labelSize, bounds, gap, hostFootprint);
    const QRectF& r = c.item;
    const auto& pool = c.pool;
    const int poolSize = c.size;
    const auto rectAt = [&c](int i) { return c.rectAt(i); };

    const QPointF centre = r.center();
    // Scores by pool position, worked out when first needed: most
    // candidates are ruled out without one.
    std::array<qreal, ItemLegendLayout::candidateCount> scoreOf;
    std::array<bool, ItemLegendLayout::candidateCount> scored{};
    const auto score = [&](int p) {
        if (!scored[size_t(p)]) {
            const int i = pool[size_t(p)];
            scoreOf[size_t(p)] = candidateScore(i, rectAt(i), centre);
            scored[size_t(p)] = true;
        }
        return scoreOf[size_t(p)];
    };
    // Whether candidate p may score lower than `bound`: the distance is at
    // least the larger of its offsets.
    const auto mayScoreBelow = [&](int p, qreal bound) {
        const int i = pool[size_t(p)];
        const QPointF d = rectAt(i).center() - centre;
        return std::max(std::abs(d.x()), std::abs(d.y())) + (i == 0 ? 0 : distancePenalty) < bound;
    };
    const auto isFree = [&](int p) { return isClear(rectAt(pool[size_t(p)]), obstacles); };

    // Most labels find room in the nearest ring of the pool. Its candidates
    // are tried nearest first, so the first free one is that ring's best;
    // a later ring's candidate then needs a lower score to win.
    int chosen = -1;
    const int firstRingEnd = nearestRingEnd(c);
    // Where the nearest ring was full for the labels placed just before, it
    // most likely is again; then its candidates are not tried one by one
    // first, as the tally below finds any free one among them too.
    const bool tryNearestRing = !crowded || !*crowded;
    if (tryNearestRing) {
        // Insertion sort by score, stable, so equal scores keep pool order.
        std::array<int, ItemLegendLayout::candidatesPerRing> order;
        int count = 0;
        for (int p = 0; p < firstRingEnd; ++p) {
            int at = count++;
            while (at > 0 && score(p) < score(order[size_t(at - 1)])) {
                order[size_t(at)] = order[size_t(at - 1)];
                --at;
            }
            order[size_t(at)] = p;
        }
        for (int k = 0; k < count && chosen < 0; ++k)
            if (isFree(order[size_t(k)])) chosen = order[size_t(k)];
    }
    if (crowded) *crowded = chosen < 0;

    if (chosen >= 0) {
        for (int p = firstRingEnd; p < poolSize; ++p)
            if (mayScoreBelow(p, score(chosen)) && score(p) < score(chosen) && isFree(p)) chosen = p;
    } else {
        // The nearest ring is full: the overlaps of every candidate are
        // tallied at once, side by side. The free one with the lowest score
        // wins, the earliest on equal scores; if none is free, the least
        // overlap, then the lowest score, then the earliest.
        CandidateTally overlaps{};
        const OriginRange range(c);
        const std::optional<UncountedObstacles> uncounted = known ? known->addKnown(overlaps) : std::nullopt;
        if (uncounted) {
            tallyFew(c, range, uncounted->few, overlaps);
            if (uncounted->others) tallyCandidates(c, range, *uncounted->others, overlaps);
        } else {
            tallyCandidates(c, range, obstacles, overlaps);
        }
        // A candidate that overlaps an obstacle is not free, grown or not, as
        // long as rounding cannot eat the clearance: then only those without
        // overlap are looked up.
        const bool overlapMeansTaken = range.moderate;
        for (int p = 0; p < poolSize; ++p)
            if ((!overlapMeansTaken || overlaps[size_t(pool[size_t(p)])] == 0) &&
                (chosen < 0 || score(p) < score(chosen)) && isFree(p))
                chosen = p;
        if (crowded && !tryNearestRing && chosen >= 0 && chosen < firstRingEnd) *crowded = false;
        if (chosen < 0) {
            OverlapUnits best = 0;
            for (int p = 0; p < poolSize; ++p) {
                const OverlapUnits overlap = overlaps[size_t(pool[size_t(p)])];
                if (chosen < 0 || overlap < best || (overlap == best && score(p) < score(chosen))) {
                    chosen = p;
                    best = overlap;
                }
            }
        }
    }
    chosen = pool[size_t(chosen)];
    return placementAt(chosen, rectAt(chosen), r, gap);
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

void ObstacleList::visitNear(const Edges& region, Batch batch, void* context) const
{
    Q_UNUSED(region);
    std::array<Edges, 64> edges;
    size_t count = 0;
    for (const QRectF& o : m_rects) {
        edges[count++] = Edges::of(o);
        if (count == edges.size()) {
            batch(context, edges.data(), count);
            count = 0;
        }
    }
    if (count > 0) batch(context, edges.data(), count);
}

void ObstacleList::collect(const Edges& region, std::vector<Edges>& out) const
{
    for (const QRectF& o : m_rects) {
        const Edges e = Edges::of(o);
        if (e.overlaps(region)) out.push_back(e);
    }
}

namespace {
constexpr qreal minimumCell = 40;
constexpr int maximumCellsPerSide = 256;
// Each grid takes obstacles up to this many of its cells wide and high; the
// next grid's cells are this many times larger.
constexpr qreal cellsPerObstacle = 4;
constexpr qreal levelGrowth = 8;

// A little more than `v`, so that a lookup widened by an obstacle's size
// still reaches its cell when rounding moves an edge by a few ulps.
qreal widened(qreal v)
{
    return v + 1 + std::abs(v) * 1e-9;
}
} // namespace

ObstacleGrid::ObstacleGrid(const QRectF& area) : m_area(area.normalized())
{
    const bool finite = std::isfinite(m_area.width()) && std::isfinite(m_area.height()) &&
                        std::isfinite(m_area.left()) && std::isfinite(m_area.top());
    if (!finite) m_area = QRectF();
    const qreal extent = std::max(m_area.width(), m_area.height());
    qreal cell = std::max(minimumCell, extent / maximumCellsPerSide);
    for (Level& level : m_levels) {
        level.cell = cell;
        level.inverseCell = 1 / cell;
        level.largest = cell * cellsPerObstacle;
        level.columns = std::clamp(int(std::ceil(m_area.width() / cell)), 1, maximumCellsPerSide);
        level.rows = std::clamp(int(std::ceil(m_area.height() / cell)), 1, maximumCellsPerSide);
        cell *= levelGrowth;
    }
}

void ObstacleGrid::add(const QRectF& rect)
{
    const Edges e = Edges::of(rect);
    const qreal w = e.right - e.left;
    const qreal h = e.bottom - e.top;
    if (w >= 0 && h >= 0) {
        for (Level& level : m_levels) {
            if (!(w <= level.largest && h <= level.largest)) continue;
            if (level.buckets.empty()) {
                level.buckets.resize(size_t(level.columns) * size_t(level.rows));
                level.reach.resize(level.buckets.size());
            }
            const int x = level.index(e.left, m_area.left(), level.columns);
            const int y = level.index(e.top, m_area.top(), level.rows);
            const size_t bucket = size_t(y) * size_t(level.columns) + size_t(x);
            level.buckets[bucket].push_back(e);
            Level::Reach& reach = level.reach[bucket];
            reach.right = std::max(reach.right, e.right);
            reach.bottom = std::max(reach.bottom, e.bottom);
            level.widest = std::max(level.widest, w);
            level.tallest = std::max(level.tallest, h);
            return;
        }
    }
    m_others.push_back(e);
}

template <typename Visit> bool ObstacleGrid::visitBuckets(const Edges& query, Visit&& visitor) const
{
    for (const Level& level : m_levels) {
        if (level.buckets.empty()) continue;
        // An obstacle that overlaps the query has its top-left corner less
        // than its own size to the left of and above the query.
        const int x0 = level.index(query.left - widened(level.widest), m_area.left(), level.columns);
        const int x1 = level.index(query.right, m_area.left(), level.columns);
        const int y0 = level.index(query.top - widened(level.tallest), m_area.top(), level.rows);
        const int y1 = level.index(query.bottom, m_area.top(), level.rows);
        for (int y = y0; y <= y1; ++y) {
            const std::vector<Edges>* row = &level.buckets[size_t(y) * size_t(level.columns)];
            const Level::Reach* reach = &level.reach[size_t(y) * size_t(level.columns)];
            for (int x = x0; x <= x1; ++x) {
                // An obstacle that overlaps the query ends right of its left
                // edge and below its top; a query that is not all numbers
                // passes over nothing.
                if (row[x].empty() || reach[x].right <= query.left || reach[x].bottom <= query.top) continue;
                if (visitor(row[x].data(), row[x].size())) return true;
            }
        }
    }
    return !m_others.empty() && visitor(m_others.data(), m_others.size());
}

template <typename Visit> bool ObstacleGrid::visit(const Edges& query, Visit&& visitor) const
{
    return visitBuckets(
        query, [&](const Edges* edges, size_t count) { return std::any_of(edges, edges + count, visitor); });
}

// The lookups below make the same tests as intersects() and overlapUnits(),
// on the stored edges.

bool ObstacleGrid::intersectsAny(const QRectF& rect) const
{
    const Edges q = Edges::of(rect);
    return visit(q, [&](const Edges& e) { return q.overlaps(e); });
}

OverlapUnits ObstacleGrid::overlap(const QRectF& rect, OverlapUnits limit) const
{
    const Edges q = Edges::of(rect);
    OverlapUnits sum = 0;
    visit(q, [&](const Edges& e) {
        sum += overlapUnits(std::min(q.right, e.right) - std::max(q.left, e.left),
                            std::min(q.bottom, e.bottom) - std::max(q.top, e.top));
        return sum > limit;
    });
    return sum;
}

void ObstacleGrid::visitNear(const Edges& region, Batch batch, void* context) const
{
    visitBuckets(region, [&](const Edges* edges, size_t count) {
        batch(context, edges, count);
        return false;
    });
}

bool ObstacleGrid::runsNear(const Edges& region, std::vector<std::span<const Edges>>& out) const
{
    visitBuckets(region, [&](const Edges* edges, size_t count) {
        out.emplace_back(edges, count);
        return false;
    });
    return true;
}

void ObstacleGrid::collect(const Edges& region, std::vector<Edges>& out) const
{
    visit(region, [&](const Edges& e) {
        if (e.overlaps(region)) out.push_back(e);
        return false;
    });
}

} // namespace legend

} // namespace rivora
