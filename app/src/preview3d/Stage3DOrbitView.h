#pragma once

// Shows the preview controller's scene with OpenGL and turns pointer, wheel,
// pinch and key input into camera moves, hover and selection. It draws only
// when asked. While pointer, wheel, pinch or keys move the camera it draws
// coarse frames without multisampling straight into the window. The full
// frame, once the camera has rested for `settleMilliseconds` or the scene
// changed, is drawn with multisampling into a buffer of its own, in pieces
// of about `stillPieceMilliseconds`, one per turn of the event loop, while
// the window keeps the frame it has; it is shown when it is complete. Any
// change of scene or camera drops the pieces drawn so far. A large scene
// gets no coarse frame when the window has none: drawn whole, it would hold
// the window for seconds. The window shows the pieces drawn so far instead.

#include <RivoraRendering/Scene3DRenderer.h>

#include <QElapsedTimer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <deque>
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
    // What the last finished frame drew; empty before the first.
    rivora::Scene3DRenderer::FrameStatistics lastFrame() const;

    static constexpr int stillPieceMilliseconds = 30;
    // The first piece also gathers the scene's draws and clears the buffer.
    static constexpr qint64 firstPieceTriangles = 20'000;
    // The most a piece draws, however fast the card: a driver keeps a
    // piece's triangles, sorted to the screen's tiles, until it has drawn
    // them, and a software renderer holds about 200 bytes for each. Pieces
    // of up to 240,000 triangles, two on the card at once, took 100 MB.
    static constexpr qint64 mostPieceTriangles = 100'000;
    // From this many items on, a scene's first frame is the full one, drawn in
    // pieces, and the window shows what is drawn of it every
    // `progressMilliseconds`.
    static constexpr qsizetype firstFrameInPiecesItems = 1000;
    static constexpr int progressMilliseconds = 250;
    // True while pieces of the full frame are drawn and more are to come.
    bool isDrawingStillFrame() const;
    // True once the full frame is in the window, until the scene or camera changes.
    bool isStillFrameShown() const { return m_stillShown; }
    // How far the full frame on its way got, from 0 to 1.
    double stillFrameProgress() const;

Q_SIGNALS:
    // The camera has rested; the full frame is on its way.
    void cameraSettled();
    // A piece of the full frame was drawn (also the last one).
    void stillPieceDrawn();
    // The full frame is complete and in the window.
    void stillFrameShown();
    // The full frame was started over or dropped: the window's frame is not
    // the full one any more, or soon will not be.
    void stillFrameChanged();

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
    void sceneChanged();
    void drawMotionFrame(const rivora::Stage3DScene& model, QSize pixels);
    // Full: the still frame's detail and multisampling; else a moving camera's.
    void useFrameQuality(bool full);
    void releaseReplacedScene();
    // Starts the full frame over; its first piece comes on the next turn.
    void startStillFrame();
    void dropStillFrame();
    void drawStillPiece();
    bool prepareStillBuffer(QSize pixels);
    void showStillFrame();
    bool firstFrameInPieces(const rivora::Stage3DScene& model) const;
    // The pieces of the full frame drawn so far, or the background before
    // the first, in the window.
    void showPiecesSoFar(const rivora::Stage3DScene& model, QSize pixels);
    void copyStillBuffer(QSize pixels);

    QPointer<Stage3DPreviewController> m_controller;
    std::unique_ptr<rivora::Scene3DRenderer> m_renderer;
    std::optional<QPointF> m_previousDragLocation;
    std::optional<QPointF> m_mouseDownLocation;
    // Started when a frame of a moving camera is drawn, so that every move is
    // shown coarse at least once before the full frame.
    QTimer m_settleTimer;
    // The full frame, with as many samples as an export image.
    std::unique_ptr<QOpenGLFramebufferObject> m_stillBuffer;
    QTimer m_pieceTimer;
    // Of the last pieces drawn, which may still be on the card (deleted with
    // the context current).
    std::deque<GLsync> m_pieceFences;
    void forgetPieceFences();
    static constexpr GLuint64 pieceFenceTimeoutNanoseconds = 2'000'000'000;
    enum class Still { none, drawing, complete };
    Still m_still = Still::none;
    bool m_stillShown = false;
    bool m_stillBufferFailed = false;
    // The window's buffer holds a whole frame (it keeps it between paints).
    bool m_windowFrameValid = false;
    // Since the window last showed the pieces of a first frame.
    QElapsedTimer m_piecesShown;
    // In the renderer's measure of cost (about triangles).
    qint64 m_pieceCost = firstPieceTriangles;
    struct Pace {
        double milliseconds = 0;
        double cost = 0;
    };
    Pace m_pace, m_previousPace; // of the pieces after the first
    bool m_moving = false;
    bool m_didDrag = false;
    bool m_renderingAvailable = true;
    bool m_sceneReplaced = false;
};

} // namespace tarvelo
