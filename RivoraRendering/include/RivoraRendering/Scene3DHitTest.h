#pragma once

// What a ray from the eye meets of a node tree, as Scene3DRenderer draws the
// tree: shown nodes only, merged parts as their full-detail triangles, other
// shapes as their meshes, and camera-facing plates turned to the camera at
// the size they are drawn.

#include <RivoraRendering/Scene3DNode.h>

#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>
#include <QVector3D>

#include <optional>
#include <utility>

namespace rivora {

// The points origin + t · direction for t ≥ 0.
struct Scene3DRay {
    QVector3D origin;
    QVector3D direction; // not normalised
};

struct Scene3DHit {
    const Scene3DNode* node = nullptr; // the node drawn there (the holder of merged parts)
    float distance = 0;                // the ray parameter t
    // Drawn without the depth test, so over whatever lies nearer.
    bool onTop = false;

    // Whether this hit shows in front of `other`.
    bool isInFrontOf(const Scene3DHit& other) const
    {
        return onTop != other.onTop ? onTop : distance < other.distance;
    }
};

namespace scene3d {

// The ray through `point` (view coordinates, y down) of a view of `viewSize`
// as seen from `pointOfView`, a node with a lens; nothing without one or
// for an empty view.
std::optional<Scene3DRay> viewRay(const Scene3DNode& pointOfView, QPointF point, QSizeF viewSize);

// The ray parameter where the ray enters the box, or nothing when it misses.
std::optional<float> rayBoxEntry(const Scene3DRay& ray, const QVector3D& minimum, const QVector3D& maximum);

// The turn that camera-facing nodes take when seen from `pointOfView`.
QMatrix4x4 billboardRotation(const Scene3DNode& pointOfView);

// The nearest drawn surface of `node` and its shown descendants that the ray
// meets in front of `nearest` (when given); `parentWorld` places the node's
// parent in the ray's space. Hidden nodes and everything below them are
// passed over.
std::optional<Scene3DHit> hitTest(const Scene3DNode& node, const QMatrix4x4& parentWorld,
                                  const Scene3DRay& ray, const QMatrix4x4& billboardTurn,
                                  std::optional<Scene3DHit> nearest = {});

} // namespace scene3d

} // namespace rivora
