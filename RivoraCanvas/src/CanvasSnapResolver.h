#pragma once

// Snapping of move offsets to the stage and to other symbols, with the
// alignment guides the canvas shows while a move is under way.

#include <RivoraCanvas/CanvasAlignmentGuide.h>
#include <RivoraCore/RivoraProject.h>

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace rivora {

// An axis-aligned box in stage millimetres.
struct CanvasBounds {
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;

    bool operator==(const CanvasBounds&) const = default;
};

namespace CanvasSnapResolver {

enum class AnchorKind { center, edge };
// In ties the stage ranks before a symbol.
enum class ReferenceKind { stage, item };

// One snap line of the moving selection on one axis.
struct Anchor {
    double position = 0;
    AnchorKind kind = AnchorKind::center;
};

// One snap line of the stage or of a reference symbol on one axis.
struct Target {
    Anchor anchor;
    ReferenceKind referenceKind = ReferenceKind::stage;
    int referenceOrder = 0;                        // 0 for the stage, else the symbol's index in the project
    std::pair<double, double> perpendicularBounds; // the reference's extent along the other axis
};

// The winner on one axis.
struct Match {
    double offset = 0; // target position minus anchor position
    Target target;
    int involvesEdge = 0; // 0 when both lines are centre lines
    int movingAnchorIndex = 0;
};

struct Resolution {
    QList<CanvasAlignmentGuide> guides;
    StagePoint offset;
};

// The union of the symbols' boxes turned by their rotation; none for no symbols.
std::optional<CanvasBounds> rotatedBounds(const QList<PlotItem>& items);

// Snap lines along x (centre, left, right) of the stage and then of each
// reference, in order; targetsY likewise with centre, top and bottom.
std::vector<Target> targetsX(const QList<std::pair<int, PlotItem>>& references, double stageMinX,
                             double stageMaxX, double stageMinY, double stageMaxY);
std::vector<Target> targetsY(const QList<std::pair<int, PlotItem>>& references, double stageMinX,
                             double stageMaxX, double stageMinY, double stageMaxY);

// The closest anchor/target pair within the threshold: on equal distance a
// centre-to-centre pair, then the stage, then the lower reference order, then
// the lower anchor index wins; full ties keep the first found.
std::optional<Match> bestMatch(const std::vector<Anchor>& anchors, const std::vector<Target>& targets,
                               double threshold);

// The offset a move of `movingItemIDs` by `proposedOffset` uses, and its
// guides. Axes that do not snap are rounded to half the grid spacing when grid
// snapping is on. Bypass, no moving symbols, or geometry that is not finite
// give the proposed offset unchanged and no guides.
Resolution resolve(const RivoraProject& project, const QSet<QUuid>& movingItemIDs, bool gridSnappingEnabled,
                   bool bypass, bool keepsMovingItemsAsReferences, const StagePoint& proposedOffset,
                   double threshold);

} // namespace CanvasSnapResolver

} // namespace rivora
