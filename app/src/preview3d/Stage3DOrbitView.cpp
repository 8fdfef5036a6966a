#include "preview3d/Stage3DOrbitView.h"

#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewRules.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QWheelEvent>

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
    format.setSamples(4);
    format.setDepthBufferSize(24);
    setFormat(format);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(settleMilliseconds);
    connect(&m_settleTimer, &QTimer::timeout, this, &Stage3DOrbitView::settle);
    if (m_controller) {
        m_controller->setView(this);
        connect(m_controller, &Stage3DPreviewController::modelChanged, this,
                [this] { m_sceneReplaced = true; });
    }
}

Stage3DOrbitView::~Stage3DOrbitView()
{
    if (context()) disconnect(context(), nullptr, this, nullptr);
    releaseRenderer();
}

void Stage3DOrbitView::releaseRenderer()
{
    if (!m_renderer) return;
    makeCurrent();
    m_renderer.reset();
    doneCurrent();
}

rivora::Scene3DRenderer::FrameStatistics Stage3DOrbitView::lastFrame() const
{
    return m_renderer ? m_renderer->lastFrame() : rivora::Scene3DRenderer::FrameStatistics{};
}

void Stage3DOrbitView::cameraMoving()
{
    m_moving = true;
    // Settling waits for this move's frame.
    m_settleTimer.stop();
}

void Stage3DOrbitView::settle()
{
    m_moving = false;
    update();
    Q_EMIT cameraSettled();
}

void Stage3DOrbitView::initializeGL()
{
    // The renderer must go while its context is still current.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &Stage3DOrbitView::releaseRenderer,
            Qt::UniqueConnection);
    m_renderer = std::make_unique<rivora::Scene3DRenderer>();
    if (!m_renderer->isValid()) {
        m_renderer.reset();
        m_renderingAvailable = false;
    }
}

void Stage3DOrbitView::resizeGL(int, int)
{
    if (m_controller) m_controller->applyCamera();
}

void Stage3DOrbitView::paintGL()
{
    rivora::Stage3DScene* model = m_controller ? m_controller->model() : nullptr;
    if (m_renderer && model) {
        m_renderer->setDetailThreshold(m_moving ? rivora::Scene3DRenderer::motionDetailThreshold
                                                : rivora::Scene3DRenderer::defaultDetailThreshold);
        m_renderer->setMultisampling(!m_moving);
        m_renderer->render(*model, size() * devicePixelRatio());
        if (m_moving) m_settleTimer.start();
        // The scene before took its meshes' and images' last users with it.
        if (m_sceneReplaced) m_renderer->releaseUnused();
        m_sceneReplaced = false;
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
