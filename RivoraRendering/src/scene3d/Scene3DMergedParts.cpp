/*
 * Flattens the drawable parts below a holder node into a vertex and index list at several levels
 * of detail, and picks the level for a given size on screen. Merging collects the visible
 * mergeable parts with their transforms into the holder's space, hashes all that shapes the
 * result, and looks the key up in a process-wide table of weak references. On a miss it builds the
 * full level, then coarser ones whose error grows with the bounding radius. The table is reached
 * only under its lock, while the building itself runs unlocked. Dropping the descendants relies on
 * a merge having run first on the same holder.
 */
#include "Scene3DMergedParts.h"

#include "Scene3DMeshes.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

namespace rivora {

int Scene3DMergedParts::level(float pixelsPerUnit, float pixelThreshold) const
{
    for (int i = int(levels.size()) - 1; i > 0; --i)
        if (levels[size_t(i)].error * pixelsPerUnit <= pixelThreshold) return i;
    return 0;
}

namespace scene3d {

namespace {

// The coarser levels: deviation as a share of the model's radius, and the
// fewest sides a round part keeps. The last two, which keep only the larger
// parts, serve frames drawn while the camera moves, where a disc of a few
// pixels' error drawn as a triangle would catch the eye.
struct LevelRule {
    // Multiplied by the bounding radius: at radius 2 a share of 0.025 allows a deviation of 0.05
    // in the holder's space.
    float share;
    int fewestSides;
};
// Shares must stay in ascending order: merge() compares each level with the last one kept, and
// level() takes the first fit from the coarse end.
constexpr LevelRule levelRules[] = {{0.004f, 3}, {0.01f, 3}, {0.025f, 3}, {0.06f, 3}, {0.15f, 6}, {0.35f, 6}};

struct Part {
    // Not owned: valid only while the holder's subtree stands unchanged, so parts live no longer
    // than one merge.
    const Scene3DNode* node;
    QMatrix4x4 transform; // node space to holder space
};

// Walks depth first, a parent before its children. The order matters, since it fixes the order of
// bytes in keyOf and of triangles in the levels.
void collectParts(const Scene3DNode& node, const QMatrix4x4& parent, std::vector<Part>& parts)
{
    for (const auto& child : node.children()) {
        // Skips the whole subtree, not just this node.
        if (child->hidden) continue;
        const QMatrix4x4 transform = parent * child->localTransform();
        if (isMergeable(*child)) parts.push_back({child.get(), transform});
        // Goes on below nodes that are not mergeable themselves, as they may still carry mergeable
        // parts.
        collectParts(*child, transform, parts);
    }
}

// Two hashes of the same bytes under different seeds, plus the byte count. The bytes themselves
// are not kept, so equality of keys rests on these three values.
struct Key {
    size_t first = 0, second = 0;
    qsizetype length = 0;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& key) const { return key.first ^ (key.second * 31); }
};

// Everything that decides the merged triangles: the meshes, the materials
// and where each part stands.
Key keyOf(const std::vector<Part>& parts)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(parts.size()) * 160);
    for (const Part& part : parts) {
        const Scene3DGeometry& g = *part.node->geometry;
        const Scene3DMeshKey mesh = g.key();
        bytes.append(reinterpret_cast<const char*>(mesh.values.data()), sizeof(mesh.values));
        // The outline's length keeps the parts' bytes apart.
        const auto outline = qint64(mesh.outline.size());
        bytes.append(reinterpret_cast<const char*>(&outline), sizeof(outline));
        bytes.append(mesh.outline);
        const Scene3DMaterial& m = *g.materials.first();
        // Must cover every material property that materialOf reads; one left out would let
        // subtrees that differ in it share a merged object. Diffuse alpha is absent because
        // isMergeable admits opaque colours only.
        const float material[] = {float(m.diffuse.redF()),    float(m.diffuse.greenF()),
                                  float(m.diffuse.blueF()),   float(m.specular.redF()),
                                  float(m.specular.greenF()), float(m.specular.blueF()),
                                  float(m.shininess),         float(m.lighting == Scene3DLighting::constant),
                                  float(m.doubleSided)};
        bytes.append(reinterpret_cast<const char*>(material), sizeof(material));
        // Relative to the holder, whose own transform is not included, so equal models standing in
        // different places get the same key.
        bytes.append(reinterpret_cast<const char*>(part.transform.constData()), 16 * sizeof(float));
    }
    return {qHashBits(bytes.constData(), size_t(bytes.size()), 0x9e3779b9),
            qHashBits(bytes.constData(), size_t(bytes.size()), 0x85ebca6b), bytes.size()};
}

Scene3DMergedParts::Material materialOf(const Scene3DMaterial& m)
{
    const int flags = (m.lighting == Scene3DLighting::constant ? Scene3DMergedParts::constantFlag : 0) |
                      (m.doubleSided ? Scene3DMergedParts::doubleSidedFlag : 0);
    // The exponent is kept at 1 or more: a shininess of 0.25 gives 32, while 0 gives 1.
    return {{float(m.diffuse.redF()), float(m.diffuse.greenF()), float(m.diffuse.blueF()), float(flags)},
            {float(m.specular.redF()), float(m.specular.greenF()), float(m.specular.blueF()),
             float(std::max(1.0, m.shininess * 128))}};
}

// The longest image of a unit axis. Dividing an error in holder space by it gives the strictest
// error in node space: at scale 2, 0.1 becomes 0.05.
float largestScale(const QMatrix4x4& m)
{
    return std::max({m.column(0).toVector3D().length(), m.column(1).toVector3D().length(),
                     m.column(2).toVector3D().length()});
}

// Fewest sides of a round part of `radius` whose flats stay within `error`;
// no fewer than `fewestSides` unless the part is thinner than the error.
int sidesWithin(float radius, float error, int sides, int fewestSides)
{
    // A part is never given more sides than it has: with 4 sides and a minimum of 6, the minimum
    // becomes 4.
    const int fewest = std::min(sides, fewestSides);
    if (!(radius > 0) || error <= 0) return sides;
    if (error >= radius) return std::min(sides, 3);
    // The middle of a flat lies radius * (1 - cos(pi / n)) inside the circle; this solves for n.
    // Radius 1 and error 0.1 give pi / acos(0.9), about 6.97, hence 7 sides.
    const double needed = std::ceil(M_PI / std::acos(1.0 - double(error) / double(radius)));
    return std::clamp(int(needed), fewest, std::max(sides, fewest));
}

std::pair<QVector3D, QVector3D> holderBounds(const Part& part)
{
    const auto [low, high] = part.node->geometry->bounds();
    QVector3D min(INFINITY, INFINITY, INFINITY), max(-INFINITY, -INFINITY, -INFINITY);
    // The bits of the corner number choose low or high per axis: 5 takes high x, low y and high z.
    // All eight are needed because a rotation can make any of them the extreme.
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D p =
            part.transform.map(QVector3D(corner & 1 ? high.x() : low.x(), corner & 2 ? high.y() : low.y(),
                                         corner & 4 ? high.z() : low.z()));
        min = QVector3D(std::min(min.x(), p.x()), std::min(min.y(), p.y()), std::min(min.z(), p.z()));
        max = QVector3D(std::max(max.x(), p.x()), std::max(max.y(), p.y()), std::max(max.z(), p.z()));
    }
    return {min, max};
}

// `sizes` and `materials` run parallel to `parts`. An error of 0 means full detail: no part is
// dropped and no shape simplified.
Scene3DMergedParts::Level mergeLevel(const std::vector<Part>& parts, const std::vector<float>& sizes,
                                     const std::vector<int>& materials, float error, int fewestSides)
{
    Scene3DMergedParts::Level level;
    level.error = error;
    // Parts of one geometry at one simplification share one mesh.
    std::map<std::tuple<const Scene3DGeometry*, int, int, bool>, Mesh> meshes;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (error > 0 && sizes[i] < error) continue; // too small to see
        const Scene3DGeometry& g = *part.node->geometry;
        const float scale = largestScale(part.transform);
        int radial = g.radialSegments, pipe = g.pipeSegments;
        bool square = false;
        if (error > 0) {
            // The allowed error in the part's own units; the lower bound on the scale avoids a
            // division by zero for a collapsed part.
            const float local = error / std::max(scale, 1e-6f);
            radial = sidesWithin(std::max({g.radius, g.topRadius, g.bottomRadius}), local, g.radialSegments,
                                 fewestSides);
            if (g.shape == Scene3DShape::torus) {
                // Replaces the count above, since the outer rim of the torus reaches the pipe's
                // radius further out.
                radial = sidesWithin(g.radius + g.pipeRadius, local, g.radialSegments, fewestSides);
                pipe = sidesWithin(g.pipeRadius, local, g.pipeSegments, fewestSides);
            }
            // A chamfer smaller than the deviation allowed is left off: the
            // square edge lies within it.
            square = (g.shape == Scene3DShape::box || g.shape == Scene3DShape::extrusion) &&
                     g.chamferRadius > 0 && g.chamferRadius < local;
        }
        auto found = meshes.find({&g, radial, pipe, square});
        if (found == meshes.end()) {
            // Works on a copy, so the geometry that the nodes use keeps its full detail.
            Scene3DGeometry simpler = g;
            simpler.radialSegments = radial;
            simpler.pipeSegments = pipe;
            if (square) simpler.chamferRadius = 0;
            found = meshes.emplace(std::tuple(&g, radial, pipe, square), buildMesh(simpler)).first;
        }
        const Mesh& mesh = found->second;
        const auto material = float(materials[i]);
        const QMatrix3x3 normals = part.transform.normalMatrix();
        // Taken before this part's vertices are added, to shift its indices: after 24 earlier
        // vertices, its index 0 becomes 24.
        const auto first = std::uint32_t(level.vertices.size());
        for (const MeshVertex& v : mesh.vertices) {
            Scene3DMergedParts::Vertex out{};
            const QVector3D p = part.transform.map(QVector3D(v.position[0], v.position[1], v.position[2]));
            const float* n = normals.constData(); // column-major
            for (int r = 0; r < 3; ++r)
                out.normal[r] = n[r] * v.normal[0] + n[3 + r] * v.normal[1] + n[6 + r] * v.normal[2];
            out.position[0] = p.x(), out.position[1] = p.y(), out.position[2] = p.z();
            out.material = material;
            level.vertices.push_back(out);
        }
        // A mirroring transform turns the winding round: turn it back so that
        // front faces stay front faces in the holder's space.
        const bool mirrored = part.transform.determinant() < 0;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            level.indices.insert(level.indices.end(),
                                 {first + a, first + (mirrored ? c : b), first + (mirrored ? b : c)});
        }
    }
    // The levels stay for the scene's life: no room held for growth.
    level.vertices.shrink_to_fit();
    level.indices.shrink_to_fit();
    return level;
}

// Expects at least one part, as the bounds start at infinity. Returns null as soon as a material
// beyond maximumMaterials turns up.
std::shared_ptr<const Scene3DMergedParts> merge(const std::vector<Part>& parts)
{
    auto merged = std::make_shared<Scene3DMergedParts>();
    merged->parts = int(parts.size());
    std::vector<int> materials;
    materials.reserve(parts.size());
    for (const Part& part : parts) {
        const Scene3DMergedParts::Material m = materialOf(*part.node->geometry->materials.first());
        // Compares the converted values, so materials that reach the renderer alike take one
        // index.
        auto found = std::find(merged->materials.begin(), merged->materials.end(), m);
        if (found == merged->materials.end()) {
            if (int(merged->materials.size()) == Scene3DMergedParts::maximumMaterials) return nullptr;
            // Inserting may move the vector's storage, so the returned iterator replaces the old
            // one.
            found = merged->materials.insert(found, m);
        }
        materials.push_back(int(found - merged->materials.begin()));
    }
    std::vector<float> sizes;
    sizes.reserve(parts.size());
    QVector3D min(INFINITY, INFINITY, INFINITY), max(-INFINITY, -INFINITY, -INFINITY);
    for (const Part& part : parts) {
        const auto [low, high] = holderBounds(part);
        // The diagonal of the part's box in the holder's space, which mergeLevel compares with the
        // error to drop small parts.
        sizes.push_back((high - low).length());
        min = QVector3D(std::min(min.x(), low.x()), std::min(min.y(), low.y()), std::min(min.z(), low.z()));
        max =
            QVector3D(std::max(max.x(), high.x()), std::max(max.y(), high.y()), std::max(max.z(), high.z()));
    }
    merged->center = (min + max) / 2;
    // Half the box's diagonal: a box of 2 by 2 by 1 has diagonal 3 and radius 1.5.
    merged->radius = (max - min).length() / 2;
    merged->low = min;
    merged->high = max;
    // Has to come first: the loop below compares with the last level kept.
    merged->levels.push_back(mergeLevel(parts, sizes, materials, 0, 3));
    for (const LevelRule& rule : levelRules) {
        Scene3DMergedParts::Level level =
            mergeLevel(parts, sizes, materials, rule.share * merged->radius, rule.fewestSides);
        // A level that changes nothing is not kept.
        if (level.indices.size() < merged->levels.back().indices.size())
            merged->levels.push_back(std::move(level));
    }
    return merged;
}

} // namespace

bool isMergeable(const Scene3DNode& node)
{
    // Tested first, so that the material can be read below; keyOf and merge rely on it too when
    // they take the first material unchecked.
    if (!node.geometry || node.geometry->materials.isEmpty() || node.billboard || node.renderingOrder != 0)
        return false;
    const Scene3DMaterial& m = *node.geometry->materials.first();
    return m.diffuseImage.isNull() && m.diffuse.alphaF() >= 1 && m.readsFromDepthBuffer &&
           m.writesToDepthBuffer;
}

namespace {

// Merging leaves hidden nodes out, so removing them would lose something that could still be shown
// later.
bool noneHiddenBelow(const Scene3DNode& node)
{
    for (const auto& child : node.children())
        if (child->hidden || !noneHiddenBelow(*child)) return false;
    return true;
}

// Hidden nodes count here as well. Geometry without materials does not stand in the way.
bool onlyMergeableBelow(const Scene3DNode& node)
{
    for (const auto& child : node.children()) {
        if (child->light || child->billboard) return false;
        if (child->geometry && !child->geometry->materials.isEmpty() && !isMergeable(*child)) return false;
        if (!onlyMergeableBelow(*child)) return false;
    }
    return true;
}

} // namespace

void mergeStaticParts(Scene3DNode& holder)
{
    // Cleared first, so that each early return leaves the holder unmerged rather than with an
    // outdated result.
    holder.mergedParts.reset();
    holder.mergedPartsHoldAll = false;
    std::vector<Part> parts;
    collectParts(holder, QMatrix4x4(), parts);
    if (parts.empty()) return;
    const Key key = keyOf(parts);

    static std::mutex lock;
    // Weak references, so the table keeps no merged object alive; an expired entry counts as a
    // miss.
    static std::unordered_map<Key, std::weak_ptr<const Scene3DMergedParts>, KeyHash> shared;
    {
        const std::lock_guard guard(lock);
        if (const auto it = shared.find(key); it != shared.end())
            if (auto held = it->second.lock()) {
                holder.mergedParts = std::move(held);
                // Worked out per holder, not shared: the key covers mergeable parts only, so two
                // holders with equal keys may differ in, say, a light.
                holder.mergedPartsHoldAll = onlyMergeableBelow(holder);
                return;
            }
    }
    // Built without the lock so that other threads need not wait. Two may build the same object;
    // the later one then adopts the earlier below.
    std::shared_ptr<const Scene3DMergedParts> merged = merge(parts);
    if (!merged) return; // too many materials: the parts are drawn one by one
    const std::lock_guard guard(lock);
    // Forget what no scene holds any more once the table has grown.
    static size_t sweepAt = 256;
    // Sweeping comes before the slot is taken, as it could otherwise erase the very entry referred
    // to. If 200 of 256 entries survive, the next sweep waits for 400.
    if (shared.size() >= sweepAt) {
        std::erase_if(shared, [](const auto& entry) { return entry.second.expired(); });
        sweepAt = std::max<size_t>(256, shared.size() * 2);
    }
    auto& slot = shared[key];
    if (auto held = slot.lock())
        merged = std::move(held); // another thread was quicker
    else
        slot = merged;
    holder.mergedParts = std::move(merged);
    holder.mergedPartsHoldAll = onlyMergeableBelow(holder);
}

bool dropMergedDescendants(Scene3DNode& holder)
{
    if (!holder.mergedParts || !holder.mergedPartsHoldAll || !noneHiddenBelow(holder)) return false;
    // The merged object holds copies of the geometry, not node pointers, so it outlives the
    // children. Merging this holder again afterwards would find no parts and clear the result.
    holder.removeChildren();
    return true;
}

} // namespace scene3d

} // namespace rivora
