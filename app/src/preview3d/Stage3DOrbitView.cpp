#include "preview3d/Stage3DOrbitView.h"

#include "preview3d/Stage3DDrawingTurns.h"
#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewRules.h"

#include "editing/BackgroundWork.h"

#include <RivoraRendering/Stage3DSnapshot.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <utility>

namespace tarvelo {

using Quality = rivora::Scene3DOffscreenRenderer::FrameQuality;

namespace {

constexpr Quality motionQuality{rivora::Scene3DRenderer::motionDetailThreshold, false};
constexpr Quality stillQuality{rivora::Scene3DRenderer::defaultDetailThreshold, true};

} // namespace

Stage3DOrbitView::Stage3DOrbitView(Stage3DPreviewController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("3D stage preview. Drag to orbit; scroll to zoom."));
    m_renderer =
        rivora::Stage3DSnapshot::isRenderingAvailable() ? rivora::Stage3DSnapshot::sharedRenderer() : nullptr;
    m_renderingAvailable = m_renderer != nullptr;
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleMilliseconds);
    connect(&m_settleTimer, &QTimer::timeout, this, &Stage3DOrbitView::settle);
    // A timer, not a queued call: queued calls run in the same turn as the
    // events posted before them, and changes that come together are drawn once.
    m_drawTimer.setSingleShot(true);
    m_drawTimer.setInterval(0);
    connect(&m_drawTimer, &QTimer::timeout, this, &Stage3DOrbitView::drawNext);
    if (m_controller) {
        m_controller->setView(this);
        connect(m_controller, &Stage3DPreviewController::modelChanged, this,
                [this] { m_sceneReplaced = true; });
        connect(m_controller, &Stage3DPreviewController::displayChanged, this,
                &Stage3DOrbitView::sceneChanged);
        connect(m_controller, &Stage3DPreviewController::capturingChanged, this, &Stage3DOrbitView::drawSoon);
        connect(m_controller, &Stage3DPreviewController::sceneWantedNow, this,
                &Stage3DOrbitView::finishDrawing, Qt::DirectConnection);
    }
}

Stage3DOrbitView::~Stage3DOrbitView()
{
    // Those listening may be half gone already.
    blockSignals(true);
    Stage3DDrawingTurns::shared().giveUp(this);
    if (!m_controller) return;
    // The drawing under way keeps its scene and reads it to the end, and
    // nothing waits for it: the controller, which outlives its views, keeps
    // the scene as it is until then.
    if (m_drawing)
        m_controller->letGoAfter(QFuture<void>(m_drawing->future()));
    else
        m_controller->setHeldByView(false);
}

rivora::Scene3DRenderer::FrameStatistics Stage3DOrbitView::lastFrame() const
{
    return m_lastFrame;
}

bool Stage3DOrbitView::isDrawingStillFrame() const
{
    return m_still == Still::drawing;
}

double Stage3DOrbitView::stillFrameProgress() const
{
    if (m_still == Still::complete || m_stillShown) return 1;
    return m_still == Still::drawing ? m_stillProgress : 0;
}

QSize Stage3DOrbitView::framePixels() const
{
    return size() * devicePixelRatio();
}

void Stage3DOrbitView::cameraMoving()
{
    m_moving = true;
    // Settling waits for this move's frame.
    m_settleTimer.stop();
    sceneChanged();
}

void Stage3DOrbitView::settle()
{
    m_moving = false;
    // The window keeps the last frame of the move until the full one is there.
    startStillFrame();
    Q_EMIT cameraSettled();
}

void Stage3DOrbitView::sceneChanged()
{
    // The pieces drawn so far show what was; the drawing that follows starts
    // over, after those of the windows waiting meanwhile.
    ++m_changes;
    dropStillFrame();
    giveUpTurn();
    drawSoon();
}

void Stage3DOrbitView::dropStillFrame()
{
    const bool changed = m_still != Still::none || m_stillShown;
    m_still = Still::none;
    m_stillShown = false;
    m_stillFrame = 0;
    m_stillProgress = 0;
    ++m_stillSerial;
    if (changed) Q_EMIT stillFrameChanged();
}

void Stage3DOrbitView::startStillFrame()
{
    dropStillFrame();
    if (!m_renderer) return;
    m_still = Still::drawing;
    Q_EMIT stillFrameChanged();
    drawSoon();
}

bool Stage3DOrbitView::firstFrameInPieces(const rivora::Stage3DScene& model) const
{
    return qsizetype(model.itemNodes().size()) >= firstFrameInPiecesItems;
}

void Stage3DOrbitView::drawSoon()
{
    if (!m_drawTimer.isActive()) m_drawTimer.start();
}

void Stage3DOrbitView::drawNext()
{
    if (m_drawing || !m_renderer) return;
    rivora::Stage3DScene* model = m_controller ? m_controller->model() : nullptr;
    // An export drawing meanwhile has the renderer; the window keeps its frame.
    if (!model || !isVisible() || framePixels().isEmpty() || m_controller->isCapturing()) {
        giveUpTurn();
        return;
    }
    if (m_moving) {
        // The camera the user moves is shown at once.
        giveUpTurn();
        if (m_motionDrawn != m_changes) drawMotionFrame();
        return;
    }
    if (m_still == Still::drawing) {
        if (takeTurn()) drawStillPiece();
        return;
    }
    if (m_still == Still::complete && m_windowFrameValid) {
        giveUpTurn();
        return;
    }
    // The full frame is due: until it is complete the window shows the
    // frame it has, or a coarse one where it has none; a large scene shows
    // the pieces of its full frame instead. The coarse one takes the turn
    // the full one keeps.
    if (!takeTurn()) return;
    if (!m_windowFrameValid && !firstFrameInPieces(*model) && m_motionDrawn != m_changes) {
        drawMotionFrame();
        return;
    }
    startStillFrame();
}

bool Stage3DOrbitView::takeTurn()
{
    return Stage3DDrawingTurns::shared().take(this, [this] { drawSoon(); });
}

void Stage3DOrbitView::giveUpTurn()
{
    // Another window's frame begun now would be dropped by what is drawn.
    if (m_drawing) {
        m_turnEnds = true;
        return;
    }
    Stage3DDrawingTurns::shared().giveUp(this);
}

void Stage3DOrbitView::draw(std::function<Drawn()> work)
{
    m_drawing = runInBackground(
        this,
        [work = std::move(work), renderer = m_renderer, release = m_sceneReplaced] {
            Drawn result = work();
            // Once a frame of the new scene is finished: the scene before took
            // its meshes' and images' last users with it.
            result.released = release && result.piece.finished;
            if (result.released) renderer->releaseUnused();
            return result;
        },
        [this](Drawn result) { drawn(std::move(result)); });
    if (m_controller) m_controller->setHeldByView(true);
}

void Stage3DOrbitView::finishDrawing()
{
    if (!m_drawing) return;
    QFuture<Drawn> future = m_drawing->future();
    future.waitForFinished();
    if (future.resultCount() > 0) drawn(future.takeResult());
}

void Stage3DOrbitView::drawMotionFrame()
{
    m_motionDrawn = m_changes;
    std::shared_ptr<const rivora::Stage3DScene> scene = m_controller->sharedModel();
    draw([renderer = m_renderer, scene, pixels = framePixels()] {
        Drawn result;
        result.motion = true;
        result.piece = renderer->drawWholeFrame(*scene, pixels, frameSamples, motionQuality);
        result.failed = result.piece.lost;
        return result;
    });
}

void Stage3DOrbitView::drawStillPiece()
{
    const bool first = m_stillFrame == 0;
    // The window shows the pieces so far of a first frame now and then.
    const bool showPieces = !m_windowFrameValid && (first || !m_piecesShown.isValid() ||
                                                    m_piecesShown.hasExpired(progressMilliseconds));
    std::shared_ptr<const rivora::Stage3DScene> scene = m_controller->sharedModel();
    draw([renderer = m_renderer, scene, pixels = framePixels(), first, frame = m_stillFrame,
          serial = m_stillSerial, cost = first ? firstPieceTriangles : m_pieceCost, showPieces] {
        Drawn result;
        result.serial = serial;
        result.frame = frame;
        QElapsedTimer clock;
        clock.start();
        if (first) {
            result.frame = renderer->beginFrame(*scene, pixels, frameSamples, stillQuality);
            if (result.frame == 0) {
                result.failed = true;
                result.piece.lost = true;
                return result;
            }
        }
        result.piece = renderer->drawPiece(result.frame, cost, showPieces);
        result.milliseconds = std::max(double(clock.nsecsElapsed()) / 1e6, 0.1);
        return result;
    });
}

void Stage3DOrbitView::drawn(Drawn result)
{
    m_drawing = nullptr;
    // Kept for the full frame under way, which a lost piece starts over.
    const auto turn = qScopeGuard([this] {
        if (std::exchange(m_turnEnds, false) || m_still != Still::drawing) giveUpTurn();
    });
    // What changed meanwhile comes to the scene now, and drops a full frame
    // that this piece was of.
    if (m_controller) m_controller->setHeldByView(false);
    if (result.released) m_sceneReplaced = false;
    if (result.failed) {
        m_renderingAvailable = false;
        m_still = Still::none;
        update();
        return;
    }
    if (result.motion) {
        m_lastFrame = result.piece.statistics;
        show(std::move(result.piece.image), true);
        if (m_moving)
            m_settleTimer.start();
        else if (m_still == Still::none && !m_stillShown)
            startStillFrame();
        drawSoon();
        return;
    }
    if (result.serial != m_stillSerial || m_still != Still::drawing) {
        drawSoon();
        return;
    }
    if (result.piece.lost) {
        // An export image came between its pieces: the frame starts over.
        m_stillFrame = 0;
        drawSoon();
        return;
    }
    const bool first = m_stillFrame == 0;
    m_stillFrame = result.frame;
    m_stillProgress = result.piece.progress;
    if (first) {
        m_pace = {};
    } else if (result.piece.cost > 0) {
        // The next piece from the pace of this frame's pieces so far and of
        // the whole frame before, at most doubling.
        m_pace.milliseconds += result.milliseconds;
        m_pace.cost += double(result.piece.cost);
        const double perCost =
            (m_pace.milliseconds + m_previousPace.milliseconds) / (m_pace.cost + m_previousPace.cost);
        const auto paced = qint64(stillPieceMilliseconds / perCost);
        m_pieceCost = std::clamp<qint64>(std::min(paced, 2 * m_pieceCost), 2'000, mostPieceTriangles);
    }
    if (result.piece.finished) {
        if (m_pace.cost > 0) m_previousPace = m_pace;
        m_still = Still::complete;
        m_lastFrame = result.piece.statistics;
        show(std::move(result.piece.image), true);
        showStillFrame();
    } else {
        if (!m_windowFrameValid && !result.piece.image.isNull()) {
            show(std::move(result.piece.image), false);
            m_piecesShown.start();
        }
        drawSoon();
    }
    Q_EMIT stillPieceDrawn();
}

void Stage3DOrbitView::show(QImage image, bool wholeFrame)
{
    if (image.isNull()) return;
    image.setDevicePixelRatio(devicePixelRatio());
    m_windowFrameValid = wholeFrame && image.size() == framePixels();
    m_shown = std::move(image);
    update();
    Q_EMIT frameShown();
}

void Stage3DOrbitView::showStillFrame()
{
    m_stillShown = true;
    // Once the window painted it; not for a frame dropped meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, serial = m_stillSerial] {
            if (m_stillShown && serial == m_stillSerial) Q_EMIT stillFrameShown();
        },
        Qt::QueuedConnection);
}

void Stage3DOrbitView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    rivora::Stage3DScene* model = m_controller ? m_controller->model() : nullptr;
    if (!m_renderingAvailable) {
        painter.fillRect(rect(), palette().window());
        painter.setPen(palette().windowText().color());
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                         unavailableMessage);
        return;
    }
    if (m_shown.isNull()) {
        painter.fillRect(rect(), model ? model->background() : palette().window().color());
        return;
    }
    // A frame of another size stands in, scaled, until the window's own.
    if (m_shown.size() == framePixels()) {
        painter.drawImage(QPointF(0, 0), m_shown);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_shown);
    }
}

void Stage3DOrbitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_windowFrameValid = false;
    if (m_controller) m_controller->applyCamera();
    sceneChanged();
}

void Stage3DOrbitView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    drawSoon();
}

void Stage3DOrbitView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    giveUpTurn();
}

void Stage3DOrbitView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_previousDragLocation = event->position();
    m_mouseDownLocation = event->position();
    m_didDrag = false;
}

void Stage3DOrbitView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_controller) return;
    const QPointF p = event->position();
    if (!(event->buttons() & Qt::LeftButton) || !m_mouseDownLocation) {
        m_controller->setHoveredItem(m_controller->itemAt(p));
        return;
    }
    if (!preview3d::isClick(*m_mouseDownLocation, p)) {
        m_didDrag = true;
        m_controller->setHoveredItem(std::nullopt);
    }
    if (m_didDrag && m_previousDragLocation) {
        // Widget y grows downward, so dragging up gives a negative dy.
        cameraMoving();
        m_controller->orbitBy(p.x() - m_previousDragLocation->x(), p.y() - m_previousDragLocation->y());
    }
    m_previousDragLocation = p;
}

void Stage3DOrbitView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (m_controller && m_mouseDownLocation && !m_didDrag)
        m_controller->selectItem(m_controller->itemAt(event->position()));
    m_previousDragLocation.reset();
    m_mouseDownLocation.reset();
}

void Stage3DOrbitView::leaveEvent(QEvent* event)
{
    if (m_controller) m_controller->setHoveredItem(std::nullopt);
    QWidget::leaveEvent(event);
}

void Stage3DOrbitView::wheelEvent(QWheelEvent* event)
{
    if (!m_controller) return;
    // Trackpads report points; a wheel notch (120) counts as 10 points.
    const double points =
        event->pixelDelta().isNull() ? event->angleDelta().y() / 12.0 : double(event->pixelDelta().y());
    if (points != 0) {
        cameraMoving();
        m_controller->zoom(preview3d::wheelZoomFactor(points));
    }
    event->accept();
}

bool Stage3DOrbitView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && m_controller) {
            cameraMoving();
            m_controller->zoom(preview3d::pinchZoomFactor(gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}

void Stage3DOrbitView::keyPressEvent(QKeyEvent* event)
{
    const double step = preview3d::arrowKeyOrbitStep;
    std::optional<QPointF> orbit;
    switch (event->key()) {
    case Qt::Key_Left:
        orbit = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        orbit = QPointF(step, 0);
        break;
    case Qt::Key_Down:
        orbit = QPointF(0, step);
        break;
    case Qt::Key_Up:
        orbit = QPointF(0, -step);
        break;
    default:
        break;
    }
    if (orbit) {
        if (!m_controller) return;
        cameraMoving();
        m_controller->orbitBy(orbit->x(), orbit->y());
        return;
    }
    const QString text = event->text().toLower();
    if (text == QLatin1String("r")) {
        if (m_controller && m_controller->model()) m_controller->resetCamera();
    } else if (text == QLatin1String("+") || text == QLatin1String("=") || text == QLatin1String("-")) {
        if (!m_controller) return;
        cameraMoving();
        m_controller->zoom(text == QLatin1String("-") ? preview3d::zoomOutKeyFactor
                                                      : preview3d::zoomInKeyFactor);
    } else {
        QWidget::keyPressEvent(event);
    }
}

} // namespace tarvelo
