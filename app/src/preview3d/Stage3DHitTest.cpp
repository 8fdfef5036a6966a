#include "preview3d/Stage3DHitTest.h"

#include <RivoraRendering/Stage3DScene.h>

#include <QCoreApplication>
#include <QMatrix4x4>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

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
    if (!scene.camera()) return std::nullopt;
    return rivora::scene3d::viewRay(*scene.camera(), point, viewSize);
}

std::vector<NodeBounds> nodeBounds(const rivora::Stage3DScene& scene)
{
    QSet<const rivora::Scene3DNode*> markers;
    markers.reserve(scene.labels().size());
    for (const rivora::Scene3DNode* label : scene.labels())
        markers.insert(label);
    QList<NodeBounds> all;
    all.reserve(qsizetype(scene.root().children().size()) - markers.size());
    for (const auto& child : scene.root().children()) {
        const rivora::Scene3DNode* node = child.get();
        // The ring comes and goes with the highlight; lights and the camera draw nothing.
        if (markers.contains(node) || node == scene.highlightRing() || node->light || node->lens) continue;
        all.append({node, node->billboard, {}, {}, {}});
    }
    // A node's box is unusable when it has no geometry or cannot be undone.
    const auto measure = [](NodeBounds& bounds) {
        if (bounds.facesCamera) return;
        const auto box = bounds.node->boundingBox();
        bool invertible = false;
        bounds.toLocal = bounds.node->worldTransform().inverted(&invertible);
        if (!box || !invertible) {
            bounds.node = nullptr;
            return;
        }
        bounds.minimum = box->first;
        bounds.maximum = box->second;
    };
    // Each box walks its item's parts: the boxes of a plot of a few hundred
    // items or more are measured on several threads (this one among them).
    constexpr qsizetype severalThreadsFrom = 250;
    if (all.size() >= severalThreadsFrom)
        QtConcurrent::blockingMap(&measurers(), all, measure);
    else
        std::for_each(all.begin(), all.end(), measure);
    std::vector<NodeBounds> nodes;
    nodes.reserve(size_t(all.size()));
    std::copy_if(all.cbegin(), all.cend(), std::back_inserter(nodes),
                 [](const NodeBounds& bounds) { return bounds.node != nullptr; });
    return nodes;
}

namespace {

// Whether a camera-facing plate centred at `place`, `radius` from its centre
// to its corners, may lie on the ray: a cheap test before the plate's own.
bool mayMeet(const Ray& ray, const QVector3D& place, float radius)
{
    const float length = ray.direction.length();
    if (!(length > 0)) return false;
    const QVector3D across = QVector3D::crossProduct(place - ray.origin, ray.direction);
    return across.length() <= radius * length;
}

} // namespace

std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, const std::vector<NodeBounds>& bounds,
                             const Ray& ray)
{
    using rivora::Scene3DHit;
    using rivora::scene3d::hitTest;
    const rivora::Scene3DNode* camera = scene.camera();
    if (!camera) return std::nullopt;
    const QMatrix4x4 turn = rivora::scene3d::billboardRotation(*camera);
    const QMatrix4x4 rootWorld = scene.root().worldTransform();
    const float rootScale =
        std::max({rootWorld.column(0).toVector3D().length(), rootWorld.column(1).toVector3D().length(),
                  rootWorld.column(2).toVector3D().length()});
    std::optional<Scene3DHit> nearest;
    const auto offer = [&](const rivora::Scene3DNode& node, const QMatrix4x4& parentWorld) {
        if (std::optional<Scene3DHit> hit = hitTest(node, parentWorld, ray, turn, nearest)) nearest = hit;
    };

    // The markers: each a plate turned to the camera, its size set by the camera.
    for (const rivora::Scene3DNode* label : scene.labels()) {
        if (label->hidden || !label->geometry) continue;
        const float scale = std::max({std::abs(label->scale.x()), std::abs(label->scale.y())}) * rootScale;
        const float radius = std::hypot(label->geometry->width, label->geometry->height) / 2 * scale;
        if (mayMeet(ray, rootWorld.map(label->position), radius)) offer(*label, rootWorld);
    }
    if (const rivora::Scene3DNode* ring = scene.highlightRing()) offer(*ring, rootWorld);

    // The items and the scenery, nearest box first, until a box lies behind
    // the nearest surface met so far.
    std::vector<std::pair<float, const NodeBounds*>> boxes;
    for (const NodeBounds& node : bounds) {
        if (node.node->hidden) continue;
        if (node.facesCamera) {
            offer(*node.node, rootWorld);
            continue;
        }
        // An affine map keeps the ray parameter, so entries compare across nodes.
        const Ray local{node.toLocal.map(ray.origin), node.toLocal.mapVector(ray.direction)};
        if (const std::optional<float> entry = rayBoxEntry(local, node.minimum, node.maximum))
            boxes.emplace_back(*entry, &node);
    }
    std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [entry, node] : boxes) {
        if (nearest && !Scene3DHit{nullptr, entry, false}.isInFrontOf(*nearest)) break;
        const rivora::Scene3DNode* parent = node->node->parent();
        offer(*node->node, parent ? parent->worldTransform() : QMatrix4x4());
    }
    if (!nearest) return std::nullopt;
    return scene.itemID(nearest->node);
}

std::optional<QUuid> hitItem(const rivora::Stage3DScene& scene, QPointF point, QSizeF viewSize)
{
    const std::optional<Ray> ray = cameraRay(scene, point, viewSize);
    if (!ray) return std::nullopt;
    return hitItem(scene, nodeBounds(scene), *ray);
}

} // namespace tarvelo::preview3d
