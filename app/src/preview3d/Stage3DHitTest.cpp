#include "preview3d/Stage3DHitTest.h"

#include <RivoraRendering/Stage3DScene.h>

#include <QCoreApplication>
#include <QMatrix4x4>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <iterator>
#include <limits>

namespace tarvelo::preview3d {

namespace {

// Threads that only measure item boxes. The boxes of a scene built on the
// program's thread pool are measured from a thread of that pool: measured on
// the same pool, that thread would wait for threads of its own pool, which
// never come while the pool's every thread is taken (on a one-core machine,
// always), and the scene would never arrive.
QThreadPool& measurers()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        qAddPostRoutine([] { measurers().waitForDone(); });
        return threads;
    }();
    return *pool;
}

} // namespace

std::optional<Ray> cameraRay(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize)
{
    const rivora::Scene3DNode* camera = scene.camera();
    if (!camera || !camera->lens || viewSize.width() <= 0 || viewSize.height() <= 0) return std::nullopt;
    const rivora::Scene3DLens& lens = *camera->lens;
    const float aspect = float(viewSize.width() / std::max(viewSize.height(), 1.0));
    QMatrix4x4 projection;
    if (lens.usesOrthographicProjection) {
        const float h = float(lens.orthographicScale);
        projection.ortho(-h * aspect, h * aspect, -h, h, float(lens.zNear), float(lens.zFar));
    } else {
        projection.perspective(float(lens.fieldOfView), aspect, float(lens.zNear), float(lens.zFar));
    }
    bool invertible = false;
    const QMatrix4x4 unproject = (projection * camera->worldTransform().inverted()).inverted(&invertible);
    if (!invertible) return std::nullopt;
    const float x = float(point.x() / viewSize.width() * 2 - 1);
    const float y = float(1 - point.y() / viewSize.height() * 2);
    const QVector3D nearPoint = unproject.map(QVector3D(x, y, -1));
    const QVector3D farPoint = unproject.map(QVector3D(x, y, 1));
    return Ray{nearPoint, farPoint - nearPoint};
}

std::optional<float> rayBoxEntry(const Ray& ray, const QVector3D& minimum, const QVector3D& maximum)
{
    float entry = 0;
    float exit = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        const float origin = ray.origin[axis];
        const float direction = ray.direction[axis];
        if (std::abs(direction) < 1e-12f) {
            if (origin < minimum[axis] || origin > maximum[axis]) return std::nullopt;
            continue;
        }
        float t0 = (minimum[axis] - origin) / direction;
        float t1 = (maximum[axis] - origin) / direction;
        if (t0 > t1) std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
        if (entry > exit) return std::nullopt;
    }
    return entry;
}

std::vector<ItemBounds> itemBounds(const rivora::Stage3DScene& scene)
{
    QList<ItemBounds> all;
    all.reserve(scene.itemNodes().size());
    for (auto it = scene.itemNodes().cbegin(); it != scene.itemNodes().cend(); ++it)
        if (it.value()) all.append({it.key(), it.value(), {}, {}, {}});
    // An item's box is unusable when it has no geometry or cannot be undone.
    const auto measure = [](ItemBounds& item) {
        const auto box = item.node->boundingBox();
        bool invertible = false;
        item.toLocal = item.node->worldTransform().inverted(&invertible);
        if (!box || !invertible) {
            item.node = nullptr;
            return;
        }
        item.minimum = box->first;
        item.maximum = box->second;
    };
    // Each box walks its item's parts: the boxes of a plot of a few hundred
    // items or more are measured on several threads (this one among them).
    constexpr qsizetype severalThreadsFrom = 250;
    if (all.size() >= severalThreadsFrom)
        QtConcurrent::blockingMap(&measurers(), all, measure);
    else
        std::for_each(all.begin(), all.end(), measure);
    std::vector<ItemBounds> items;
    items.reserve(size_t(all.size()));
    std::copy_if(all.cbegin(), all.cend(), std::back_inserter(items),
                 [](const ItemBounds& item) { return item.node != nullptr; });
    return items;
}

std::optional<QUuid> hitItem(const std::vector<ItemBounds>& items, const Ray& ray)
{
    std::optional<QUuid> nearest;
    float nearestEntry = std::numeric_limits<float>::max();
    for (const ItemBounds& item : items) {
        if (item.node->hidden) continue;
        // An affine map keeps the ray parameter, so entries compare across items.
        const QVector3D origin = item.toLocal.map(ray.origin);
        const Ray local{origin, item.toLocal.mapVector(ray.direction)};
        const std::optional<float> entry = rayBoxEntry(local, item.minimum, item.maximum);
        if (entry && *entry < nearestEntry) {
            nearestEntry = *entry;
            nearest = item.id;
        }
    }
    return nearest;
}

std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize)
{
    const std::optional<Ray> ray = cameraRay(scene, point, viewSize);
    if (!ray) return std::nullopt;
    return hitItem(itemBounds(scene), *ray);
}

} // namespace tarvelo::preview3d
