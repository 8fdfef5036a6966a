// Heights at which items stand in 3D: risers, explicit supports, placement
// offsets, footprint caps and mounted devices.

#include "Stage3DSupportIndex.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace rivora {

namespace {

// Risers with these ids have three steps, so their surface height depends on where the item
// stands.
const QString threeTierChoirRiser = QStringLiteral("tvl.staging.riser.three-tier-choir-riser.v1");
const QString curvedChoirRiser = QStringLiteral("tvl.staging.riser.curved-choir-riser.v1");

double radians(double degrees)
{
    return degrees * M_PI / 180;
}

} // namespace

namespace scene3d {

// Reads millimetres and returns metres: 250 gives 0.25. A missing, non-finite, negative or above
// 10000 value counts as no offset rather than being clamped.
double placementOffset(const PlotItem& item)
{
    const std::optional<double>& h = item.placementHeightMillimeters;
    if (h && std::isfinite(*h) && *h >= 0 && *h <= 10000) return *h / 1000;
    return 0;
}

// Returns the step under a plan point, 1 being the lowest and 3 the full height. The point is
// moved into the riser's unrotated frame, mirrored like the riser, then projected on its depth
// axis.
int choirRiserTier(const PlotItem& riser, const StagePoint& point, double correctionDegrees)
{
    const double dx = point.x - riser.position.x;
    const double dy = point.y - riser.position.y;
    const double theta = radians(riser.rotationDegrees);
    double lx = dx * std::cos(theta) + dy * std::sin(theta);
    double ly = dy * std::cos(theta) - dx * std::sin(theta);
    // The flips are undone after the rotation because they apply along the riser's own axes, not
    // those of the plan.
    if (riser.isFlippedHorizontally) lx = -lx;
    if (riser.isFlippedVertically) ly = -ly;
    const double phi = radians(correctionDegrees);
    // Offset along the riser's own depth axis, in the frame of its model.
    const double t = std::sin(phi) * lx + std::cos(phi) * ly;
    const double depth = riser.size.height;
    // The depth is split into equal thirds around the centre. For a depth of 1800 the limits are
    // ±300, so t = 400 is tier 1, t = 0 is tier 2 and t = -400 is tier 3.
    return t > depth / 6 ? 1 : t < -depth / 6 ? 3 : 2;
}

SupportIndex::SupportIndex(const QList<PlotItem>& items) : m_items(items)
{
    m_indexByID.reserve(items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PlotItem& item = m_items[i];
        // With duplicate ids the first item wins, so later ones are never found as supports.
        if (!m_indexByID.contains(item.id)) m_indexByID.insert(item.id, i);
        if (Stage3DScene::isRiser(item)) m_risers.append(item);
    }
}

// The pointer refers to an element of m_items, so it must not outlive the index.
const PlotItem* SupportIndex::find(const QUuid& id) const
{
    const auto it = m_indexByID.constFind(id);
    return it == m_indexByID.constEnd() ? nullptr : &m_items[*it];
}

// Caches the result per support id, so items sharing a support walk its chain once. An empty
// result is cached too.
std::optional<double> SupportIndex::memoizedSupportElevation(const PlotItem& support,
                                                             QSet<QUuid>& visited) const
{
    if (const auto it = m_supportElevations.constFind(support.id); it != m_supportElevations.constEnd())
        return *it;
    const std::optional<double> e = explicitSupportElevation(support, visited);
    m_supportElevations.insert(support.id, e);
    return e;
}

// Height of the item's base in metres, found by recursing down the chain of supports. An item on a
// 0.75 surface whose support stands on a 0.4 riser gets 0.75 + 0.4 = 1.15, plus the offsets of
// both. An empty result means that the chain runs in a circle.
std::optional<double> SupportIndex::explicitSupportElevation(const PlotItem& item, QSet<QUuid>& visited) const
{
    // Risers stand on the floor whatever support they name, which also ends a chain.
    if (Stage3DScene::isRiser(item)) return 0.0;
    if (visited.contains(item.id)) return std::nullopt;
    visited.insert(item.id);
    if (item.supportItemID) {
        if (const PlotItem* support = find(*item.supportItemID)) {
            // The surface is sampled at this item's position, which decides the step on a choir
            // riser.
            if (const std::optional<double> s = Stage3DScene::supportSurfaceHeight(*support, item.position)) {
                const std::optional<double> m = memoizedSupportElevation(*support, visited);
                if (!m) return std::nullopt;
                return *s + *m + placementOffset(item);
            }
        }
    }
    // Reached without a named support, or when it is missing or has no surface; the risers under
    // the item then decide.
    return Stage3DScene::elevation(item, m_risers) + placementOffset(item);
}

double SupportIndex::placementElevation(const PlotItem& item) const
{
    if (Stage3DScene::isRiser(item)) return 0;
    QSet<QUuid> visited;
    // A circular chain has no height of its own, so such an item is placed by the risers beneath
    // it instead.
    if (const std::optional<double> e = explicitSupportElevation(item, visited)) return *e;
    return Stage3DScene::elevation(item, m_risers) + placementOffset(item);
}

// True when the named support exists, has a surface and starts a chain free of circles. A break
// further down still counts as valid, since explicitSupportElevation() places that support by the
// risers under it.
bool SupportIndex::hasValidExplicitSupport(const PlotItem& item) const
{
    if (Stage3DScene::isRiser(item) || !item.supportItemID) return false;
    const PlotItem* current = find(*item.supportItemID);
    if (!current || !Stage3DScene::supportSurfaceHeight(*current)) return false;
    // Starting with the item's own id catches a chain that leads back to it. Each pass adds a new
    // id, so the loop ends.
    QSet<QUuid> visited{item.id};
    while (true) {
        if (visited.contains(current->id)) return false;
        visited.insert(current->id);
        if (Stage3DScene::isRiser(*current) || !current->supportItemID) return true;
        const PlotItem* next = find(*current->supportItemID);
        if (!next || !Stage3DScene::supportSurfaceHeight(*next)) return true;
        current = next;
    }
}

// Items standing on a riser keep their ordinary model; only other supports call for the mounted
// one.
bool SupportIndex::shouldUseMountedModel(const PlotItem& item) const
{
    if (!hasValidExplicitSupport(item)) return false;
    const PlotItem* support = find(*item.supportItemID);
    return support && !Stage3DScene::isRiser(*support);
}

} // namespace scene3d

bool Stage3DScene::isRiser(const PlotItem& item)
{
    // Both the item's kind and its catalogue shape must say riser, so an unknown asset is not one.
    if (item.kind != PlotItemKind::riser) return false;
    const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(item.assetID);
    return d && d->shape == BuiltInSymbolShape::riser;
}

double Stage3DScene::riserHeight(const PlotItem& item)
{
    const std::optional<double>& h = item.riserHeightMillimeters;
    // Unlike a placement offset, zero is refused here and falls through to the catalogue height,
    // then to 0.4 m.
    if (h && std::isfinite(*h) && *h > 0 && *h <= 1000000) return *h / 1000;
    if (const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(item.assetID))
        if (const std::optional<double> support = d->supportHeightMeters()) return *support;
    return 0.4;
}

std::optional<double> Stage3DScene::supportSurfaceHeight(const PlotItem& item)
{
    if (isRiser(item)) return riserHeight(item);
    if (const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(item.assetID))
        return d->supportHeightMeters();
    return std::nullopt;
}

std::optional<double> Stage3DScene::supportSurfaceHeight(const PlotItem& item, const StagePoint& point)
{
    const std::optional<double> base = supportSurfaceHeight(item);
    if (!base) return std::nullopt;
    const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(item.assetID);
    if (!d || (d->id != threeTierChoirRiser && d->id != curvedChoirRiser)) return base;
    const int tier = scene3d::choirRiserTier(item, point, d->artworkFacingCorrectionDegrees());
    // A 0.6 m riser carries items at 0.2, 0.4 or 0.6 m.
    return *base * tier / 3;
}

// Height of the highest riser surface under the item's centre, or 0 when none lies there. Explicit
// supports and placement offsets are left to the callers.
double Stage3DScene::elevation(const PlotItem& item, const QList<PlotItem>& risers)
{
    if (isRiser(item)) return 0;
    std::optional<double> highest;
    for (const PlotItem& riser : risers) {
        if (!isRiser(riser)) continue;
        const double dx = item.position.x - riser.position.x;
        const double dy = item.position.y - riser.position.y;
        const double theta = radians(riser.rotationDegrees);
        // The offset is turned back by the riser's rotation and compared with its half sizes. The
        // small margin lets an item exactly on the edge count as inside despite rounding.
        const bool inside =
            std::abs(std::cos(theta) * dx + std::sin(theta) * dy) <= riser.size.width / 2 + 0.001 &&
            std::abs(std::cos(theta) * dy - std::sin(theta) * dx) <= riser.size.height / 2 + 0.001;
        if (!inside) continue;
        if (const std::optional<double> h = supportSurfaceHeight(riser, item.position))
            highest = highest ? std::max(*highest, *h) : *h;
    }
    return highest.value_or(0);
}

bool Stage3DScene::hasValidExplicitSupport(const PlotItem& item, const QList<PlotItem>& items)
{
    // The index is built anew for each call, so a caller asking about many items does better to
    // keep one SupportIndex.
    return scene3d::SupportIndex(items).hasValidExplicitSupport(item);
}

double Stage3DScene::placementElevation(const PlotItem& item, const QList<PlotItem>& items)
{
    return scene3d::SupportIndex(items).placementElevation(item);
}

bool Stage3DScene::shouldUseMountedModel(const PlotItem& item, const QList<PlotItem>& items)
{
    return scene3d::SupportIndex(items).shouldUseMountedModel(item);
}

std::pair<double, double> Stage3DScene::modelFootprintLimit(const QString& assetID)
{
    if (assetID == QLatin1String("tvl.audio.io.wireless-transmitter.v1")) return {0.18, 0.12};
    struct Cap {
        const char* slug;
        double width;
        double depth;
    };
    static constexpr Cap caps[] = {
        {"cajon", 0.45, 0.45},           {"djembe", 0.5, 0.5},        {"congas-pair", 1.0, 1.0},
        {"bongos", 0.65, 0.65},          {"tabla-pair", 0.65, 0.65},  {"snare-drum", 0.65, 0.65},
        {"floor-tom", 0.65, 0.65},       {"rack-tom-pair", 1.1, 1.1}, {"timbales", 1.1, 1.1},
        {"concert-bass-drum", 1.0, 1.0}, {"timpani-pair", 1.6, 1.7},  {"timpani-set", 3.0, 1.7},
    };
    const QString slug = Stage3DModels::assetSlug(assetID);
    for (const Cap& cap : caps)
        if (slug == QLatin1String(cap.slug)) return {cap.width, cap.depth};
    // An asset without a cap gets the largest double, so taking a minimum against it changes
    // nothing.
    constexpr double unlimited = std::numeric_limits<double>::max();
    return {unlimited, unlimited};
}

// Drops the model's floor support and lowers the device to the model's origin. Returns the
// device's former height in the model's frame, or nothing, with the model untouched, if a needed
// node is absent.
std::optional<double> Stage3DScene::mountDevice(Scene3DNode* modelNode)
{
    if (!modelNode) return std::nullopt;
    Scene3DNode* device = modelNode->childNode(QStringLiteral("mount.device"));
    if (!device) return std::nullopt;
    Scene3DNode* parent = device->parent();
    if (!parent) return std::nullopt;
    Scene3DNode* floor = modelNode->childNode(QStringLiteral("mount.floor-support"));
    if (!floor) return std::nullopt;
    // Has to be read before the device is moved, or the former height is lost.
    const double m = device->convertPosition(QVector3D(), modelNode).y();
    // Kept until the device has moved, in case the device hangs below it.
    const std::unique_ptr<Scene3DNode> removed = floor->removeFromParent();
    device->position.setY(modelNode->convertPosition(QVector3D(), parent).y());
    return m;
}

} // namespace rivora
