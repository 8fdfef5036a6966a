/*
 * Loads catalogue PNGs by resource name and hands them out whole or cropped to their visible
 * pixels. A request first checks both tables under the lock; on a miss the file is found, decoded
 * and cropped unlocked, then the outcome is stored under the lock again. One entry holds both
 * variants, so asking for the second one later needs no further decoding.
 */
#include "ArtworkImageCache.h"

#include <QImageReader>
#include <QSysInfo>

namespace rivora {
namespace {

// Offset of the alpha byte within a pixel, for the layouts that keep an 8-bit
// alpha in a pixel of 32 bits; nothing for every other layout (no alpha,
// skipped alpha, alpha only, deeper or packed components).
std::optional<int> alphaByteOffset(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // One native-endian 32-bit word 0xAARRGGBB per pixel.
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return 3;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QRect> visibleContentBounds(const QImage& image)
{
    const std::optional<int> alphaOffset = alphaByteOffset(image.format());
    if (!alphaOffset || image.isNull()) return std::nullopt;

    constexpr int bytesPerPixel = 4;
    const int width = image.width();
    const int height = image.height();
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        // Shifting the row start by the alpha offset lets the loop step in whole pixels: with
        // offset 3, x = 2 reads byte 11, the alpha of the third pixel.
        const uchar* row = image.constScanLine(y) + *alphaOffset;
        for (int x = 0; x < width; ++x) {
            if (row[x * bytesPerPixel] < 16) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // maxX is still -1 when no pixel reached the threshold, and the minimums then hold no usable
    // position.
    if (maxX < 0) return std::nullopt;

    // Columns are inclusive, hence the + 1 in the size. In an image 10 wide with visible columns 1
    // to 5, x0 is clamped to 0 and x1 is 7, a width of 8.
    const int x0 = std::max(minX - 2, 0);
    const int y0 = std::max(minY - 2, 0);
    const int x1 = std::min(maxX + 2, width - 1);
    const int y1 = std::min(maxY + 2, height - 1);
    return QRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

ArtworkImageCache& ArtworkImageCache::shared()
{
    static ArtworkImageCache cache(ArtworkResourceLocator::library());
    return cache;
}

std::optional<QImage> ArtworkImageCache::image(const QString& name, bool visibleContent)
{
    {
        std::lock_guard guard(m_lock);
        const auto found = m_images.constFind(name);
        if (found != m_images.constEnd()) return visibleContent ? found->visibleContent : found->full;
        if (m_missingNames.contains(name)) return std::nullopt;
    }

    std::optional<Entry> entry = load(name);

    std::lock_guard guard(m_lock);
    if (!entry) {
        m_missingNames.insert(name);
        return std::nullopt;
    }
    m_images.insert(name, *entry);
    return visibleContent ? entry->visibleContent : entry->full;
}

std::optional<ArtworkImageCache::Entry> ArtworkImageCache::load(const QString& name) const
{
    const std::optional<QString> path = m_resources.locate(name, QStringLiteral("png"));
    if (!path) return std::nullopt;

    QImageReader reader(*path);
    const QImage full = reader.read();
    if (full.isNull()) return std::nullopt;

    const std::optional<QRect> crop = visibleContentBounds(full);
    // Without a crop both members share the same pixel data, because QImage copies are implicitly
    // shared.
    return Entry{full, crop ? full.copy(*crop) : full};
}

} // namespace rivora
