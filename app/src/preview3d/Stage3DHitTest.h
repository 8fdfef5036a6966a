#pragma once

// Finds the item under a point of a 3D view on the CPU: a ray from the
// scene's camera through the point meets what is drawn there, the nearest
// first (a model's parts, a schematic tile, a marker's plate as the camera
// turns and sizes it, the highlight ring), and the item that belongs to
// answers. The deck, grid, strip and audience label belong to none, yet hide
// what lies behind them as they do in the picture.

#include <RivoraRendering/Scene3DHitTest.h>

#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <QVector3D>

#include <optional>
#include <vector>

namespace rivora {
class Scene3DNode;
class Stage3DScene;
} // namespace rivora

namespace tarvelo::preview3d {

using Ray = rivora::Scene3DRay;
using rivora::scene3d::rayBoxEntry;

// The ray through `point` (view coordinates, y down) of a view of `viewSize`
// as seen from the scene's camera node.
std::optional<Ray> cameraRay(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize);

// A node under the scene's root that the ray may meet: an item's node, or
// the deck, grid, strip or audience label. Items and scenery do not change
// during a scene's life, so each one's box in its own space and the map from
// the scene into that space are taken once per scene: a ray that misses the
// box misses everything drawn of the node. Only whether a node is hidden is
// read anew. A camera-facing node turns and is sized with the camera: it has
// no box and is met as it is drawn. So are the markers and the highlight
// ring, which the scene lists.
struct NodeBounds {
    const rivora::Scene3DNode* node = nullptr;
    bool facesCamera = false; // no box
    QMatrix4x4 toLocal;
    QVector3D minimum;
    QVector3D maximum;
};
std::vector<NodeBounds> nodeBounds(const rivora::Stage3DScene& scene);

// The item whose drawn surface the ray meets first, if any.
std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, const std::vector<NodeBounds>& bounds,
                             const Ray& ray);
std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize);

} // namespace tarvelo::preview3d
