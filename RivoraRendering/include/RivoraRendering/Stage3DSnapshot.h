#pragma once

// The export image of a 3D scene: the scene drawn off screen from its
// camera, a caption block (title, assumptions, schematic count, share line)
// and, when markers are shown, the numbered equipment legend in columns.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <RivoraCore/RivoraError.h>
#include <RivoraRendering/Stage3DScene.h>

#include <atomic>
#include <functional>

namespace rivora {

class Scene3DOffscreenRenderer;

namespace Stage3DSnapshot {

class SnapshotError final : public RivoraError {
public:
    enum class Code { unavailable, legendTooLarge };
    explicit SnapshotError(Code code);
    Code code() const { return m_code; }
    // The fixed English message of the case.
    QString message() const { return userMessage(); }
    bool operator==(const SnapshotError& other) const { return m_code == other.m_code; }

private:
    Code m_code;
};

// The share line printed under shared images.
extern const QString shareFooter;

// Layout values of an image of `size` points.
struct Layout {
    double fontSize = 0;
    int columns = 0;
    double columnWidth = 0;
    double captionHeight = 0;
};
Layout layout(QSizeF size, bool shareBranding);

// What the image takes of its scene besides the drawing: the project's
// title, the count of schematic tiles and, while markers are shown, the
// legend. Taken on the thread the scene lives on.
struct Caption {
    QString title;
    int fallbackCount = 0;
    QList<Stage3DScene::LegendEntry> legend;
};
Caption caption(const Stage3DScene& model);

// Composes the export image; one point is one pixel. Throws SnapshotError.
// The legend's size is checked before the scene is drawn. The highlight
// ring is left out of the picture.
QImage image(Stage3DScene& model, QSizeF size, bool shareBranding);
// The same for a scene whose highlight the caller took away, drawn on any
// thread while nothing changes the scene, once isRenderingAvailable() was
// asked on the GUI thread (else it throws unavailable). Once `stopped` is
// set the image is no longer wanted: the drawing ends at its next piece and
// the result is a null image.
QImage image(const Stage3DScene& model, const Caption& caption, QSizeF size, bool shareBranding,
             const std::atomic<bool>* stopped = nullptr);
// PNG bytes of an image; throws unavailable when encoding fails.
QByteArray pngData(const QImage& image);

// Whether an OpenGL context for off-screen drawing can be made here. Asked
// on the GUI thread, it makes the context the images are drawn with.
bool isRenderingAvailable();
// The process's one off-screen renderer that draws the images, for a window
// that shows the same scenes, so that their meshes and pictures are on the
// card once; null until isRenderingAvailable() made it, or where it could
// not be made. It lives until the application goes.
Scene3DOffscreenRenderer* sharedRenderer();

// Called on the drawing thread just before the scene of an image is drawn
// (for tests). Set it only while no image is made.
using RenderObserver = std::function<void()>;
void setRenderObserver(RenderObserver observer);

} // namespace Stage3DSnapshot
} // namespace rivora
