#pragma once

// Finds the item under a point of a 3D view on the CPU: a ray from the
// scene's camera through the point, tested against each item's bounding box
// in the item's own space; the nearest box wins.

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

struct Ray {
    QVector3D origin;
    QVector3D direction; // not normalised
};

// The ray through `point` (view coordinates, y down) of a view of `viewSize`
// as seen from the scene's camera node.
std::optional<Ray> cameraRay(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize);
// The ray parameter where it enters the box, or nothing when it misses.
std::optional<float> rayBoxEntry(const Ray& ray, const QVector3D& minimum, const QVector3D& maximum);

// One item's bounding box in its own space and the map from the scene into
// that space. An item's nodes do not change during a scene's life, so these
// are taken once per scene; only whether the item is hidden is read anew.
struct ItemBounds {
    QUuid id;
    const rivora::Scene3DNode* node = nullptr;
    QMatrix4x4 toLocal;
    QVector3D minimum;
    QVector3D maximum;
};
std::vector<ItemBounds> itemBounds(const rivora::Stage3DScene& scene);

// The item whose box the ray enters first.
std::optional<QUuid> hitItem(const std::vector<ItemBounds>& items, const Ray& ray);
std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize);

} // namespace tarvelo::preview3d
