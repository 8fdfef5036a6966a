/*
 * Holds the parameters and the node tree of a 3D scene, while the triangles themselves come from
 * the mesh builder. The make functions fill in a geometry, whose parameters then serve to identify
 * its mesh and to give its bounds without building it. Nodes own their children and keep a plain
 * pointer to their parent: lookups and bounds recurse down through the children, world transforms
 * walk up through the parents. Transforms and bounds are worked out afresh on every call, so
 * changing a position, orientation or scale needs no update step.
 */
#include <RivoraRendering/Scene3DNode.h>

#include "Scene3DMergedParts.h"

#include <QHashFunctions>
#include <QTextStream>

#include <algorithm>
#include <bit>
#include <cmath>

namespace rivora {

namespace {

// A null material is left out, so the list never gains an empty entry here.
std::shared_ptr<Scene3DGeometry> withMaterial(Scene3DGeometry geometry, Scene3DMaterialRef material)
{
    if (material) geometry.materials.append(std::move(material));
    return std::make_shared<Scene3DGeometry>(std::move(geometry));
}

// Grows a (low corner, high corner) pair just enough to take in `p`. The pair must already hold a
// real point, which is why boundingBox() starts it from its first corner.
void extend(std::pair<QVector3D, QVector3D>& box, const QVector3D& p)
{
    box.first = QVector3D(std::min(box.first.x(), p.x()), std::min(box.first.y(), p.y()),
                          std::min(box.first.z(), p.z()));
    box.second = QVector3D(std::max(box.second.x(), p.x()), std::max(box.second.y(), p.y()),
                           std::max(box.second.z(), p.z()));
}

} // namespace

// --- Geometry ---

size_t qHash(const Scene3DMeshKey& key, size_t seed) noexcept
{
    seed = qHashBits(key.values.data(), sizeof(key.values), seed);
    // The first hash is passed on as the seed, so parameters and outline both count. Shapes other
    // than extrusions leave the outline empty.
    return key.outline.isEmpty() ? seed : qHash(key.outline, seed);
}

// Every size and segment count goes in, whether or not the shape uses it, so two boxes that differ
// only in `radius` get different keys. Materials stay out: they do not affect the mesh.
Scene3DMeshKey Scene3DGeometry::key() const
{
    Scene3DMeshKey key;
    const float sizes[] = {width, height, length, chamferRadius, radius, topRadius, bottomRadius, pipeRadius};
    key.values[0] = quint32(shape);
    // The exact bits are kept, not rounded values, so 0.0 and -0.0 count as different sizes.
    for (size_t i = 0; i < std::size(sizes); ++i)
        key.values[1 + i] = std::bit_cast<quint32>(sizes[i]);
    key.values[9] = quint32(chamferSegments);
    key.values[10] = quint32(radialSegments);
    key.values[11] = quint32(pipeSegments);
    if (shape == Scene3DShape::extrusion) {
        const int count = outline.elementCount();
        key.outline.reserve(qsizetype(count) * qsizetype(sizeof(qint32) + 2 * sizeof(double)));
        for (int i = 0; i < count; ++i) {
            // Fields are appended one by one, since copying the whole element could bring in
            // padding bytes with arbitrary contents. With a double qreal each element takes 4 + 8
            // + 8 = 20 bytes.
            const QPainterPath::Element e = outline.elementAt(i);
            const qint32 type = e.type;
            key.outline.append(reinterpret_cast<const char*>(&type), sizeof(type));
            key.outline.append(reinterpret_cast<const char*>(&e.x), sizeof(e.x));
            key.outline.append(reinterpret_cast<const char*>(&e.y), sizeof(e.y));
        }
    }
    return key;
}

// The same parameters as key(), in the same spirit but as text. Numbers are written with the
// stream's default precision, so the two keys are not interchangeable.
QString Scene3DGeometry::meshKey() const
{
    QString key;
    QTextStream out(&key);
    out << int(shape) << ':' << width << ',' << height << ',' << length << ',' << chamferRadius << ','
        << chamferSegments << ',' << radius << ',' << topRadius << ',' << bottomRadius << ',' << pipeRadius
        << ',' << radialSegments << ',' << pipeSegments;
    if (shape == Scene3DShape::extrusion) {
        out << ':';
        for (int i = 0; i < outline.elementCount(); ++i) {
            const QPainterPath::Element e = outline.elementAt(i);
            out << int(e.type) << ' ' << e.x << ' ' << e.y << ';';
        }
    }
    return key;
}

// Worked out from the parameters alone, in the geometry's own space, centred on the origin except
// for extrusions, which keep their outline's x and y.
std::pair<QVector3D, QVector3D> Scene3DGeometry::bounds() const
{
    switch (shape) {
    case Scene3DShape::box:
        return {QVector3D(-width, -height, -length) / 2, QVector3D(width, height, length) / 2};
    case Scene3DShape::cylinder:
    case Scene3DShape::capsule:
        // A capsule's height includes its caps, so it shares the cylinder's box.
        return {QVector3D(-radius, -height / 2, -radius), QVector3D(radius, height / 2, radius)};
    case Scene3DShape::cone: {
        const float r = std::max(topRadius, bottomRadius);
        return {QVector3D(-r, -height / 2, -r), QVector3D(r, height / 2, r)};
    }
    case Scene3DShape::sphere:
        return {QVector3D(-radius, -radius, -radius), QVector3D(radius, radius, radius)};
    case Scene3DShape::torus: {
        // `radius` runs to the middle of the pipe, so the ring reaches one pipe radius further
        // out. It lies flat around the y axis.
        const float r = radius + pipeRadius;
        return {QVector3D(-r, -pipeRadius, -r), QVector3D(r, pipeRadius, r)};
    }
    case Scene3DShape::plane:
        return {QVector3D(-width / 2, -height / 2, 0), QVector3D(width / 2, height / 2, 0)};
    case Scene3DShape::extrusion: {
        // The rectangle of the control points encloses the curves but may be larger than them.
        // QRectF's top is its smallest y, hence the low corner.
        const QRectF r = outline.controlPointRect();
        return {QVector3D(float(r.left()), float(r.top()), -length / 2),
                QVector3D(float(r.right()), float(r.bottom()), length / 2)};
    }
    }
    return {};
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeBox(float width, float height, float length,
                                                          float chamferRadius, Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::box;
    g.width = width;
    g.height = height;
    g.length = length;
    g.chamferRadius = chamferRadius;
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeCylinder(float radius, float height,
                                                               Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::cylinder;
    g.radius = radius;
    g.height = height;
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeCone(float topRadius, float bottomRadius, float height,
                                                           Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::cone;
    g.topRadius = topRadius;
    g.bottomRadius = bottomRadius;
    g.height = height;
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeSphere(float radius, Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::sphere;
    g.radius = radius;
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeTorus(float ringRadius, float pipeRadius,
                                                            Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::torus;
    g.radius = ringRadius;
    g.pipeRadius = pipeRadius;
    // buildMesh() turns these into 49 × 13 = 637 vertices, the seam being repeated both ways, and
    // 48 × 12 × 2 = 1152 triangles.
    g.radialSegments = 48;
    g.pipeSegments = 12;
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeCapsule(float capRadius, float height,
                                                              Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::capsule;
    g.radius = capRadius;
    // Keeps bounds() in step with the mesh, which never gets shorter than its two caps. A radius
    // of 1 with a height of 1 becomes a height of 2: a plain sphere.
    g.height = std::max(height, 2 * capRadius);
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makePlane(float width, float height,
                                                            Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::plane;
    g.width = width;
    g.height = height;
    return withMaterial(std::move(g), std::move(material));
}

std::shared_ptr<Scene3DGeometry> Scene3DGeometry::makeExtrusion(const QPainterPath& outline, float depth,
                                                                Scene3DMaterialRef material)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::extrusion;
    g.outline = outline;
    // The depth is centred on z = 0, half in front and half behind.
    g.length = depth;
    return withMaterial(std::move(g), std::move(material));
}

// --- Node ---

void Scene3DNode::setEulerAngles(const QVector3D& radians)
{
    constexpr float toDegrees = float(180.0 / M_PI);
    // The rightmost factor acts first: a vector is turned about z, then y, then x. Swapping
    // factors changes the result.
    orientation = QQuaternion::fromAxisAndAngle(1, 0, 0, radians.x() * toDegrees) *
                  QQuaternion::fromAxisAndAngle(0, 1, 0, radians.y() * toDegrees) *
                  QQuaternion::fromAxisAndAngle(0, 0, 1, radians.z() * toDegrees);
}

// Takes ownership. The returned pointer stays good while siblings come and go, since the list
// holds pointers rather than nodes.
Scene3DNode* Scene3DNode::addChild(std::unique_ptr<Scene3DNode> child)
{
    if (!child) return nullptr;
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

Scene3DNode* Scene3DNode::addChild(QString childName)
{
    return addChild(std::make_unique<Scene3DNode>(std::move(childName)));
}

// Hands ownership to the caller; dropping the result destroys this node and everything below it. A
// node without a parent gives an empty pointer.
std::unique_ptr<Scene3DNode> Scene3DNode::removeFromParent()
{
    if (!m_parent) return {};
    auto& siblings = m_parent->m_children;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto& child) { return child.get() == this; });
    // Must come before the erase, which would otherwise destroy this node while its own method is
    // running.
    std::unique_ptr<Scene3DNode> self = std::move(*it);
    siblings.erase(it);
    m_parent = nullptr;
    return self;
}

void Scene3DNode::removeChildren()
{
    m_children.clear();
    m_children.shrink_to_fit();
}

// Depth first, not counting this node itself: a match deep under the first child wins over a
// direct second child.
Scene3DNode* Scene3DNode::childNode(const QString& childName)
{
    for (const auto& child : m_children) {
        if (child->name == childName) return child.get();
        if (Scene3DNode* found = child->childNode(childName)) return found;
    }
    return nullptr;
}

const Scene3DNode* Scene3DNode::childNode(const QString& childName) const
{
    // Casting const away is harmless here, as the other overload changes nothing.
    return const_cast<Scene3DNode*>(this)->childNode(childName);
}

QList<const Scene3DNode*> Scene3DNode::childNodes(const QString& childName) const
{
    QList<const Scene3DNode*> found;
    for (const auto& child : m_children) {
        if (child->name == childName) found.append(child.get());
        // Goes on below a match too, so matches nested in matches are found, parents before their
        // descendants.
        found.append(child->childNodes(childName));
    }
    return found;
}

int Scene3DNode::descendantCount() const
{
    int count = 0;
    for (const auto& child : m_children)
        count += 1 + child->descendantCount();
    return count;
}

QMatrix4x4 Scene3DNode::localTransform() const
{
    QMatrix4x4 m;
    // Qt multiplies each step on the right, so points are scaled first, then turned, then moved.
    // With scale 2 and position (1, 0, 0), unturned, the point (1, 0, 0) lands on (3, 0, 0).
    m.translate(position);
    m.rotate(orientation);
    m.scale(scale);
    return m;
}

QMatrix4x4 Scene3DNode::worldTransform() const
{
    QMatrix4x4 m = localTransform();
    for (const Scene3DNode* p = m_parent; p; p = p->m_parent)
        m = p->localTransform() * m;
    return m;
}

QVector3D Scene3DNode::convertPosition(const QVector3D& point, const Scene3DNode* other) const
{
    const QVector3D world = worldTransform().map(point);
    if (!other) return world;
    // A transform that cannot be inverted, such as one with a zero scale, inverts to the identity
    // in Qt, which gives back the world position.
    return other->worldTransform().inverted().map(world);
}

// The box is in this node's own space: its own transform is not applied, only those of its
// descendants. Empty when nothing in the subtree has bounds.
std::optional<std::pair<QVector3D, QVector3D>> Scene3DNode::boundingBox() const
{
    std::optional<std::pair<QVector3D, QVector3D>> box;
    auto add = [&](const std::pair<QVector3D, QVector3D>& b, const QMatrix4x4& m) {
        for (int i = 0; i < 8; ++i) {
            // The bits of `i` choose low or high per axis: 5 is high x, low y, high z. All eight
            // corners are mapped because a turn can make any of them the outermost.
            const QVector3D corner(i & 1 ? b.second.x() : b.first.x(), i & 2 ? b.second.y() : b.first.y(),
                                   i & 4 ? b.second.z() : b.first.z());
            const QVector3D p = m.map(corner);
            if (!box)
                box = std::make_pair(p, p);
            else
                extend(*box, p);
        }
    };
    if (geometry) add(geometry->bounds(), QMatrix4x4());
    if (descendantsMerged()) add({mergedParts->low, mergedParts->high}, QMatrix4x4());
    // Each child's box is boxed again after its turn, so the result encloses the subtree but may
    // be looser than the tightest box.
    for (const auto& child : m_children)
        if (const auto childBox = child->boundingBox()) add(*childBox, child->localTransform());
    return box;
}

void Scene3DNode::look(const QVector3D& target, const QVector3D& up)
{
    // The node's +z axis is pointed away from the target, so it looks along -z. From (0, 0, 5)
    // towards the origin with y up, the orientation is the identity. The target is in the parent's
    // space, like `position`.
    const QVector3D back = position - target;
    // With the target at the node's own position there is no direction, so the orientation is
    // kept.
    if (back.lengthSquared() <= 0) return;
    orientation = QQuaternion::fromDirection(back.normalized(), up);
}

} // namespace rivora
