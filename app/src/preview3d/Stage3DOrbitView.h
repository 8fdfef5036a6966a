#pragma once

// Shows the preview controller's scene with OpenGL and turns pointer, wheel,
// pinch and key input into camera moves, hover and selection. It draws only
// when asked.

#include <QOpenGLWidget>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

namespace rivora {
class Scene3DRenderer;
}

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

    QPointer<Stage3DPreviewController> m_controller;
    std::unique_ptr<rivora::Scene3DRenderer> m_renderer;
    std::optional<QPointF> m_previousDragLocation;
    std::optional<QPointF> m_mouseDownLocation;
    bool m_didDrag = false;
    bool m_renderingAvailable = true;
    bool m_sceneReplaced = false;
};

} // namespace tarvelo
