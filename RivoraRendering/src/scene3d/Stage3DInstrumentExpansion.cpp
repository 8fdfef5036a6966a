// Instrument models chosen by the catalogue expansion profile: the family
// dispatch, the fit of a finished model into the item's footprint and
// height, and the rod and post-stand primitives the builders share.

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {

namespace {

using Box = std::pair<QVector3D, QVector3D>;

// Extends `box` by the corners of every primitive below `node`, each mapped
// into the space in which `toSpace` places `node`'s own content.
void extendByPrimitives(const Scene3DNode& node, const QMatrix4x4& toSpace, std::optional<Box>& box)
{
    if (node.geometry) {
        const Box b = node.geometry->bounds();
        // The bits of i choose the low or high bound on each axis, so i = 5 takes high x, low y
        // and high z. All eight corners are needed because, once a part is rotated, any of them
        // can become the extreme on an axis.
        for (int i = 0; i < 8; ++i) {
            const QVector3D corner(i & 1 ? b.second.x() : b.first.x(), i & 2 ? b.second.y() : b.first.y(),
                                   i & 4 ? b.second.z() : b.first.z());
            const QVector3D p = toSpace.map(corner);
            // The first corner seeds the box. Starting from a zero box instead would pull the
            // origin into the bounds of every model.
            if (!box) {
                box = Box(p, p);
                continue;
            }
            box->first = QVector3D(std::min(box->first.x(), p.x()), std::min(box->first.y(), p.y()),
                                   std::min(box->first.z(), p.z()));
            box->second = QVector3D(std::max(box->second.x(), p.x()), std::max(box->second.y(), p.y()),
                                    std::max(box->second.z(), p.z()));
        }
    }
    // The child's transform goes on the right, so a point passes through it first and through the
    // ancestors' transforms after it.
    for (const auto& child : node.children())
        extendByPrimitives(*child, toSpace * child->localTransform(), box);
}

bool isFiniteVector(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace

// The walk starts from the identity and multiplies in only the children's transforms, so the model
// node's own position and scale do not affect the result. It is empty when nothing below or on the
// node has geometry.
std::optional<std::pair<QVector3D, QVector3D>>
Stage3DModels::instrumentModelBounds(const Scene3DNode& modelNode)
{
    std::optional<Box> box;
    extendByPrimitives(modelNode, QMatrix4x4(), box);
    return box;
}

// The model is built and fitted while still detached and joins the parent only at the end. Any
// failure therefore returns nullopt, frees the partial model and leaves the parent unchanged. On
// success the result is the fitted height.
std::optional<double> Stage3DModels::addInstrumentModel(Scene3DNode* parent,
                                                        const StageSymbolProfile& profile)
{
    const QString& family = profile.family;
    if (!family.startsWith(QLatin1String("instrument."))) return std::nullopt;

    auto model = std::make_unique<Scene3DNode>(QStringLiteral("instrument.") + profile.variant);
    Scene3DNode* node = model.get();
    if (!buildInstrumentFamily(node, profile)) return std::nullopt;

    const std::optional<double> height = fitInstrumentModel(*node, profile.height);
    if (!height) return std::nullopt;
    parent->addChild(std::move(model));
    return height;
}

// Sets the node's scale and position so that the model is centred on x = 0 and z = 0 with its
// lowest point at y = 0. For x bounds of -0.4 to 1.56 the width is 1.96, sx is 0.5 and the offset
// -0.29, which puts the edges at -0.49 and 0.49.
std::optional<double> Stage3DModels::fitInstrumentModel(Scene3DNode& modelNode, double profileHeight)
{
    if (modelNode.children().empty()) return std::nullopt;
    const std::optional<Box> bounds = instrumentModelBounds(modelNode);
    if (!bounds || !isFiniteVector(bounds->first) || !isFiniteVector(bounds->second)) return std::nullopt;
    const QVector3D lo = bounds->first;
    const QVector3D hi = bounds->second;
    const double dx = double(hi.x()) - lo.x();
    const double dy = double(hi.y()) - lo.y();
    const double dz = double(hi.z()) - lo.z();
    // The extents are divisors below, so a model that is flat along any axis is rejected here.
    if (!(std::isfinite(dx) && std::isfinite(dy) && std::isfinite(dz) && dx > 0 && dy > 0 && dz > 0))
        return std::nullopt;

    // The footprint is only ever shrunk, never enlarged, and x and z are scaled independently: a
    // part 1.96 wide is halved while one 0.5 wide keeps its size.
    const double sx = std::min(0.98 / dx, 1.0);
    const double sz = std::min(0.98 / dz, 1.0);
    // A profile without a usable height keeps the built height: a zero,
    // negative or undefined figure never reaches the scale.
    const double height =
        std::isfinite(profileHeight) && profileHeight > 0 ? profileHeight : std::max(dy, 0.05);
    // Unlike the footprint, the height is stretched or squeezed to match exactly. A model built
    // 0.02 high with no usable profile height gets 0.05, so sy is 2.5.
    const double sy = height / dy;
    modelNode.scale = QVector3D(float(sx), float(sy), float(sz));
    // The bounds were measured before scaling, so each offset is multiplied by its axis scale.
    // With a lowest point of -0.08 and sy of 1.5, the model is raised by 0.12.
    modelNode.position = QVector3D(float(-(double(lo.x()) + hi.x()) / 2 * sx), float(-double(lo.y()) * sy),
                                   float(-(double(lo.z()) + hi.z()) / 2 * sz));
    return height;
}

// False means that no family matched or that the chosen builder declined, and the caller then
// discards the node with whatever it already holds. The guitar and drum kit builders report no
// outcome, so those families count as built.
bool Stage3DModels::buildInstrumentFamily(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString& family = profile.family;
    const auto is = [&family](const char* name) { return family == QLatin1String(name); };

    if (is("instrument.electric-guitar") || is("instrument.acoustic-guitar") || is("instrument.bass") ||
        is("instrument.portuguese-guitar")) {
        addGuitarModel(node, profile);
        return true;
    }
    if (is("instrument.traditional-strings")) return addTraditionalStringsModel(node, profile);
    // Four strings or fewer, including an unset zero, become 4, while 5 stays 5. Larger counts are
    // capped at the int limit before the cast so that narrowing cannot change them.
    if (is("instrument.bowed"))
        return addBowedStringsModel(
            node, profile.variant,
            profile.strings > 4 ? int(std::min<qint64>(profile.strings, std::numeric_limits<int>::max()))
                                : 4);
    // Any variant other than the lever harp gets the pedal harp.
    if (is("instrument.harp")) return addHarpModel(node, profile.variant == QLatin1String("lever-harp"));
    if (is("instrument.wind")) return addWindModel(node, profile.variant);
    if (is("instrument.drum-kit")) {
        addDrumKitModel(node, profile);
        return true;
    }
    if (is("instrument.drum-component")) return addDrumComponentModel(node, profile);
    if (is("instrument.percussion")) return addPercussionModel(node, profile);
    if (is("instrument.keys")) return addKeysModel(node, profile);
    if (is("instrument.dj")) return addDJModel(node, profile);
    return false;
}

Scene3DNode* Stage3DModels::addSegment(Scene3DNode* parent, const QColor& color, const QString& name,
                                       const QVector3D& from, const QVector3D& to, double radius)
{
    Scene3DNode* rod = addTube(parent, color, from, to, radius);
    // The tube may come back null, in which case there is nothing to name and the null is passed
    // on to the caller.
    if (rod) rod->name = name;
    return rod;
}

// Builds a post on three legs around (x, z) in the parent's space. The parts hang below one named
// node, which is returned so that the caller can treat the stand as a unit.
Scene3DNode* Stage3DModels::addPostStand(Scene3DNode* parent, const QString& name, double x, double z,
                                         double height, double legSpread)
{
    Scene3DNode* stand = parent->addChild(name);
    const float fx = float(x);
    const float fz = float(z);
    addSegment(stand, chrome, name + QStringLiteral(".post"), QVector3D(fx, 0.04f, fz),
               QVector3D(fx, float(height), fz), 0.014);
    // The legs meet the post at half its height, but no higher than 0.22: a post of 0.3 has the
    // joint at 0.15, one of 1.0 at 0.22.
    const double top = std::min(height * 0.5, 0.22);
    for (int i = 0; i < 3; ++i) {
        // The feet are 120 degrees apart, with the first straight along +z. For a spread of 0.2
        // the second lands at about +0.173 in x and -0.1 in z from the post.
        const double a = i * 2 * M_PI / 3;
        const double footX = x + legSpread * std::sin(a);
        const double footZ = z + legSpread * std::cos(a);
        addSegment(stand, chrome, {}, QVector3D(fx, float(top), fz),
                   QVector3D(float(footX), 0.023f, float(footZ)), 0.014);
        addBox(stand, black, 0.05, 0.035, 0.06, footX, 0.018, footZ, 0.035 / 3);
    }
    // At 0.58 of the height the collar stays above the leg joint, which is at most half way up.
    addCylinder(stand, black, 0.027, 0.055, QVector3D(fx, float(0.58 * height), fz));
    return stand;
}

} // namespace rivora
