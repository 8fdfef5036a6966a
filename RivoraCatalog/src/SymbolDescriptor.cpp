#include <RivoraCatalog/SymbolDescriptor.h>

namespace rivora {

bool SymbolDescriptor::isTieredChoirRiser() const
{
    return id == QLatin1String("tvl.staging.riser.three-tier-choir-riser.v1") ||
           id == QLatin1String("tvl.staging.riser.curved-choir-riser.v1");
}

bool SymbolDescriptor::usesTopDownRiserPlan() const
{
    return kind == PlotItemKind::riser && shape == BuiltInSymbolShape::riser && !isTieredChoirRiser();
}

bool SymbolDescriptor::followsAudienceOrientation() const
{
    if (id == QLatin1String("tvl.staging.furniture.dj-table.v1")) return true;
    switch (shape) {
    case BuiltInSymbolShape::inEar:
    case BuiltInSymbolShape::diBox:
    case BuiltInSymbolShape::stageBox:
    case BuiltInSymbolShape::powerDrop:
    case BuiltInSymbolShape::cableRamp:
    case BuiltInSymbolShape::networkNode:
    case BuiltInSymbolShape::stool:
    case BuiltInSymbolShape::table:
        return false;
    default:
        return true;
    }
}

double SymbolDescriptor::artworkFacingCorrectionDegrees() const
{
    if (id == QLatin1String("tvl.staging.furniture.dj-table.v1") ||
        id == QLatin1String("tvl.backline.rig.laptop-stand.v1") ||
        id == QLatin1String("tvl.backline.rig.tablet-stand.v1") ||
        id == QLatin1String("tvl.backline.rig.instrument-workstation.v1"))
        return 180;
    switch (shape) {
    case BuiltInSymbolShape::drumKit:
    case BuiltInSymbolShape::jazzDrumKit:
    case BuiltInSymbolShape::electronicDrums:
    case BuiltInSymbolShape::percussion:
    case BuiltInSymbolShape::keyboard:
    case BuiltInSymbolShape::grandPiano:
    case BuiltInSymbolShape::uprightPiano:
    case BuiltInSymbolShape::organ:
    case BuiltInSymbolShape::pedalboard:
    case BuiltInSymbolShape::display:
    case BuiltInSymbolShape::musicStand:
        return 180;
    default:
        return 0;
    }
}

double audienceEdgeAngle(AudienceEdge edge)
{
    switch (edge) {
    case AudienceEdge::top:
        return 180;
    case AudienceEdge::right:
        return -90;
    case AudienceEdge::bottom:
        return 0;
    case AudienceEdge::left:
        return 90;
    }
    return 0;
}

double SymbolDescriptor::defaultRotation(AudienceEdge facing) const
{
    if (!followsAudienceOrientation()) return 0;
    // Not reduced to a range: a drum kit facing an audience at the top gets 360.
    return audienceEdgeAngle(facing) + artworkFacingCorrectionDegrees();
}

double SymbolDescriptor::rotationAdjustment(AudienceEdge from, AudienceEdge to) const
{
    if (!followsAudienceOrientation()) return 0;
    return audienceEdgeAngle(to) - audienceEdgeAngle(from);
}

size_t qHash(const SymbolDescriptor& d, size_t seed) noexcept
{
    return qHashMulti(seed, d.id, d.name, d.category, static_cast<int>(d.kind), d.shape, d.defaultSize.width,
                      d.defaultSize.height, d.defaultLabel);
}

} // namespace rivora
