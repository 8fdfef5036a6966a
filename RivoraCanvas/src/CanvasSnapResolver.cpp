#include "CanvasSnapResolver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace rivora {

namespace {

using CanvasSnapResolver::Anchor;
using CanvasSnapResolver::AnchorKind;
using CanvasSnapResolver::Match;
using CanvasSnapResolver::ReferenceKind;
using CanvasSnapResolver::Target;

constexpr double tieTolerance = 0.000001;

// |cos| and |sin| of recent rotations. Plots repeat a few angles (0, 90, ...)
// over many symbols; the same angle always gives the same values.
class TurnCache {
public:
    std::pair<double, double> absCosSin(double degrees)
    {
        // An unturned symbol needs no trigonometry (cos 0 and sin 0 are exact).
        if (degrees == 0) return {1, 0};
        const quint64 bits = std::bit_cast<quint64>(degrees);
        const size_t slot = size_t((bits * 0x9E3779B97F4A7C15ull) >> 60); // 16 slots
        Entry& entry = m_entries[slot];
        if (!entry.valid || entry.degrees != degrees) {
            const double theta = degrees * std::numbers::pi / 180;
            entry = {degrees, std::abs(std::cos(theta)), std::abs(std::sin(theta)), true};
        }
        return {entry.c, entry.s};
    }

private:
    struct Entry {
        double degrees = 0;
        double c = 1;
        double s = 0;
        bool valid = false;
    };
    std::array<Entry, 16> m_entries{};
};

CanvasBounds rotatedBox(const PlotItem& item, TurnCache& turns)
{
    const auto [c, s] = turns.absCosSin(item.rotationDegrees);
    const double w = item.size.width;
    const double h = item.size.height;
    const double hx = (c * w + s * h) / 2;
    const double hy = (s * w + c * h) / 2;
    const double x = item.position.x;
    const double y = item.position.y;
    return {x - hx, x + hx, y - hy, y + hy};
}

CanvasBounds rotatedBox(const PlotItem& item)
{
    TurnCache turns;
    return rotatedBox(item, turns);
}

// Widens `box` to take in `b` as well.
void widen(CanvasBounds& box, const CanvasBounds& b)
{
    box.minX = std::min(box.minX, b.minX);
    box.maxX = std::max(box.maxX, b.maxX);
    box.minY = std::min(box.minY, b.minY);
    box.maxY = std::max(box.maxY, b.maxY);
}

bool isFinite(const CanvasBounds& b)
{
    return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY);
}

// The centre and both x edges of a reference, each spanning its extent in y.
void appendTargets(std::vector<Target>& targets, ReferenceKind kind, int order, const CanvasBounds& b)
{
    const std::pair<double, double> range{b.minY, b.maxY};
    targets.push_back({{(b.minX + b.maxX) / 2, AnchorKind::center}, kind, order, range});
    targets.push_back({{b.minX, AnchorKind::edge}, kind, order, range});
    targets.push_back({{b.maxX, AnchorKind::edge}, kind, order, range});
}

// The bounds with x and y swapped, so that the horizontal lines are found as
// the vertical ones are.
CanvasBounds transposed(const CanvasBounds& b)
{
    return {b.minY, b.maxY, b.minX, b.maxX};
}

// The vertical target lines of the stage and the references; with `transpose`
// the horizontal ones.
std::vector<Target> targetsAcrossX(const QList<std::pair<int, PlotItem>>& references,
                                   const CanvasBounds& stage, bool transpose)
{
    const auto oriented = [transpose](const CanvasBounds& b) { return transpose ? transposed(b) : b; };
    std::vector<Target> targets;
    targets.reserve(size_t(3 + 3 * references.size()));
    appendTargets(targets, ReferenceKind::stage, 0, oriented(stage));
    for (const auto& [index, item] : references)
        appendTargets(targets, ReferenceKind::item, index, oriented(rotatedBox(item)));
    return targets;
}

// Whether `candidate`, at the same distance within the tolerance, ranks before `best`.
bool ranksBeforeOnTie(const Match& candidate, const Match& best)
{
    if (candidate.involvesEdge != best.involvesEdge) return candidate.involvesEdge < best.involvesEdge;
    if (candidate.target.referenceKind != best.target.referenceKind)
        return candidate.target.referenceKind == ReferenceKind::stage;
    if (candidate.target.referenceOrder != best.target.referenceOrder)
        return candidate.target.referenceOrder < best.target.referenceOrder;
    return candidate.movingAnchorIndex < best.movingAnchorIndex;
}

// Keeps the best candidate seen so far. A candidate replaces it only when it
// ranks higher, so of fully tied pairs the first one offered wins.
class MatchFinder {
public:
    explicit MatchFinder(double threshold) : m_threshold(threshold) {}

    void consider(const Anchor& anchor, int anchorIndex, const Target& target)
    {
        const double d = std::abs(target.anchor.position - anchor.position);
        if (!(d <= m_threshold)) return; // a distance that is not a number is no candidate
        const int involvesEdge =
            anchor.kind == AnchorKind::center && target.anchor.kind == AnchorKind::center ? 0 : 1;
        Match candidate{target.anchor.position - anchor.position, target, involvesEdge, anchorIndex};
        bool replaces = !m_best;
        if (m_best) {
            if (std::abs(d - m_bestDistance) > tieTolerance)
                replaces = d < m_bestDistance;
            else
                replaces = ranksBeforeOnTie(candidate, *m_best);
        }
        if (replaces) {
            m_best = candidate;
            m_bestDistance = d;
        }
    }

    const std::optional<Match>& best() const { return m_best; }

private:
    double m_threshold;
    std::optional<Match> m_best;
    double m_bestDistance = 0;
};

double roundedToStep(double value, double step)
{
    return step * std::round(value / step);
}

} // namespace

std::optional<CanvasBounds> CanvasSnapResolver::rotatedBounds(const QList<PlotItem>& items)
{
    if (items.isEmpty()) return std::nullopt;
    CanvasBounds result = rotatedBox(items.first());
    for (qsizetype i = 1; i < items.size(); ++i)
        widen(result, rotatedBox(items[i]));
    return result;
}

std::vector<Target> CanvasSnapResolver::targetsX(const QList<std::pair<int, PlotItem>>& references,
                                                 double stageMinX, double stageMaxX, double stageMinY,
                                                 double stageMaxY)
{
    return targetsAcrossX(references, {stageMinX, stageMaxX, stageMinY, stageMaxY}, false);
}

std::vector<Target> CanvasSnapResolver::targetsY(const QList<std::pair<int, PlotItem>>& references,
                                                 double stageMinX, double stageMaxX, double stageMinY,
                                                 double stageMaxY)
{
    return targetsAcrossX(references, {stageMinX, stageMaxX, stageMinY, stageMaxY}, true);
}

std::optional<Match> CanvasSnapResolver::bestMatch(const std::vector<Anchor>& anchors,
                                                   const std::vector<Target>& targets, double threshold)
{
    MatchFinder finder(threshold);
    for (size_t a = 0; a < anchors.size(); ++a)
        for (const Target& target : targets)
            finder.consider(anchors[a], int(a), target);
    return finder.best();
}

CanvasSnapResolver::Resolution CanvasSnapResolver::resolve(const RivoraProject& project,
                                                           const QSet<QUuid>& movingItemIDs,
                                                           bool gridSnappingEnabled, bool bypass,
                                                           bool keepsMovingItemsAsReferences,
                                                           const StagePoint& proposedOffset, double threshold)
{
    const Resolution unchanged{{}, proposedOffset};
    if (movingItemIDs.isEmpty() || bypass) return unchanged;
    const double dx = proposedOffset.x;
    const double dy = proposedOffset.y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return unchanged;

    // Projects have few layers and usually few moving symbols: comparing
    // against short lists is cheaper than hashing every symbol's ids.
    std::vector<QUuid> visibleLayers;
    for (const PlotLayer& layer : project.layers)
        if (layer.isVisible) visibleLayers.push_back(layer.id);
    const std::vector<QUuid> fewMoving =
        movingItemIDs.size() <= 8 ? std::vector<QUuid>(movingItemIDs.cbegin(), movingItemIDs.cend())
                                  : std::vector<QUuid>();
    auto isMovingID = [&](const QUuid& id) {
        if (fewMoving.empty()) return movingItemIDs.contains(id);
        return std::find(fewMoving.cbegin(), fewMoving.cend(), id) != fewMoving.cend();
    };
    auto isVisibleLayer = [&](const QUuid& id) {
        return std::find(visibleLayers.cbegin(), visibleLayers.cend(), id) != visibleLayers.cend();
    };

    const double halfWidth = project.stage.size.width / 2;
    const double halfHeight = project.stage.size.height / 2;
    if (!std::isfinite(halfWidth) || !std::isfinite(halfHeight)) return unchanged;

    // First pass: the box of the moving symbols.
    TurnCache turns;
    std::optional<CanvasBounds> moving;
    for (const PlotItem& item : project.items) {
        if (!isMovingID(item.id)) continue;
        const CanvasBounds b = rotatedBox(item, turns);
        // Geometry that is not finite would give ranges and guides that mean nothing.
        if (!isFinite(b)) return unchanged;
        if (!moving)
            moving = b;
        else
            widen(*moving, b);
    }
    if (!moving) return unchanged;
    const CanvasBounds& box = *moving;

    double gx = dx;
    double gy = dy;
    const double spacing = project.stage.gridSpacingMillimeters;
    if (gridSnappingEnabled && spacing > 0 && std::isfinite(spacing)) {
        gx = roundedToStep(dx, spacing / 2);
        gy = roundedToStep(dy, spacing / 2);
    }

    // Both anchor lists use the proposed offset, not the rounded one.
    const std::array<Anchor, 3> anchorsX{{{((dx + box.minX) + (dx + box.maxX)) / 2, AnchorKind::center},
                                          {dx + box.minX, AnchorKind::edge},
                                          {dx + box.maxX, AnchorKind::edge}}};
    const std::array<Anchor, 3> anchorsY{{{((dy + box.minY) + (dy + box.maxY)) / 2, AnchorKind::center},
                                          {dy + box.minY, AnchorKind::edge},
                                          {dy + box.maxY, AnchorKind::edge}}};

    // Second pass: the targets of the stage and of each reference, offered as
    // they are made instead of being collected first. Within one anchor they
    // come in list order, so ties are decided as by bestMatch.
    MatchFinder matchX(threshold);
    MatchFinder matchY(threshold);
    std::vector<Target> targets;
    targets.reserve(3);
    auto offer = [](MatchFinder& finder, const std::array<Anchor, 3>& anchors,
                    const std::vector<Target>& lines) {
        for (const Target& target : lines)
            for (int a = 0; a < 3; ++a)
                finder.consider(anchors[size_t(a)], a, target);
    };
    const CanvasBounds stage{-halfWidth, halfWidth, -halfHeight, halfHeight};
    appendTargets(targets, ReferenceKind::stage, 0, stage);
    offer(matchX, anchorsX, targets);
    targets.clear();
    appendTargets(targets, ReferenceKind::stage, 0, transposed(stage));
    offer(matchY, anchorsY, targets);
    for (qsizetype i = 0; i < project.items.size(); ++i) {
        const PlotItem& item = project.items[i];
        if (!isVisibleLayer(item.layerID)) continue;
        if (!keepsMovingItemsAsReferences && isMovingID(item.id)) continue;
        const CanvasBounds b = rotatedBox(item, turns);
        if (!isFinite(b)) return unchanged;
        targets.clear();
        appendTargets(targets, ReferenceKind::item, int(i), b);
        offer(matchX, anchorsX, targets);
        targets.clear();
        appendTargets(targets, ReferenceKind::item, int(i), transposed(b));
        offer(matchY, anchorsY, targets);
    }

    const std::optional<Match>& bestX = matchX.best();
    const std::optional<Match>& bestY = matchY.best();
    Resolution result;
    result.offset = {bestX ? dx + bestX->offset : gx, bestY ? dy + bestY->offset : gy};
    const double fx = result.offset.x;
    const double fy = result.offset.y;
    if (bestX) {
        const auto& range = bestX->target.perpendicularBounds;
        result.guides.append({CanvasAlignmentGuide::Axis::vertical, bestX->target.anchor.position,
                              std::min(range.first, box.minY + fy), std::max(box.maxY + fy, range.second)});
    }
    if (bestY) {
        const auto& range = bestY->target.perpendicularBounds;
        result.guides.append({CanvasAlignmentGuide::Axis::horizontal, bestY->target.anchor.position,
                              std::min(range.first, box.minX + fx), std::max(box.maxX + fx, range.second)});
    }
    return result;
}

} // namespace rivora
