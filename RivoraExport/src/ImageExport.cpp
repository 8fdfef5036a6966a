/*
 * Draws a project's stage plot into an in-memory picture and returns it encoded as PNG or JPEG
 * bytes. The dpi fixes the pixel size, the plot is laid out in points, and one uniform scale joins
 * the two. An empty size, an image that cannot be allocated, a painter that cannot start and an
 * encoder that yields nothing all end in the same cannotEncodeImage error.
 */
#include <RivoraExport/RivoraExporter.h>

#include <RivoraRendering/StageRenderer.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace rivora::RivoraExporter {

namespace {

// The sheet an image shows, in points: A4 landscape as 11.7 × 8.3 inches.
QSizeF imagePageSize()
{
    return {11.7 * 72, 8.3 * 72};
}

} // namespace

QSize imagePixelSize(int dpi)
{
    // The empty size is the refusal that imageData turns into an error. Zero or negative values
    // are not refused: they fall through to the minimum size below.
    if (dpi > maximumImageDpi) return {};
    const double resolution = dpi;
    // Fractions are cut and each side is then raised to its own minimum. At 144 dpi 1684.8 ×
    // 1195.2 becomes 1684 × 1195; at 72 dpi 842 × 597 becomes 1200 × 800.
    const int width = std::max(int(std::trunc(resolution * 11.7)), 1200);
    const int height = std::max(int(std::trunc(resolution * 8.3)), 800);
    return {width, height};
}

int recordedImageDpi(int dpi)
{
    return dpi < 1 ? 72 : dpi;
}

QByteArray imageData(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
                     ImageFileType type, int dpi)
{
    const QSize size = imagePixelSize(dpi);
    if (size.isEmpty()) throw RivoraExportError::cannotEncodeImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw RivoraExportError::cannotEncodeImage();
    // Image files record dots per metre: 72 dpi is 72 / 0.0254 = 2834.6, rounded to 2835.
    const int dotsPerMeter = int(std::lround(recordedImageDpi(dpi) / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter;
        if (!painter.begin(&image)) throw RivoraExportError::cannotEncodeImage();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The page in points, scaled uniformly to the pixels and centred
        // (the minimum pixel size is not of the page's proportions).
        const QSizeF page = imagePageSize();
        // The smaller ratio keeps the whole page visible. For 1200 × 800 pixels that is 800 /
        // 597.6 = 1.339, which leaves about 36 pixels white at the left and right.
        const qreal scale = std::min(size.width() / page.width(), size.height() / page.height());
        // The offset is in pixels, so it has to be applied before the scale.
        painter.translate((size.width() - page.width() * scale) / 2,
                          (size.height() - page.height() * scale) / 2);
        painter.scale(scale, scale);
        StageRenderer::draw(
            project, painter, QRectF(QPointF(0, 0), page).adjusted(60, 60, -60, -60), embeddedAssets, {},
            RenderCoordinateSystem::topLeft,
            StageRenderOptions{false, true, false, 1, QPointF(0, 0), SelectionHandleStyle::standard()});
        painter.end();
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type == ImageFileType::jpeg ? "jpeg" : "png");
    // Only JPEG gets an explicit quality; PNG stays at the writer's default.
    if (type == ImageFileType::jpeg) writer.setQuality(90);
    if (!writer.write(image)) throw RivoraExportError::cannotEncodeImage();
    if (buffer.data().isEmpty()) throw RivoraExportError::cannotEncodeImage();
    return buffer.data();
}

} // namespace rivora::RivoraExporter
