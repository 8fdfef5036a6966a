#pragma once

// Shows the preview controller's scene with OpenGL and turns pointer, wheel,
// pinch and key input into camera moves, hover and selection. It draws only
// when asked. While pointer, wheel, pinch or keys move the camera it draws
// coarse frames without multisampling, and a full frame once the camera has
// rested for `settleMilliseconds`.

#include <RivoraRendering/Scene3DRenderer.h>

#include <QOpenGLWidget>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace tarvelo {

class Stage3DPreviewController;

class Stage3DOrbitView final : public QOpenGLWidget {
    Q_OBJECT

public:
    static inline const QString unavailableMessage =
        QStringLiteral("The 3D preview needs OpenGL 3.3, which could not be started on this computer.");

    explicit Stage3DOrbitView(Stage3DPreviewController* controller, QWidget* parent = nullptr);
    ~Stage3DOrbitView() override;

    // False once drawing was tried and no usable OpenGL context was there.
    bool isRenderingAvailable() const { return m_renderingAvailable; }
    bool didDrag() const { return m_didDrag; }

    static constexpr int settleMilliseconds = 200;
    // True from a camera move until the full frame after it is due.
    bool isMoving() const { return m_moving; }
    // What the last frame drew; empty before the first.
    rivora::Scene3DRenderer::FrameStatistics lastFrame() const;

Q_SIGNALS:
    // The camera has rested; the full frame is on its way.
    void cameraSettled();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void releaseRenderer();
    void cameraMoving();
    void settle();

    QPointer<Stage3DPreviewController> m_controller;
    std::unique_ptr<rivora::Scene3DRenderer> m_renderer;
    std::optional<QPointF> m_previousDragLocation;
    std::optional<QPointF> m_mouseDownLocation;
    // Started when a frame of a moving camera is drawn, so that every move is
    // shown coarse at least once before the full frame.
    QTimer m_settleTimer;
    bool m_moving = false;
    bool m_didDrag = false;
    bool m_renderingAvailable = true;
    bool m_sceneReplaced = false;
};

} // namespace tarvelo
