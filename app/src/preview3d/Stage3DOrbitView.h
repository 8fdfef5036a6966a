#pragma once

// Shows the preview controller's scene and turns pointer, wheel, pinch and
// key input into camera moves, hover and selection. Its frames are drawn
// with OpenGL off the GUI thread, by the process's off-screen renderer, and
// shown as images: the window never waits for a frame. One drawing is under
// way at a time; while it is, the controller keeps changes to the scene
// until it is done. While pointer, wheel, pinch or keys move the camera it
// draws coarse frames without multisampling. The full frame, once the camera
// has rested for `settleMilliseconds` or the scene changed, is drawn with
// multisampling in pieces of about `stillPieceMilliseconds`, while the
// window keeps the frame it has; it is shown when it is complete. Any change
// of scene or camera drops the pieces drawn so far. A large scene gets no
// coarse frame when the window has none: the window shows the pieces drawn
// so far instead. The windows take turns at the renderer (see
// Stage3DDrawingTurns): a frame due while another window's is under way
// waits for it to end, the window keeping what it shows; only the coarse
// frames of a camera the user moves take no turn.

#include <RivoraRendering/Scene3DRenderer.h>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvelo {

class Stage3DPreviewController;

class Stage3DOrbitView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString unavailableMessage =
        QStringLiteral("The 3D preview needs OpenGL 3.3, which could not be started on this computer.");

    explicit Stage3DOrbitView(Stage3DPreviewController* controller, QWidget* parent = nullptr);
    ~Stage3DOrbitView() override;

    // False when no OpenGL context to draw with is there, or drawing failed.
    bool isRenderingAvailable() const { return m_renderingAvailable; }
    // The picture in the window: the last frame, or the pieces of the full
    // frame drawn so far; null before any.
    QImage shownFrame() const { return m_shown; }
    bool didDrag() const { return m_didDrag; }

    // True while a frame or a piece is being drawn, or is due in this turn.
    bool isDrawing() const { return m_drawing || m_drawTimer.isActive(); }

    static constexpr int settleMilliseconds = 200;
    // True from a camera move until the full frame after it is due.
    bool isMoving() const { return m_moving; }
    // What the last finished frame drew; empty before the first.
    rivora::Scene3DRenderer::FrameStatistics lastFrame() const;

    static constexpr int stillPieceMilliseconds = 30;
    // The first piece also gathers the scene's draws and clears the buffer.
    static constexpr qint64 firstPieceTriangles = 20'000;
    // The most a piece draws, however fast the card: the renderer's own
    // piece of an image, for the same reason.
    static constexpr qint64 mostPieceTriangles = rivora::Scene3DOffscreenRenderer::imagePieceTriangles;
    static constexpr int frameSamples = 4;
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
    // A new picture is in the window (a frame, or pieces of one).
    void frameShown();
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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What a drawing off the GUI thread brings back.
    struct Drawn {
        bool motion = false;
        int serial = 0; // of the full frame it is a piece of
        quint64 frame = 0;
        bool failed = false;   // drawing is not possible
        bool released = false; // what the scene before held
        double milliseconds = 0;
        rivora::Scene3DOffscreenRenderer::Piece piece;
    };
    void cameraMoving();
    void settle();
    void sceneChanged();
    // Draws what is due next, in a later turn of the event loop.
    void drawSoon();
    void drawNext();
    void drawMotionFrame();
    void drawStillPiece();
    void draw(std::function<Drawn()> work);
    void drawn(Drawn result);
    // Waits for the drawing under way, if any, and takes what it brought.
    void finishDrawing();
    // Starts the full frame over; its first piece comes on the next turn.
    void startStillFrame();
    // Whether the window has the renderer's turn, taking it when free;
    // otherwise it draws once its turn comes.
    bool takeTurn();
    // Lets the next window draw, unless this one's drawing is under way:
    // then once it ends.
    void giveUpTurn();
    void dropStillFrame();
    void show(QImage image, bool wholeFrame);
    void showStillFrame();
    bool firstFrameInPieces(const rivora::Stage3DScene& model) const;
    QSize framePixels() const;

    QPointer<Stage3DPreviewController> m_controller;
    // The process's off-screen renderer, shared with the export images.
    rivora::Scene3DOffscreenRenderer* m_renderer = nullptr;
    std::optional<QPointF> m_previousDragLocation;
    std::optional<QPointF> m_mouseDownLocation;
    // Started when a frame of a moving camera is shown, so that every move
    // is shown coarse at least once before the full frame.
    QTimer m_settleTimer;
    QTimer m_drawTimer;
    // The drawing under way.
    QPointer<QFutureWatcher<Drawn>> m_drawing;
    QImage m_shown;
    // The window's picture is a whole frame of the window's size.
    bool m_windowFrameValid = false;
    // Camera moves and scene changes so far, and as of the last coarse frame.
    quint64 m_changes = 1;
    quint64 m_motionDrawn = 0;
    enum class Still { none, drawing, complete };
    Still m_still = Still::none;
    // Each full frame started takes the next number; pieces of one dropped are
    // not shown.
    int m_stillSerial = 0;
    // The renderer's number of the full frame on its way; 0 before its first piece.
    quint64 m_stillFrame = 0;
    double m_stillProgress = 0;
    bool m_stillShown = false;
    rivora::Scene3DRenderer::FrameStatistics m_lastFrame;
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
    // The turn was given up while a drawing was under way; it ends with it.
    bool m_turnEnds = false;
};

} // namespace tarvelo
