#include "CanvasSnapResolver.h"

#include <algorithm>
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

CanvasBounds rotatedBox(const PlotItem& item)
{
    const double theta = item.rotationDegrees * std::numbers::pi / 180;
    const double c = std::abs(std::cos(theta));
    const double s = std::abs(std::sin(theta));
    const double w = item.size.width;
    const double h = item.size.height;
    const double hx = (c * w + s * h) / 2;
    const double hy = (s * w + c * h) / 2;
    const double x = item.position.x;
    const double y = item.position.y;
    return {x - hx, x + hx, y - hy, y + hy};
}

bool isFinite(const CanvasBounds& b)
{
    return std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY);
}

void appendStageTargets(std::vector<Target>& targets, double min, double max, double perpendicularMin,
                        double perpendicularMax)
{
    const std::pair<double, double> range{perpendicularMin, perpendicularMax};
    targets.push_back({{(min + max) / 2, AnchorKind::center}, ReferenceKind::stage, 0, range});
    targets.push_back({{min, AnchorKind::edge}, ReferenceKind::stage, 0, range});
    targets.push_back({{max, AnchorKind::edge}, ReferenceKind::stage, 0, range});
}

void appendItemTargets(std::vector<Target>& targets, int order, double min, double max,
                       double perpendicularMin, double perpendicularMax)
{
    const std::pair<double, double> range{perpendicularMin, perpendicularMax};
    targets.push_back({{(min + max) / 2, AnchorKind::center}, ReferenceKind::item, order, range});
    targets.push_back({{min, AnchorKind::edge}, ReferenceKind::item, order, range});
    targets.push_back({{max, AnchorKind::edge}, ReferenceKind::item, order, range});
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

double roundedToStep(double value, double step)
{
    return step * std::round(value / step);
}

} // namespace

std::optional<CanvasBounds> CanvasSnapResolver::rotatedBounds(const QList<PlotItem>& items)
{
    if (items.isEmpty()) return std::nullopt;
    CanvasBounds result = rotatedBox(items.first());
    for (qsizetype i = 1; i < items.size(); ++i) {
        const CanvasBounds b = rotatedBox(items[i]);
        result.minX = std::min(result.minX, b.minX);
        result.maxX = std::max(result.maxX, b.maxX);
        result.minY = std::min(result.minY, b.minY);
        result.maxY = std::max(result.maxY, b.maxY);
    }
    return result;
}

std::vector<Target> CanvasSnapResolver::targetsX(const QList<std::pair<int, PlotItem>>& references,
                                                 double stageMinX, double stageMaxX, double stageMinY,
                                                 double stageMaxY)
{
    std::vector<Target> targets;
    targets.reserve(size_t(3 + 3 * references.size()));
    appendStageTargets(targets, stageMinX, stageMaxX, stageMinY, stageMaxY);
    for (const auto& [index, item] : references) {
        const CanvasBounds b = rotatedBox(item);
        appendItemTargets(targets, index, b.minX, b.maxX, b.minY, b.maxY);
    }
    return targets;
}

std::vector<Target> CanvasSnapResolver::targetsY(const QList<std::pair<int, PlotItem>>& references,
                                                 double stageMinX, double stageMaxX, double stageMinY,
                                                 double stageMaxY)
{
    std::vector<Target> targets;
    targets.reserve(size_t(3 + 3 * references.size()));
    appendStageTargets(targets, stageMinY, stageMaxY, stageMinX, stageMaxX);
    for (const auto& [index, item] : references) {
        const CanvasBounds b = rotatedBox(item);
        appendItemTargets(targets, index, b.minY, b.maxY, b.minX, b.maxX);
    }
    return targets;
}

std::optional<Match> CanvasSnapResolver::bestMatch(const std::vector<Anchor>& anchors,
                                                   const std::vector<Target>& targets, double threshold)
{
    std::optional<Match> best;
    double bestDistance = 0;
    for (size_t a = 0; a < anchors.size(); ++a) {
        const Anchor& anchor = anchors[a];
        for (const Target& target : targets) {
            const double d = std::abs(target.anchor.position - anchor.position);
            if (!(d <= threshold)) continue; // a distance that is not a number is no candidate
            const int involvesEdge =
                anchor.kind == AnchorKind::center && target.anchor.kind == AnchorKind::center ? 0 : 1;
            Match candidate{target.anchor.position - anchor.position, target, involvesEdge, int(a)};
            bool replaces = !best;
            if (best) {
                if (std::abs(d - bestDistance) > tieTolerance)
                    replaces = d < bestDistance;
                else
                    replaces = ranksBeforeOnTie(candidate, *best);
            }
            if (replaces) {
                best = candidate;
                bestDistance = d;
            }
        }
    }
    return best;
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

    QSet<QUuid> visibleLayers;
    for (const PlotLayer& layer : project.layers)
        if (layer.isVisible) visibleLayers.insert(layer.id);

    // One pass over the symbols: the moving ones make up the box that moves,
    // those on visible layers are the references. Boxes are computed once and
    // fill both axes' targets.
    const double halfWidth = project.stage.size.width / 2;
    const double halfHeight = project.stage.size.height / 2;
    if (!std::isfinite(halfWidth) || !std::isfinite(halfHeight)) return unchanged;
    std::vector<Target> targetsAlongX;
    std::vector<Target> targetsAlongY;
    targetsAlongX.reserve(size_t(3 + 3 * project.items.size()));
    targetsAlongY.reserve(size_t(3 + 3 * project.items.size()));
    appendStageTargets(targetsAlongX, -halfWidth, halfWidth, -halfHeight, halfHeight);
    appendStageTargets(targetsAlongY, -halfHeight, halfHeight, -halfWidth, halfWidth);

    std::optional<CanvasBounds> moving;
    for (qsizetype i = 0; i < project.items.size(); ++i) {
        const PlotItem& item = project.items[i];
        const bool isMoving = movingItemIDs.contains(item.id);
        const bool isReference =
            (!isMoving || keepsMovingItemsAsReferences) && visibleLayers.contains(item.layerID);
        if (!isMoving && !isReference) continue;
        const CanvasBounds b = rotatedBox(item);
        // Geometry that is not finite would give ranges and guides that mean nothing.
        if (!isFinite(b)) return unchanged;
        if (isMoving) {
            if (!moving) {
                moving = b;
            } else {
                moving->minX = std::min(moving->minX, b.minX);
                moving->maxX = std::max(moving->maxX, b.maxX);
                moving->minY = std::min(moving->minY, b.minY);
                moving->maxY = std::max(moving->maxY, b.maxY);
            }
        }
        if (isReference) {
            appendItemTargets(targetsAlongX, int(i), b.minX, b.maxX, b.minY, b.maxY);
            appendItemTargets(targetsAlongY, int(i), b.minY, b.maxY, b.minX, b.maxX);
        }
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

    const std::vector<Anchor> anchorsX{{((dx + box.minX) + (dx + box.maxX)) / 2, AnchorKind::center},
                                       {dx + box.minX, AnchorKind::edge},
                                       {dx + box.maxX, AnchorKind::edge}};
    const std::vector<Anchor> anchorsY{{((dy + box.minY) + (dy + box.maxY)) / 2, AnchorKind::center},
                                       {dy + box.minY, AnchorKind::edge},
                                       {dy + box.maxY, AnchorKind::edge}};
    const std::optional<Match> matchX = bestMatch(anchorsX, targetsAlongX, threshold);
    const std::optional<Match> matchY = bestMatch(anchorsY, targetsAlongY, threshold);

    Resolution result;
    result.offset = {matchX ? dx + matchX->offset : gx, matchY ? dy + matchY->offset : gy};
    const double fx = result.offset.x;
    const double fy = result.offset.y;
    if (matchX) {
        const auto& range = matchX->target.perpendicularBounds;
        result.guides.append({CanvasAlignmentGuide::Axis::vertical, matchX->target.anchor.position,
                              std::min(range.first, box.minY + fy), std::max(box.maxY + fy, range.second)});
    }
    if (matchY) {
        const auto& range = matchY->target.perpendicularBounds;
        result.guides.append({CanvasAlignmentGuide::Axis::horizontal, matchY->target.anchor.position,
                              std::min(range.first, box.minX + fx), std::max(box.maxX + fx, range.second)});
    }
    return result;
}

} // namespace rivora
