#include "EmbeddedAssets.h"

#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/IsolatedPdfEngine.h>

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>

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

// Longest side of the shadow's picture; a larger shadow is drawn from a
// coarser one, which its blur hides.
constexpr int maximumShadowSide = 2048;

// The whole shadow, blurred borders and solid middle, as one picture of
// `pixels` whose borders are `border` pixels wide: the tile's corners, edges
// and middle stretched onto whole pixels, so that nothing shows where they
// meet.
QImage makeShadowPicture(const QSize& pixels, int border)
{
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage& tile = shadowTile();
    const int xs[4] = {0, border, pixels.width() - border, pixels.width()};
    const int ys[4] = {0, border, pixels.height() - border, pixels.height()};
    const int tc = 2 * blurExtent;
    const int ts[4] = {0, tc, tileSide - tc, tileSide};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            p.drawImage(QRect(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]), tile,
                        QRect(ts[column], ts[row], ts[column + 1] - ts[column], ts[row + 1] - ts[row]));
    return picture;
}

// The last shadow pictures made, shared by every thread: a canvas that pans
// or redraws needs the same one again, and the bands of one frame drawn on
// several threads at once all need the same one (up to 16 MB each).
struct ShadowPictures {
    struct Entry {
        QSize pixels;
        int border = 0;
        QImage picture;
    };
    static constexpr size_t kept = 2;
    QMutex mutex;
    std::vector<Entry> entries; // the most recently used first
};

QImage shadowPicture(const QSize& pixels, int border)
{
    static ShadowPictures* shared = new ShadowPictures;
    // Made while the lock is held: a thread that wants the same picture
    // meanwhile waits for it instead of making a copy of its own.
    const QMutexLocker lock(&shared->mutex);
    std::vector<ShadowPictures::Entry>& entries = shared->entries;
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const ShadowPictures::Entry& entry) {
        return entry.pixels == pixels && entry.border == border;
    });
    if (found != entries.end()) {
        std::rotate(entries.begin(), found, found + 1);
        return entries.front().picture;
    }
    if (entries.size() == ShadowPictures::kept) entries.pop_back();
    entries.insert(entries.begin(), {pixels, border, makeShadowPicture(pixels, border)});
    return entries.front().picture;
}

} // namespace

void drawStageShadow(QPainter& painter, const QRectF& rect)
{
    const QRectF shadow = rect.normalized().translated(0, shadowOffsetY);
    // Outer rectangle of the blurred shadow and the width of its blur.
    const qreal e = blurExtent;
    const QRectF outer = shadow.adjusted(-e, -e, e, e);
    const qreal corner = 2 * e;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (outer.width() < 2 * corner || outer.height() < 2 * corner) {
        // Too small for its borders: the whole tile stretched.
        painter.drawImage(outer, shadowTile());
        painter.restore();
        return;
    }
    // One picture drawn once: parts drawn side by side leave faint seams
    // where their soft edges meet (in PDF and printed output above all).
    // At least two pixels a unit, so that a PDF scaled up stays smooth.
    const QTransform& transform = painter.worldTransform();
    const qreal deviceScale =
        std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
    const qreal perUnit = std::min(std::max<qreal>(deviceScale, 2),
                                   maximumShadowSide / std::max(outer.width(), outer.height()));
    const QSize pixels(std::max(1, int(std::ceil(outer.width() * perUnit))),
                       std::max(1, int(std::ceil(outer.height() * perUnit))));
    const int border =
        std::clamp(int(std::lround(corner * perUnit)), 1, std::min(pixels.width(), pixels.height()) / 2);
    painter.drawImage(outer, shadowPicture(pixels, border));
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

// The first page's size as the PDF engine shows it, from the engine's own
// process with its time limit.
std::optional<QSizeF> pdfPageSize(const QByteArray& data)
{
    const std::optional<IsolatedPdfEngine::FirstPage> page = IsolatedPdfEngine::openFirstPage(data);
    if (!page || page->pageCount < 1) return std::nullopt;
    return page->pointSize;
}

SourceInfo inspect(const QByteArray& data, const QString& mediaType)
{
    SourceInfo info{data, mediaType, false, false, {}};
    if (mediaType == QLatin1String("application/pdf") && RasterAssetSafety::imageFormat(data).isEmpty()) {
        // The document's own check comes first: a page tree that would hang
        // the PDF engine never reaches it, and the engine's default page
        // size never stands in for an empty media box.
        try {
            EmbeddedAssetSafety::validate(data, mediaType);
        } catch (const std::exception&) {
            return info;
        }
        if (const std::optional<QSizeF> page = pdfPageSize(data)) {
            info.isPdf = true;
            info.size = *page;
            info.drawable = page->width() > 0 && page->height() > 0 && std::isfinite(page->width()) &&
                            std::isfinite(page->height());
        }
        return info;
    }
    try {
        RasterAssetSafety::validate(data);
    } catch (const std::exception&) {
        return info;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, RasterAssetSafety::imageFormat(data));
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return info;
    info.size = size;
    info.drawable = true;
    return info;
}

QImage decode(const SourceInfo& info, const QSize& pixels)
{
    ++decodeCount;
    if (info.isPdf) {
        const std::optional<IsolatedPdfEngine::FirstPage> page =
            IsolatedPdfEngine::renderFirstPage(info.data, [pixels](const QSizeF&) { return pixels; });
        if (!page) return {};
        return page->image;
    }
    QBuffer buffer;
    buffer.setData(info.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, RasterAssetSafety::imageFormat(info.data));
    reader.setAutoDetectImageFormat(false);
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
