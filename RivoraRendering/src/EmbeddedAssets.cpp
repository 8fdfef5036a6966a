#include "EmbeddedAssets.h"

#include <RivoraCore/DocumentValidation.h>

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

namespace rivora::render {

// --- Stage shadow ---

namespace {

constexpr qreal shadowAlpha = 0.3;
constexpr qreal shadowOffsetY = 4;
constexpr qreal shadowBlur = 14;
// The blur reaches this far beyond the shadow's edge on each side.
constexpr int blurExtent = 21; // about three standard deviations for a blur of 14
constexpr int tileCore = 2;
constexpr int tileSide = 4 * blurExtent + tileCore;

// One-dimensional Gaussian with a standard deviation of half the blur.
std::vector<float> gaussianKernel()
{
    const double sigma = shadowBlur / 2;
    std::vector<float> kernel(2 * blurExtent + 1);
    double sum = 0;
    for (int i = -blurExtent; i <= blurExtent; ++i) {
        const double v = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[size_t(i + blurExtent)] = float(v);
        sum += v;
    }
    for (float& v : kernel)
        v = float(v / sum);
    return kernel;
}

// A blurred black square with solid middle: its corners, edges and middle are
// stretched over any rectangle as a nine-part image.
QImage makeShadowTile()
{
    const int n = tileSide;
    std::vector<float> mask(size_t(n) * n, 0.f);
    for (int y = blurExtent; y < n - blurExtent; ++y)
        for (int x = blurExtent; x < n - blurExtent; ++x)
            mask[size_t(y) * n + x] = 1.f;
    const std::vector<float> kernel = gaussianKernel();
    std::vector<float> pass(mask.size(), 0.f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float v = 0;
            for (int k = -blurExtent; k <= blurExtent; ++k) {
                const int sx = x + k;
                if (sx >= 0 && sx < n) v += kernel[size_t(k + blurExtent)] * mask[size_t(y) * n + sx];
            }
            pass[size_t(y) * n + x] = v;
        }
    QImage tile(n, n, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < n; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < n; ++x) {
            float v = 0;
            for (int k = -blurExtent; k <= blurExtent; ++k) {
                const int sy = y + k;
                if (sy >= 0 && sy < n) v += kernel[size_t(k + blurExtent)] * pass[size_t(sy) * n + x];
            }
            const int alpha = std::clamp(int(std::lround(v * shadowAlpha * 255)), 0, 255);
            line[x] = qRgba(0, 0, 0, alpha);
        }
    }
    return tile;
}

const QImage& shadowTile()
{
    static const QImage tile = makeShadowTile();
    return tile;
}

} // namespace

void drawStageShadow(QPainter& painter, const QRectF& rect)
{
    const QImage& tile = shadowTile();
    const QRectF shadow = rect.normalized().translated(0, shadowOffsetY);
    // Outer rectangle of the blurred shadow and the part that is solid.
    const qreal e = blurExtent;
    const QRectF outer = shadow.adjusted(-e, -e, e, e);
    const qreal corner = 2 * e;
    if (outer.width() < 2 * corner || outer.height() < 2 * corner) {
        // Too small for nine parts: stretch the whole tile.
        painter.drawImage(outer, tile);
        return;
    }
    const qreal xs[4] = {outer.left(), outer.left() + corner, outer.right() - corner, outer.right()};
    const qreal ys[4] = {outer.top(), outer.top() + corner, outer.bottom() - corner, outer.bottom()};
    const int tc = 2 * blurExtent;
    const int txs[4] = {0, tc, tileSide - tc, tileSide};
    const QTransform::TransformationType type = painter.worldTransform().type();
    painter.save();
    if (type > QTransform::TxTranslate) painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // The middle is hidden under the stage sheet, which is drawn next.
            if (row == 1 && column == 1) continue;
            const QRectF target(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]);
            const QRectF source(txs[column], txs[row], txs[column + 1] - txs[column],
                                txs[row + 1] - txs[row]);
            painter.drawImage(target, tile, source);
        }
    painter.restore();
}

// --- Custom images ---

namespace {

// Largest side of a cached picture in pixels; larger drawings scale it up.
constexpr int maximumCachedSide = 4096;
// Total size of the cached pictures before the least recently used go.
constexpr qint64 cacheBudgetBytes = 128ll * 1024 * 1024;
constexpr qsizetype maximumSources = 256;

std::atomic<int> decodeCount{0};
DecodeObserver decodeObserver;

// What is known about one embedded file, found once.
struct SourceInfo {
    QByteArray data;
    QString mediaType;
    bool drawable = false;
    bool isPdf = false;
    QSizeF size; // pixel size of a raster image, points of a PDF page
};

struct PictureKey {
    QString key;
    QSize pixels;
    bool operator==(const PictureKey&) const = default;
};

size_t qHash(const PictureKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.key, key.pixels.width(), key.pixels.height());
}

struct Picture {
    QByteArray data;
    QImage image;
};

// The mutex guards the two caches only: files are inspected and pictures
// decoded with it released, so that a long decode (a PDF page on an export
// thread) never holds up another thread's drawing. Two threads may decode the
// same picture at once; the first to store it wins and the other uses that.
struct AssetCache {
    QMutex mutex;
    QCache<QString, SourceInfo> sources{maximumSources};    // each costs 1
    QCache<PictureKey, Picture> pictures{cacheBudgetBytes}; // cost: bytes of the image

    void clear()
    {
        sources.clear();
        pictures.clear();
    }

    // The stored facts about `key` when they were found for these very bytes.
    std::optional<SourceInfo> source(const QString& key, const QByteArray& data, const QString& mediaType)
    {
        QMutexLocker lock(&mutex);
        const SourceInfo* info = sources.object(key);
        if (!info || info->data != data || info->mediaType != mediaType) return std::nullopt;
        return *info;
    }

    SourceInfo storeSource(const QString& key, SourceInfo info)
    {
        QMutexLocker lock(&mutex);
        if (const SourceInfo* stored = sources.object(key);
            stored && stored->data == info.data && stored->mediaType == info.mediaType)
            return *stored;
        sources.insert(key, new SourceInfo(info), 1);
        return info;
    }

    std::optional<QImage> picture(const PictureKey& key, const QByteArray& data)
    {
        QMutexLocker lock(&mutex);
        const Picture* picture = pictures.object(key);
        if (!picture || picture->data != data) return std::nullopt;
        return picture->image;
    }

    QImage storePicture(const PictureKey& key, const QByteArray& data, const QImage& image)
    {
        QMutexLocker lock(&mutex);
        if (const Picture* stored = pictures.object(key); stored && stored->data == data)
            return stored->image;
        // A picture larger than the whole budget is drawn but not kept.
        pictures.insert(key, new Picture{data, image}, std::max<qsizetype>(image.sizeInBytes(), 1));
        return image;
    }
};

AssetCache& assetCache()
{
    static AssetCache* cache = new AssetCache;
    return *cache;
}

std::optional<QSizeF> pdfPageSize(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return std::nullopt;
    return document.pagePointSize(0);
}

SourceInfo inspect(const QByteArray& data, const QString& mediaType)
{
    SourceInfo info{data, mediaType, false, false, {}};
    if (mediaType == QLatin1String("application/pdf")) {
        if (const std::optional<QSizeF> page = pdfPageSize(data)) {
            info.isPdf = true;
            info.size = *page;
            info.drawable = page->width() > 0 && page->height() > 0 && std::isfinite(page->width()) &&
                            std::isfinite(page->height());
            // The PDF engine puts a default page size in place of an empty
            // media box; the document's own check of the box decides.
            try {
                EmbeddedAssetSafety::validate(data, mediaType);
            } catch (const std::exception&) {
                info.drawable = false;
            }
            return info;
        }
        // Not a usable PDF: try the bytes as a raster image.
    }
    try {
        RasterAssetSafety::validate(data);
    } catch (const std::exception&) {
        return info;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return info;
    info.size = size;
    info.drawable = true;
    return info;
}

QImage decode(const SourceInfo& info, const QSize& pixels)
{
    ++decodeCount;
    QBuffer buffer;
    buffer.setData(info.data);
    buffer.open(QIODevice::ReadOnly);
    if (info.isPdf) {
        QPdfDocument document;
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready) return {};
        return document.render(0, pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImageReader reader(&buffer);
    if (pixels != info.size.toSize()) reader.setScaledSize(pixels);
    QImage image = reader.read();
    if (image.isNull()) return image;
    if (image.size() != pixels) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pixel size at which `rect` lands on the device, within the cache's limits.
QSize devicePixels(const QPainter& painter, const QRectF& rect, const SourceInfo& info)
{
    const QTransform t = painter.combinedTransform();
    const qreal sx = std::hypot(t.m11(), t.m12());
    const qreal sy = std::hypot(t.m21(), t.m22());
    qreal w = std::abs(rect.width()) * (std::isfinite(sx) ? sx : 1);
    qreal h = std::abs(rect.height()) * (std::isfinite(sy) ? sy : 1);
    // A raster image is never enlarged in the cache; the painter scales it up.
    if (!info.isPdf && (w > info.size.width() || h > info.size.height())) {
        w = info.size.width();
        h = info.size.height();
    }
    const qreal longest = std::max(w, h);
    if (longest > maximumCachedSide) {
        w *= maximumCachedSide / longest;
        h *= maximumCachedSide / longest;
    }
    return {std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h)))};
}

} // namespace

bool drawEmbeddedAsset(QPainter& painter, const QString& key, const QByteArray& data,
                       const QString& mediaType, const QRectF& rect)
{
    AssetCache& cache = assetCache();

    // The digest names the picture; the bytes are compared too (cheaply when
    // they are the same shared buffer) so that other data under the same name
    // is never drawn from the cache.
    std::optional<SourceInfo> found = cache.source(key, data, mediaType);
    const SourceInfo info = found ? *found : cache.storeSource(key, inspect(data, mediaType));
    if (!info.drawable) return false;

    const QRectF area = rect.normalized();
    QRectF drawn;
    if (info.isPdf) {
        const qreal k = std::min(area.height() / info.size.height(), area.width() / info.size.width());
        const QSizeF size = info.size * k;
        drawn = QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                       size.width(), size.height());
    } else {
        const qreal aspect = info.size.width() / info.size.height();
        if (aspect < area.width() / area.height()) {
            const qreal w = aspect * area.height();
            drawn = QRectF(area.center().x() - w / 2, area.top(), w, area.height());
        } else {
            const qreal h = area.width() / aspect;
            drawn = QRectF(area.left(), area.center().y() - h / 2, area.width(), h);
        }
    }
    if (!(drawn.width() > 0 && drawn.height() > 0)) return true; // nothing visible to draw

    const PictureKey pictureKey{key, devicePixels(painter, drawn, info)};
    QImage image;
    if (std::optional<QImage> cached = cache.picture(pictureKey, data)) {
        image = *cached;
    } else {
        if (decodeObserver) decodeObserver(key);
        image = decode(info, pictureKey.pixels);
        if (image.isNull()) return false;
        image = cache.storePicture(pictureKey, data, image);
    }

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(drawn, image);
    painter.restore();
    return true;
}

void clearEmbeddedAssetCache()
{
    AssetCache& cache = assetCache();
    QMutexLocker lock(&cache.mutex);
    cache.clear();
}

int embeddedAssetDecodeCount()
{
    return decodeCount.load();
}

void setEmbeddedAssetDecodeObserver(DecodeObserver observer)
{
    decodeObserver = std::move(observer);
}

} // namespace rivora::render
