/*
 * Finds what lies under a point of a 3D view. The point becomes a ray from the near to the far
 * plane, and a walk down the node tree carries that ray into each tested node's own space, checks
 * a bounding box first and triangles after it. Distances are ray parameters rather than lengths,
 * which makes hits from differently scaled nodes comparable. The nearest hit so far travels along,
 * so later candidates that cannot beat it are dropped early.
 */
#include <RivoraRendering/Scene3DHitTest.h>

#include "Scene3DMergedParts.h"
#include "Scene3DMeshes.h"

#include <QQuaternion>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivora::scene3d {

std::optional<Scene3DRay> viewRay(const Scene3DNode& pointOfView, QPointF point, QSizeF viewSize)
{
    if (!pointOfView.lens || viewSize.width() <= 0 || viewSize.height() <= 0) return std::nullopt;
    const Scene3DLens& lens = *pointOfView.lens;
    const float aspect = float(viewSize.width() / std::max(viewSize.height(), 1.0));
    QMatrix4x4 projection;
    if (lens.usesOrthographicProjection) {
        // The scale is half the visible height: with 5 and a view of 800 by 400, the volume spans
        // -10 to 10 across and -5 to 5 upwards.
        const float h = float(lens.orthographicScale);
        projection.ortho(-h * aspect, h * aspect, -h, h, float(lens.zNear), float(lens.zFar));
    } else {
        projection.perspective(float(lens.fieldOfView), aspect, float(lens.zNear), float(lens.zFar));
    }
    bool invertible = false;
    const QMatrix4x4 unproject = (projection * pointOfView.worldTransform().inverted()).inverted(&invertible);
    if (!invertible) return std::nullopt;
    // Maps the view to the range -1 to 1 and turns y over, because it grows downwards in the view:
    // the top left corner becomes (-1, 1), the centre (0, 0).
    const float x = float(point.x() / viewSize.width() * 2 - 1);
    const float y = float(1 - point.y() / viewSize.height() * 2);
    const QVector3D nearPoint = unproject.map(QVector3D(x, y, -1));
    const QVector3D farPoint = unproject.map(QVector3D(x, y, 1));
    // The direction is deliberately not of unit length: parameter 0 is on the near plane and 1 on
    // the far plane.
    return Scene3DRay{nearPoint, farPoint - nearPoint};
}

// Narrows the stretch of the ray that lies between the box's two faces on each axis; what is left
// after three axes is inside the box. From origin -4 with direction 2, faces at -1 and 1 are met
// at 1.5 and 2.5. Since the entry starts at 0, a ray beginning inside the box returns 0 and a box
// behind it returns nothing.
std::optional<float> rayBoxEntry(const Scene3DRay& ray, const QVector3D& minimum, const QVector3D& maximum)
{
    float entry = 0;
    float exit = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        const float origin = ray.origin[axis];
        const float direction = ray.direction[axis];
        // A ray parallel to these faces never crosses them, so only its origin decides, and the
        // division below is avoided.
        if (std::abs(direction) < 1e-12f) {
            if (origin < minimum[axis] || origin > maximum[axis]) return std::nullopt;
            continue;
        }
        float t0 = (minimum[axis] - origin) / direction;
        float t1 = (maximum[axis] - origin) / direction;
        // With a negative direction the far face gives the smaller value.
        if (t0 > t1) std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
        if (entry > exit) return std::nullopt;
    }
    return entry;
}

QMatrix4x4 billboardRotation(const Scene3DNode& pointOfView)
{
    QMatrix4x4 turn;
    // For a camera that is turned but not scaled, the normal matrix equals its rotation; the
    // camera's position drops out.
    turn.rotate(QQuaternion::fromRotationMatrix(pointOfView.worldTransform().normalMatrix()));
    return turn;
}

namespace {

// Where the ray meets the triangle (either side), Möller and Trumbore's way.
std::optional<float> rayTriangle(const QVector3D& origin, const QVector3D& direction, const QVector3D& a,
                                 const QVector3D& b, const QVector3D& c)
{
    const QVector3D e1 = b - a, e2 = c - a;
    const QVector3D p = QVector3D::crossProduct(direction, e2);
    const float det = QVector3D::dotProduct(e1, p);
    // Zero means that the ray runs parallel to the triangle or the triangle has no area. The sign
    // is not tested, which is what lets both sides count.
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const float inverse = 1 / det;
    const QVector3D s = origin - a;
    const float u = QVector3D::dotProduct(s, p) * inverse;
    // u and v are the weights of b and c at the meeting point. It lies in the triangle when
    // neither is negative and their sum is at most 1; points on an edge count as hits.
    if (u < 0 || u > 1) return std::nullopt;
    const QVector3D q = QVector3D::crossProduct(s, e1);
    const float v = QVector3D::dotProduct(direction, q) * inverse;
    if (v < 0 || u + v > 1) return std::nullopt;
    const float t = QVector3D::dotProduct(e2, q) * inverse;
    // Refuses triangles behind the origin, and a result that is not a number.
    if (!(t >= 0)) return std::nullopt;
    return t;
}

// Holds the ray and the billboard turn by reference, so both must outlive it; hitTest keeps it as
// a local for that reason.
class Walk {
public:
    Walk(const Scene3DRay& ray, const QMatrix4x4& turn, std::optional<Scene3DHit> nearest)
        : m_ray(ray), m_turn(turn), m_nearest(std::move(nearest))
    {
    }

    // The nearest hit found below the node visited, if it is nearer than the one handed in.
    std::optional<Scene3DHit> found() const { return m_found ? m_nearest : std::nullopt; }

    // Goes depth first, building each world matrix from its parent's. A hidden node ends the walk
    // for its whole subtree, and a billboard's turned matrix is what its children inherit.
    void visit(const Scene3DNode& node, const QMatrix4x4& parent, bool insideMerged)
    {
        if (node.hidden) return;
        QMatrix4x4 world = parent * node.localTransform();
        if (node.billboard) world = facingCamera(world, m_turn);
        bool mergedHoldAll = false;
        if (!insideMerged && node.mergedParts) {
            // The node's own geometry is not among its merged parts.
            offerMerged(node, world);
            // From here down, mergeable nodes count as covered by the merged triangles and are not
            // tested again. Their children are still visited, because a node that cannot be merged
            // may hang below them.
            insideMerged = true;
            mergedHoldAll = node.mergedPartsHoldAll;
        } else if (insideMerged && isMergeable(node)) {
            for (const auto& child : node.children())
                visit(*child, world, true);
            return;
        }
        // The check for materials is needed because offerGeometry reads the first one.
        if (node.geometry && !node.geometry->materials.isEmpty()) offerGeometry(node, world);
        // Comes after the node's own geometry, which still has to be tested even if the merged
        // parts stand for all the children.
        if (mergedHoldAll) return;
        for (const auto& child : node.children())
            visit(*child, world, insideMerged);
    }

private:
    // Whether a hit at `distance` would show in front of the nearest so far.
    bool wins(float distance, bool onTop) const
    {
        return !m_nearest || Scene3DHit{nullptr, distance, onTop}.isInFrontOf(*m_nearest);
    }

    // Call only after wins has agreed, since it replaces the nearest hit without comparing.
    void take(const Scene3DHit& hit)
    {
        m_nearest = hit;
        m_found = true;
    }

    // The ray in a node's own space; an affine map keeps the ray parameter.
    static std::optional<Scene3DRay> local(const Scene3DRay& ray, const QMatrix4x4& world)
    {
        bool invertible = false;
        const QMatrix4x4 toLocal = world.inverted(&invertible);
        if (!invertible) return std::nullopt;
        // The direction is mapped without translation and not normalized. In a node scaled by 2,
        // origin 10 and direction -4 become 5 and -2; a surface at 2 in the world is at 1 locally,
        // and both give parameter 2. A node whose matrix cannot be inverted, such as one scaled to
        // zero, is not hit.
        return Scene3DRay{toLocal.map(ray.origin), toLocal.mapVector(ray.direction)};
    }

    void offerMerged(const Scene3DNode& node, const QMatrix4x4& world)
    {
        const Scene3DMergedParts& parts = *node.mergedParts;
        if (parts.levels.empty()) return;
        const std::optional<Scene3DRay> ray = local(m_ray, world);
        if (!ray) return;
        const std::optional<float> entry = rayBoxEntry(*ray, parts.low, parts.high);
        // No triangle inside the box can be nearer than the box's entry, so if that does not win,
        // the triangles need no search.
        if (!entry || !wins(*entry, false)) return;
        const Scene3DMergedParts::Level& level = parts.levels.front();
        const auto at = [&level](std::uint32_t index) {
            const float* p = level.vertices[index].position;
            return QVector3D(p[0], p[1], p[2]);
        };
        std::optional<float> nearest;
        // Indices come in threes; an incomplete group at the end is ignored, so 7 indices make two
        // triangles.
        for (size_t i = 0; i + 2 < level.indices.size(); i += 3) {
            const std::optional<float> t = rayTriangle(ray->origin, ray->direction, at(level.indices[i]),
                                                       at(level.indices[i + 1]), at(level.indices[i + 2]));
            if (t && (!nearest || *t < *nearest)) nearest = t;
        }
        // The hit names the node that holds the merged parts, not the single part that was struck.
        if (nearest && wins(*nearest, false)) take({&node, *nearest, false});
    }

    void offerGeometry(const Scene3DNode& node, const QMatrix4x4& world)
    {
        const Scene3DGeometry& geometry = *node.geometry;
        // The first material alone decides whether the geometry shows in front regardless of
        // depth.
        const bool onTop = !geometry.materials.first()->readsFromDepthBuffer;
        const std::optional<Scene3DRay> ray = local(m_ray, world);
        if (!ray) return;
        const auto [low, high] = geometry.bounds();
        const std::optional<float> entry = rayBoxEntry(*ray, low, high);
        if (!entry || !wins(*entry, onTop)) return;
        std::optional<float> distance;
        if (geometry.shape == Scene3DShape::box || geometry.shape == Scene3DShape::plane) {
            // The box is the shape (a chamfer rounds off less than the eye sees).
            distance = entry;
        } else {
            // Built only once the ray has entered the box and could still win, which spares the
            // work for nodes that are missed or already beaten.
            const Mesh mesh = buildMesh(geometry);
            const auto at = [&mesh](std::uint32_t index) {
                const float* p = mesh.vertices[index].position;
                return QVector3D(p[0], p[1], p[2]);
            };
            for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
                const std::optional<float> t = rayTriangle(ray->origin, ray->direction, at(mesh.indices[i]),
                                                           at(mesh.indices[i + 1]), at(mesh.indices[i + 2]));
                if (t && (!distance || *t < *distance)) distance = t;
            }
        }
        // The surface may lie deeper than the box's entry, so it must win again: with a nearest
        // hit at 0.40, an entry at 0.35 passes but a triangle at 0.45 does not.
        if (distance && wins(*distance, onTop)) take({&node, *distance, onTop});
    }

    const Scene3DRay& m_ray;
    const QMatrix4x4& m_turn;
    std::optional<Scene3DHit> m_nearest;
    // Tells a hit found in this walk from the one handed in, as both are kept in the same field.
    bool m_found = false;
};

} // namespace

// The parent matrix must not include the node's own transform, which the walk applies itself. An
// empty result means that nothing here beats the hit handed in, so a caller testing several trees
// has to keep its earlier hit.
std::optional<Scene3DHit> hitTest(const Scene3DNode& node, const QMatrix4x4& parentWorld,
                                  const Scene3DRay& ray, const QMatrix4x4& billboardTurn,
                                  std::optional<Scene3DHit> nearest)
{
    Walk walk(ray, billboardTurn, std::move(nearest));
    walk.visit(node, parentWorld, false);
    return walk.found();
}

} // namespace rivora::scene3d
