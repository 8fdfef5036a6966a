#pragma once

// Draws a node tree with OpenGL 3.3: Blinn lighting from the tree's ambient
// and directional lights, unlit and double-sided materials, textures, depth
// test, and nodes of equal geometry drawn together in one instanced call.
// Shadows and ambient occlusion are not drawn.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QSurfaceFormat>

#include <atomic>
#include <functional>
#include <memory>

namespace rivora {

class Scene3DNode;
class Stage3DScene;

class Scene3DRenderer final {
public:
    // Needs the OpenGL context it will draw with to be current, for its whole
    // life including destruction.
    Scene3DRenderer();
    ~Scene3DRenderer();
    Scene3DRenderer(const Scene3DRenderer&) = delete;
    Scene3DRenderer& operator=(const Scene3DRenderer&) = delete;

    // False when the current context cannot run the renderer's shaders.
    bool isValid() const;
    // The format of a context the renderer draws with: OpenGL 3.3 core, with
    // a 24-bit depth buffer.
    static QSurfaceFormat contextFormat();

    // Draws the tree below `root` as seen from `pointOfView` (a node with a
    // lens) into the bound framebuffer of `pixelSize`, cleared to `background`.
    void render(const Scene3DNode& root, const Scene3DNode& pointOfView, QSize pixelSize,
                const QColor& background);
    void render(const Stage3DScene& scene, QSize pixelSize);

    // The same frame drawn in pieces, so that a long frame does not hold the
    // thread that draws it: beginFrame() takes the scene's draws and clears
    // the bound framebuffer; each drawPiece() makes the next draws up to a
    // cost of about `triangles` (a draw costs its triangles plus a tenth of
    // the pixels its bounds cover; a large instanced draw or run of labels is
    // split into runs of instances, and a piece makes at least one draw), and
    // flushes them so that the card starts on them. It returns the piece's
    // cost. A frame of a large tree is first made ready in steps, a part of
    // its nodes and labels per call: those calls draw nothing and return 0
    // with the frame unfinished. The finished frame equals the one render()
    // draws. Until then the
    // scene must not change and the framebuffer must be bound for each piece;
    // render(), beginFrame(), releaseUnused() and abandonFrame() drop an
    // unfinished frame.
    void beginFrame(const Stage3DScene& scene, QSize pixelSize);
    void beginFrame(const Scene3DNode& root, const Scene3DNode& pointOfView, QSize pixelSize,
                    const QColor& background);
    qint64 drawPiece(qint64 triangles);
    bool hasUnfinishedFrame() const;
    // How far the unfinished frame got, from 0 to 1: its first quarter is
    // making the frame ready, the rest its draws; 1 without one.
    double frameProgress() const;
    void abandonFrame();

    // Nodes holding merged parts are drawn as their merged triangles, each
    // at the coarsest level whose deviation from the full shape stays within
    // the detail threshold in pixels, and not at all when out of view. With
    // full detail every part is drawn with its own mesh.
    static constexpr float defaultDetailThreshold = 0.1f;
    // For frames drawn while the camera moves: coarse enough that a software
    // renderer keeps up, with whole small parts dropped.
    static constexpr float motionDetailThreshold = 8.0f;
    void setFullDetail(bool fullDetail);
    void setDetailThreshold(float pixels);
    // Off: a multisampled framebuffer is drawn with one sample per pixel
    // (aliased edges, a fraction of the work on a software renderer). On by
    // default.
    void setMultisampling(bool multisampling);
    // A frame that brings at least this many new label pictures of one size
    // makes their smaller levels on the CPU; fewer are left to the card,
    // except in the frame of a tree large enough to be made ready in steps
    // when drawn in pieces, which makes them all.
    static constexpr int defaultManyNewPictures = 512;
    void setManyNewPictures(int count);

    // Forgets meshes and textures of geometry that no scene uses any more.
    void releaseUnused();

    // Of the last finished frame.
    struct FrameStatistics {
        int drawCalls = 0;
        int drawnNodes = 0;
        qint64 triangles = 0;
        int meshes = 0;            // meshes held on the graphics card
        int images = 0;            // textures and label images held on the graphics card
        float detailThreshold = 0; // pixels; 0 with full detail
        bool multisampled = false;
        int pieces = 0; // 1 when drawn by render()
    };
    FrameStatistics lastFrame() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An OpenGL context of its own with an off-screen surface, for drawing scenes
// into images without a window. It is made on the GUI thread, which its
// surface needs; afterwards it draws on whichever thread calls it, one call
// at a time, taking its context to that thread for the call.
class Scene3DOffscreenRenderer final {
public:
    Scene3DOffscreenRenderer();
    ~Scene3DOffscreenRenderer();
    Scene3DOffscreenRenderer(const Scene3DOffscreenRenderer&) = delete;
    Scene3DOffscreenRenderer& operator=(const Scene3DOffscreenRenderer&) = delete;

    // False when no OpenGL 3.3 context could be made here.
    bool isValid() const;
    // Images and whole frames are drawn in pieces of about this cost (see
    // Scene3DRenderer::drawPiece), at most two of them on the card at once:
    // a software renderer keeps the triangles of what it was asked to draw,
    // about 200 bytes each, until it has drawn them, and drawn in one go the
    // frame of a plot of 20,000 items took gigabytes of them.
    static constexpr qint64 imagePieceTriangles = 100'000;
    // The scene drawn from its camera node into an image of `pixelSize`, with
    // `samples` samples per pixel; null when drawing is not possible, or
    // when `stopped` was set before it was drawn to its end: it is looked at
    // between the pieces, so that an image no longer wanted ends soon.
    QImage image(const Stage3DScene& scene, QSize pixelSize, int samples = 4,
                 const std::atomic<bool>* stopped = nullptr);
    // Draws a frame without reading it back, and waits until it is finished.
    bool drawFrame(const Stage3DScene& scene, QSize pixelSize, int samples = 4);
    // See Scene3DRenderer.
    void setFullDetail(bool fullDetail);
    void setDetailThreshold(float pixels);
    void setMultisampling(bool multisampling);
    Scene3DRenderer::FrameStatistics lastFrame() const;

    // Frames drawn in pieces for a window that shows them as images, into a
    // buffer of their own, beside the images above. The detail and the
    // multisampling are the frame's own; the settings above stay as they
    // were. Any other drawing between two pieces (an image, a whole frame,
    // another frame begun) drops the frame: its next piece says it is lost.
    struct FrameQuality {
        float detailThreshold = Scene3DRenderer::defaultDetailThreshold;
        bool multisampling = true;
    };
    struct Piece {
        qint64 cost = 0;   // of what the piece drew
        bool lost = false; // the frame is gone, or could not be drawn
        bool finished = false;
        double progress = 0; // of the frame, from 0 to 1
        // Of the frame, once finished.
        Scene3DRenderer::FrameStatistics statistics;
        // The buffer as it stands, when asked for, and always once finished.
        QImage image;
    };
    // Starts a frame of `pixelSize` with `samples` samples per pixel and
    // returns its number, 0 when drawing is not possible. Nothing is drawn
    // but the background, which the frame's image shows until its pieces.
    quint64 beginFrame(const Stage3DScene& scene, QSize pixelSize, int samples, FrameQuality quality);
    // Draws the next piece of frame `frame`, of about `cost` (see
    // Scene3DRenderer::drawPiece), waiting first for the card to finish all
    // but the last piece before, so that pieces do not pile up on it.
    Piece drawPiece(quint64 frame, qint64 cost, bool image);
    // A whole frame at once, drawn into the same buffer.
    Piece drawWholeFrame(const Stage3DScene& scene, QSize pixelSize, int samples, FrameQuality quality);
    // Forgets what no scene uses any more (see Scene3DRenderer); drops an
    // unfinished frame.
    void releaseUnused();
    // The program ends: whatever is being drawn stops at its next piece (an
    // image comes out null, a frame lost), and nothing is drawn any more.
    void end();
    // Called on the drawing thread as each frame, piece of one or image is
    // drawn (for tests).
    void setDrawObserver(std::function<void()> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace rivora
