#pragma once

// The node tree of the 3D preview: plain values (names, transforms, geometry
// descriptions, materials, lights, lenses) that can be built and inspected
// without a graphics context. Only Scene3DRenderer turns it into pixels.
//
// Units: one scene unit is one metre; +y is up. A node's transform is
// translate(position) · rotate(orientation) · scale(scale).

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QPainterPath>
#include <QPoint>
#include <QQuaternion>
#include <QString>
#include <QVector3D>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace rivora {

enum class Scene3DLighting { blinn, constant };

// A picture laid over another at a place in its pixels.
struct Scene3DImagePiece {
    QImage image;
    QPoint at;
};

// How a surface looks. Nodes of one colour share one material object.
struct Scene3DMaterial {
    QColor diffuse = Qt::white;
    QImage diffuseImage; // drawn instead of `diffuse` when not null
    // Drawn over `diffuseImage` in order, each at its place: a caption made
    // of a plate and character pictures that many captions share.
    QList<Scene3DImagePiece> overlays;
    Scene3DLighting lighting = Scene3DLighting::blinn;
    QColor specular = Qt::black;
    double shininess = 0.22; // 0 … 1
    bool doubleSided = false;
    bool readsFromDepthBuffer = true;
    bool writesToDepthBuffer = true;
};

using Scene3DMaterialRef = std::shared_ptr<Scene3DMaterial>;

enum class Scene3DShape { box, cylinder, cone, sphere, torus, capsule, plane, extrusion };

// The values a mesh is made from, compared bit for bit: equal keys give one
// mesh, and a value that differs however little gives another key.
struct Scene3DMeshKey {
    std::array<quint32, 12> values{}; // shape, the sizes' bits, the segment counts
    QByteArray outline;               // extrusion: each element's type and coordinates
    bool operator==(const Scene3DMeshKey&) const = default;
};

size_t qHash(const Scene3DMeshKey& key, size_t seed = 0) noexcept;

struct Scene3DMeshKeyHash {
    size_t operator()(const Scene3DMeshKey& key) const noexcept { return qHash(key); }
};

// A primitive by its parameters. Meshes are made from these by the renderer,
// so equal descriptions share one mesh on the graphics card.
struct Scene3DGeometry {
    Scene3DShape shape = Scene3DShape::box;
    // box: width (x), height (y), length (z); plane: width (x), height (y);
    // cylinder, cone, capsule: height (y); extrusion: length is the depth (z).
    float width = 0;
    float height = 0;
    float length = 0;
    float chamferRadius = 0; // box; extrusion (its front and back edges, rounded)
    int chamferSegments = 2;
    float radius = 0;       // cylinder, sphere, capsule (cap radius), torus (ring radius)
    float topRadius = 0;    // cone
    float bottomRadius = 0; // cone
    float pipeRadius = 0;   // torus
    int radialSegments = 24;
    int pipeSegments = 12;
    QPainterPath outline; // extrusion, in the x–y plane, extruded from -length/2 to length/2 in z
    QList<Scene3DMaterialRef> materials;

    // The key of the mesh these parameters give (materials excluded).
    Scene3DMeshKey key() const;
    // The same parameters as text, for messages.
    QString meshKey() const;
    // Axis-aligned box around the geometry in its own space.
    std::pair<QVector3D, QVector3D> bounds() const;

    static std::shared_ptr<Scene3DGeometry> makeBox(float width, float height, float length,
                                                    float chamferRadius, Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makeCylinder(float radius, float height,
                                                         Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makeCone(float topRadius, float bottomRadius, float height,
                                                     Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makeSphere(float radius, Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makeTorus(float ringRadius, float pipeRadius,
                                                      Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makeCapsule(float capRadius, float height,
                                                        Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makePlane(float width, float height, Scene3DMaterialRef material);
    static std::shared_ptr<Scene3DGeometry> makeExtrusion(const QPainterPath& outline, float depth,
                                                          Scene3DMaterialRef material);
};

enum class Scene3DLightType { ambient, directional };

// A light shines along its node's -z axis (directional) or everywhere (ambient).
struct Scene3DLight {
    Scene3DLightType type = Scene3DLightType::ambient;
    QColor color = Qt::white;
    double intensity = 1000; // 1000 is full strength
    bool castsShadows = false;
    // Settings a shadow pass would use; the renderer draws no shadows.
    QColor shadowColor = QColor::fromRgbF(0, 0, 0, 0.28f);
    double shadowRadius = 0;
    int shadowSampleCount = 0;
    int shadowMapSize = 0;
    double orthographicScale = 1;
    double zFar = 100;
};

// The lens of a camera node, which looks along its node's -z axis.
struct Scene3DLens {
    double fieldOfView = 60; // vertical, degrees
    double zNear = 0.02;
    double zFar = 100;
    bool usesOrthographicProjection = false;
    double orthographicScale = 1; // half the visible height
    // Kept for a later ambient-occlusion pass; the renderer does not use them.
    double ambientOcclusionIntensity = 0;
    double ambientOcclusionRadius = 0;
};

// An optional value held apart from its owner, for what few nodes carry: a
// node without one takes a pointer's room instead of the value's, which
// counts in a tree of hundreds of thousands of nodes. Used as std::optional.
template <typename T> class Scene3DOptional {
public:
    Scene3DOptional() = default;
    Scene3DOptional(std::nullopt_t) {}
    Scene3DOptional(const T& value) : m_value(std::make_unique<T>(value)) {}
    Scene3DOptional(const Scene3DOptional& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    {
    }
    Scene3DOptional(Scene3DOptional&&) noexcept = default;
    Scene3DOptional& operator=(const Scene3DOptional& other)
    {
        m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Scene3DOptional& operator=(Scene3DOptional&&) noexcept = default;
    Scene3DOptional& operator=(const T& value)
    {
        m_value = std::make_unique<T>(value);
        return *this;
    }
    Scene3DOptional& operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }
    T value_or(const T& fallback) const { return m_value ? *m_value : fallback; }

private:
    std::unique_ptr<T> m_value;
};

// The plain opaque parts of a subtree merged into a few triangle lists, at
// several levels of detail (see Scene3DMergedParts.h in the library).
struct Scene3DMergedParts;

class Scene3DNode {
public:
    Scene3DNode() = default;
    explicit Scene3DNode(QString nodeName) : name(std::move(nodeName)) {}
    Scene3DNode(const Scene3DNode&) = delete;
    Scene3DNode& operator=(const Scene3DNode&) = delete;

    QString name;
    QVector3D position;
    QQuaternion orientation;
    QVector3D scale{1, 1, 1};
    bool hidden = false;
    bool castsShadow = true;
    int renderingOrder = 0;
    bool billboard = false; // always turned to face the camera
    std::shared_ptr<Scene3DGeometry> geometry;
    Scene3DOptional<Scene3DLight> light;
    Scene3DOptional<Scene3DLens> lens;
    // Set when the node's plain opaque descendants were merged at build:
    // the renderer draws the merged triangles in their place. The nodes stay
    // in the tree for inspection and hit testing, unless the builder let
    // them go (see scene3d::dropMergedDescendants): then the merged
    // triangles stand for them in every frame and in `boundingBox()`.
    std::shared_ptr<const Scene3DMergedParts> mergedParts;
    // Set with `mergedParts` when nothing else below is drawn (no other
    // geometry, lights or billboards, also none hidden): the renderer need
    // not visit the descendants.
    bool mergedPartsHoldAll = false;

    // Rotation from Euler angles in radians: roll (z) first, then yaw (y),
    // then pitch (x).
    void setEulerAngles(const QVector3D& radians);
    void setEulerAngles(float x, float y, float z) { setEulerAngles(QVector3D(x, y, z)); }

    Scene3DNode* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<Scene3DNode>>& children() const { return m_children; }
    Scene3DNode* addChild(std::unique_ptr<Scene3DNode> child);
    Scene3DNode* addChild(QString childName = {});
    // Detaches this node from its parent and hands it to the caller (empty
    // when it has no parent).
    std::unique_ptr<Scene3DNode> removeFromParent();
    // Destroys every node below this one.
    void removeChildren();
    // Whether the merged triangles stand for every node below, which the
    // builder let go.
    bool descendantsMerged() const { return mergedParts && mergedPartsHoldAll && m_children.empty(); }

    // First node of the subtree below this one (not this one) with the name,
    // depth first in child order.
    Scene3DNode* childNode(const QString& childName);
    const Scene3DNode* childNode(const QString& childName) const;
    // Nodes of the subtree below this one whose name is `childName`.
    QList<const Scene3DNode*> childNodes(const QString& childName) const;
    // Every node below this one, depth first.
    int descendantCount() const;

    QMatrix4x4 localTransform() const;
    // Transform from this node's space to the space of the root of its tree.
    QMatrix4x4 worldTransform() const;
    // A point of this node's space in the space of `other` (the root's space
    // when null).
    QVector3D convertPosition(const QVector3D& point, const Scene3DNode* other) const;

    // Box around the geometry of this node and every visible or hidden node
    // below it, in this node's space; nothing when the subtree has no geometry.
    std::optional<std::pair<QVector3D, QVector3D>> boundingBox() const;

    // Turns the node so that its -z axis points at `target` (in its parent's space).
    void look(const QVector3D& target, const QVector3D& up = {0, 1, 0});

private:
    Scene3DNode* m_parent = nullptr;
    std::vector<std::unique_ptr<Scene3DNode>> m_children;
};

} // namespace rivora
