#include "preview3d/Stage3DPreviewController.h"

#include "preview3d/Stage3DDrawingTurns.h"
#include "preview3d/Stage3DHitTest.h"
#include "preview3d/Stage3DPreviewRules.h"

#include "editing/BackgroundWork.h"
#include "editing/FailureMessage.h"
#include "editing/MemoryRelease.h"

#include <RivoraRendering/Stage3DSnapshot.h>

#include <QFutureWatcher>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <utility>

namespace tarvelo {

using rivora::Stage3DScene;
using rivora::Stage3DSnapshot::SnapshotError;

// A scene built on the thread pool: what it is built from, how far it got,
// and the flag that stops it.
struct Stage3DPreviewController::Build {
    rivora::RivoraProject project;
    qsizetype total = 0;
    std::atomic<qsizetype> built{0};
    std::atomic<bool> stopped{false};
};

namespace {

Q_LOGGING_CATEGORY(captureLog, "tarvelo.preview3d", QtWarningMsg)

// Frees a scene on the thread pool: a large one takes a while to take apart.
// The memory of a large one, built on several threads, lies in several of
// the allocator's arenas, which keep it once freed: it goes back to the
// system, or the process would hold the largest scene it ever showed.
void freeInBackground(std::shared_ptr<Stage3DScene> scene)
{
    // Whichever holder lets go last frees it.
    if (!scene) return;
    const bool large = scene->project().items.size() >= Stage3DScene::itemsPerBuildRange;
    releaseInBackground([scene = std::move(scene), large]() mutable {
        scene.reset();
        if (large) returnFreedMemory();
    });
}

// What a background build hands back; a scene nobody took is freed on the
// pool, wherever the result goes.
struct BuiltScene {
    std::unique_ptr<Stage3DScene> scene;
    std::vector<preview3d::NodeBounds> bounds;

    BuiltScene() = default;
    BuiltScene(const BuiltScene&) = delete;
    BuiltScene& operator=(const BuiltScene&) = delete;
    ~BuiltScene() { freeInBackground(std::move(scene)); }
};

} // namespace

Stage3DPreviewController::Stage3DPreviewController(QObject* parent)
    : QObject(parent), m_progressTimer(new QTimer(this)), m_buildEnd(new QTimer(this))
{
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, &Stage3DPreviewController::buildProgressChanged);
    // A timer, not a queued call: queued calls run in the same turn as the
    // events posted before them.
    m_buildEnd->setSingleShot(true);
    m_buildEnd->setInterval(0);
    connect(m_buildEnd, &QTimer::timeout, this, &Stage3DPreviewController::endBuild);
}

Stage3DPreviewController::~Stage3DPreviewController()
{
    // A build under way stops at its next item, a capture at its next piece;
    // their results go nowhere.
    if (m_build) m_build->stopped = true;
    Stage3DDrawingTurns::shared().giveUp(this);
    if (m_captureStopped) m_captureStopped->store(true);
    freeInBackground(std::move(m_model));
    freeInBackground(std::move(m_capturing));
}

qsizetype Stage3DPreviewController::builtItems() const
{
    return m_build ? m_build->built.load(std::memory_order_relaxed) : 0;
}

qsizetype Stage3DPreviewController::buildItems() const
{
    return m_build ? m_build->total : 0;
}

void Stage3DPreviewController::stopBuild()
{
    m_buildEnd->stop();
    if (m_build) m_build->stopped = true;
    endBuild();
}

void Stage3DPreviewController::endBuild()
{
    if (!m_build) return;
    m_build.reset();
    m_progressTimer->stop();
    Q_EMIT buildingChanged();
}

void Stage3DPreviewController::setView(QWidget* view)
{
    m_view = view;
}

void Stage3DPreviewController::update(const rivora::RivoraProject& project,
                                      const rivora::EmbeddedAssetFiles& embeddedAssets)
{
    if (m_build && m_build->project == project) return;
    if (m_model && m_model->project() == project) {
        stopBuild();
        return;
    }
    stopBuild();
    if (project.items.size() <= backgroundBuildItems) {
        auto scene = std::make_unique<Stage3DScene>(project, embeddedAssets);
        std::vector<preview3d::NodeBounds> bounds = preview3d::nodeBounds(*scene);
        install(std::move(scene), std::move(bounds));
        return;
    }

    auto build = std::make_shared<Build>();
    build->project = project;
    build->total = project.items.size();
    m_build = build;
    runInBackground(
        this,
        [build, embeddedAssets] {
            auto result = std::make_shared<BuiltScene>();
            try {
                result->scene = std::make_unique<Stage3DScene>(
                    build->project, embeddedAssets, [&build](qsizetype built, qsizetype) {
                        build->built.store(built, std::memory_order_relaxed);
                        return !build->stopped.load(std::memory_order_relaxed);
                    });
                if (result->scene->isComplete() && !build->stopped)
                    result->bounds = preview3d::nodeBounds(*result->scene);
            } catch (...) {
                // Ends the build without a scene rather than never.
                result->scene.reset();
                result->bounds.clear();
            }
            return result;
        },
        [this, build](const std::shared_ptr<BuiltScene>& result) {
            if (m_build != build) {
                freeInBackground(std::move(result->scene));
                return;
            }
            if (!result->scene || !result->scene->isComplete()) {
                // Not stopped, yet not built: the window shows what it had.
                freeInBackground(std::move(result->scene));
                stopBuild();
                return;
            }
            install(std::move(result->scene), std::move(result->bounds));
            // Unless the scene's arrival started another build.
            if (m_build == build) m_buildEnd->start();
        });
    m_progressTimer->start();
    Q_EMIT buildingChanged();
}

void Stage3DPreviewController::install(std::shared_ptr<rivora::Stage3DScene> scene,
                                       std::vector<preview3d::NodeBounds> bounds)
{
    const bool firstBuild = !m_model;
    const rivora::RivoraProject& project = scene->project();
    freeInBackground(std::exchange(m_model, std::move(scene)));
    m_nodeBounds = std::move(bounds);
    m_model->showLabels(m_labelsVisible);
    m_model->showGrid(m_gridVisible);
    m_fallbackCount = m_model->fallbackCount();
    Q_EMIT fallbackCountChanged();
    m_legend = m_model->legend();
    Q_EMIT legendChanged();
    if (m_selectedItem && std::none_of(m_legend.cbegin(), m_legend.cend(),
                                       [this](const auto& entry) { return entry.id == *m_selectedItem; })) {
        m_selectedItem.reset();
        Q_EMIT selectionChanged();
    }
    if (m_hoveredItem) {
        m_hoveredItem.reset();
        Q_EMIT hoverChanged();
    }
    refreshHighlight();
    if (firstBuild) m_orbit.setViewpoint(Viewpoint::perspective, project.stage.audienceEdge);
    Q_EMIT modelChanged();
    applyCamera();
}

std::optional<QSizeF> Stage3DPreviewController::viewSize() const
{
    if (!m_view) return std::nullopt;
    return QSizeF(m_view->size());
}

void Stage3DPreviewController::setHeldByView(bool held)
{
    if (held == m_heldByView) return;
    m_heldByView = held;
    if (held) return;
    catchUp();
    // A capture that waited starts now, seeing the scene as it is.
    startWaitingCapture();
}

void Stage3DPreviewController::letGoAfter(const QFuture<void>& drawing)
{
    if (drawing.isFinished()) {
        setHeldByView(false);
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        setHeldByView(false);
    });
    watcher->setFuture(drawing);
}

void Stage3DPreviewController::catchUp()
{
    if (isSceneHeld() || !m_model) return;
    const bool behind = std::exchange(m_sceneBehind, false);
    if (behind) {
        m_model->showLabels(m_labelsVisible);
        m_model->showGrid(m_gridVisible);
    }
    // The view's picture keeps the highlight a capture took away for its own.
    if (behind || std::exchange(m_highlightTaken, false)) m_model->highlight(highlightTarget());
    if (behind) applyCamera();
}

void Stage3DPreviewController::redisplay()
{
    // The view draws the scene as it is once the capture is done with it.
    // While the view's own drawing holds it, the view hears of the change,
    // so that it ends that drawing and lets go.
    if (isSceneHeld()) {
        m_sceneBehind = true;
        if (!isHeldByCapture()) Q_EMIT displayChanged();
        return;
    }
    Q_EMIT displayChanged();
    if (m_view) m_view->update();
}

void Stage3DPreviewController::applyCamera()
{
    if (!m_model) return;
    frameCamera();
    redisplay();
}

void Stage3DPreviewController::frameCamera()
{
    if (isSceneHeld()) {
        m_sceneBehind = true;
        return;
    }
    const QSizeF size = preview3d::framingSize(viewSize());
    m_orbit.apply(*m_model, preview3d::aspectRatio(size), size.height());
}

void Stage3DPreviewController::refreshHighlight()
{
    if (m_model && !isSceneHeld()) m_model->highlight(highlightTarget());
    redisplay();
}

void Stage3DPreviewController::setHoveredItem(std::optional<QUuid> id)
{
    if (id == m_hoveredItem) return;
    m_hoveredItem = id;
    Q_EMIT hoverChanged();
    refreshHighlight();
}

void Stage3DPreviewController::selectItem(std::optional<QUuid> id)
{
    m_selectedItem = id;
    Q_EMIT selectionChanged();
    refreshHighlight();
}

void Stage3DPreviewController::setLabelsVisible(bool visible)
{
    m_labelsVisible = visible;
    if (!visible) {
        m_selectedItem.reset();
        m_hoveredItem.reset();
        Q_EMIT selectionChanged();
        Q_EMIT hoverChanged();
    }
    if (m_model && !isSceneHeld()) m_model->showLabels(visible);
    redisplay();
}

void Stage3DPreviewController::setGridVisible(bool visible)
{
    m_gridVisible = visible;
    if (m_model && !isSceneHeld()) m_model->showGrid(visible);
    redisplay();
}

void Stage3DPreviewController::setViewpoint(std::optional<Viewpoint> viewpoint)
{
    m_viewpoint = viewpoint;
    Q_EMIT viewpointChanged();
}

void Stage3DPreviewController::chooseViewpoint(Viewpoint viewpoint)
{
    if (!m_model) return;
    m_orbit.setViewpoint(viewpoint, m_model->project().stage.audienceEdge);
    setViewpoint(viewpoint);
    applyCamera();
}

void Stage3DPreviewController::resetCamera()
{
    chooseViewpoint(Viewpoint::perspective);
}

void Stage3DPreviewController::zoom(double factor)
{
    m_orbit.zoom = preview3d::clampedZoom(m_orbit.zoom, factor);
    applyCamera();
}

void Stage3DPreviewController::orbitBy(double dx, double dy)
{
    m_orbit.orbit(dx, dy);
    setViewpoint(std::nullopt);
    applyCamera();
}

std::optional<QUuid> Stage3DPreviewController::itemAt(QPointF point) const
{
    if (!m_model || !m_model->labelsVisible()) return std::nullopt;
    const auto ray = preview3d::cameraRay(*m_model, point, preview3d::framingSize(viewSize()));
    if (!ray) return std::nullopt;
    return preview3d::hitItem(*m_model, m_nodeBounds, *ray);
}

QSizeF Stage3DPreviewController::captureSize() const
{
    return preview3d::captureSize(viewSize());
}

QImage Stage3DPreviewController::captureImage(bool shareBranding)
{
    if (!m_model) throw SnapshotError(SnapshotError::Code::unavailable);
    if (m_heldByView) {
        Q_EMIT sceneWantedNow();
        setHeldByView(false);
    }
    // The camera node as the user sees it. The view's picture stays: asked
    // to draw again, it would start its full frame over for nothing.
    frameCamera();
    // A capture under way drawing this scene took its highlight away already.
    if (isSceneHeld())
        return rivora::Stage3DSnapshot::image(std::as_const(*m_model),
                                              rivora::Stage3DSnapshot::caption(*m_model), captureSize(),
                                              shareBranding);
    return rivora::Stage3DSnapshot::image(*m_model, captureSize(), shareBranding);
}

void Stage3DPreviewController::capture(bool shareBranding, bool encodePNG, std::function<void(Captured)> done)
{
    if (!m_model || isCapturing() || !rivora::Stage3DSnapshot::isRenderingAvailable()) {
        done({{}, {}, SnapshotError(SnapshotError::Code::unavailable).message()});
        return;
    }
    // The image waits for the view's drawing under way, and for the full
    // frame of another window to end: drawn between two of its pieces, it
    // would make that window start over.
    if (m_heldByView || !Stage3DDrawingTurns::shared().take(this, [this] { startWaitingCapture(); })) {
        m_captureAfterView = [this, shareBranding, encodePNG, done = std::move(done)]() mutable {
            capture(shareBranding, encodePNG, std::move(done));
        };
        Q_EMIT capturingChanged();
        return;
    }
    frameCamera();
    // The highlight ring is not in the picture; the scene gets it back when
    // the capture ends. The view keeps the frame it shows meanwhile.
    m_model->highlight(std::nullopt);
    m_highlightTaken = true;
    m_capturing = m_model;
    m_captureDone = std::move(done);
    m_captureStopped = std::make_shared<std::atomic<bool>>(false);
    runInBackground(
        this,
        [scene = m_model, caption = rivora::Stage3DSnapshot::caption(*m_model), size = captureSize(),
         shareBranding, encodePNG, stopped = m_captureStopped]() mutable {
            Captured captured;
            try {
                captured.image = rivora::Stage3DSnapshot::image(std::as_const(*scene), caption, size,
                                                                shareBranding, stopped.get());
                freeInBackground(std::move(scene));
                if (*stopped) return Captured{};
                qCInfo(captureLog, "3D capture drawn: %dx%d", captured.image.width(),
                       captured.image.height());
                if (encodePNG) captured.png = rivora::Stage3DSnapshot::pngData(captured.image);
            } catch (const std::exception& error) {
                captured = {{}, {}, failureMessage(error)};
            } catch (...) {
                captured = {{}, {}, SnapshotError(SnapshotError::Code::unavailable).message()};
            }
            freeInBackground(std::move(scene));
            return captured;
        },
        [this](Captured captured) {
            std::function<void(Captured)> done = std::exchange(m_captureDone, nullptr);
            endCapture();
            if (done) done(std::move(captured));
        });
    Q_EMIT capturingChanged();
}

void Stage3DPreviewController::dropCapture()
{
    m_captureDone = nullptr;
    if (m_captureStopped) m_captureStopped->store(true);
    if (!m_captureAfterView) return;
    m_captureAfterView = nullptr;
    Stage3DDrawingTurns::shared().giveUp(this);
    Q_EMIT capturingChanged();
}

void Stage3DPreviewController::startWaitingCapture()
{
    if (std::function<void()> start = std::exchange(m_captureAfterView, nullptr)) start();
}

void Stage3DPreviewController::endCapture()
{
    m_captureStopped.reset();
    std::shared_ptr<Stage3DScene> scene = std::move(m_capturing);
    // What changed meanwhile, and the highlight taken away for the picture.
    if (scene && scene == m_model) catchUp();
    freeInBackground(std::move(scene));
    Stage3DDrawingTurns::shared().giveUp(this);
    Q_EMIT capturingChanged();
}

} // namespace tarvelo
