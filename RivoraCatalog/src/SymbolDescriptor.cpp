/*
 * Derives a symbol's behaviour from its identifier, kind and shape: how it turns, whether it is
 * drawn as a riser plan, what a search finds and how high it supports things. Where both
 * identifier and shape decide a rotation rule, the identifier is tested first and overrides the
 * shape. Aliases and recorded support heights come from the shared profile index, while the
 * functions in catalogrules take such data as arguments.
 */
#include <RivoraCatalog/SymbolDescriptor.h>

#include "CatalogIndex.h"
#include "CatalogRules.h"
#include "CatalogText.h"

#include <RivoraCatalog/StageCatalogExpansion.h>

namespace rivora {

namespace {

bool idIsOneOf(const QString& id, std::initializer_list<const char*> candidates)
{
    // Canonically equivalent spellings of an identifier count as equal.
    const QString key = catalogtext::canonicalIdentifier(id);
    // Only the identifier is brought into canonical form, so the candidates must already be
    // written in it.
    for (const char* candidate : candidates)
        if (key == QLatin1String(candidate)) return true;
    return false;
}

} // namespace

bool SymbolDescriptor::isTieredChoirRiser() const
{
    return idIsOneOf(
        id, {"tvl.staging.riser.three-tier-choir-riser.v1", "tvl.staging.riser.curved-choir-riser.v1"});
}

bool SymbolDescriptor::usesTopDownRiserPlan() const
{
    return kind == PlotItemKind::riser && shape == BuiltInSymbolShape::riser && !isTieredChoirRiser();
}

bool SymbolDescriptor::followsAudienceOrientation() const
{
    // The DJ table has the table shape, which the switch below would exclude from turning.
    if (idIsOneOf(id, {"tvl.staging.furniture.dj-table.v1"})) return true;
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
    // A shape added later follows the audience unless it is listed above.
    default:
        return true;
    }
}

double SymbolDescriptor::artworkFacingCorrectionDegrees() const
{
    // inferredShape gives these identifiers shapes that the switch below leaves at 0, so they need
    // naming here.
    if (idIsOneOf(id, {"tvl.staging.furniture.dj-table.v1", "tvl.backline.rig.laptop-stand.v1",
                       "tvl.backline.rig.tablet-stand.v1", "tvl.backline.rig.instrument-workstation.v1"}))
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
    // Reached only by a value outside the four enumerators, which then counts as bottom.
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
    // The artwork correction is part of both the old and the new rotation and cancels out. From
    // top to left this is 90 - 180 = -90.
    return audienceEdgeAngle(to) - audienceEdgeAngle(from);
}

QStringList SymbolDescriptor::searchAliases() const
{
    const StageSymbolProfile* profile = StageCatalogExpansion::sharedProfileIndex().find(id);
    return profile ? profile->aliases : QStringList();
}

bool SymbolDescriptor::matches(const QString& search) const
{
    // The library tests every symbol against the same text in a row: keep the
    // last parsed text per thread instead of parsing it again for each symbol.
    thread_local QString lastSearch;
    // The starting pair already agrees: a null QString equals an empty one, so a first search for
    // empty text uses this query without parsing.
    thread_local catalogtext::SearchQuery lastQuery{QString()};
    if (search != lastSearch) {
        // The query is replaced before the text, so an exception while parsing cannot leave the
        // new text paired with the old query.
        lastQuery = catalogtext::SearchQuery(search);
        lastSearch = search;
    }
    if (lastQuery.isEmpty()) return true;
    return catalogrules::matches(*this, lastQuery, searchAliases());
}

std::optional<double> SymbolDescriptor::supportHeightMeters() const
{
    return catalogrules::supportHeightMeters(*this, StageCatalogExpansion::sharedProfileIndex().find(id));
}

namespace catalogrules {

bool matches(const SymbolDescriptor& descriptor, const catalogtext::SearchQuery& query,
             const QStringList& aliases)
{
    return query.matches(descriptor.name, rawValue(descriptor.category), aliases);
}

// Sources are tried from specific to general: the recorded height, the slug table, then one height
// for the table shape. An empty result means that no source has a height.
std::optional<double> supportHeightMeters(const SymbolDescriptor& descriptor,
                                          const StageSymbolProfile* profile)
{
    // Tests whether a height is present, not its value, so a recorded 0 is returned as well.
    if (profile && profile->supportHeight) return profile->supportHeight;

    static const std::pair<const char*, double> slugHeights[] = {
        {"keyboard-stand-single", 0.88}, {"keyboard-stand-double", 1.18},   {"keyboard-stand-triple", 1.48},
        {"laptop-stand", 1.17},          {"instrument-workstation", 0.925},
    };
    const QString id = catalogtext::canonicalIdentifier(descriptor.id);
    // The family is not compared: any identifier whose second-to-last
    // component is one of these slugs gets the height.
    const QStringList pieces = id.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() >= 2) {
        // The last component is the version: tvl.backline.rig.laptop-stand.v1 has five pieces, and
        // the fourth, laptop-stand, gives 1.17.
        const QString& slug = pieces[pieces.size() - 2];
        for (const auto& [candidate, height] : slugHeights)
            if (slug == QLatin1String(candidate)) return height;
    }
    // The drum rug also has the table shape and would get a table's height without this exclusion.
    if (descriptor.shape == BuiltInSymbolShape::table && !id.contains(QLatin1String("drum-rug"))) return 0.79;
    return std::nullopt;
}

} // namespace catalogrules

// Must stay in step with equality: a field that equality ignores must not be hashed.
size_t qHash(const SymbolDescriptor& d, size_t seed) noexcept
{
    return qHashMulti(seed, d.id, d.name, d.category, static_cast<int>(d.kind), d.shape, d.defaultSize.width,
                      d.defaultSize.height, d.defaultLabel);
}

} // namespace rivora
