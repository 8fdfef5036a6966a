#include "CanvasGeometry.h"

#include <RivoraCanvas/CanvasGroupTransform.h>
#include <RivoraCanvas/CanvasZoom.h>
#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCore/PerThread.h>
#include <RivoraCore/RivoraGeometry.h>
#include <RivoraRendering/StageRenderer.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

namespace rivora {

namespace {

QColor accentColor()
{
    return QColor::fromRgbF(0, 0.79f, 0.65f, 1);
}

QColor guideColor()
{
    return QColor::fromRgbF(0, 0.79f, 0.65f, 0.95f);
}

StageRenderOptions canvasRenderOptions(qreal zoomFactor, const QPointF& panOffset)
{
    return StageRenderOptions{.drawWorkspace = true,
                              .drawHeader = true,
                              .drawSelection = true,
                              .zoomFactor = zoomFactor,
                              .panOffset = panOffset,
                              .handleStyle = SelectionHandleStyle::standard()};
}

// Beyond this many symbols dragged at once, their labels are not placed on
// every frame of the drag.
constexpr qsizetype mostLabelsPlacedWhileDragging = 256;
// A plot this large has its frames drawn in bands side by side.
constexpr qsizetype fewestItemsDrawnInBands = 1000;
// A frame that took longer than this (a quarter of a frame at 60 Hz) holds
// the window noticeably: the plot's next frames are drawn off the GUI thread.
constexpr double costlyFrameMs = 4;
// Until a frame of the plot has been drawn, one this large is taken to be
// costly to draw.
constexpr qsizetype fewestItemsTakenAsCostly = 200;
// A plot of fewer symbols is drawn directly whatever its last frame took:
// that time is then mostly the stage's own (its shadow made at a new size).
constexpr qsizetype fewestItemsEverDrawnAhead = 64;
// How long a frame waits for the labels of a placement it just began.
constexpr int firstFrameWaitMs = 20;
// How long a stand-in shows before a note says that the frame is drawing.
constexpr int drawingNoteDelayMs = 500;

// The canvas's work off the GUI thread has threads of its own: Qt's image
// conversions on the GUI thread wait for threads of the global pool, which
// frames drawn in bands would otherwise hold.
QThreadPool& canvasWorkers()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return threads;
    }();
    return *pool;
}

// The canvases that exist, for stopping their work as the program ends.
// GUI thread only.
QList<StageCanvasView*>& liveCanvases()
{
    static QList<StageCanvasView*> canvases;
    return canvases;
}

struct JobGateHolder {
    QMutex mutex;
    StageCanvasView::JobGate gate;
};

JobGateHolder& jobGate()
{
    static auto* holder = new JobGateHolder;
    return *holder;
}

void passJobGate(StageCanvasView::Job job, const std::atomic<bool>& stopped)
{
    StageCanvasView::JobGate gate;
    {
        const QMutexLocker lock(&jobGate().mutex);
        gate = jobGate().gate;
    }
    if (gate) gate(job, stopped);
}

bool isSet(const std::atomic<bool>* flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

// The processor time this thread has used, in nanoseconds: what a frame
// costs, whatever else the machine runs meanwhile.
qint64 threadTimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool isGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void countFrameDrawn()
{
    StageCanvasView::FrameDrawCount& count = StageCanvasView::frameDrawCount();
    (isGuiThread() ? count.onGuiThread : count.offGuiThread).fetch_add(1, std::memory_order_relaxed);
}

// A frame of the plot, drawn in horizontal bands side by side where it has
// many symbols: each band draws the symbols and labels that reach into it.
// Also returns the frame without labels where `withBare` asks for it.
StageCanvasView::DrawnFrame drawFrame(const RivoraProject& project, const EmbeddedAssetFiles& assets,
                                      const QSize& size, qreal ratio, const StageRenderOptions& options,
                                      const QSet<QUuid>& selection, bool withBare = false)
{
    // A frame nobody waits for any more ends as soon as it sees so, and
    // answers no image rather than an unfinished one.
    const auto stopped = [&] { return isSet(options.cancelled); };
    if (stopped()) return {};
    runBehindTheWindow();
    countFrameDrawn();
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    if (image.isNull()) return {};
    QImage bare;
    StageRenderOptions bareOptions = options;
    bareOptions.labels = StageRenderer::noLabels();
    if (withBare) {
        bare = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        bare.setDevicePixelRatio(ratio);
    }
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    const int bandCount = project.items.size() >= fewestItemsDrawnInBands
                              ? std::clamp(QThread::idealThreadCount(), 1, std::max(1, image.height() / 32))
                              : 1;
    if (bandCount == 1) {
        const qint64 start = threadTimeNs();
        {
            QPainter painter(&image);
            StageRenderer::draw(project, painter, bounds, assets, selection, RenderCoordinateSystem::topLeft,
                                options);
        }
        const double costMs = double(threadTimeNs() - start) / 1e6;
        if (!bare.isNull() && !stopped()) {
            QPainter barePainter(&bare);
            StageRenderer::draw(project, barePainter, bounds, assets, selection,
                                RenderCoordinateSystem::topLeft, bareOptions);
        }
        if (stopped()) return {};
        return {image, bare, costMs, project.items.size()};
    }
    QList<QRect> bands;
    for (int b = 0; b < bandCount; ++b) {
        const int top = image.height() * b / bandCount;
        const int bottom = image.height() * (b + 1) / bandCount;
        bands.append(QRect(0, top, image.width(), bottom - top));
    }
    std::atomic<qint64> costNs{0};
    const auto drawBand = [&](const QRect& band, QImage& into, const StageRenderOptions& bandOptions) {
        QImage part(band.size(), QImage::Format_ARGB32_Premultiplied);
        part.setDevicePixelRatio(ratio);
        if (part.isNull()) return;
        {
            QPainter painter(&part);
            // Whole device pixels: every symbol lands on the same sub-pixel
            // position as in a frame drawn whole.
            painter.translate(0, -band.top() / ratio);
            painter.setClipRect(QRectF(0, band.top() / ratio, size.width(), band.height() / ratio));
            StageRenderer::draw(project, painter, bounds, assets, selection, RenderCoordinateSystem::topLeft,
                                bandOptions);
        }
        // Bands are whole rows: each one's rows go to their own place.
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(into.scanLine(band.top() + y), part.constScanLine(y), size_t(part.bytesPerLine()));
    };
    // The calling thread draws bands too, and waits only for bands that
    // other threads have begun: a frame drawn on a thread of the pool never
    // waits for a band queued behind other work, which with every thread
    // waiting so would never come.
    struct Bands {
        std::atomic<int> next{0};
        QSemaphore drawn;
        std::function<void(int)> draw;
    };
    const auto shared = std::make_shared<Bands>();
    // Only called while this frame waits for its bands.
    shared->draw = [&](int b) {
        if (stopped()) return;
        runBehindTheWindow();
        const qint64 start = threadTimeNs();
        drawBand(bands[b], image, options);
        costNs.fetch_add(threadTimeNs() - start, std::memory_order_relaxed);
        if (!bare.isNull()) drawBand(bands[b], bare, bareOptions);
    };
    const auto takeBands = [](const std::shared_ptr<Bands>& work, int count) {
        for (int b = work->next.fetch_add(1); b < count; b = work->next.fetch_add(1)) {
            work->draw(b);
            work->drawn.release();
        }
    };
    // A frame drawn on the GUI thread is a cheap one: it draws every band
    // itself, and the window never waits for a band begun behind it.
    for (int b = 1; b < bandCount && !isGuiThread(); ++b)
        canvasWorkers().start(
            [shared, bandCount, takeBands, piece = WorkBehindTheWindow()] { takeBands(shared, bandCount); });
    takeBands(shared, bandCount);
    shared->drawn.acquire(bandCount);
    if (stopped()) return {};
    return {image, bare, double(costNs.load()) / 1e6, project.items.size()};
}

bool isFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

} // namespace

struct StageCanvasView::LabelJob {
    LabelKey key;
    std::atomic<bool> cancelled{false};
    // Released once the placement has ended; `labels` is set by then (null
    // when it was cancelled).
    QSemaphore ended;
    std::shared_ptr<const PlacedLabelSet> labels;
    bool waitedFor = false;
};

// MARK: - Proxy and host

std::optional<StagePoint> StageCanvasProxy::visibleStageCenter() const
{
    if (!m_view) return std::nullopt;
    return m_view->visibleStageCenter();
}

void StageCanvasProxy::focusCanvas() const
{
    if (m_view) m_view->setFocus(Qt::OtherFocusReason);
}

void StageCanvasProxy::resetPan() const
{
    if (!m_view) return;
    if (m_view->m_isPanning) m_view->cancelOperation();
    m_view->setPanOffset({});
    m_view->update();
    m_view->refreshCursorRegions();
}

StageCanvasView* StageCanvas::makeView(QWidget* parent) const
{
    auto* view = new StageCanvasView(parent);
    configure(*view);
    return view;
}

void StageCanvas::configure(StageCanvasView& view) const
{
    view.setProject(project);
    view.setEmbeddedAssets(embeddedAssets);
    view.setSelection(selection);
    view.setCanEdit(canEdit);
    view.setZoomFactor(zoomFactor);
    view.setGridSnappingEnabled(gridSnappingEnabled);
    static_cast<StageCanvasCallbacks&>(view) = callbacks;
    view.setCenteredOverlay(centeredOverlay);
    if (proxy) proxy->m_view = &view;
    view.update();
}

// MARK: - View state

StageCanvasView::StageCanvasView(QWidget* parent) : QWidget(parent), m_project(RivoraProject::newDocument())
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Every frame paints the whole view, workspace included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_backgroundJob = new QFutureWatcher<std::pair<QImage, QImage>>(this);
    connect(m_backgroundJob, &QFutureWatcher<std::pair<QImage, QImage>>::finished, this, [this] {
        if (m_pendingBackground && m_backgroundJob->future().isFinished()) {
            const auto [image, bare] = m_backgroundJob->future().result();
            m_background = {image, *m_pendingBackground, bare, {}};
            m_pendingBackground.reset();
            if (m_isMovingSelection || m_interaction) update();
        }
    });
    // Once the selection or the plot has settled, the picture a drag of the
    // selection will need is drawn off the GUI thread.
    m_preparation = new QTimer(this);
    m_preparation->setSingleShot(true);
    m_preparation->setInterval(0);
    connect(m_preparation, &QTimer::timeout, this, &StageCanvasView::prepareForDrag);
    m_frameJob = new QFutureWatcher<DrawnFrame>(this);
    connect(m_frameJob, &QFutureWatcher<DrawnFrame>::finished, this, &StageCanvasView::takeFrame);
    m_drawingNoteDelay = new QTimer(this);
    m_drawingNoteDelay->setSingleShot(true);
    m_drawingNoteDelay->setInterval(drawingNoteDelayMs);
    connect(m_drawingNoteDelay, &QTimer::timeout, this, [this] {
        if (!m_isWaitingForFrame) return;
        m_showsDrawingNote = true;
        update();
    });
    m_labelWatcher = new QFutureWatcher<void>(this);
    connect(m_labelWatcher, &QFutureWatcher<void>::finished, this, &StageCanvasView::takeLabels);

    liveCanvases().append(this);
    // Nothing is drawn after the program has begun to end: the quit stops
    // every job, and waits for none. The jobs run behind the window, and a
    // machine busy with other programs may hardly run them; the program's
    // end leaves those still under way to end with the process. The
    // canvases' threads measure text with fonts of their own: where the
    // application object goes (no job under way in the program, and a test's
    // end), they end with it, while Qt can still let go of a thread's fonts,
    // and never expire during the process's own end.
    static const bool endsWithTheProgram = [] {
        QCoreApplication* application = QCoreApplication::instance();
        if (application)
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             [] { stopEveryJob(); });
        qAddPostRoutine([] { endEveryJob(); });
        return true;
    }();
    Q_UNUSED(endsWithTheProgram);
}

StageCanvasView::~StageCanvasView()
{
    // The jobs under way are stopped, not waited for: each holds what it
    // reads, and its result goes with its watcher. Those of other canvases
    // run on.
    stopJobs();
    liveCanvases().removeOne(this);
}

void StageCanvasView::stopJobs()
{
    m_stopped->store(true);
    if (m_labelJob) m_labelJob->cancelled.store(true);
}

void StageCanvasView::stopEveryJob()
{
    for (StageCanvasView* canvas : std::as_const(liveCanvases()))
        canvas->stopJobs();
}

void StageCanvasView::endEveryJob()
{
    stopEveryJob();
    canvasWorkers().waitForDone();
}

void StageCanvasView::setJobGate(JobGate gate)
{
    const QMutexLocker lock(&jobGate().mutex);
    jobGate().gate = std::move(gate);
}

void StageCanvasView::setProject(const RivoraProject& project)
{
    if (project == m_project) return;
    const StageSize oldSize = m_project.stage.size;
    m_project = project;
    contentChanged();
    schedulePreparation();
    if (!selectionFrame()) setCursorShape(Cursor::arrow);
    if (!(project.stage.size == oldSize)) setPanOffset(clampedPanOffset(m_panOffset));
    update();
    refreshCursorRegions();
}

void StageCanvasView::setEmbeddedAssets(const EmbeddedAssetFiles& assets)
{
    if (assets != m_embeddedAssets) {
        m_embeddedAssets = assets;
        contentChanged();
        schedulePreparation();
    }
    update();
}

void StageCanvasView::setSelection(const QSet<QUuid>& selection)
{
    if (selection == m_selection) return;
    m_selection = selection;
    setCursorShape(Cursor::arrow);
    m_activeGuides.clear();
    schedulePreparation();
    update();
    refreshCursorRegions();
}

void StageCanvasView::setCanEdit(bool canEdit)
{
    if (canEdit == m_canEdit) return;
    m_canEdit = canEdit;
    schedulePreparation();
    if (!canEdit) {
        m_activeGuides.clear();
        setCursorShape(Cursor::arrow);
    }
    update();
    refreshCursorRegions();
}

void StageCanvasView::setZoomFactor(qreal zoomFactor)
{
    // A zoom that is not finite would scale the pan into infinity or NaN;
    // it draws at the floor, as the renderer would.
    if (!std::isfinite(zoomFactor)) zoomFactor = CanvasZoom::minimum;
    if (zoomFactor == m_zoomFactor) return;
    const qreal old = m_zoomFactor;
    m_zoomFactor = zoomFactor;
    schedulePreparation();
    if (!m_isApplyingAnchoredZoom) {
        if (m_isPanning) cancelOperation();
        // Scaling the pan keeps the stage point at the centre of the area
        // inside the margins where it was.
        const qreal ratio = old > 0 ? zoomFactor / old : 1;
        setPanOffset(clampedPanOffset(m_panOffset * ratio));
    }
    update();
    refreshCursorRegions();
}

void StageCanvasView::setPanOffset(const QPointF& pan)
{
    // The pan is always finite: one that is not would move the stage out of sight.
    if (!isFinite(pan) || pan == m_panOffset) return;
    m_panOffset = pan;
    schedulePreparation();
    update();
    refreshCursorRegions();
}

void StageCanvasView::contentChanged()
{
    ++m_contentGeneration;
}

void StageCanvasView::setCenteredOverlay(QWidget* overlay)
{
    if (!overlay) {
        delete m_overlayHost.data();
        return;
    }
    if (!m_overlayHost) {
        auto* host = new QWidget(this);
        host->setObjectName(QStringLiteral("canvasOverlayHost"));
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        m_overlayHost = host;
        host->show();
    }
    QLayout* layout = m_overlayHost->layout();
    QWidget* current = layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
    if (current != overlay) {
        if (current) {
            layout->removeWidget(current);
            current->deleteLater();
        }
        layout->addWidget(overlay);
        overlay->show();
    }
    layoutOverlay();
}

QWidget* StageCanvasView::centeredOverlay() const
{
    if (!m_overlayHost || m_overlayHost->layout()->count() == 0) return nullptr;
    return m_overlayHost->layout()->itemAt(0)->widget();
}

void StageCanvasView::layoutOverlay()
{
    if (!m_overlayHost) return;
    const QSize size = m_overlayHost->sizeHint().expandedTo(QSize(0, 0));
    const QPointF centre = contentRect().center();
    m_overlayHost->setGeometry(
        QRectF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0, size.width(), size.height())
            .toAlignedRect());
}

void StageCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlay();
    schedulePreparation();
    setPanOffset(clampedPanOffset(m_panOffset));
    update();
    refreshCursorRegions();
}

void StageCanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() == m_window) return;
    // The view has joined a (new) window: nothing of a pan may carry over.
    m_window = window();
    schedulePreparation();
    if (m_isPanning) cancelOperation();
    m_isSpacePressed = false;
    setCursorShape(Cursor::arrow);
    setFocus(Qt::OtherFocusReason);
    refreshCursorRegions();
}

// MARK: - Shared geometry

StageViewport StageCanvasView::viewportWithPan(const QPointF& pan) const
{
    return StageRenderer::viewport(m_project, QRectF(rect()), canvasRenderOptions(m_zoomFactor, pan));
}

StageViewport StageCanvasView::viewport() const
{
    return viewportWithPan(m_panOffset);
}

QRectF StageCanvasView::contentRect() const
{
    return {0, headerHeight, qreal(width()), std::max<qreal>(height() - headerHeight, 0)};
}

StagePoint StageCanvasView::visibleStageCenter() const
{
    const StagePoint point = viewport().stagePoint(contentRect().center());
    const double halfWidth = m_project.stage.size.width / 2;
    const double halfHeight = m_project.stage.size.height / 2;
    return {std::clamp(point.x, -halfWidth, halfWidth), std::clamp(point.y, -halfHeight, halfHeight)};
}

QPointF StageCanvasView::clampedPanOffset(const QPointF& pan) const
{
    const QRectF stage = viewportWithPan({}).stageRect();
    const QSizeF available(width(), std::max<qreal>(height() - headerHeight, 0));
    return CanvasZoom::clampedPan(pan, stage.size(), available, margin);
}

QList<QUuid> StageCanvasView::editableSelectedIDs() const
{
    QList<QUuid> ids;
    if (m_selection.isEmpty()) return ids;
    for (const PlotItem& item : m_project.items)
        if (m_selection.contains(item.id) && canEditItem(m_project, item)) ids.append(item.id);
    return ids;
}

std::optional<StageCanvasView::SelectionFrame> StageCanvasView::selectionFrame() const
{
    if (!m_canEdit || m_selection.isEmpty()) return std::nullopt;
    const auto isEditable = [&](const PlotItem& item) {
        return m_selection.contains(item.id) && canEditItem(m_project, item);
    };
    QList<PlotItem> editable;
    // Every symbol selected and editable (Select All): the plot's own list,
    // shared rather than copied symbol by symbol at every change of cursor.
    if (m_selection.size() >= m_project.items.size() &&
        std::all_of(m_project.items.cbegin(), m_project.items.cend(), isEditable)) {
        editable = m_project.items;
    } else {
        for (const PlotItem& item : m_project.items)
            if (isEditable(item)) editable.append(item);
    }
    const StageViewport vp = viewport();
    if (m_selection.size() == 1) {
        if (editable.isEmpty()) return std::nullopt;
        return SelectionFrame{
            false, {editable.first()}, vp.screenRect(editable.first()).adjusted(-5, -5, 5, 5)};
    }
    if (editable.size() < 2) return std::nullopt;
    QRectF frame = vp.screenRect(editable.first());
    for (const PlotItem& item : editable)
        frame = frame.united(vp.screenRect(item));
    return SelectionFrame{true, editable, frame.adjusted(-8, -8, 8, 8)};
}

std::optional<PlotItem> StageCanvasView::hitItem(const QPointF& point) const
{
    QSet<QUuid> layers;
    for (const PlotLayer& layer : m_project.layers)
        if (layer.isVisible && !layer.isLocked) layers.insert(layer.id);
    const StageViewport vp = viewport();
    // The last symbol of the list is the top one, whatever the layer order.
    for (auto it = m_project.items.crbegin(); it != m_project.items.crend(); ++it) {
        if (!layers.contains(it->layerID)) continue;
        if (canvas::containsInclusive(vp.screenRect(*it).adjusted(-6, -6, 6, 6), point)) return *it;
    }
    return std::nullopt;
}

QSet<QUuid> StageCanvasView::clickTargetIDs(const PlotItem& item) const
{
    if (item.groupID) {
        const auto group = std::find_if(m_project.groups.cbegin(), m_project.groups.cend(),
                                        [&](const PlotGroup& g) { return g.id == *item.groupID; });
        if (group != m_project.groups.cend()) {
            const QSet<QUuid> members(group->itemIDs.cbegin(), group->itemIDs.cend());
            QSet<QUuid> ids;
            for (const PlotItem& candidate : m_project.items)
                if (members.contains(candidate.id) && canSelectItem(m_project, candidate))
                    ids.insert(candidate.id);
            return ids;
        }
    }
    return {item.id};
}

std::optional<StageCanvasView::TransformHandle> StageCanvasView::hitHandle(const QPointF& point,
                                                                           const QRectF& frame) const
{
    if (!canvas::containsInclusive(contentRect(), point)) return std::nullopt;
    for (const auto& [handlePoint, handle] : canvas::transformHandles(frame))
        if (std::hypot(point.x() - handlePoint.x(), point.y() - handlePoint.y()) <= 10) return handle;
    return std::nullopt;
}

// MARK: - Drawing

void StageCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCanvas(painter);
}

void StageCanvasView::paintCanvas(QPainter& painter)
{
    RivoraProject preview = m_project;
    QSet<QUuid> shownSelection = m_selection;
    // The symbols the drag under way changes, drawn over a picture of the rest.
    QList<PlotItem> changed;
    // Where each of `changed` stands in the plot's list (not for duplicates).
    QList<qsizetype> changedAt;
    QSet<QUuid> excluded;
    const bool isDragging = m_isMovingSelection || m_interaction.has_value();

    if (m_isMovingSelection) {
        if (m_isDuplicatingSelection) {
            for (const PlotItem& item : std::as_const(m_project.items)) {
                if (!m_movingItemIDs.contains(item.id)) continue;
                PlotItem copy = item;
                copy.id = QUuid::createUuid();
                copy.position = {item.position.x + m_dragOffset.x, item.position.y + m_dragOffset.y};
                copy.groupID.reset();
                changed.append(copy);
            }
            preview.items.append(changed);
            shownSelection.subtract(m_movingItemIDs);
            for (const PlotItem& copy : std::as_const(changed))
                shownSelection.insert(copy.id);
        } else if (!m_movingItemIDs.isEmpty()) {
            for (qsizetype i = 0; i < m_project.items.size(); ++i) {
                const PlotItem& item = m_project.items.at(i);
                if (!m_movingItemIDs.contains(item.id)) continue;
                PlotItem moved = item;
                moved.position = {item.position.x + m_dragOffset.x, item.position.y + m_dragOffset.y};
                changed.append(moved);
                changedAt.append(i);
            }
            excluded = m_movingItemIDs;
        }
    }
    if (!m_transformedItems.isEmpty()) {
        QHash<QUuid, qsizetype> transformed;
        for (qsizetype i = 0; i < m_transformedItems.size(); ++i)
            transformed.insert(m_transformedItems[i].id, i);
        changed.clear();
        changedAt.clear();
        for (qsizetype i = 0; i < m_project.items.size(); ++i) {
            const auto found = transformed.constFind(m_project.items.at(i).id);
            if (found == transformed.cend()) continue;
            changed.append(m_transformedItems[*found]);
            changedAt.append(i);
            excluded.insert(changed.constLast().id);
        }
    }
    // Only the outlines of a selection of several are drawn from the plot's
    // list as it is shown: the symbols dragged are drawn from `changed`. A
    // copy of every symbol at every paint held the drag of one symbol of a
    // dense plot.
    if (shownSelection.size() >= 2)
        for (qsizetype k = 0; k < changedAt.size(); ++k)
            preview.items[changedAt[k]] = changed[k];

    const QSet<QUuid> rendererSelection = shownSelection.size() <= 1 ? shownSelection : QSet<QUuid>();
    const StageViewport vp = viewport();
    // Whether a stand-in shows in place of the plot as it is now.
    bool waiting = false;
    if (isDragging) {
        QSet<QUuid> changedIDs;
        for (const PlotItem& item : std::as_const(changed))
            changedIDs.insert(item.id);
        QSet<QUuid> backgroundSelection = rendererSelection;
        backgroundSelection.subtract(changedIDs);
        QSet<QUuid> foregroundSelection = rendererSelection;
        foregroundSelection.intersect(changedIDs);
        QList<PlotItem> shown;
        for (const PlotItem& item : std::as_const(changed))
            if (canSelectItem(preview, item)) shown.append(item);

        // The first frames of a drag never wait for the picture of the rest
        // of the plot: until it is ready, the last frame stands in for it.
        const BackgroundKey key = backgroundKey(excluded, backgroundSelection);
        const BackgroundCache* picture = nullptr;
        if (readyBackground(key)) {
            picture = &m_background;
            painter.drawImage(QPointF(0, 0), picture->image);
        } else if (drawsAhead()) {
            // A plot costly to draw: the last frame, moved and scaled to the
            // view, else the stage alone; never a frame drawn here.
            requestBackground(key);
            waiting = !(m_lastFrame.key.view == key.view);
            if (drawStandIn(painter, preview, canvasRenderOptions(m_zoomFactor, m_panOffset)))
                picture = &m_lastFrame;
        } else if (!m_lastFrame.image.isNull() && m_lastFrame.key.view == key.view) {
            requestBackground(key);
            if (m_lastFrame.bare.isNull()) {
                StageRenderOptions options = canvasRenderOptions(m_zoomFactor, m_panOffset);
                options.labels = StageRenderer::noLabels();
                m_lastFrame.bare = drawFrame(m_project, m_embeddedAssets, key.view.size,
                                             key.view.devicePixelRatio, options, m_lastFrame.key.selection)
                                       .image;
            }
            picture = &m_lastFrame;
            painter.drawImage(QPointF(0, 0), picture->image);
        } else {
            background(key);
            picture = &m_background;
            painter.drawImage(QPointF(0, 0), picture->image);
        }
        // Where the dragged symbols lie now, the picture without labels: a
        // label placed for the plot before the drag never shows under them.
        if (picture && !picture->bare.isNull() && picture->bare.size() == picture->image.size()) {
            painter.save();
            painter.setClipRect(contentRect(), Qt::IntersectClip);
            const qreal ratio = picture->bare.devicePixelRatio();
            for (const PlotItem& item : std::as_const(shown)) {
                const QRectF area = StageRenderer::visualBounds(item, vp).adjusted(-2, -2, 2, 2);
                const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect();
                painter.drawImage(QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio),
                                  picture->bare, pixels);
            }
            painter.restore();
        }
        painter.save();
        painter.setClipRect(contentRect(), Qt::IntersectClip);
        // The labels of a few dragged symbols are placed among them as they
        // go; those of many wait for the drop, when they are placed off the
        // GUI thread.
        StageRenderer::drawSymbols(preview, shown, painter, vp, m_embeddedAssets, foregroundSelection,
                                   SelectionHandleStyle::standard(),
                                   shown.size() > mostLabelsPlacedWhileDragging ? StageRenderer::noLabels()
                                                                                : nullptr);
        painter.restore();
    } else if (drawsAhead()) {
        // A plot costly to draw: the frame drawn last, moved and scaled to
        // the view, while the next is drawn off the GUI thread; the
        // selection over it.
        StageRenderOptions options = canvasRenderOptions(m_zoomFactor, m_panOffset);
        options.labels = labelsToDraw();
        const FrameKey key{viewKey(), options.labels};
        if (!(m_frame.key == key)) requestFrame(key);
        // What shows waits for news until the frame of the plot as it is
        // now, with the labels placed for it, is in: a frame without its
        // labels, or with those that still fit an earlier view, is not it.
        if (!m_frame.image.isNull() && m_frame.key == key) {
            painter.drawImage(QPointF(0, 0), m_frame.image);
            m_lastFrame = {m_frame.image, {m_frame.key.view, {}, {}}, m_frame.bare, m_frame.viewport};
            waiting = !(m_labels && m_labelsKey == labelKey());
        } else {
            waiting = true;
            drawStandIn(painter, preview, options);
        }
        if (!rendererSelection.isEmpty()) {
            QSet<QUuid> visibleLayers;
            for (const PlotLayer& layer : std::as_const(preview.layers))
                if (layer.isVisible) visibleLayers.insert(layer.id);
            QList<PlotItem> selected;
            for (const PlotItem& item : std::as_const(preview.items))
                if (rendererSelection.contains(item.id) && visibleLayers.contains(item.layerID))
                    selected.append(item);
            painter.save();
            painter.setClipRect(contentRect(), Qt::IntersectClip);
            StageRenderer::drawSelection(selected, painter, vp, rendererSelection,
                                         SelectionHandleStyle::standard());
            painter.restore();
        }
    } else {
        // Kept as the stand-in for the first frames of a drag.
        const BackgroundKey key = backgroundKey({}, rendererSelection);
        QImage& frame = m_lastFrame.image;
        const ViewKey& view = key.view;
        if (frame.size() != view.size * view.devicePixelRatio ||
            frame.devicePixelRatio() != view.devicePixelRatio)
            frame = QImage(view.size * view.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(view.devicePixelRatio);
        StageRenderOptions options = canvasRenderOptions(m_zoomFactor, m_panOffset);
        options.labels = labelsToDraw();
        countFrameDrawn();
        const qint64 start = threadTimeNs();
        if (frame.isNull()) {
            m_lastFrame = {};
            StageRenderer::draw(preview, painter, QRectF(rect()), m_embeddedAssets, rendererSelection,
                                RenderCoordinateSystem::topLeft, options);
        } else {
            {
                QPainter framePainter(&frame);
                StageRenderer::draw(preview, framePainter, QRectF(rect()), m_embeddedAssets,
                                    rendererSelection, RenderCoordinateSystem::topLeft, options);
            }
            if (!(m_lastFrame.key == key)) m_lastFrame.bare = QImage();
            m_lastFrame.key = key;
            m_lastFrame.viewport = vp;
            painter.drawImage(QPointF(0, 0), frame);
        }
        noteFrameCost(double(threadTimeNs() - start) / 1e6, preview.items.size());
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(contentRect(), Qt::IntersectClip);
    if (shownSelection.size() >= 2) drawGroupSelection(painter, preview, shownSelection, vp);
    if (m_dropPoint) {
        const QPointF p = *m_dropPoint;
        painter.setPen(QPen(canvas::tealColor(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(p.x() - 12, p.y() - 12, 24, 24));
        painter.drawLine(QPointF(p.x() - 20, p.y()), QPointF(p.x() + 20, p.y()));
        painter.drawLine(QPointF(p.x(), p.y() - 20), QPointF(p.x(), p.y() + 20));
    }
    drawAlignmentGuides(painter, vp);
    if (m_isMarqueeSelecting && m_mouseDownPoint && m_latestPoint) {
        const QRectF marquee = canvas::spannedRect(*m_mouseDownPoint, *m_latestPoint);
        QColor fill = canvas::tealColor();
        fill.setAlphaF(0.12f);
        painter.fillRect(marquee, fill);
        QPen pen(canvas::tealColor(), 1);
        pen.setDashPattern({5, 4});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(marquee);
    }
    painter.restore();
    if (waiting && m_showsDrawingNote) drawDrawingNote(painter);
    setWaitingForFrame(waiting);
}

StageCanvasView::ViewKey StageCanvasView::viewKey() const
{
    return {m_contentGeneration, size(), devicePixelRatioF(), m_zoomFactor, m_panOffset};
}

StageCanvasView::BackgroundKey StageCanvasView::backgroundKey(const QSet<QUuid>& excludedIDs,
                                                              const QSet<QUuid>& selection) const
{
    return {viewKey(), excludedIDs, selection};
}

// The picture the frames of the drag under way draw the changed symbols
// over: the plot without the moved or transformed symbols, and the single
// selection the renderer draws on it, unless it is one of them. A duplicate
// leaves the plot whole and shows the copies selected instead.
StageCanvasView::BackgroundKey StageCanvasView::dragBackgroundKey() const
{
    QSet<QUuid> changed;
    QSet<QUuid> excluded;
    QSet<QUuid> shown = m_selection;
    if (m_isMovingSelection) {
        for (const PlotItem& item : m_project.items)
            if (m_movingItemIDs.contains(item.id)) changed.insert(item.id);
        if (m_isDuplicatingSelection) {
            shown.subtract(m_movingItemIDs);
            // The copies are selected, and never part of the picture.
            if (!changed.isEmpty()) return backgroundKey({}, {});
            changed.clear();
        } else if (!m_movingItemIDs.isEmpty()) {
            excluded = m_movingItemIDs;
        }
    }
    if (!m_transformedItems.isEmpty()) {
        QSet<QUuid> transformed;
        for (const PlotItem& item : m_transformedItems)
            transformed.insert(item.id);
        changed.clear();
        for (const PlotItem& item : m_project.items)
            if (transformed.contains(item.id)) {
                changed.insert(item.id);
                excluded.insert(item.id);
            }
    }
    QSet<QUuid> selection = shown.size() <= 1 ? shown : QSet<QUuid>();
    selection.subtract(changed);
    return backgroundKey(excluded, selection);
}

namespace {

std::pair<QImage, QImage> drawBackground(const RivoraProject& project, const EmbeddedAssetFiles& assets,
                                         const QSize& size, qreal ratio, qreal zoomFactor,
                                         const QPointF& panOffset, const QSet<QUuid>& excludedIDs,
                                         const QSet<QUuid>& selection,
                                         const std::shared_ptr<const PlacedLabelSet>& labels,
                                         const std::atomic<bool>* stopped = nullptr)
{
    RivoraProject rest = project;
    if (!excludedIDs.isEmpty())
        rest.items.removeIf([&](const PlotItem& item) { return excludedIDs.contains(item.id); });
    // The labels last placed, as far as they fit the rest of the plot.
    StageRenderOptions options = canvasRenderOptions(zoomFactor, panOffset);
    options.labels = labels;
    options.cancelled = stopped;
    StageCanvasView::DrawnFrame drawn = drawFrame(rest, assets, size, ratio, options, selection, true);
    return {std::move(drawn.image), std::move(drawn.bare)};
}

} // namespace

// The picture drawn now, on the GUI thread, when it is not ready.
const QImage& StageCanvasView::background(const BackgroundKey& key)
{
    if (const QImage* ready = readyBackground(key)) return *ready;
    const ViewKey& view = key.view;
    const auto [image, bare] = drawBackground(m_project, m_embeddedAssets, view.size, view.devicePixelRatio,
                                              view.zoomFactor, view.panOffset, key.excludedIDs, key.selection,
                                              m_labels ? m_labels : StageRenderer::noLabels());
    m_background = {image, key, bare, {}};
    return m_background.image;
}

// The picture for `key` when it has been drawn, without waiting for one
// that is being drawn.
const QImage* StageCanvasView::readyBackground(const BackgroundKey& key)
{
    if (m_pendingBackground && *m_pendingBackground == key && m_backgroundJob->future().isFinished()) {
        const auto [image, bare] = m_backgroundJob->future().result();
        m_background = {image, key, bare, {}};
        m_pendingBackground.reset();
    }
    if (!m_background.image.isNull() && m_background.key == key) return &m_background.image;
    return nullptr;
}

// Draws the picture for `key` off the GUI thread; a newer request drops the
// result of an older one.
void StageCanvasView::requestBackground(const BackgroundKey& key)
{
    if (m_pendingBackground && *m_pendingBackground == key) return;
    if (!m_background.image.isNull() && m_background.key == key) return;
    if (isStopped()) return;
    m_pendingBackground = key;
    m_backgroundJob->setFuture(
        QtConcurrent::run(&workers(), [stopped = m_stopped, project = m_project, assets = m_embeddedAssets,
                                       key, labels = backgroundLabels(), piece = WorkBehindTheWindow()] {
            passJobGate(Job::background, *stopped);
            const ViewKey& view = key.view;
            return drawBackground(project, assets, view.size, view.devicePixelRatio, view.zoomFactor,
                                  view.panOffset, key.excludedIDs, key.selection, labels, stopped.get());
        }));
}

QThreadPool& StageCanvasView::workers()
{
    return canvasWorkers();
}

// The labels a picture of the plot drawn off the GUI thread shows: those
// placed for the plot as it is, or, while they are being placed, none
// given, so that the picture's own drawing places them there.
std::shared_ptr<const PlacedLabelSet> StageCanvasView::backgroundLabels() const
{
    return m_labels && m_labelsKey == labelKey() ? m_labels : nullptr;
}

StageCanvasView::FrameDrawCount& StageCanvasView::frameDrawCount()
{
    static FrameDrawCount count;
    return count;
}

// Whether the plot's frames are drawn off the GUI thread: those of a plot
// whose last frame was costly, or, before the first, of a plot large enough
// to be.
bool StageCanvasView::drawsAhead() const
{
    const qsizetype count = m_project.items.size();
    if (count < fewestItemsEverDrawnAhead) return false;
    if (!m_frameCost) return count >= fewestItemsTakenAsCostly;
    const auto [costMs, items] = *m_frameCost;
    double estimate = costMs;
    // A plot that has grown or shrunk far since is taken to cost as much
    // more or less: a paste of thousands into a cheap plot, or the undo of a
    // delete of all, is not drawn here.
    if (count >= fewestItemsTakenAsCostly && count > 2 * items)
        estimate = costMs * double(count) / double(std::max<qsizetype>(items, 1));
    else if (2 * count < items)
        estimate = costMs * double(count) / double(items);
    return estimate > costlyFrameMs;
}

void StageCanvasView::noteFrameCost(double costMs, qsizetype items)
{
    m_frameCost = std::pair{costMs, items};
}

// Draws the frame for `key` off the GUI thread; while one is being drawn,
// only the newest request waits for its turn.
void StageCanvasView::requestFrame(const FrameKey& key)
{
    if (m_drawingFrame) {
        if (!(*m_drawingFrame == key))
            m_nextFrame = key;
        else
            m_nextFrame.reset();
        return;
    }
    if (isStopped()) return;
    m_drawingFrame = key;
    StageRenderOptions options = canvasRenderOptions(key.view.zoomFactor, key.view.panOffset);
    options.labels = key.labels;
    options.cancelled = m_stopped.get();
    m_drawingViewport =
        StageRenderer::viewport(m_project, QRectF(QPointF(0, 0), QSizeF(key.view.size)), options);
    // The job holds the flag its options point to.
    m_frameJob->setFuture(
        QtConcurrent::run(&workers(), [stopped = m_stopped, project = m_project, assets = m_embeddedAssets,
                                       view = key.view, options, piece = WorkBehindTheWindow()] {
            passJobGate(Job::frame, *stopped);
            return drawFrame(project, assets, view.size, view.devicePixelRatio, options, QSet<QUuid>(), true);
        }));
}

void StageCanvasView::takeFrame()
{
    if (!m_drawingFrame || !m_frameJob->future().isFinished()) return;
    const DrawnFrame drawn = m_frameJob->future().result();
    m_frame = {drawn.image, *m_drawingFrame, drawn.bare, m_drawingViewport};
    m_drawingFrame.reset();
    if (!drawn.image.isNull()) {
        noteFrameCost(drawn.costMs, drawn.items);
        // The newest frame stands in for the next ones, whatever they show.
        m_lastFrame = {drawn.image, {m_frame.key.view, {}, {}}, drawn.bare, m_frame.viewport};
    }
    if (const std::optional<FrameKey> next = std::exchange(m_nextFrame, std::nullopt))
        if (!(m_frame.key == *next)) requestFrame(*next);
    update();
}

// The stage with its header and workspace but without its symbols, and
// without what would hold the window (the shadow's picture at a new size,
// labels placed meanwhile): what shows until a frame of the plot is drawn.
void StageCanvasView::drawStageAlone(QPainter& painter, const RivoraProject& preview,
                                     const StageRenderOptions& options)
{
    RivoraProject empty = preview;
    empty.items.clear();
    StageRenderOptions bare = options;
    bare.drawStageShadow = false;
    bare.labels = StageRenderer::noLabels();
    StageRenderer::draw(empty, painter, QRectF(rect()), {}, {}, RenderCoordinateSystem::topLeft, bare);
}

// The last frame drawn, in place of one of the plot as it is now: as it was
// drawn where the view is the same, else moved and scaled to the view over
// the stage alone (part of the stage may have been out of sight in it).
// Answers whether it shows as it was drawn.
bool StageCanvasView::drawStandIn(QPainter& painter, const RivoraProject& preview,
                                  const StageRenderOptions& options)
{
    const QImage& image = m_lastFrame.image;
    const StageViewport& then = m_lastFrame.viewport;
    const StageViewport now = viewport();
    const qreal ratio = image.devicePixelRatio();
    if (!image.isNull() && ratio == devicePixelRatioF() && image.size() == size() * ratio && then == now) {
        painter.drawImage(QPointF(0, 0), image);
        return true;
    }
    drawStageAlone(painter, preview, options);
    if (image.isNull() || !(then.scale() > 0)) return false;
    const qreal scale = now.scale() / then.scale();
    const QPointF shift = now.screenPoint({0, 0}) - then.screenPoint({0, 0}) * scale;
    // Below the header only: the header is the view's own.
    const QSizeF drawn = QSizeF(image.size()) / ratio;
    const QRectF source(0, headerHeight, drawn.width(), std::max<qreal>(drawn.height() - headerHeight, 0));
    const QRectF target(source.topLeft() * scale + shift, source.size() * scale);
    painter.save();
    painter.setClipRect(contentRect(), Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image, QRectF(source.topLeft() * ratio, source.size() * ratio));
    painter.restore();
    return false;
}

// A small note at the top right of the stage area: the frame is drawing.
void StageCanvasView::drawDrawingNote(QPainter& painter)
{
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(11);
    painter.setFont(font);
    const QString text = tr("Drawing…");
    const QFontMetricsF metrics(font);
    const QSizeF box(metrics.horizontalAdvance(text) + 20, metrics.height() + 10);
    const QRectF area = contentRect();
    const QRectF note(area.right() - box.width() - 12, area.top() + 12, box.width(), box.height());
    // Light, with the accent's rim: it shows over the dark workspace and
    // over the stage sheet alike.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(accentColor(), 1));
    painter.setBrush(QColor(255, 255, 255, 240));
    painter.drawRoundedRect(note, box.height() / 2, box.height() / 2);
    painter.setPen(QColor(15, 20, 25));
    painter.drawText(note, Qt::AlignCenter, text);
    painter.restore();
}

void StageCanvasView::setWaitingForFrame(bool waiting)
{
    if (waiting == m_isWaitingForFrame) return;
    m_isWaitingForFrame = waiting;
    if (waiting) {
        m_drawingNoteDelay->start();
    } else {
        m_drawingNoteDelay->stop();
        m_showsDrawingNote = false;
    }
}

StageCanvasView::LabelKey StageCanvasView::labelKey() const
{
    return {m_contentGeneration, size(), m_zoomFactor, m_panOffset};
}

// Places the labels for `key` off the GUI thread, from the last ones placed;
// a placement under way for anything else is dropped.
void StageCanvasView::requestLabels(const LabelKey& key)
{
    if (m_labelJob && m_labelJob->key == key) return;
    if (m_labelJob) m_labelJob->cancelled.store(true);
    auto job = std::make_shared<LabelJob>();
    job->key = key;
    m_labelJob = job;
    m_labelWatcher->setFuture(
        QtConcurrent::run(&workers(), [job, project = m_project, size = size(),
                                       options = canvasRenderOptions(m_zoomFactor, m_panOffset),
                                       previous = m_labels, piece = WorkBehindTheWindow()] {
            passJobGate(Job::labels, job->cancelled);
            runBehindTheWindow();
            const QRectF bounds(QPointF(0, 0), QSizeF(size));
            job->labels = StageRenderer::placeLabels(project, bounds, options, previous, &job->cancelled);
            job->ended.release();
        }));
}

// Takes the labels of the placement that ended, and shows them.
void StageCanvasView::takeLabels()
{
    const std::shared_ptr<LabelJob> job = m_labelJob;
    if (!job || !job->ended.tryAcquire()) return;
    m_labelJob.reset();
    if (job->labels) {
        m_labels = job->labels;
        m_labelsKey = job->key;
        update();
        if (m_labelsKey == labelKey()) Q_EMIT labelsPlaced();
    } else {
        update();
    }
}

// The labels a frame of the plot as it is now draws: those placed for it,
// else the last ones placed, as far as they still fit, while the new ones
// are placed. A placement just begun is given the time of a frame, so that
// a small plot never shows a frame without its labels.
std::shared_ptr<const PlacedLabelSet> StageCanvasView::labelsToDraw()
{
    const LabelKey key = labelKey();
    if (!(m_labels && m_labelsKey == key) && !isStopped()) {
        requestLabels(key);
        // A large plot's labels take longer than a frame whatever the wait,
        // and its frames are drawn off the GUI thread anyway.
        if (!m_labelJob->waitedFor && !drawsAhead()) {
            m_labelJob->waitedFor = true;
            if (m_labelJob->ended.tryAcquire(1, firstFrameWaitMs)) {
                m_labelJob->ended.release();
                takeLabels();
            }
        }
    }
    return m_labels ? m_labels : StageRenderer::noLabels();
}

void StageCanvasView::schedulePreparation()
{
    if (m_preparation) m_preparation->start();
}

// The picture a move or a handle drag of the current selection starts from.
void StageCanvasView::prepareForDrag()
{
    if (m_isMovingSelection || m_interaction || !isVisible() || !m_canEdit) return;
    const QList<QUuid> editable = editableSelectedIDs();
    if (editable.isEmpty()) return;
    const QSet<QUuid> excluded(editable.cbegin(), editable.cend());
    QSet<QUuid> selection = m_selection.size() <= 1 ? m_selection : QSet<QUuid>();
    selection.subtract(excluded);
    requestBackground(backgroundKey(excluded, selection));
}

void StageCanvasView::drawGroupSelection(QPainter& painter, const RivoraProject& preview,
                                         const QSet<QUuid>& selection, const StageViewport& vp) const
{
    QSet<QUuid> visibleLayers;
    for (const PlotLayer& layer : preview.layers)
        if (layer.isVisible) visibleLayers.insert(layer.id);
    QList<const PlotItem*> shown;
    for (const PlotItem& item : preview.items)
        if (selection.contains(item.id) && visibleLayers.contains(item.layerID)) shown.append(&item);
    if (shown.isEmpty()) return;

    painter.save();
    QColor outline = accentColor();
    outline.setAlphaF(0.75f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // The outlines go in one call and on whole pixels: stroked with
    // antialiasing they took twice as long, which a selection of thousands
    // pays at every paint of the window.
    QList<QRectF> outlines;
    outlines.reserve(shown.size());
    for (const PlotItem* item : std::as_const(shown))
        outlines.append(vp.screenRect(*item).adjusted(-3, -3, 3, 3));
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRects(outlines.constData(), int(outlines.size()));
    painter.setRenderHint(QPainter::Antialiasing, smooth);

    QList<const PlotItem*> editable;
    for (const PlotItem* item : std::as_const(shown))
        if (canEditItem(preview, *item)) editable.append(item);
    if (m_canEdit && editable.size() >= 2) {
        QRectF frame = vp.screenRect(*editable.first());
        for (const PlotItem* item : std::as_const(editable))
            frame = frame.united(vp.screenRect(*item));
        frame.adjust(-8, -8, 8, 8);
        painter.setPen(QPen(accentColor(), 2));
        painter.drawRect(frame);
        painter.drawLine(QPointF(frame.center().x(), frame.top()),
                         QPointF(frame.center().x(), frame.top() - 25));
        for (const auto& handle : canvas::transformHandles(frame)) {
            const QRectF circle(handle.first.x() - 5, handle.first.y() - 5, 10, 10);
            painter.setBrush(Qt::white);
            painter.drawEllipse(circle);
        }
    }
    painter.restore();
}

void StageCanvasView::drawAlignmentGuides(QPainter& painter, const StageViewport& vp) const
{
    if (m_activeGuides.isEmpty()) return;
    painter.save();
    painter.setClipRect(vp.stageRect(), Qt::IntersectClip);
    QPen pen(guideColor(), 1);
    pen.setDashPattern({5, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    for (const CanvasAlignmentGuide& guide : m_activeGuides) {
        if (guide.axis == CanvasAlignmentGuide::Axis::vertical) {
            path.moveTo(vp.screenPoint({guide.position, guide.spanStart}));
            path.lineTo(vp.screenPoint({guide.position, guide.spanEnd}));
        } else {
            path.moveTo(vp.screenPoint({guide.spanStart, guide.position}));
            path.lineTo(vp.screenPoint({guide.spanEnd, guide.position}));
        }
    }
    painter.drawPath(path);
    painter.restore();
}

} // namespace rivora
