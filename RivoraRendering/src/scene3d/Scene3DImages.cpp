#include "Scene3DImages.h"

#include "../RenderStyle.h"

#include <RivoraCatalog/SymbolArtwork.h>
#include <RivoraCore/DocumentValidation.h>

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>

#include <atomic>
#include <cmath>

namespace rivora::scene3d {

namespace {

std::atomic<int> decodeCounter{0};

QSize fitted(QSizeF size)
{
    if (!(size.width() > 0 && size.height() > 0)) return {};
    const double scale = std::min(1.0, maximumTileSide / std::max(size.width(), size.height()));
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

QImage decodePdf(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return {};
    const QSize size = fitted(document.pagePointSize(0));
    if (size.isEmpty()) return {};
    QImage page = document.render(0, size);
    if (page.isNull()) return {};
    // Pages are transparent where nothing is drawn; tiles show them on white.
    QImage tile(page.size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    painter.drawImage(0, 0, page);
    return tile;
}

QImage decodeRaster(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = fitted(reader.size());
    if (size.isEmpty()) return {};
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage decodeEmbeddedTile(const QByteArray& bytes, const QString& mediaType)
{
    try {
        EmbeddedAssetSafety::validate(bytes, mediaType.isEmpty() ? std::nullopt : std::optional(mediaType));
    } catch (...) {
        return {};
    }
    ++decodeCounter;
    return mediaType == EmbeddedAssetSafety::pdfMediaType ? decodePdf(bytes) : decodeRaster(bytes);
}

int embeddedTileDecodeCount()
{
    return decodeCounter.load();
}

QImage catalogTile(const QString& assetID)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!painter.isActive()) return {};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!SymbolArtworkRenderer::draw(assetID, QRectF(12, 12, 232, 232), painter, SymbolRenderIntent::canvas))
        return {};
    return image;
}

QImage labelImage(const QString& text, const QColor& color)
{
    constexpr qreal scale = 1;
    const QString shown = text.left(48);
    const int width = int(std::ceil(render::textWidth(shown, 28, QFont::DemiBold))) + 30;
    // The plate depends only on the width: markers of a scene share a few.
    thread_local QHash<int, QImage> plates;
    QImage& plate = plates[width];
    if (plate.isNull()) {
        plate = QImage(QSize(int(width * scale), int(48 * scale)), QImage::Format_ARGB32_Premultiplied);
        plate.setDevicePixelRatio(scale);
        plate.fill(Qt::transparent);
        QPainter painter(&plate);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgbF(0.75f, 0.75f, 0.75f, 0.65f), 1));
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.96f));
        painter.drawRoundedRect(QRectF(1, 1, width - 2, 46), 8, 8);
    }
    QImage image = plate.copy();
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    if (!painter.isActive()) return image;
    painter.setRenderHint(QPainter::TextAntialiasing);
    thread_local const QFont font = render::font(28, QFont::DemiBold, &image);
    painter.setFont(font);
    painter.setPen(color);
    // The text's line box starts 9 points above the bottom edge.
    const render::TextMetrics metrics = render::metrics(28, QFont::DemiBold);
    painter.drawText(QPointF(15, 48 - 9 - metrics.descent), shown);
    return image;
}

} // namespace rivora::scene3d
