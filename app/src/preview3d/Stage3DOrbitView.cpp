#include "preview3d/Stage3DOrbitView.h"

#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewRules.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace tarvelo {

Stage3DOrbitView::Stage3DOrbitView(Stage3DPreviewController* controller, QWidget* parent)
    : QOpenGLWidget(parent), m_controller(controller)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(tr("3D stage preview. Drag to orbit; scroll to zoom."));
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // Frames of the moving camera go straight into the window's buffer with
    // one sample per pixel; the full frame has its own multisampled buffer.
    format.setSamples(0);
    format.setDepthBufferSize(24);
    setFormat(format);
    // The window's buffer keeps its frame while the full one is drawn.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleMilliseconds);
    connect(&m_settleTimer, &QTimer::timeout, this, &Stage3DOrbitView::settle);
    m_pieceTimer.setSingleShot(true);
    m_pieceTimer.setInterval(0);
    connect(&m_pieceTimer, &QTimer::timeout, this, &Stage3DOrbitView::drawStillPiece);
    if (m_controller) {
        m_controller->setView(this);
        connect(m_controller, &Stage3DPreviewController::modelChanged, this,
                [this] { m_sceneReplaced = true; });
        connect(m_controller, &Stage3DPreviewController::displayChanged, this,
                &Stage3DOrbitView::sceneChanged);
    }
}

Stage3DOrbitView::~Stage3DOrbitView()
{
    // Those listening may be half gone already.
    blockSignals(true);
    if (context()) disconnect(context(), nullptr, this, nullptr);
    releaseRenderer();
}

void Stage3DOrbitView::releaseRenderer()
{
    dropStillFrame();
    if (!m_renderer && !m_stillBuffer) return;
    makeCurrent();
    forgetPieceFences();
    m_stillBuffer.reset();
    m_renderer.reset();
    doneCurrent();
}

rivora::Scene3DRenderer::FrameStatistics Stage3DOrbitView::lastFrame() const
{
    return m_renderer ? m_renderer->lastFrame() : rivora::Scene3DRenderer::FrameStatistics{};
}

bool Stage3DOrbitView::isDrawingStillFrame() const
{
    return m_still == Still::drawing;
}

double Stage3DOrbitView::stillFrameProgress() const
{
    if (m_still == Still::complete || m_stillShown) return 1;
    if (m_still != Still::drawing || !m_renderer || !m_renderer->hasUnfinishedFrame()) return 0;
    return m_renderer->frameProgress();
}

void Stage3DOrbitView::cameraMoving()
{
    m_moving = true;
    // Settling waits for this move's frame.
    m_settleTimer.stop();
    dropStillFrame();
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
    // The pieces drawn so far show what was; the paint that follows starts over.
    dropStillFrame();
}

void Stage3DOrbitView::dropStillFrame()
{
    m_pieceTimer.stop();
    if (m_renderer) m_renderer->abandonFrame();
    const bool changed = m_still != Still::none || m_stillShown;
    m_still = Still::none;
    m_stillShown = false;
    if (changed) Q_EMIT stillFrameChanged();
}

void Stage3DOrbitView::startStillFrame()
{
    dropStillFrame();
    if (!m_renderer) return;
    m_still = Still::drawing;
    m_pieceTimer.start();
    Q_EMIT stillFrameChanged();
}

bool Stage3DOrbitView::prepareStillBuffer(QSize pixels)
{
    if (m_stillBuffer && m_stillBuffer->size() == pixels) return true;
    m_stillBuffer.reset();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setSamples(4);
    format.setInternalTextureFormat(GL_RGBA8);
    auto buffer = std::make_unique<QOpenGLFramebufferObject>(pixels, format);
    if (!buffer->isValid()) return false;
    m_stillBuffer = std::move(buffer);
    return true;
}

void Stage3DOrbitView::drawStillPiece()
{
    rivora::Stage3DScene* model = m_controller ? m_controller->model() : nullptr;
    if (m_still != Still::drawing || m_moving || !m_renderer || !model || !context()) return;
    // The window's copy of the pieces so far waits for the card to finish
    // those on it: it takes a turn of the event loop of its own. Asked for
    // after a piece, it came in the same turn and held the window as long as
    // both together.
    if (!m_windowFrameValid && m_renderer->hasUnfinishedFrame() &&
        (!m_piecesShown.isValid() || m_piecesShown.hasExpired(progressMilliseconds))) {
        m_piecesShown.start();
        update();
        m_pieceTimer.start();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    makeCurrent();
    const QSize pixels = size() * devicePixelRatio();
    const bool bufferMade = !m_stillBuffer || m_stillBuffer->size() != pixels;
    if (!prepareStillBuffer(pixels)) {
        doneCurrent();
        m_stillBufferFailed = true;
        m_still = Still::none;
        update();
        return;
    }
    if (bufferMade) {
        // A software renderer clears a new multisampled buffer as it makes
        // it, as long as a piece takes: the first piece comes in a turn of
        // its own.
        doneCurrent();
        m_pieceTimer.start();
        return;
    }
    // A software renderer draws behind the calls that ask for it: pieces
    // asked for faster than it draws would pile up for the window's copy of
    // the finished frame to wait on. At most two pieces are on the card, so
    // that it has the next while this thread makes the one after; waiting
    // here paces the pieces by the card as well.
    if (m_pieceFences.size() >= 2) {
        context()->extraFunctions()->glClientWaitSync(m_pieceFences.front(), GL_SYNC_FLUSH_COMMANDS_BIT,
                                                      pieceFenceTimeoutNanoseconds);
        context()->extraFunctions()->glDeleteSync(m_pieceFences.front());
        m_pieceFences.pop_front();
    }
    m_stillBuffer->bind();
    const bool first = !m_renderer->hasUnfinishedFrame();
    if (first) {
        useFrameQuality(true);
        m_renderer->beginFrame(*model, pixels);
    }
    const qint64 drawn = m_renderer->drawPiece(first ? firstPieceTriangles : m_pieceCost);
    if (drawn > 0)
        m_pieceFences.push_back(context()->extraFunctions()->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    m_stillBuffer->release();
    const bool complete = !m_renderer->hasUnfinishedFrame();
    if (complete) releaseReplacedScene();
    doneCurrent();
    if (first) {
        m_pace = {};
    } else if (drawn > 0) {
        // The next piece from the pace of this frame's pieces so far and of
        // the whole frame before, at most doubling.
        m_pace.milliseconds += std::max(double(clock.nsecsElapsed()) / 1e6, 0.1);
        m_pace.cost += double(drawn);
        const double perCost =
            (m_pace.milliseconds + m_previousPace.milliseconds) / (m_pace.cost + m_previousPace.cost);
        const auto paced = qint64(stillPieceMilliseconds / perCost);
        m_pieceCost = std::clamp<qint64>(std::min(paced, 2 * m_pieceCost), 2'000, mostPieceTriangles);
    }
    if (complete) {
        if (m_pace.cost > 0) m_previousPace = m_pace;
        m_still = Still::complete;
        // The copy of the finished frame, too, in a turn after this piece's.
        QTimer::singleShot(0, this, [this] { update(); });
    } else {
        m_pieceTimer.start();
    }
    Q_EMIT stillPieceDrawn();
}

void Stage3DOrbitView::forgetPieceFences()
{
    for (GLsync fence : m_pieceFences)
        context()->extraFunctions()->glDeleteSync(fence);
    m_pieceFences.clear();
}

void Stage3DOrbitView::showStillFrame()
{
    m_windowFrameValid = true;
    m_stillShown = true;
    QMetaObject::invokeMethod(this, &Stage3DOrbitView::stillFrameShown, Qt::QueuedConnection);
}

bool Stage3DOrbitView::firstFrameInPieces(const rivora::Stage3DScene& model) const
{
    return qsizetype(model.itemNodes().size()) >= firstFrameInPiecesItems;
}

void Stage3DOrbitView::showPiecesSoFar(const rivora::Stage3DScene& model, QSize pixels)
{
    if (m_still == Still::drawing && m_renderer->hasUnfinishedFrame() && m_stillBuffer &&
        m_stillBuffer->size() == pixels) {
        copyStillBuffer(pixels);
    } else {
        QOpenGLFunctions* gl = context()->functions();
        const QColor background = model.background();
        gl->glClearColor(float(background.redF()), float(background.greenF()), float(background.blueF()), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    m_piecesShown.start();
}

void Stage3DOrbitView::copyStillBuffer(QSize pixels)
{
    // Resolves the samples into the window's buffer.
    QOpenGLExtraFunctions* gl = context()->extraFunctions();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_stillBuffer->handle());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    gl->glBlitFramebuffer(0, 0, pixels.width(), pixels.height(), 0, 0, pixels.width(), pixels.height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
}

void Stage3DOrbitView::drawMotionFrame(const rivora::Stage3DScene& model, QSize pixels)
{
    useFrameQuality(false);
    m_renderer->render(model, pixels);
    m_windowFrameValid = true;
    releaseReplacedScene();
}

void Stage3DOrbitView::useFrameQuality(bool full)
{
    m_renderer->setDetailThreshold(full ? rivora::Scene3DRenderer::defaultDetailThreshold
                                        : rivora::Scene3DRenderer::motionDetailThreshold);
    m_renderer->setMultisampling(full);
}

void Stage3DOrbitView::releaseReplacedScene()
{
    // The scene before took its meshes' and images' last users with it.
    if (m_sceneReplaced) m_renderer->releaseUnused();
    m_sceneReplaced = false;
}

void Stage3DOrbitView::initializeGL()
{
    // The renderer must go while its context is still current.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &Stage3DOrbitView::releaseRenderer,
            Qt::UniqueConnection);
    m_windowFrameValid = false;
    m_renderer = std::make_unique<rivora::Scene3DRenderer>();
    if (!m_renderer->isValid()) {
        m_renderer.reset();
        m_renderingAvailable = false;
    }
}

void Stage3DOrbitView::resizeGL(int, int)
{
    m_windowFrameValid = false; // a new buffer
    if (m_controller) m_controller->applyCamera();
}

void Stage3DOrbitView::paintGL()
{
    rivora::Stage3DScene* model = m_controller ? m_controller->model() : nullptr;
    if (m_renderer && model) {
        const QSize pixels = size() * devicePixelRatio();
        if (m_moving) {
            dropStillFrame();
            drawMotionFrame(*model, pixels);
            m_settleTimer.start();
            return;
        }
        if (m_still == Still::complete && m_stillBuffer && m_stillBuffer->size() == pixels) {
            if (!m_stillShown || !m_windowFrameValid) {
                copyStillBuffer(pixels);
                showStillFrame();
            }
            return;
        }
        if (m_stillBufferFailed) {
            // Without a buffer of its own the full frame is drawn at once.
            useFrameQuality(true);
            m_renderer->render(*model, pixels);
            releaseReplacedScene();
            if (!m_stillShown) showStillFrame();
            return;
        }
        // The full frame is due: until it is complete the window shows the
        // frame it has, or a coarse one where it has none.
        if (!m_windowFrameValid && firstFrameInPieces(*model)) {
            showPiecesSoFar(*model, pixels);
            if (m_still != Still::drawing) startStillFrame();
        } else if (!m_windowFrameValid) {
            drawMotionFrame(*model, pixels);
            startStillFrame();
        } else if (m_still != Still::drawing) {
            startStillFrame();
        }
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_renderingAvailable) {
        painter.setPen(palette().windowText().color());
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                         unavailableMessage);
    }
}

void Stage3DOrbitView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QOpenGLWidget::mousePressEvent(event);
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
    if (event->button() != Qt::LeftButton) return QOpenGLWidget::mouseReleaseEvent(event);
    if (m_controller && m_mouseDownLocation && !m_didDrag)
        m_controller->selectItem(m_controller->itemAt(event->position()));
    m_previousDragLocation.reset();
    m_mouseDownLocation.reset();
}

void Stage3DOrbitView::leaveEvent(QEvent* event)
{
    if (m_controller) m_controller->setHoveredItem(std::nullopt);
    QOpenGLWidget::leaveEvent(event);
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
    return QOpenGLWidget::event(event);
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
        QOpenGLWidget::keyPressEvent(event);
    }
}

} // namespace tarvelo
