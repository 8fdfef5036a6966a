/*
 * Turns a plot project into a tree of 3D nodes, together with the legend and the points and bounds
 * that frame the camera. The constructor does this in one pass: deck and grid, then item models
 * built in ranges on several threads, then, on its own thread, adding them to the tree, followed
 * by the audience edge, camera and lights. Afterwards the tree changes little: labels and grid are
 * hidden or shown, and one highlight ring comes and goes. Item nodes are named by identifier,
 * which is how itemID leads from a picked node back to its item.
 */
#include "Scene3DImages.h"
#include "Scene3DMergedParts.h"
#include "Stage3DSupportIndex.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cmath>

namespace rivora {

namespace {

// itemID parses this name back with QUuid::fromString, so names of item nodes, markers and the
// highlight ring have to keep this form.
QString nodeName(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::shared_ptr<Scene3DMaterial> imageMaterial(const QImage& image)
{
    auto m = std::make_shared<Scene3DMaterial>();
    m->diffuseImage = image;
    m->lighting = Scene3DLighting::constant;
    m->doubleSided = true;
    return m;
}

// Replaces NaN and infinities by 0, so that a damaged stage size gives an empty deck and not
// broken geometry.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

// Positions from `start` in `step`s up to `end` (included when hit), each
// computed from its index so that the count does not drift.
QList<double> gridPositions(double start, double end, double step)
{
    QList<double> positions;
    // The negated tests also reject NaN. A range of no length still gives one position, its start.
    if (!(step > 0) || !(end >= start)) return positions;
    // A tiny tolerance keeps the far edge when rounding lands just past it.
    const auto count = qsizetype(std::floor((end - start) / step + 1e-9));
    // One more than the number of steps: from -5 to 5 in steps of 0.25 there are 40 steps and 41
    // positions.
    positions.reserve(count + 1);
    for (qsizetype i = 0; i <= count; ++i)
        positions.append(start + double(i) * step);
    return positions;
}

// Threads that help build the items of a large scene.
QThreadPool& buildHelpers()
{
    static QThreadPool* pool = [] {
        auto* helpers = new QThreadPool;
        // Fewer than half the cores, but at least one thread: 8 cores give 3 helpers, and 4 or
        // fewer give 1.
        helpers->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2 - 1));
        // Its threads end with the application object, while Qt can still let
        // go of a thread's own data, and never expire during the process's end.
        qAddPostRoutine([] { buildHelpers().waitForDone(); });
        return helpers;
    }();
    return *pool;
}

// Calls `work(range, onThisThread)` once for each range below `count`, on
// this thread and on helpers, each taking the next range left; returns when
// every range is done. A helper that starts late finds none left, so this
// thread never waits for a helper to start.
void forEachRange(qsizetype count, const std::function<void(qsizetype, bool)>& work)
{
    // Each helper task shares ownership, because it may start after forEachRange has returned. It
    // then only raises `next`, gets a number at or past `count`, and leaves `work` alone, which by
    // then points to nothing valid.
    struct Shared {
        std::atomic<qsizetype> next{0};
        std::mutex lock;
        std::condition_variable finished;
        qsizetype done = 0;
        const std::function<void(qsizetype, bool)>* work = nullptr;
    };
    const auto take = [](Shared& shared, qsizetype count, bool onThisThread) {
        // `work` stays valid while a range taken is not done.
        for (qsizetype range; (range = shared.next.fetch_add(1)) < count;) {
            (*shared.work)(range, onThisThread);
            // Counting under the lock keeps the wake-up from being missed, and makes what the
            // range wrote visible to the waiting thread, which reads `done` under the same lock.
            const std::lock_guard guard(shared.lock);
            if (++shared.done == count) shared.finished.notify_all();
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    // This thread takes ranges too, so one helper fewer than ranges is enough. With a single range
    // no helper is started.
    const qsizetype helpers = std::min<qsizetype>(count - 1, buildHelpers().maxThreadCount());
    for (qsizetype h = 0; h < helpers; ++h)
        buildHelpers().start([shared, count, take] { take(*shared, count, false); });
    take(*shared, count, true);
    std::unique_lock guard(shared->lock);
    shared->finished.wait(guard, [&] { return shared->done == count; });
}

} // namespace

// Tile pictures by asset identifier, shared by the ranges: each file or
// artwork is made once.
struct Stage3DScene::Tiles {
    // Held during the lookup and also while a picture is made, so a second thread that needs the
    // same picture waits for it. Null images are stored as well, which saves repeating a failed
    // attempt.
    QMutex lock;
    QHash<QString, QImage> images;
};

// An item's node with its model, as the scene's tree takes it.
struct Stage3DScene::BuiltModel {
    std::unique_ptr<Scene3DNode> node;
    std::unique_ptr<Scene3DNode> marker; // its number, above it
    double elevation = 0;
    // Measured from `elevation`, so the top of the item is at elevation + height.
    double height = 0;
    bool handled = true;
    QString fallbackTitle; // the legend's title when the item has no label
};

// Nests three nodes: the item's place and rotation, then the scale to its footprint, then the
// model with its facing correction. It runs on several threads at once, so it changes only its own
// result, the `kit` of its range, and `tiles` under their lock.
Stage3DScene::BuiltModel Stage3DScene::buildModel(const PlotItem& item, const scene3d::SupportIndex& supports,
                                                  Stage3DModels& kit, Tiles& tiles,
                                                  const EmbeddedAssetFiles& embeddedAssets,
                                                  bool keepParts) const
{
    BuiltModel built;
    auto itemNode = std::make_unique<Scene3DNode>(nodeName(item.id));
    built.elevation = supports.placementElevation(item);
    // Plan coordinates are in millimetres; the plan's y becomes z in the scene.
    itemNode->position =
        QVector3D(float(item.position.x / 1000), float(built.elevation), float(item.position.y / 1000));
    // The sign is reversed because a positive turn about Y takes +x toward -z, while the plan
    // turns +x toward +y, which is +z here.
    itemNode->setEulerAngles(0, float(-item.rotationDegrees * M_PI / 180), 0);

    Scene3DNode* scaleNode = itemNode->addChild();
    const auto [capX, capZ] = modelFootprintLimit(item.assetID);
    // Models are built on a footprint of about one unit, so the size in metres serves as the
    // scale, up to the limit for the asset. Height keeps the factor 1. A negative factor mirrors
    // the model, which also reverses its triangles; the kit's double-sided materials still show
    // them.
    double sx = std::min(capX, item.size.width / 1000);
    double sz = std::min(capZ, item.size.height / 1000);
    if (item.isFlippedHorizontally) sx = -sx;
    if (item.isFlippedVertically) sz = -sz;
    scaleNode->scale = QVector3D(float(sx), 1, float(sz));

    const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(item.assetID);
    built.fallbackTitle = descriptor ? descriptor->name : QStringLiteral("Custom symbol");
    Scene3DNode* modelNode = scaleNode->addChild();
    // Turned inside the scale node, so the footprint applies to the corrected model: after a
    // quarter turn the model's own x is scaled by the item's depth.
    modelNode->setEulerAngles(
        0, float((descriptor ? descriptor->artworkFacingCorrectionDegrees() : 0) * M_PI / 180), 0);
    Stage3DModelResult result =
        kit.addModel(modelNode, item, descriptor ? std::optional(descriptor->shape) : std::nullopt);
    if (supports.shouldUseMountedModel(item))
        if (const std::optional<double> m = mountDevice(modelNode))
            result.height = std::max(result.height - *m, 0.01);
    built.handled = result.handled;
    if (!result.handled) {
        QImage image;
        // The picture comes from the shared tiles, else from the embedded file whose manifest hash
        // equals the asset identifier, else from the catalog if it knows the symbol.
        QMutexLocker locker(&tiles.lock);
        if (const auto it = tiles.images.constFind(item.assetID); it != tiles.images.constEnd()) {
            image = *it;
        } else {
            const auto entry =
                std::find_if(m_project.assetManifest.cbegin(), m_project.assetManifest.cend(),
                             [&](const AssetManifestEntry& e) { return e.sha256 == item.assetID; });
            const auto bytes = entry == m_project.assetManifest.cend()
                                   ? embeddedAssets.cend()
                                   : embeddedAssets.constFind(entry->filename);
            // `bytes` can differ from the end only when a manifest entry was found, so `entry` may
            // be dereferenced here.
            if (bytes != embeddedAssets.cend())
                image = scene3d::decodeEmbeddedTile(*bytes, entry->mediaType);
            else if (descriptor)
                image = scene3d::catalogTile(item.assetID);
            tiles.images.insert(item.assetID, image);
        }
        locker.unlock();
        if (!image.isNull()) {
            Scene3DNode* tile = modelNode->addChild(QStringLiteral("schematic-artwork"));
            tile->geometry = Scene3DGeometry::makePlane(0.94f, 0.94f, imageMaterial(image));
            // The plane is made upright; this turn lays it flat, facing up.
            tile->setEulerAngles(float(-M_PI / 2), 0, 0);
            tile->position = QVector3D(0, 0.065f, 0);
            tile->castsShadow = false;
        }
    }
    // Merging comes after the last part has been added, and the parts may be dropped only once
    // they are merged.
    scene3d::mergeStaticParts(*modelNode);
    if (!keepParts) scene3d::dropMergedDescendants(*modelNode);
    built.height = result.height;
    built.node = std::move(itemNode);
    return built;
}

const QString Stage3DScene::assumptions =
    QStringLiteral("Illustrative 3D \u00b7 footprints from the plan; equipment heights are visual defaults.");
const QString Stage3DScene::elevationNote = QStringLiteral(
    "Items rest on the deck under their centre, using the riser\u2019s height setting. Tables and "
    "stands can be assigned as a 3D support in the inspector.");

QString Stage3DScene::LegendEntry::text() const
{
    return schematic ? title + QStringLiteral(" \u00b7 schematic") : title;
}

Stage3DScene::~Stage3DScene() = default;

// With an empty Progress the `progress &&` tests fail, so this build reports nothing and runs to
// its end.
Stage3DScene::Stage3DScene(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets)
    : Stage3DScene(project, embeddedAssets, Progress())
{
}

// Calls `progress` on the calling thread only. If it returns false, the constructor returns early
// with just the deck and grid in the tree: no items, camera or lights, and m_complete not set.
Stage3DScene::Stage3DScene(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
                           const Progress& progress)
    : m_root(std::make_unique<Scene3DNode>()), m_project(project),
      m_dark(QColor::fromRgbF(0.1f, 0.15f, 0.19f, 1)), m_teal(QColor::fromRgbF(0.04f, 0.65f, 0.56f, 1)),
      m_models(std::make_unique<Stage3DModels>())
{
    Stage3DModels& kit = *m_models;
    Scene3DNode& root = *m_root;
    m_background = QColor::fromRgbF(0.91f, 0.925f, 0.94f, 1);

    const double width = std::max(0.0, finiteOrZero(project.stage.size.width / 1000));
    const double depth = std::max(0.0, finiteOrZero(project.stage.size.height / 1000));

    // Deck slab and surface.
    {
        const double chamfer = std::min(std::min({width, 0.16, depth}) / 3, 0.025);
        Scene3DNode* slab = root.addChild();
        slab->geometry = Scene3DGeometry::makeBox(float(width), 0.16f, float(depth), float(chamfer),
                                                  kit.material(kit.charcoal));
        slab->position = QVector3D(0, -0.08f, 0);
        // Heights are layered so that no faces coincide. The slab ends at y = 0 and the surface at
        // 0.004; grid lines span 0.006 to 0.008 and the audience strip 0.006 to 0.018. The surface
        // is 0.005 smaller than the slab, which leaves a thin dark border.
        Scene3DNode* surface = root.addChild();
        surface->geometry = Scene3DGeometry::makeBox(float(std::max(0.0, width - 0.005)), 0.008f,
                                                     float(std::max(0.0, depth - 0.005)), 0,
                                                     kit.material(QColor::fromRgbF(0.36f, 0.40f, 0.43f, 1)));
    }

    // Grid, hidden until the window shows it.
    {
        const double spacing = finiteOrZero(project.stage.gridSpacingMillimeters) / 1000;
        // The largest of three values wins, which also covers a spacing of zero. A sixtieth of the
        // longer side limits each direction to 61 lines: a 60 m stage with a spacing of 0.5 gets
        // one line per metre.
        const double step = std::max({spacing, std::max(width, depth) / 60, 0.25});
        m_grid = root.addChild(QStringLiteral("stage-grid"));
        const Scene3DMaterialRef lineMaterial = kit.material(QColor::fromRgbF(0.65f, 0.65f, 0.65f, 1));
        const auto alongZ = Scene3DGeometry::makeBox(0.008f, 0.002f, float(depth), 0, lineMaterial);
        const auto alongX = Scene3DGeometry::makeBox(float(width), 0.002f, 0.008f, 0, lineMaterial);
        for (const double x : gridPositions(-width / 2, width / 2, step)) {
            Scene3DNode* line = m_grid->addChild();
            line->geometry = alongZ;
            line->position = QVector3D(float(x), 0.007f, 0);
        }
        for (const double z : gridPositions(-depth / 2, depth / 2, step)) {
            Scene3DNode* line = m_grid->addChild();
            line->geometry = alongX;
            line->position = QVector3D(0, 0.007f, float(z));
        }
        m_grid->hidden = true;
    }

    // Visible items, in project order.
    QSet<QUuid> visibleLayers;
    for (const PlotLayer& layer : project.layers)
        if (layer.isVisible) visibleLayers.insert(layer.id);
    QList<PlotItem> visibleItems;
    for (const PlotItem& item : project.items)
        if (visibleLayers.contains(item.layerID)) visibleItems.append(item);

    QHash<QUuid, int> numbers; // first position of each identifier among all items
    // Hidden items are counted too, so hiding a layer does not renumber the rest: if the first
    // item is hidden, the second still shows 2.
    for (qsizetype i = 0; i < project.items.size(); ++i)
        if (!numbers.contains(project.items[i].id)) numbers.insert(project.items[i].id, int(i) + 1);

    for (const double x : {-width / 2 - 0.7, width / 2 + 0.7}) {
        m_framingPoints.append(QVector3D(float(x), 0, float(-depth / 2 - 0.7)));
        m_framingPoints.append(QVector3D(float(x), 0, float(depth / 2 + 0.7)));
    }
    // Starting from the deck and a height of 1.8 gives a stage without items a usable frame.
    double minX = -width / 2, maxX = width / 2, minZ = -depth / 2, maxZ = depth / 2, maxY = 1.8;

    // Only visible items are indexed, so a table on a hidden layer lifts nothing.
    const scene3d::SupportIndex supports(visibleItems);

    // The items' models and markers, built in ranges of the item list. Each
    // range has its own kit, so that ranges can be built on several threads
    // at once; the ranges depend only on the count, so a plot gives the same
    // tree however many threads took part. The tree takes them in order
    // afterwards.
    const qsizetype rangeCount =
        std::clamp<qsizetype>(visibleItems.size() / itemsPerBuildRange, 1, maximumBuildRanges);
    // Range 0 uses the scene's own kit, so one fewer is needed here. Separate kits are required
    // because their caches have no lock.
    m_rangeModels.resize(size_t(rangeCount - 1));
    for (auto& rangeKit : m_rangeModels)
        rangeKit = std::make_unique<Stage3DModels>();
    // Sized beforehand so that each thread writes only the elements of its own range and needs no
    // lock.
    std::vector<BuiltModel> models(size_t(visibleItems.size()));
    std::atomic<qsizetype> built{0};
    std::atomic<bool> stopped{false};
    Tiles tiles;
    const auto buildRange = [&](qsizetype range, bool reports) {
        Stage3DModels& rangeKit = range == 0 ? kit : *m_rangeModels[size_t(range - 1)];
        // Each range starts where the one before ends. Ten items in three ranges give 0 to 3, 3 to
        // 6 and 6 to 10.
        const qsizetype first = visibleItems.size() * range / rangeCount;
        const qsizetype last = visibleItems.size() * (range + 1) / rangeCount;
        // After a stop the remaining ranges are still taken, but end without building. Relaxed
        // order is enough, because the finished models are handed over through the lock in
        // forEachRange.
        for (qsizetype i = first; i < last && !stopped.load(std::memory_order_relaxed); ++i) {
            const PlotItem& item = visibleItems[i];
            BuiltModel& model = models[size_t(i)];
            model = buildModel(item, supports, rangeKit, tiles, embeddedAssets,
                               visibleItems.size() < mergedPartsOnlyFrom);
            const int number = numbers.value(item.id);
            model.marker = visibleItems.size() >= sharedMarkerPicturesFrom
                               ? makeNumberLabelNode(number, m_dark, 0.19)
                               : makeTextLabelNode(QString::number(number), m_dark, 0.19);
            model.marker->name = QStringLiteral("marker-") + model.node->name;
            // Reverses what labelNode sets, so that nearer objects cover a marker. Each marker has
            // its own material, so other labels are not affected.
            model.marker->geometry->materials.first()->readsFromDepthBuffer = true;
            model.marker->position =
                QVector3D(float(item.position.x / 1000), float(model.elevation + model.height + 0.18),
                          float(item.position.y / 1000));
            const qsizetype done = built.fetch_add(1, std::memory_order_relaxed) + 1;
            // Only the constructor's thread reports, but `done` also counts the items the helpers
            // have built.
            if (reports && progress && !progress(done, visibleItems.size()))
                stopped.store(true, std::memory_order_relaxed);
        }
    };
    if (progress && !progress(0, visibleItems.size())) return;
    forEachRange(rangeCount, buildRange);
    if (stopped || (progress && !progress(built, visibleItems.size()))) return;

    // The tree takes the items in project order, each followed by its marker.
    for (qsizetype i = 0; i < visibleItems.size(); ++i) {
        const PlotItem& item = visibleItems[i];
        BuiltModel& model = models[size_t(i)];
        const double elevation = model.elevation, height = model.height;
        const double x = item.position.x / 1000;
        const double z = item.position.y / 1000;
        m_itemNodes.insert(item.id, root.addChild(std::move(model.node)));
        if (!model.handled) ++m_fallbackCount;

        const int number = numbers.value(item.id);
        // The legend shows the label bounded as everywhere else it is shown.
        QString title = item.shownLabel();
        if (title.trimmed().isEmpty()) title = model.fallbackTitle;
        m_legend.append({item.id, number, title, !model.handled});

        // m_labels holds the item markers only, so showLabels does not hide the AUDIENCE label.
        m_labels.append(root.addChild(std::move(model.marker)));

        // Half the size in metres plus a margin of 0.3, since dividing millimetres by 2000 both
        // halves and converts.
        const double hx = item.size.width / 2000 + 0.3;
        const double hz = item.size.height / 2000 + 0.3;
        const double theta = item.rotationDegrees * M_PI / 180;
        for (const double dx : {-hx, hx}) {
            for (const double dz : {-hz, hz}) {
                // The same rotation as the item's node: at 90 degrees a corner offset along +x
                // moves to +z.
                const double px = x + std::cos(theta) * dx - std::sin(theta) * dz;
                const double pz = z + std::sin(theta) * dx + std::cos(theta) * dz;
                m_framingPoints.append(QVector3D(float(px), float(elevation), float(pz)));
                m_framingPoints.append(QVector3D(float(px), float(elevation + height + 0.45), float(pz)));
            }
        }
        // Half the diagonal covers the item at any rotation: 3000 by 4000 mm gives 2.5 m.
        const double r = std::hypot(item.size.width, item.size.height) / 2000;
        minX = std::min(minX, x - r);
        maxX = std::max(maxX, x + r);
        minZ = std::min(minZ, z - r);
        maxZ = std::max(maxZ, z + r);
        maxY = std::max(maxY, elevation + height);
    }

    // The audience side: label and strip.
    {
        std::unique_ptr<Scene3DNode> label = makeTextLabelNode(QStringLiteral("AUDIENCE"), m_dark, 0.28);
        auto strip = std::make_unique<Scene3DNode>();
        const Scene3DMaterialRef teal = kit.material(m_teal);
        // The plan's top edge is at -z and its left edge at -x. The strip lies on the chosen edge
        // and the label 0.55 outside it.
        switch (project.stage.audienceEdge) {
        case AudienceEdge::top:
            label->position = QVector3D(0, 0.1f, float(-depth / 2 - 0.55));
            strip->position = QVector3D(0, 0.012f, float(-depth / 2));
            strip->geometry = Scene3DGeometry::makeBox(float(width), 0.012f, 0.028f, 0, teal);
            break;
        case AudienceEdge::bottom:
            label->position = QVector3D(0, 0.1f, float(depth / 2 + 0.55));
            strip->position = QVector3D(0, 0.012f, float(depth / 2));
            strip->geometry = Scene3DGeometry::makeBox(float(width), 0.012f, 0.028f, 0, teal);
            break;
        case AudienceEdge::right:
            label->position = QVector3D(float(width / 2 + 0.55), 0.1f, 0);
            strip->position = QVector3D(float(width / 2), 0.012f, 0);
            strip->geometry = Scene3DGeometry::makeBox(0.028f, 0.012f, float(depth), 0, teal);
            break;
        case AudienceEdge::left:
            label->position = QVector3D(float(-width / 2 - 0.55), 0.1f, 0);
            strip->position = QVector3D(float(-width / 2), 0.012f, 0);
            strip->geometry = Scene3DGeometry::makeBox(0.028f, 0.012f, float(depth), 0, teal);
            break;
        }
        root.addChild(std::move(label));
        root.addChild(std::move(strip));
    }

    m_framingCenter = QVector3D(float((minX + maxX) / 2), float(maxY * 0.25), float((minZ + maxZ) / 2));
    m_framingBounds = {QVector3D(float(minX - 0.8), -0.16f, float(minZ - 0.8)),
                       QVector3D(float(maxX + 0.8), float(maxY + 0.5), float(maxZ + 0.8))};
    // Half the diagonal of the framed space with 1 m added on each side, and never below 2. An
    // empty 10 by 8 m stage gives half the root of 144 + 100 + 3.24, about 7.86.
    m_framingRadius = std::max(
        0.5 * std::sqrt(std::pow(maxX - minX + 2, 2) + std::pow(maxZ - minZ + 2, 2) + maxY * maxY), 2.0);

    // Camera, placed later by Stage3DCamera.
    {
        Scene3DLens lens;
        lens.fieldOfView = 42;
        lens.zNear = 0.02;
        lens.zFar = std::max(30 * m_framingRadius, 500.0);
        lens.ambientOcclusionIntensity = 0.65;
        lens.ambientOcclusionRadius = 0.18;
        m_camera = root.addChild();
        m_camera->lens = lens;
    }

    // Lights.
    {
        const double radius = m_framingRadius;
        Scene3DNode* ambient = root.addChild();
        ambient->light = Scene3DLight{Scene3DLightType::ambient, Qt::white, 450};

        Scene3DNode* key = root.addChild();
        Scene3DLight keyLight{Scene3DLightType::directional, Qt::white, 850};
        keyLight.castsShadows = true;
        keyLight.shadowColor = QColor::fromRgbF(0, 0, 0, 0.28f);
        keyLight.shadowRadius = 5;
        keyLight.shadowSampleCount = 16;
        keyLight.shadowMapSize = 2048;
        // The shadow range grows with the framed radius, so that the outer parts of a large stage
        // still cast shadows.
        keyLight.orthographicScale = 1.2 * radius;
        keyLight.zFar = std::max(8 * radius, 100.0);
        key->light = keyLight;
        key->setEulerAngles(-0.8f, -0.5f, 0);
        key->position = QVector3D(0, float(2 * radius), 0);

        Scene3DNode* fill = root.addChild();
        fill->light = Scene3DLight{Scene3DLightType::directional, Qt::white, 300};
        fill->setEulerAngles(-0.6f, 2.2f, 0);
    }
    m_complete = true;
}

namespace {

std::unique_ptr<Scene3DNode> labelNode(std::shared_ptr<Scene3DMaterial> material, double height)
{
    const QImage& image = material->diffuseImage;
    // Width in points, so a high-resolution picture does not give a wider label. The 48 stands for
    // a picture height of 48 points: one 96 points wide at height 0.19 becomes 0.38 wide.
    const double pointWidth = image.width() / image.devicePixelRatio();
    material->lighting = Scene3DLighting::constant;
    material->doubleSided = true;
    // Without depth tests, and drawn late through the high renderingOrder, a label stays visible
    // in front of the models.
    material->readsFromDepthBuffer = false;
    material->writesToDepthBuffer = false;
    auto node = std::make_unique<Scene3DNode>();
    node->geometry = Scene3DGeometry::makePlane(float(height * pointWidth / 48), float(height), material);
    node->castsShadow = false;
    node->renderingOrder = 100;
    node->billboard = true;
    return node;
}

} // namespace

std::unique_ptr<Scene3DNode> Stage3DScene::makeTextLabelNode(const QString& text, const QColor& color,
                                                             double height)
{
    auto material = std::make_shared<Scene3DMaterial>();
    material->diffuseImage = scene3d::labelImage(text, color);
    return labelNode(std::move(material), height);
}

std::unique_ptr<Scene3DNode> Stage3DScene::makeNumberLabelNode(int number, const QColor& color, double height)
{
    scene3d::NumberLabel label = scene3d::numberLabel(number, color);
    auto material = std::make_shared<Scene3DMaterial>();
    material->diffuseImage = std::move(label.plate);
    material->overlays = std::move(label.digits);
    return labelNode(std::move(material), height);
}

// Replaces the current ring, if there is one. An identifier without a node in the scene, such as
// an item on a hidden layer, clears the highlight. While labels are hidden the item is remembered
// but gets no ring, and showLabels(true) does not add it; highlight has to be called again.
void Stage3DScene::highlight(std::optional<QUuid> id)
{
    if (m_highlightRing) {
        m_highlightRing->removeFromParent();
        m_highlightRing = nullptr;
    }
    m_highlightedItem = id && m_itemNodes.contains(*id) ? id : std::nullopt;
    if (!m_labelsVisible || !m_highlightedItem) return;
    const auto item =
        std::find_if(m_project.items.cbegin(), m_project.items.cend(),
                     [&](const PlotItem& candidate) { return candidate.id == *m_highlightedItem; });
    if (item == m_project.items.cend()) return;
    auto material = std::make_shared<Scene3DMaterial>();
    material->diffuse = m_teal;
    material->lighting = Scene3DLighting::constant;
    // The ring goes around the footprint's corners, but small items get at least 0.25: 300 by 300
    // mm would give only 0.21.
    const double ringRadius = std::max(std::hypot(item->size.width, item->size.height) / 2000, 0.25);
    // The ring bears the item's identifier, so picking it leads itemID to the item.
    auto ring = std::make_unique<Scene3DNode>(nodeName(*m_highlightedItem));
    ring->geometry = Scene3DGeometry::makeTorus(float(ringRadius), 0.025f, material);
    // As a child of the root, the ring takes only the item's position and stays free of its scale
    // and rotation.
    ring->position = m_itemNodes.value(*m_highlightedItem)->position + QVector3D(0, 0.08f, 0);
    ring->castsShadow = false;
    m_highlightRing = m_root->addChild(std::move(ring));
}

void Stage3DScene::showGrid(bool visible)
{
    m_grid->hidden = !visible;
}

// Hiding the labels also drops the highlight, which does not return when they are shown again.
void Stage3DScene::showLabels(bool visible)
{
    m_labelsVisible = visible;
    for (Scene3DNode* label : m_labels)
        label->hidden = !visible;
    if (!visible) highlight(std::nullopt);
}

// Walks from the node toward the root until a name gives the identifier of an item in the scene.
// Part names such as "cajon.body" do not parse as one and are passed over, and markers match once
// their prefix is removed. The deck, the grid and a null node give nothing.
std::optional<QUuid> Stage3DScene::itemID(const Scene3DNode* node) const
{
    for (; node; node = node->parent()) {
        if (node->name.isEmpty()) continue;
        QString text = node->name;
        text.remove(QStringLiteral("marker-"));
        const QUuid id = QUuid::fromString(text);
        if (!id.isNull() && m_itemNodes.contains(id)) return id;
    }
    return std::nullopt;
}

} // namespace rivora
