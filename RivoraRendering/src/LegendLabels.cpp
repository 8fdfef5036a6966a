#include "ObstacleIndex.h"
#include "RenderStyle.h"
#include "ReusedPictures.h"
#include "StageRendererPasses.h"

#include <RivoraCore/PerThread.h>
#include <RivoraRendering/StageRenderer.h>

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace rivora {

namespace {

// Whether the drawing or placement under way is one nobody waits for any more.
bool isCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

constexpr qreal labelGap = 3;
constexpr qreal textAllowance = 6;
constexpr qreal lineAllowance = 2;
constexpr qreal minimumLabelWidth = 24;
constexpr qreal maximumLabelWidth = 260;
constexpr qreal minimumLabelHeight = 14;
constexpr qreal hostAreaMinimum = 4;
constexpr qreal minimumFontSize = 9;
// Labels are never set larger than the largest label scale a stored project may hold.
constexpr qreal maximumFontSize = 1000;
constexpr QFont::Weight labelWeight = QFont::Medium;

qreal labelFontSize(double labelScale)
{
    const qreal size = labelScale * 10;
    if (!std::isfinite(size) || size < minimumFontSize) return minimumFontSize;
    return std::min(size, maximumFontSize);
}

// The raster engine hands a long antialiased line to worker threads, which
// costs far more than the line itself; on raster devices the line is drawn
// as abutting pieces short enough to stay on the calling thread.
void drawLeaderLine(QPainter& painter, const QPointF& start, const QPointF& end)
{
    constexpr qreal longestPiece = 32; // device pixels
    const QPaintEngine* engine = painter.paintEngine();
    const qreal length = painter.deviceTransform().map(QLineF(start, end)).length();
    if (!engine || engine->type() != QPaintEngine::Raster || !(length > longestPiece) ||
        !std::isfinite(length)) {
        painter.drawLine(start, end);
        return;
    }
    const int pieces = std::min(1024, int(std::ceil(length / longestPiece)));
    const QPointF step = (end - start) / pieces;
    for (int i = 0; i < pieces; ++i)
        painter.drawLine(start + step * i, i + 1 == pieces ? end : start + step * (i + 1));
}

// The stage sheet on screen; labels stay on it.
QRectF stageArea(const StageViewport& viewport)
{
    return viewport.stageRect().normalized();
}

bool sameRect(const QRectF& a, const QRectF& b)
{
    // Exact, unlike QRectF's own comparison.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// What the label pass depends on: the items, where the viewport puts them
// and the stage sheet. Equal inputs give equal labels.
struct LabelPassInput {
    QList<PlotItem> items;
    std::vector<QRectF> screenRects;
    QRectF stage;

    LabelPassInput() = default;
    LabelPassInput(const QList<PlotItem>& drawn, const StageViewport& viewport)
        : items(drawn), stage(stageArea(viewport))
    {
        screenRects.reserve(size_t(drawn.size()));
        for (const PlotItem& item : drawn)
            screenRects.push_back(viewport.screenRect(item));
    }

    bool operator==(const LabelPassInput& other) const
    {
        return sameRect(stage, other.stage) &&
               std::equal(screenRects.begin(), screenRects.end(), other.screenRects.begin(),
                          other.screenRects.end(), sameRect) &&
               items == other.items;
    }
};

bool sameTransform(const QTransform& a, const QTransform& b)
{
    // Exact, unlike QTransform's own comparison.
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() &&
           a.m22() == b.m22() && a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() &&
           a.m33() == b.m33();
}

// The drawn labels of a pass on a raster device: plates and leader lines in
// one transparent image of device pixels, `origin` being its top-left pixel.
// It belongs to the device transform, render hints and clip it was drawn
// with; the clip is applied while drawing into it, not when drawing it.
struct LabelLayer {
    QImage image;
    QPoint origin;
    QTransform deviceTransform;
    QPainter::RenderHints hints;
    std::optional<QPainterPath> clip;

    bool fits(const QRect& pixels, const QTransform& transform, QPainter::RenderHints renderHints,
              const std::optional<QPainterPath>& clipPath) const
    {
        return !image.isNull() && QRect(origin, image.size()) == pixels &&
               sameTransform(deviceTransform, transform) && hints == renderHints && clip == clipPath;
    }
};

// The labels of the last label pass drawn, reused while the plot is drawn
// again unchanged (a repaint, a window uncovered, the next band of a frame),
// with their layer once drawn and what placed them.
// A pass drawn from labels placed beforehand does not hold that set and is
// forgotten when the set goes (its window closed, its plot replaced): it
// would otherwise keep that plot, long labels and all, until the next labels
// are drawn. From a set without labels nothing of the plot is kept: nothing
// of it is drawn.
struct LastLabelPass {
    QMutex mutex;
    LabelPassInput input;
    QList<StageRenderer::PlacedLabel> labels;
    LabelLayer layer;
    StageRenderer::PlacementMemory memory;
    // The labels placed beforehand these were drawn from, if any. Not held:
    // a set clears it as it goes, so it never names a set that has gone.
    const PlacedLabelSet* source = nullptr;
    bool valid = false;

    // Whether these labels are what drawing `drawn` from `given` would draw.
    bool drawnFrom(const std::shared_ptr<const PlacedLabelSet>& given, const LabelPassInput& drawn) const;

    // What a forgotten pass held, taken out under the lock so that it is let
    // go outside it.
    struct Forgotten {
        LabelPassInput input;
        QList<StageRenderer::PlacedLabel> labels;
        LabelLayer layer;
        StageRenderer::PlacementMemory memory;
    };
    // Forgets the pass; the caller holds the lock.
    Forgotten forget()
    {
        Forgotten gone{std::exchange(input, {}), std::exchange(labels, {}), std::exchange(layer, {}),
                       std::exchange(memory, {})};
        source = nullptr;
        valid = false;
        return gone;
    }
};

LastLabelPass& lastLabelPass()
{
    static LastLabelPass* last = new LastLabelPass;
    return *last;
}

// The risers by the cells their visual bounds (a point wider) cover, so that
// finding the risers under a symbol's centre looks at a few of them only.
// Each cell lists its risers in placement order.
class RiserCells {
public:
    RiserCells(const QRectF& area, const std::vector<StageRenderer::LegendGeometry>& geometries,
               size_t riserCount)
    {
        const QRectF a = area.normalized();
        if (std::isfinite(a.left()) && std::isfinite(a.top()) && std::isfinite(a.width()) &&
            std::isfinite(a.height())) {
            m_origin = a.topLeft();
            m_cell = std::max(minimumCell, std::max(a.width(), a.height()) / maximumCellsPerSide);
            m_columns = std::clamp(int(std::ceil(a.width() / m_cell)), 1, maximumCellsPerSide);
            m_rows = std::clamp(int(std::ceil(a.height() / m_cell)), 1, maximumCellsPerSide);
        }
        m_cells.resize(size_t(m_columns) * size_t(m_rows));
        for (size_t r = 0; r < riserCount; ++r) {
            const QRectF b = reach(geometries[r]);
            const int x0 = index(b.left(), m_origin.x(), m_columns);
            const int x1 = index(b.right(), m_origin.x(), m_columns);
            const int y0 = index(b.top(), m_origin.y(), m_rows);
            const int y1 = index(b.bottom(), m_origin.y(), m_rows);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    m_cells[size_t(y) * size_t(m_columns) + size_t(x)].push_back(r);
        }
    }

    // The turned rectangle lies within the visual bounds: a cheap first test.
    static QRectF reach(const StageRenderer::LegendGeometry& riser)
    {
        return riser.visualBounds.adjusted(-1, -1, 1, 1);
    }

    // The risers whose reach may contain `point`, in placement order.
    const std::vector<size_t>& at(const QPointF& point) const
    {
        const int x = index(point.x(), m_origin.x(), m_columns);
        const int y = index(point.y(), m_origin.y(), m_rows);
        return m_cells[size_t(y) * size_t(m_columns) + size_t(x)];
    }

private:
    static constexpr qreal minimumCell = 16;
    static constexpr int maximumCellsPerSide = 64;

    int index(qreal v, qreal origin, int count) const
    {
        const qreal c = (v - origin) / m_cell;
        if (!(c >= 0)) return 0; // also for a value that is not a number
        if (c >= count - 1) return count - 1;
        return int(c);
    }

    QPointF m_origin;
    qreal m_cell = minimumCell;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<std::vector<size_t>> m_cells;
};

} // namespace

StageRenderer::LegendGeometry StageRenderer::legendGeometry(const PlotItem& item,
                                                            const StageViewport& viewport)
{
    const QRectF rect = viewport.screenRect(item);
    const qreal theta = item.rotationDegrees * std::numbers::pi / 180;
    const qreal c = std::abs(std::cos(theta));
    const qreal s = std::abs(std::sin(theta));
    const qreal w = std::abs(rect.width());
    const qreal h = std::abs(rect.height());
    const qreal vw = c * w + s * h;
    const qreal vh = s * w + c * h;
    const QPointF centre = rect.center();
    return {item, rect, QRectF(centre.x() - vw / 2, centre.y() - vh / 2, vw, vh)};
}

bool StageRenderer::LabelRecord::sameInput(const LabelRecord& other) const
{
    const auto sameFootprint = [](const std::optional<ItemLegendLayout::HostFootprint>& a,
                                  const std::optional<ItemLegendLayout::HostFootprint>& b) {
        return a.has_value() == b.has_value() &&
               (!a || (sameRect(a->rect, b->rect) && a->rotationDegrees == b->rotationDegrees));
    };
    return isRiser == other.isRiser && sameRect(itemRect, other.itemRect) &&
           labelSize.width() == other.labelSize.width() && labelSize.height() == other.labelSize.height() &&
           sameRect(allowed, other.allowed) && sameFootprint(footprint, other.footprint);
}

namespace {

using StageRenderer::LabelRecord;
using StageRenderer::PlacementMemory;

// The symbols a label pass avoids: a riser's label avoids every symbol,
// the others every symbol but the risers they may stand on.
struct SymbolObstacles {
    explicit SymbolObstacles(const QRectF& stageRect)
        : everySymbol(stageRect), notRisers(stageRect), stage(stageRect)
    {
    }

    legend::ObstacleGrid everySymbol;
    legend::ObstacleGrid notRisers;
    QRectF stage;

    const legend::Obstacles& of(bool isRiser) const { return isRiser ? everySymbol : notRisers; }
};

// Fewer labels than this are placed on the pass's own thread alone: starting
// helpers costs about as much as they spare.
constexpr size_t fewestLabelsAhead = 256;
// A single helper counts the symbols only, and the pass adds every label it
// placed: that spares less, and passes of fewer labels than this do without.
constexpr size_t fewestLabelsForOneHelper = 768;
// Helpers start once half the last labels a pass placed afresh found the
// nearest ring of candidates full: a pass where most labels find room
// nearby has little for them to do, and one that gets crowded midway starts
// them soon after.
constexpr int recentLabels = 16;
constexpr std::uint32_t recentLabelsMask = (std::uint32_t(1) << recentLabels) - 1;
constexpr int fullRingsBeforeHelpers = recentLabels / 2;
// Nor do they start for fewer labels than this left to place.
constexpr size_t fewestLabelsLeft = 64;
// With fewer helpers than this, they cannot keep up with the pass when
// they count the labels it places, and count the symbols only.
constexpr int fewestHelpersCountingLabels = 2;

// Helper threads of label passes only: a pass never waits for them, and
// they never wait for anything, so passes run from any thread, pool threads
// included, and may run side by side.
QThreadPool& labelPassHelpers()
{
    static QThreadPool* pool = [] {
        auto* helpers = new QThreadPool;
        helpers->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        // Its threads measure text with fonts of their own: they end with the
        // application object, while Qt can still let go of a thread's fonts,
        // and never expire during the process's own end.
        qAddPostRoutine([] { labelPassHelpers().waitForDone(); });
        return helpers;
    }();
    return *pool;
}

std::atomic<int>& labelPassHelperLimit()
{
    static std::atomic<int> limit{std::max(0, QThread::idealThreadCount() - 1)};
    return limit;
}

// The overlaps of the labels' candidates, worked out ahead of the pass on
// helper threads. A label's overlaps with the symbols depend on its own
// input only; those with the labels placed before it, on the pass so far.
// Enough helpers take the labels in turn, a few ahead of the pass at most,
// and count the symbols and the labels placed by then; the pass adds those
// it placed since. Fewer helpers count the symbols only, as far ahead as
// they get, and the pass adds every label it placed. A label whose sums are
// not ready when the pass needs them is tallied in full on the pass's
// thread, so the labels do not depend on how far the helpers got, and the
// pass never waits for them long; while it waits, it works out the sums of
// a label further on as a helper would. The helpers keep this alive while
// they run; they stop soon after the pass ends.
class OverlapsAhead {
public:
    // The obstacles the pass places labels among: every symbol and every
    // label placed so far, for riser labels and for the others.
    struct PassObstacles {
        const legend::Obstacles& risers;
        const legend::Obstacles& others;
    };

    // `labels` are those of the whole pass; the first `first` of them are
    // placed already.
    OverlapsAhead(std::shared_ptr<const SymbolObstacles> symbols, std::vector<LabelRecord> labels,
                  size_t first, size_t window, bool countPlaced)
        : m_symbols(std::move(symbols)), m_labels(std::move(labels)), m_window(window),
          m_countPlaced(countPlaced), m_sums(new legend::CandidateTally[m_labels.size()]),
          m_shortlists(countPlaced ? new legend::Shortlist[m_labels.size()] : nullptr),
          m_counted(new size_t[m_labels.size()]), m_states(new std::atomic<int>[m_labels.size()]),
          m_placed(new QRectF[m_labels.size()]), m_placedCount(first), m_next(first), m_reached(first)
    {
        for (size_t n = 0; n < m_labels.size(); ++n)
            m_states[n].store(open, std::memory_order_relaxed);
        for (size_t n = 0; n < first; ++n)
            m_placed[n] = m_labels[n].placement.rect;
    }

    static std::shared_ptr<OverlapsAhead> start(std::shared_ptr<const SymbolObstacles> symbols,
                                                std::vector<LabelRecord> labels, size_t first, int helpers)
    {
        // Far enough ahead to keep every helper busy, near enough that the
        // pass has few labels of its own to add.
        const size_t window = 4 * size_t(helpers) + 4;
        auto ahead = std::make_shared<OverlapsAhead>(std::move(symbols), std::move(labels), first, window,
                                                     helpers >= fewestHelpersCountingLabels);
        startHelpers(ahead, helpers);
        return ahead;
    }

    // The pass has come to the n-th label: the helpers skip the ones before.
    void reach(size_t n)
    {
        m_reached.store(n);
        // Waking helpers costs; half a window late is soon enough.
        if (n % (m_window / 2) == 0 && m_sleepers.load() > 0) m_reached.notify_all();
    }

    // The n-th label is placed at `rect`.
    void place(size_t n, const QRectF& rect)
    {
        m_placed[n] = rect;
        m_placedCount.store(n + 1, std::memory_order_release);
    }

    void stop()
    {
        m_stopped.store(true, std::memory_order_relaxed);
        m_reached.store(m_labels.size(), std::memory_order_relaxed);
        m_reached.notify_all();
    }

    // Whether the n-th label's sums are ready; if not, keeps the helpers
    // from starting on them, as the pass tallies them itself. Sums a helper
    // is working on are waited for as long as tallying a label here took
    // last: the helper, having started earlier, is most likely done sooner.
    // While it waits, the pass works out the sums of a label further on
    // that no helper has taken, from its own obstacles (`passObstacles`).
    // Asked once for each label.
    bool sumsReady(size_t n, const PassObstacles& passObstacles)
    {
        int state = m_states[n].load(std::memory_order_acquire);
        if (state == taken) {
            auto until = std::chrono::steady_clock::now() + m_wait;
            do {
                for (int spin = 0; spin < 16 && state == taken; ++spin) {
                    pause();
                    state = m_states[n].load(std::memory_order_acquire);
                }
                if (state == taken && m_countPlaced && tallyAhead(n, passObstacles)) {
                    until = std::chrono::steady_clock::now() + m_wait;
                    state = m_states[n].load(std::memory_order_acquire);
                }
            } while (state == taken && std::chrono::steady_clock::now() < until);
        }
        if (state == ready) return true;
        int expected = open;
        m_states[n].compare_exchange_strong(expected, taken, std::memory_order_relaxed);
        return false;
    }

    // The pass tallied a label itself, which took `took` (the waiting before not counted).
    void tallied(std::chrono::nanoseconds took)
    {
        m_wait = std::clamp<std::chrono::nanoseconds>(took, shortestWait, longestWait);
    }

    // Of a label whose sums are ready: adds them, and returns the labels the helper did not count.
    legend::UncountedObstacles addSums(size_t n, legend::CandidateTally& sums,
                                       const legend::Obstacles& placedLabels) const
    {
        const legend::CandidateTally& known = m_sums[n];
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += known[i];
        if (!m_countPlaced) return legend::UncountedObstacles{{}, &placedLabels};
        return legend::UncountedObstacles{uncounted(n), nullptr};
    }

    // Of a label whose sums are ready: their shortlist, where the helpers
    // count the labels placed, with the labels placed since.
    std::optional<legend::KnownOverlaps::Listed> shortlist(size_t n) const
    {
        if (!m_countPlaced) return std::nullopt;
        return legend::KnownOverlaps::Listed{&m_shortlists[n], uncounted(n)};
    }

private:
    static constexpr int open = 0;
    static constexpr int taken = 1;
    static constexpr int ready = 2;
    static constexpr int spinLimit = 256;
    // However long a tally took, waiting for a helper is bounded by these;
    // a helper that is held up (a busy machine) costs no more.
    static constexpr std::chrono::microseconds shortestWait{10};
    static constexpr std::chrono::microseconds longestWait{200};

    // Each helper starts the next, so that the pass itself starts one only.
    static void startHelpers(const std::shared_ptr<OverlapsAhead>& ahead, int count)
    {
        labelPassHelpers().tryStart([ahead, count, piece = WorkBehindTheWindow()] {
            runBehindTheWindow();
            if (count > 1) startHelpers(ahead, count - 1);
            ahead->work();
        });
    }

    // Waits until the pass comes within the window of the n-th label: a
    // little while busy, as it mostly comes soon, then asleep.
    void awaitWindow(size_t n)
    {
        size_t reached = m_reached.load(std::memory_order_relaxed);
        for (int spin = 0; spin < spinLimit && n >= reached + m_window; ++spin) {
            pause();
            reached = m_reached.load(std::memory_order_relaxed);
        }
        while (n >= reached + m_window) {
            // Either the pass sees the sleeper, or the sleeper the pass's progress.
            m_sleepers.fetch_add(1);
            reached = m_reached.load();
            if (n >= reached + m_window) m_reached.wait(reached);
            m_sleepers.fetch_sub(1);
            reached = m_reached.load(std::memory_order_relaxed);
        }
    }

    // The pass, at the n-th label, works out the sums of the next label
    // that no helper has taken, counting the labels it placed so far;
    // returns whether there was one.
    bool tallyAhead(size_t n, const PassObstacles& passObstacles)
    {
        const size_t end = std::min(m_labels.size(), n + m_window);
        for (size_t m = n + 1; m < end; ++m) {
            int expected = open;
            if (m_states[m].load(std::memory_order_relaxed) != open ||
                !m_states[m].compare_exchange_strong(expected, taken, std::memory_order_relaxed))
                continue;
            const LabelRecord& label = m_labels[m];
            m_sums[m].fill(0);
            legend::addOverlaps(label.itemRect, label.labelSize, label.allowed, labelGap, label.footprint,
                                label.isRiser ? passObstacles.risers : passObstacles.others, m_sums[m],
                                m_shortlists[m]);
            m_counted[m] = n;
            m_states[m].store(ready, std::memory_order_release);
            return true;
        }
        return false;
    }

    std::span<const QRectF> uncounted(size_t n) const
    {
        return std::span(&m_placed[m_counted[n]], n - m_counted[n]);
    }

    static void pause()
    {
#if defined(__SSE2__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    void work()
    {
        // The labels placed so far, as this helper has seen them.
        legend::ObstacleGrid placed(m_symbols->stage);
        size_t seen = 0;
        while (!m_stopped.load(std::memory_order_relaxed)) {
            const size_t n = m_next.fetch_add(1, std::memory_order_relaxed);
            if (n >= m_labels.size()) return;
            if (n < m_reached.load(std::memory_order_relaxed)) continue;
            if (m_countPlaced) awaitWindow(n);
            if (m_stopped.load(std::memory_order_relaxed)) return;
            int expected = open;
            if (!m_states[n].compare_exchange_strong(expected, taken, std::memory_order_relaxed)) continue;
            const LabelRecord& label = m_labels[n];
            legend::CandidateTally& sums = m_sums[n];
            sums.fill(0);
            size_t count = 0;
            if (m_countPlaced) {
                count = std::min(n, m_placedCount.load(std::memory_order_acquire));
                for (; seen < count; ++seen)
                    placed.add(m_placed[seen]);
                legend::addOverlaps(label.itemRect, label.labelSize, label.allowed, labelGap, label.footprint,
                                    legend::ObstacleUnion(m_symbols->of(label.isRiser), placed), sums,
                                    m_shortlists[n]);
            } else {
                legend::addOverlaps(label.itemRect, label.labelSize, label.allowed, labelGap, label.footprint,
                                    m_symbols->of(label.isRiser), sums);
            }
            m_counted[n] = count;
            m_states[n].store(ready, std::memory_order_release);
        }
    }

    const std::shared_ptr<const SymbolObstacles> m_symbols;
    const std::vector<LabelRecord> m_labels;
    const size_t m_window;
    // Whether the helpers count the labels placed so far, too; else the
    // symbols only, as far ahead as they get.
    const bool m_countPlaced;
    const std::unique_ptr<legend::CandidateTally[]> m_sums;
    const std::unique_ptr<legend::Shortlist[]> m_shortlists; // where the labels placed are counted
    const std::unique_ptr<size_t[]> m_counted;               // labels placed before, counted in the sums
    const std::unique_ptr<std::atomic<int>[]> m_states;
    const std::unique_ptr<QRectF[]> m_placed;
    std::atomic<size_t> m_placedCount;
    std::atomic<size_t> m_next;
    std::atomic<size_t> m_reached;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_sleepers{0};
    std::chrono::nanoseconds m_wait{shortestWait}; // the pass's own
};

// One label's sums from the helpers; the labels they did not count are added here.
class KnownOverlapsOfLabel final : public legend::KnownOverlaps {
public:
    KnownOverlapsOfLabel(OverlapsAhead& ahead, size_t n, const legend::Obstacles& placedLabels,
                         const OverlapsAhead::PassObstacles& passObstacles)
        : m_ahead(ahead), m_n(n), m_placedLabels(placedLabels), m_passObstacles(passObstacles)
    {
    }
    std::optional<legend::UncountedObstacles> addKnown(legend::CandidateTally& sums) const override
    {
        if (!ready()) return std::nullopt;
        return m_ahead.addSums(m_n, sums, m_placedLabels);
    }
    std::optional<Listed> shortlist() const override
    {
        if (!ready()) return std::nullopt;
        return m_ahead.shortlist(m_n);
    }
    // Where the sums were asked for and not ready, when the pass gave up
    // waiting for them and began to tally them itself.
    std::optional<std::chrono::steady_clock::time_point> gaveUpAt() const { return m_gaveUpAt; }

private:
    bool ready() const
    {
        if (!m_ready) {
            m_ready = m_ahead.sumsReady(m_n, m_passObstacles);
            if (!*m_ready) m_gaveUpAt = std::chrono::steady_clock::now();
        }
        return *m_ready;
    }

    OverlapsAhead& m_ahead;
    size_t m_n;
    const legend::Obstacles& m_placedLabels;
    const OverlapsAhead::PassObstacles& m_passObstacles;
    mutable std::optional<bool> m_ready;
    mutable std::optional<std::chrono::steady_clock::time_point> m_gaveUpAt;
};

// The overlap sums of labels placed from the same input as a label before
// them (symbols stacked on one point, each with a label of the same size).
// Their obstacles differ only by the labels placed in between, so the sums
// of the last such label, with the shares of those labels added, are theirs
// too: each obstacle adds its own share. A stack of symbols then costs a
// tally of the few labels placed since, not one of the whole stack.
class RepeatedLabelSums {
public:
    // The labels of `records` whose input comes again later in the pass.
    explicit RepeatedLabelSums(const std::vector<LabelRecord>& records)
    {
        m_entries.reserve(qsizetype(records.size()));
        for (size_t n = 0; n < records.size(); ++n) {
            Entry& entry = m_entries[Input{&records[n]}];
            ++entry.remaining;
        }
        m_entries.removeIf([](const auto& entry) { return entry.value().remaining < 2; });
    }

    // The entry of the n-th label when its input comes more than once, to be
    // passed to finish() after the label is placed; null otherwise.
    struct Entry {
        int remaining = 0;
        // Held apart, so that the labels' entries stay small while counted.
        std::shared_ptr<legend::CandidateTally> sums;
        // How many labels of the label's obstacle list the sums count.
        qsizetype counted = 0;
    };
    Entry* entryOf(const LabelRecord& record)
    {
        if (m_entries.isEmpty()) return nullptr;
        const auto found = m_entries.find(Input{&record});
        return found == m_entries.end() ? nullptr : &*found;
    }
    void finish(const LabelRecord& record, Entry& entry)
    {
        if (--entry.remaining == 0) m_entries.remove(Input{&record});
    }

    // The sums of one label from its entry: brought up to the labels placed
    // so far (`placed`, the labels in its obstacle list) when asked for.
    class Known final : public legend::KnownOverlaps {
    public:
        Known(Entry& entry, const LabelRecord& record, const QList<QRectF>& placed,
              const legend::Obstacles& obstacles)
            : m_entry(entry), m_record(record), m_placed(placed), m_obstacles(obstacles)
        {
        }
        std::optional<legend::UncountedObstacles> addKnown(legend::CandidateTally& sums) const override
        {
            const qsizetype since = m_placed.size() - m_entry.counted;
            if (m_entry.sums && since <= mostLabelsAdded) {
                const QList<QRectF> added = m_placed.mid(m_entry.counted);
                legend::addOverlaps(m_record.itemRect, m_record.labelSize, m_record.allowed, labelGap,
                                    m_record.footprint, legend::ObstacleList(added), *m_entry.sums);
            } else {
                m_entry.sums = std::make_shared<legend::CandidateTally>();
                m_entry.sums->fill(0);
                legend::addOverlaps(m_record.itemRect, m_record.labelSize, m_record.allowed, labelGap,
                                    m_record.footprint, m_obstacles, *m_entry.sums);
            }
            m_entry.counted = m_placed.size();
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += (*m_entry.sums)[i];
            return legend::UncountedObstacles{};
        }

    private:
        // Beyond this many labels placed since, looking up the obstacles
        // near the label afresh costs less than going through them all.
        static constexpr qsizetype mostLabelsAdded = 256;

        Entry& m_entry;
        const LabelRecord& m_record;
        const QList<QRectF>& m_placed;
        const legend::Obstacles& m_obstacles;
    };

private:
    // A label's input, compared as LabelRecord::sameInput() does.
    struct Input {
        const LabelRecord* record;
        bool operator==(const Input& other) const { return record->sameInput(*other.record); }
    };
    friend size_t qHash(const Input& input, size_t seed)
    {
        const LabelRecord& r = *input.record;
        // Zero and minus zero are the same input: both hash as zero.
        const auto value = [](qreal v) { return v == 0 ? qreal(0) : v; };
        return qHashMulti(seed, r.isRiser, value(r.itemRect.x()), value(r.itemRect.y()),
                          value(r.itemRect.width()), value(r.itemRect.height()), value(r.labelSize.width()),
                          value(r.labelSize.height()));
    }

    QHash<Input, Entry> m_entries;
};

// The label pass's placement; with `memory`, labels of the last pass that
// cannot have changed are kept instead of placed again, and `memory` then
// holds this pass.
QList<StageRenderer::PlacedLabel> placeLabelPass(const QList<PlotItem>& items, const StageViewport& viewport,
                                                 PlacementMemory* memory,
                                                 const std::atomic<bool>* cancelled = nullptr,
                                                 bool* wasCancelled = nullptr)
{
    using StageRenderer::LegendGeometry;
    using StageRenderer::legendGeometry;
    using StageRenderer::PlacedLabel;
    QList<PlacedLabel> result;
    if (items.isEmpty()) {
        if (memory) *memory = {};
        return result;
    }

    // Risers are placed first so that the symbols standing on them avoid their labels.
    std::vector<LegendGeometry> geometries;
    geometries.reserve(size_t(items.size()));
    for (const PlotItem& item : items)
        if (item.kind == PlotItemKind::riser) geometries.push_back(legendGeometry(item, viewport));
    const size_t riserCount = geometries.size();
    for (const PlotItem& item : items)
        if (item.kind != PlotItemKind::riser) geometries.push_back(legendGeometry(item, viewport));

    const QRectF stageRect = stageArea(viewport);
    // A riser's label avoids every symbol; other labels avoid every symbol but
    // the risers they may stand on. Both lists end with the labels placed so far.
    legend::ObstacleGrid riserObstacles(stageRect);
    legend::ObstacleGrid symbolObstacles(stageRect);
    // The lookups do not depend on the order obstacles are added in.
    for (size_t k = 0; k < geometries.size(); ++k) {
        riserObstacles.add(geometries[k].visualBounds);
        if (k >= riserCount) symbolObstacles.add(geometries[k].visualBounds);
    }

    // What moved since the last pass: symbols, then labels as they are
    // placed. A label is kept only while the same items are labelled in the
    // same order, as the labels before it are its obstacles.
    PlacementMemory next;
    next.ids.reserve(geometries.size());
    next.symbolBounds.reserve(geometries.size());
    next.risers.reserve(geometries.size());
    for (size_t k = 0; k < geometries.size(); ++k) {
        next.ids.push_back(geometries[k].item.id);
        next.symbolBounds.push_back(geometries[k].visualBounds);
        next.risers.push_back(k < riserCount);
    }
    bool comparable = memory && memory->valid && memory->ids == next.ids;
    std::vector<QRectF> moved;
    if (comparable) {
        for (size_t k = 0; k < geometries.size(); ++k) {
            if (!sameRect(memory->symbolBounds[k], next.symbolBounds[k]) ||
                memory->risers[k] != next.risers[k]) {
                moved.push_back(memory->symbolBounds[k]);
                moved.push_back(next.symbolBounds[k]);
            }
        }
    }

    // What each label is placed from.
    struct Label {
        size_t index;
        QString text;
        qreal fontSize;
    };
    std::vector<Label> labels;
    std::vector<LabelRecord> records;
    const RiserCells risers(stageRect, geometries, riserCount);
    labels.reserve(geometries.size());
    records.reserve(geometries.size());
    // Labels mostly share one font size: its line metrics are looked up once.
    qreal lineFontSize = std::numeric_limits<qreal>::quiet_NaN();
    render::TextMetrics line{};
    for (size_t index = 0; index < geometries.size(); ++index) {
        if (index % 256 == 0 && isCancelled(cancelled)) {
            if (wasCancelled) *wasCancelled = true;
            return {};
        }
        const LegendGeometry& g = geometries[index];
        if (!g.item.style.labelVisible) continue;
        QString text = g.item.legendText();
        if (text.isEmpty()) continue;

        const qreal fontSize = labelFontSize(g.item.style.labelScale);
        const qreal textWidth = render::textWidth(text, fontSize, labelWeight);
        if (fontSize != lineFontSize) {
            line = render::metrics(fontSize, labelWeight);
            lineFontSize = fontSize;
        }
        const QSizeF labelSize(
            std::min(std::max(std::ceil(textWidth) + textAllowance, minimumLabelWidth), maximumLabelWidth),
            std::max(std::ceil(line.ascent + line.descent) + lineAllowance, minimumLabelHeight));

        QRectF allowed = stageRect;
        std::optional<ItemLegendLayout::HostFootprint> footprint;
        const bool isRiser = index < riserCount;
        if (!isRiser) {
            const LegendGeometry* host = nullptr;
            qreal hostArea = 0;
            const QPointF centre = g.rect.center();
            for (const size_t r : risers.at(centre)) {
                const LegendGeometry& riser = geometries[r];
                if (!RiserCells::reach(riser).contains(centre)) continue;
                const ItemLegendLayout::HostFootprint candidate{riser.rect, riser.item.rotationDegrees};
                if (!candidate.contains(centre)) continue;
                const qreal area = std::abs(riser.rect.width() * riser.rect.height());
                if (!host || area < hostArea) {
                    host = &riser;
                    hostArea = area;
                }
            }
            if (host) {
                const QRectF onStage = host->visualBounds.intersected(stageRect);
                if (onStage.width() > hostAreaMinimum && onStage.height() > hostAreaMinimum)
                    allowed = onStage;
                footprint = ItemLegendLayout::HostFootprint{host->rect, host->item.rotationDegrees};
            }
        }
        labels.push_back({index, std::move(text), fontSize});
        records.push_back({isRiser, g.visualBounds, labelSize, allowed, footprint, {}});
    }

    // A pass that keeps the labels of the last one places few afresh,
    // unless most symbols moved (a zoom, another window size), when it keeps
    // hardly any and is placed as a fresh pass is.
    // Helpers start in a crowded pass only, once it turns out to be one;
    // they look up the symbols while the pass adds its labels to its own
    // lists. They stop when the pass ends, however it ends.
    std::shared_ptr<OverlapsAhead> ahead;
    const int helpers = labelPassHelperLimit().load(std::memory_order_relaxed);
    const bool mostSymbolsMoved = moved.size() / 2 > geometries.size() / 2;
    const bool mayStartHelpers =
        (!comparable || mostSymbolsMoved) && helpers > 0 &&
        labels.size() >=
            (helpers >= fewestHelpersCountingLabels ? fewestLabelsAhead : fewestLabelsForOneHelper);
    std::unique_ptr<OverlapsAhead, void (*)(OverlapsAhead*)> stopAhead(nullptr, [](OverlapsAhead* a) {
        if (a) a->stop();
    });
    // One bit for each of the last labels placed afresh whose nearest ring was full.
    std::uint32_t fullRings = 0;
    // The labels placed so far, for helpers that count the symbols only.
    legend::ObstacleGrid placedLabels(stageRect);
    const auto startHelpersAt = [&](size_t first) {
        // The symbols alone, without the labels placed so far.
        auto symbols = std::make_shared<SymbolObstacles>(stageRect);
        for (size_t k = 0; k < geometries.size(); ++k) {
            symbols->everySymbol.add(geometries[k].visualBounds);
            if (k >= riserCount) symbols->notRisers.add(geometries[k].visualBounds);
        }
        for (size_t k = 0; k < first; ++k)
            placedLabels.add(records[k].placement.rect);
        ahead = OverlapsAhead::start(std::move(symbols), records, first, helpers);
    };

    const OverlapsAhead::PassObstacles passObstacles{riserObstacles, symbolObstacles};
    RepeatedLabelSums repeated(records);
    // The labels added to each obstacle list, in order.
    QList<QRectF> riserLabelsPlaced;
    QList<QRectF> labelsPlaced;
    bool crowded = false;
    for (size_t n = 0; n < labels.size(); ++n) {
        // A pass nobody waits for any more ends between two labels.
        if (n % 32 == 0 && isCancelled(cancelled)) {
            if (wasCancelled) *wasCancelled = true;
            return {};
        }
        const size_t index = labels[n].index;
        LabelRecord& record = records[n];
        comparable = comparable && n < memory->labelled.size() && memory->labelled[n] == index;
        const LabelRecord* last = comparable ? &memory->records[n] : nullptr;
        bool kept = false;
        if (last && last->sameInput(record)) {
            const legend::PlacementReach reach = legend::placementReach(
                record.itemRect, record.labelSize, record.allowed, labelGap, record.footprint);
            kept =
                std::none_of(moved.begin(), moved.end(), [&](const QRectF& r) { return reach.touches(r); });
        }
        RepeatedLabelSums::Entry* repeat = repeated.entryOf(record);
        if (kept) {
            record.placement = last->placement;
        } else {
            const legend::Obstacles& obstacles =
                record.isRiser ? static_cast<const legend::Obstacles&>(riserObstacles) : symbolObstacles;
            std::optional<KnownOverlapsOfLabel> known;
            std::optional<RepeatedLabelSums::Known> knownRepeat;
            if (ahead) ahead->reach(n);
            if (repeat)
                knownRepeat.emplace(*repeat, record, record.isRiser ? riserLabelsPlaced : labelsPlaced,
                                    obstacles);
            else if (ahead)
                known.emplace(*ahead, n, placedLabels, passObstacles);
            const bool crowdedBefore = crowded;
            record.placement =
                legend::place(record.itemRect, record.labelSize, record.allowed, labelGap, record.footprint,
                              obstacles, &crowded,
                              knownRepeat ? static_cast<const legend::KnownOverlaps*>(&*knownRepeat)
                              : known     ? &*known
                                          : nullptr);
            if (const auto gaveUpAt = known ? known->gaveUpAt() : std::nullopt)
                ahead->tallied(std::chrono::steady_clock::now() - *gaveUpAt);
            // The nearest ring was full, or not tried as it was full before.
            fullRings = (fullRings << 1) | std::uint32_t(crowdedBefore || crowded);
            if (last && !sameRect(last->placement.rect, record.placement.rect)) {
                moved.push_back(last->placement.rect);
                moved.push_back(record.placement.rect);
            }
        }
        // Risers are labelled first: after the last of them, only the other
        // symbols' list is looked at again.
        if (repeat) repeated.finish(record, *repeat);
        if (index + 1 < riserCount) {
            riserObstacles.add(record.placement.rect);
            riserLabelsPlaced.append(record.placement.rect);
        }
        symbolObstacles.add(record.placement.rect);
        labelsPlaced.append(record.placement.rect);
        if (ahead) {
            ahead->place(n, record.placement.rect);
            placedLabels.add(record.placement.rect);
        }
        result.append({std::move(labels[n].text), labels[n].fontSize, record.placement});
        next.labelled.push_back(index);
        if (!ahead && mayStartHelpers &&
            std::popcount(fullRings & recentLabelsMask) >= fullRingsBeforeHelpers &&
            labels.size() - (n + 1) >= fewestLabelsLeft) {
            startHelpersAt(n + 1);
            stopAhead.reset(ahead.get());
        }
    }
    if (memory) {
        next.records = std::move(records);
        next.valid = true;
        *memory = std::move(next);
    }
    return result;
}

} // namespace

int StageRenderer::setLabelPassHelpers(int count)
{
    return labelPassHelperLimit().exchange(std::clamp(count, 0, labelPassHelpers().maxThreadCount()));
}

QList<StageRenderer::PlacedLabel> StageRenderer::placeLegendLabels(const QList<PlotItem>& items,
                                                                   const StageViewport& viewport)
{
    return placeLabelPass(items, viewport, nullptr);
}

QList<StageRenderer::PlacedLabel> StageRenderer::placeLegendLabels(const QList<PlotItem>& items,
                                                                   const StageViewport& viewport,
                                                                   PlacementMemory& memory)
{
    return placeLabelPass(items, viewport, &memory);
}

// Labels placed ahead of drawing: what they were placed for, where they
// go, and what placed them, which the next placement starts from.
struct PlacedLabelSet {
    LabelPassInput input;
    QList<StageRenderer::PlacedLabel> labels;
    StageRenderer::PlacementMemory memory;

    PlacedLabelSet() = default;
    PlacedLabelSet(const PlacedLabelSet&) = delete;
    PlacedLabelSet& operator=(const PlacedLabelSet&) = delete;
    ~PlacedLabelSet();
};

PlacedLabelSet::~PlacedLabelSet()
{
    // The last pass drawn from these labels goes with them. Nobody holds
    // the pass's lock while a set goes: the pass does not hold sets.
    LastLabelPass& last = lastLabelPass();
    LastLabelPass::Forgotten gone;
    const QMutexLocker lock(&last.mutex);
    if (last.source == this) gone = last.forget();
}

std::shared_ptr<const PlacedLabelSet>
StageRenderer::placeLabelSet(const QList<PlotItem>& items, const StageViewport& viewport,
                             const std::shared_ptr<const PlacedLabelSet>& previous,
                             const std::atomic<bool>* cancelled)
{
    auto set = std::make_shared<PlacedLabelSet>();
    set->input = LabelPassInput(items, viewport);
    if (previous && previous->input == set->input) return previous;
    if (previous) set->memory = previous->memory;
    bool wasCancelled = false;
    set->labels = placeLabelPass(items, viewport, &set->memory, cancelled, &wasCancelled);
    if (wasCancelled) return nullptr;
    return set;
}

bool StageRenderer::labelSetFits(const PlacedLabelSet& labels, const QList<PlotItem>& items,
                                 const StageViewport& viewport)
{
    return labels.input == LabelPassInput(items, viewport);
}

const std::shared_ptr<const PlacedLabelSet>& StageRenderer::noLabels()
{
    static const auto* none = new std::shared_ptr<const PlacedLabelSet>(std::make_shared<PlacedLabelSet>());
    return *none;
}

qsizetype StageRenderer::labelCount(const PlacedLabelSet& labels)
{
    return labels.labels.size();
}

namespace {

// Within a rounding error of each other: a plot panned by d lies at the
// positions it had, plus d, up to the last bits.
bool nearlyEqual(qreal a, qreal b)
{
    return std::abs(a - b) <= 1e-9 * std::max({qreal(1), std::abs(a), std::abs(b)});
}

bool nearlySameRect(const QRectF& a, const QRectF& b)
{
    return nearlyEqual(a.x(), b.x()) && nearlyEqual(a.y(), b.y()) && nearlyEqual(a.width(), b.width()) &&
           nearlyEqual(a.height(), b.height());
}

// What of an item decides its label's text and size.
bool sameLabelOf(const PlotItem& a, const PlotItem& b)
{
    return a.kind == b.kind && a.label == b.label && a.riserHeightMillimeters == b.riserHeightMillimeters &&
           a.style.labelVisible == b.style.labelVisible &&
           (a.style.labelScale == b.style.labelScale ||
            (std::isnan(a.style.labelScale) && std::isnan(b.style.labelScale)));
}

// The labels of `set`, placed for an earlier state of the plot, that still
// fit the drawn `items`: at the same scale, each label whose item lies where
// it lay (the pan added) with the same text, unless a symbol that moved,
// came or changed now lies under it. Labels of the items that moved, came or
// went are left out until their placement is ready, rather than shown
// where their symbol no longer is.
QList<StageRenderer::PlacedLabel> labelsStillFitting(const PlacedLabelSet& set, const QList<PlotItem>& items,
                                                     const StageViewport& viewport)
{
    QList<StageRenderer::PlacedLabel> result;
    const QRectF before = set.input.stage;
    const QRectF now = stageArea(viewport);
    if (!nearlyEqual(before.width(), now.width()) || !nearlyEqual(before.height(), now.height()))
        return result;
    const QPointF shift = now.topLeft() - before.topLeft();
    if (!std::isfinite(shift.x()) || !std::isfinite(shift.y())) return result;

    const StageRenderer::PlacementMemory& memory = set.memory;
    QHash<QUuid, qsizetype> earlier;
    earlier.reserve(set.input.items.size());
    for (qsizetype k = 0; k < set.input.items.size(); ++k)
        earlier.insert(set.input.items[k].id, k);

    // The items whose label may stay, and where the others' symbols lie now.
    QSet<QUuid> unchanged;
    unchanged.reserve(items.size());
    legend::ObstacleGrid changed(now);
    for (qsizetype k = 0; k < items.size(); ++k) {
        const PlotItem& item = items[k];
        const QRectF rect = viewport.screenRect(item);
        const auto found = earlier.constFind(item.id);
        if (found != earlier.cend() && size_t(*found) < set.input.screenRects.size() &&
            nearlySameRect(set.input.screenRects[size_t(*found)].translated(shift), rect) &&
            set.input.items[*found].rotationDegrees == item.rotationDegrees &&
            sameLabelOf(set.input.items[*found], item)) {
            unchanged.insert(item.id);
        } else {
            changed.add(StageRenderer::legendGeometry(item, viewport).visualBounds);
        }
    }
    // A kept label covers no symbol that moved or came, though it may lie
    // where the new placement will not put it.
    result.reserve(set.labels.size());
    for (size_t n = 0; n < memory.labelled.size() && qsizetype(n) < set.labels.size(); ++n) {
        const QUuid& id = memory.ids[memory.labelled[n]];
        if (!unchanged.contains(id)) continue;
        StageRenderer::PlacedLabel label = set.labels[qsizetype(n)];
        label.placement.rect.translate(shift);
        if (label.placement.leaderLine) {
            label.placement.leaderLine->start += shift;
            label.placement.leaderLine->end += shift;
        }
        if (changed.intersectsAny(label.placement.rect)) continue;
        result.append(std::move(label));
    }
    return result;
}

} // namespace

namespace {

// A layer larger than this many device pixels is not kept; the labels are
// drawn directly instead.
constexpr qint64 largestLayer = 4096ll * 4096;

// The device pixels the labels may be drawn on: the device cut to the clip.
// They do not depend on the labels, so that one image serves while they move.
QRect layerPixels(const QPainter& painter, const QTransform& device)
{
    const QPaintDevice* target = painter.paintEngine()->paintDevice();
    if (!target) return {};
    QRectF pixels(0, 0, target->width(), target->height());
    if (painter.hasClipping()) pixels &= device.mapRect(painter.clipBoundingRect()).adjusted(-1, -1, 1, 1);
    if (!(pixels.width() > 0 && pixels.height() > 0) || !(pixels.width() * pixels.height() <= largestLayer))
        return {};
    return pixels.toAlignedRect();
}

// The pictures of the label plates of a layer drawn ahead of the loop that
// puts them on the layer, on the label pass's helper threads, so that the
// loop finds most of them drawn (render::drawReusedPicture). They start
// once the loop turns out to draw pictures afresh, not where it finds them
// kept (a layer drawn again while a symbol is dragged). A helper draws
// each label on an image of one pixel under the layer's transform, which
// makes and keeps the same pictures as drawing it on the layer; it stays at
// most a window of labels ahead of the loop, so that what it drew is still
// kept when the loop comes to it. The loop never waits for the helpers: a
// picture not drawn yet it draws itself. They stop when the loop ends.
class PicturesAhead {
public:
    PicturesAhead(QList<StageRenderer::PlacedLabel> labels, qsizetype first, const QTransform& transform,
                  QPainter::RenderHints hints)
        : m_labels(std::move(labels)), m_transform(transform), m_hints(hints), m_next(first), m_reached(first)
    {
    }

    // Whether helpers may start for a layer of `count` labels at all.
    static bool mayStart(qsizetype count)
    {
        return labelPassHelperLimit().load(std::memory_order_relaxed) > 0 &&
               count >= qsizetype(fewestLabelsAhead);
    }

    // Helpers for the labels from `first` on of a layer drawn under `transform`.
    static std::shared_ptr<PicturesAhead> start(const QList<StageRenderer::PlacedLabel>& labels,
                                                qsizetype first, const QTransform& transform,
                                                QPainter::RenderHints hints)
    {
        const int helpers = labelPassHelperLimit().load(std::memory_order_relaxed);
        if (helpers <= 0) return nullptr;
        auto ahead = std::make_shared<PicturesAhead>(labels, first, transform, hints);
        for (int k = 0; k < helpers; ++k)
            if (!labelPassHelpers().tryStart([ahead, piece = WorkBehindTheWindow()] {
                    runBehindTheWindow();
                    ahead->work();
                }))
                break;
        return ahead;
    }

    // The loop has come to the n-th label.
    void reach(qsizetype n)
    {
        m_reached.store(n, std::memory_order_relaxed);
        if (n % (window / 4) == 0 && m_sleepers.load() > 0) m_reached.notify_all();
    }

    void stop()
    {
        m_stopped.store(true, std::memory_order_relaxed);
        m_reached.store(m_labels.size());
        m_reached.notify_all();
    }

private:
    static constexpr qsizetype window = 1024;

    void work()
    {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        if (pixel.isNull()) return;
        QPainter painter(&pixel);
        painter.setRenderHints(m_hints);
        painter.setTransform(m_transform);
        while (!m_stopped.load(std::memory_order_relaxed)) {
            const qsizetype n = m_next.fetch_add(1, std::memory_order_relaxed);
            if (n >= m_labels.size()) return;
            qsizetype reached = m_reached.load(std::memory_order_relaxed);
            while (n >= reached + window) {
                // Either the loop sees the sleeper, or the sleeper the loop's progress.
                m_sleepers.fetch_add(1);
                reached = m_reached.load();
                if (n >= reached + window) m_reached.wait(reached);
                m_sleepers.fetch_sub(1);
                reached = m_reached.load(std::memory_order_relaxed);
            }
            if (m_stopped.load(std::memory_order_relaxed)) return;
            if (n < reached) continue;
            const StageRenderer::PlacedLabel& label = m_labels[n];
            StageRenderer::drawLabelPlate(label.text, label.placement, painter, label.fontSize, true);
        }
    }

    const QList<StageRenderer::PlacedLabel> m_labels;
    const QTransform m_transform;
    const QPainter::RenderHints m_hints;
    std::atomic<qsizetype> m_next;
    std::atomic<qsizetype> m_reached;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_sleepers{0};
};

// Draws the labels through a layer of device pixels, reusing `layer` when
// it was drawn under the same transform, or drawing it afresh into `layer`.
// Composited over the plot, the layer gives what drawing each label in turn
// gives, as the plates and lines are painted over each other in the same
// order. Returns false, drawing nothing, where a layer cannot stand in:
// vector devices, other composition, a transparent painter, reuse switched off.
// `spare` is an image whose memory may be used for a new layer. Once
// `cancelled` is set, a new layer is left unfinished: nothing is drawn or kept.
bool drawThroughLayer(const QList<StageRenderer::PlacedLabel>& labels, QPainter& painter, LabelLayer& layer,
                      QImage spare, const std::atomic<bool>* cancelled)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (!render::isPictureReuseEnabled() || !engine || engine->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
        return false;
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform inverseWorld = painter.worldTransform().inverted(&invertible);
    const QTransform base = inverseWorld * device;
    if (!invertible || !base.isInvertible() || !device.isInvertible()) return false;
    const QRect pixels = layerPixels(painter, device);
    if (pixels.isEmpty()) return false;

    std::optional<QPainterPath> clip;
    if (painter.hasClipping()) clip = painter.clipPath();
    if (!layer.fits(pixels, device, painter.renderHints(), clip)) {
        QImage image = std::move(spare);
        if (image.size() != pixels.size() || image.format() != QImage::Format_ARGB32_Premultiplied ||
            !image.isDetached())
            image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return false;
        image.fill(Qt::transparent);
        QPainter target(&image);
        target.setRenderHints(painter.renderHints());
        target.setTransform(device * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
        const QTransform transform = target.transform();
        if (clip) target.setClipPath(*clip);
        std::shared_ptr<PicturesAhead> ahead;
        const bool mayStartHelpers = PicturesAhead::mayStart(labels.size());
        // One bit for each of the last labels whose picture was drawn afresh.
        std::uint32_t afresh = 0;
        for (qsizetype n = 0; n < labels.size(); ++n) {
            if (n % 64 == 0 && isCancelled(cancelled)) {
                if (ahead) ahead->stop();
                return true;
            }
            if (ahead) ahead->reach(n);
            const StageRenderer::PlacedLabel& label = labels[n];
            const bool drawn =
                StageRenderer::drawLabelPlate(label.text, label.placement, target, label.fontSize);
            afresh = (afresh << 1) | std::uint32_t(drawn);
            if (!ahead && mayStartHelpers && std::popcount(afresh & recentLabelsMask) >= recentLabels / 2 &&
                labels.size() - (n + 1) >= qsizetype(fewestLabelsLeft))
                ahead = PicturesAhead::start(labels, n + 1, transform, target.renderHints());
        }
        if (ahead) ahead->stop();
        target.end();
        layer = {std::move(image), pixels.topLeft(), device, painter.renderHints(), std::move(clip)};
    }

    // Drawn in device pixels: the world transform undoes what the device
    // adds. The layer holds the clipped labels already; compositing it
    // unclipped is the same and much faster.
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(base.inverted());
    painter.setClipping(false);
    painter.drawImage(QPointF(pixels.topLeft()), layer.image);
    painter.setClipping(layer.clip.has_value());
    painter.setWorldTransform(world);
    return true;
}

} // namespace

namespace {

bool LastLabelPass::drawnFrom(const std::shared_ptr<const PlacedLabelSet>& given,
                              const LabelPassInput& drawn) const
{
    if (!valid || source != given.get()) return false;
    // Nothing of a set without labels is drawn, whatever the plot.
    if (given && given->labels.isEmpty()) return true;
    return input == drawn;
}

} // namespace

void StageRenderer::drawLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport,
                                     QPainter& painter, const std::shared_ptr<const PlacedLabelSet>& given,
                                     const std::atomic<bool>* cancelled)
{
    LastLabelPass& last = lastLabelPass();
    if (items.isEmpty()) {
        // Nothing to label. What the last pass keeps of a plot that has
        // since emptied (its symbols, labels, layer and placement memory) is
        // let go, outside the lock, rather than kept until the next labels.
        LastLabelPass::Forgotten gone;
        const QMutexLocker lock(&last.mutex);
        gone = last.forget();
        return;
    }
    LabelPassInput input(items, viewport);
    QList<PlacedLabel> labels;
    LabelLayer layer;
    QImage spare;
    PlacementMemory memory;
    bool reused = false;
    {
        const QMutexLocker lock(&last.mutex);
        if (last.drawnFrom(given, input)) {
            labels = last.labels;
            layer = last.layer;
            reused = true;
        } else {
            // The last layer is about to be replaced; its memory serves the next.
            spare = std::exchange(last.layer.image, QImage());
            if (!given) memory = std::exchange(last.memory, PlacementMemory());
        }
    }
    if (!reused) {
        bool wasCancelled = false;
        if (!given)
            labels = placeLabelPass(items, viewport, &memory, cancelled, &wasCancelled);
        else if (given->input == input)
            labels = given->labels;
        else
            labels = labelsStillFitting(*given, items, viewport);
        // Half a pass is no pass: nothing of it is drawn or kept.
        if (wasCancelled) return;
    }
    const QImage drawn = layer.image;
    // Labels wholly outside the clip leave no pixel (a band of a frame drawn
    // in bands, a canvas zoomed in).
    QList<PlacedLabel> visibleLabels;
    if (painter.hasClipping()) {
        const QRectF visible = painter.clipBoundingRect().adjusted(-2, -2, 2, 2);
        for (const PlacedLabel& label : std::as_const(labels)) {
            QRectF reach = label.placement.rect;
            if (label.placement.leaderLine)
                reach |=
                    QRectF(label.placement.leaderLine->start, label.placement.leaderLine->end).normalized();
            if (!(reach.right() < visible.left() || reach.left() > visible.right() ||
                  reach.bottom() < visible.top() || reach.top() > visible.bottom()))
                visibleLabels.append(label);
        }
    }
    const QList<PlacedLabel>& shown = painter.hasClipping() ? visibleLabels : labels;
    if (!drawThroughLayer(shown, painter, layer, std::move(spare), cancelled)) {
        for (qsizetype n = 0; n < shown.size(); ++n) {
            if (n % 64 == 0 && isCancelled(cancelled)) return;
            const PlacedLabel& label = shown[n];
            drawLabelPlate(label.text, label.placement, painter, label.fontSize);
        }
    }
    // Unfinished labels are not kept for the next drawing.
    if (isCancelled(cancelled)) return;
    if (!reused || layer.image.constBits() != drawn.constBits()) {
        const QMutexLocker lock(&last.mutex);
        if (!reused) {
            last.input = given && given->labels.isEmpty() ? LabelPassInput() : std::move(input);
            last.labels = std::move(labels);
            last.valid = true;
            last.layer = std::move(layer);
            // Labels placed beforehand keep their own memory.
            if (!given) last.memory = std::move(memory);
            last.source = given.get();
        } else if (last.drawnFrom(given, input)) {
            last.layer = std::move(layer);
        }
    }
}

bool StageRenderer::drawLabelPlate(const QString& text, const ItemLegendLayout::Placement& placement,
                                   QPainter& painter, qreal fontSize, bool ahead)
{
    const render::Palette& colors = render::palette();
    static const QPen leaderPen(render::withAlpha(colors.ink, 0.3), 0.5, Qt::SolidLine, Qt::FlatCap);
    static const QBrush plateBrush(render::withAlpha(colors.paper, 0.85));

    // Only the pen changes; it is put back afterwards.
    const QPen pen = painter.pen();
    if (placement.leaderLine) {
        painter.setPen(leaderPen);
        drawLeaderLine(painter, placement.leaderLine->start, placement.leaderLine->end);
    }
    painter.setPen(pen);

    // Plate and text are drawn about the plate's centre, so that the picture
    // of a label can be reused wherever the same text lands.
    const QPointF centre = placement.rect.center();
    const QRectF local = placement.rect.translated(-centre);
    const QTransform world = painter.worldTransform();
    painter.translate(centre);
    const QString key = QStringLiteral("label\n%1\n").arg(fontSize) + text;
    const bool afresh = render::drawReusedPicture(
        painter, key, local,
        [&](QPainter& target) {
            const QBrush previous = target.brush();
            const QPen previousPen = target.pen();
            target.setPen(Qt::NoPen);
            target.setBrush(plateBrush);
            target.drawRoundedRect(local, 2, 2);
            target.setBrush(previous);
            target.setPen(previousPen);
            render::drawText(target, text, local.adjusted(3, 1, -3, -1), fontSize, labelWeight, colors.ink,
                             Qt::AlignHCenter);
        },
        ahead ? render::PictureKeeping::always : render::PictureKeeping::onSecondSight,
        // A plate's picture is kept once it is drawn at another place too:
        // the same text on another label, or the label moved.
        qHashMulti(0, placement.rect.x(), placement.rect.y()) | 1);
    painter.setWorldTransform(world);
    return afresh;
}

} // namespace rivora
