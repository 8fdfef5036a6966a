#pragma once

// Finds the item under a point of a 3D view on the CPU: a ray from the
// scene's camera through the point, tested against each item's bounding box
// in the item's own space; the nearest box wins.

#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <QVector3D>

#include <optional>

namespace rivora {
class Stage3DScene;
}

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
std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize);

} // namespace tarvelo::preview3d
