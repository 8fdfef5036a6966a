/*
 * Chooses a position for a new symbol and builds the symbol itself. snappedCenter provides a
 * starting point, newSymbolPosition tries the spots that candidate computes around it until one is
 * free, and newSymbol fills in an item from the catalogue entry. The functions keep no state and
 * do not add the item to a project.
 */
#include "editing/SymbolPlacement.h"

#include "editing/SymbolInsertion.h"

#include <algorithm>
#include <cmath>

namespace tarvelo::SymbolPlacement {

using namespace rivora;

namespace {

double clampedAxis(double value, double halfExtent)
{
    // min/max rather than std::clamp: the half extent is never negative here.
    return std::min(std::max(value, -halfExtent), halfExtent);
}

} // namespace

StagePoint snappedCenter(const std::optional<StagePoint>& visibleCenter, double gridSpacing, bool gridLocking)
{
    const StagePoint center = visibleCenter.value_or(StagePoint::zero());
    // Written as a negated comparison so that a NaN spacing also returns the centre unrounded;
    // zero is caught before the division.
    if (!gridLocking || !(gridSpacing >= 1)) return center;
    // With spacing 500, (740, -750) becomes (500, -1000).
    return {gridSpacing * std::round(center.x / gridSpacing),
            gridSpacing * std::round(center.y / gridSpacing)};
}

StagePoint candidate(const StagePoint& center, double step, int n, const StageSize& stageSize)
{
    // Eight spots run diagonally from the centre, then each further row starts one step to the
    // right. With step 250, n = 10 is column 2 of row 1, which gives 750 across and 500 down the y
    // axis.
    const int column = n % 8;
    const int row = n / 8;
    // A negative stage size counts as zero, which keeps the range for clampedAxis in order.
    const double halfWidth = std::max(stageSize.width / 2, 0.0);
    const double halfDepth = std::max(stageSize.height / 2, 0.0);
    return {clampedAxis(center.x + step * (column + row), halfWidth),
            clampedAxis(center.y + step * column, halfDepth)};
}

StagePoint newSymbolPosition(const RivoraProject& project, const StagePoint& center, bool gridLocking)
{
    const double spacing = project.stage.gridSpacingMillimeters;
    // A locked grid of 100 is used as it is, while one of 50 would crowd the spots and gives way
    // to 250.
    const double step = gridLocking && spacing >= minimumGridStep ? spacing : defaultStep;
    for (int n = 0; n < checkedCandidates; ++n) {
        const StagePoint spot = candidate(center, step, n, project.stage.size);
        if (!isPositionOccupied(spot, project.items)) return spot;
    }
    // This spot may be occupied, but the caller is sure to get a position.
    return candidate(center, step, checkedCandidates, project.stage.size);
}

PlotItem newSymbol(const SymbolDescriptor& descriptor, const StagePoint& position, const QUuid& layerID,
                   AudienceEdge audienceEdge)
{
    // Fields not set below keep the defaults of PlotItem.
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = descriptor.kind;
    item.assetID = descriptor.id;
    item.position = position;
    item.size = descriptor.defaultSize;
    // Symbols that do not face the audience (boxes, stools, tables …) get 0.
    item.rotationDegrees = descriptor.defaultRotation(audienceEdge);
    item.layerID = layerID;
    item.label = descriptor.defaultLabel;
    item.style.tintHex.reset();
    item.style.labelVisible = true;
    item.style.labelScale = 1;
    return item;
}

} // namespace tarvelo::SymbolPlacement
