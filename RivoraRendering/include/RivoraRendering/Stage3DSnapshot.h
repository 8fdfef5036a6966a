#pragma once

// The export image of a 3D scene: the scene drawn off screen from its
// camera, a caption block (title, assumptions, schematic count, share line)
// and, when markers are shown, the numbered equipment legend in columns.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <RivoraCore/RivoraError.h>

namespace rivora {

class Stage3DScene;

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

// Composes the export image; one point is one pixel. Throws SnapshotError.
QImage image(Stage3DScene& model, QSizeF size, bool shareBranding);
// PNG bytes of an image; throws unavailable when encoding fails.
QByteArray pngData(const QImage& image);

// Whether an OpenGL context for off-screen drawing can be made here.
bool isRenderingAvailable();

} // namespace Stage3DSnapshot
} // namespace rivora
