#include "ReusedPictures.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

namespace rivora::render {

namespace {

// Pictures larger than this on the device are drawn directly: they are few,
// and their images would be large.
constexpr int maximumSpriteSide = 256;
constexpr qint64 spriteBudgetBytes = 48ll * 1024 * 1024;
// Sub-pixel positions are kept to a sixteenth of a pixel.
constexpr int subPixelSteps = 16;

struct SpriteKey {
    QString name;
    double width;
    double height;
    double m11, m12, m21, m22;
    int phaseX;
    int phaseY;
    bool operator==(const SpriteKey&) const = default;
};

size_t qHash(const SpriteKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.name, key.width, key.height, key.m11, key.m12, key.m21, key.m22, key.phaseX,
                      key.phaseY);
}

struct Sprite {
    QImage image;
    QPoint offset; // device position of the image's top-left relative to the floored origin
    // Drawn ahead of the loop that draws it: its first use is that loop's.
    bool drawnAhead = false;
};

// How many pictures drawn once lately are remembered, by a hash of their key.
constexpr size_t seenSlots = 4096;
// What pictures on trial (kept, not drawn from since) may take of the budget.
constexpr qint64 trialBudgetBytes = 16ll * 1024 * 1024;

// Sprites are drawn with the mutex released; when two threads draw the same
// one at once, the first stored is kept.
// A picture drawn once is not kept: a plot of symbols each at a turn and size
// of its own (random, or computed) draws each picture once per frame, more of
// them than the cache holds, and again only in the next frame. A picture drawn
// a second time lately, by another drawer where the caller names one (another
// symbol), is kept on trial; only one drawn from while on trial joins those
// kept for good. A plot that repeats its pictures (symbols in rows) keeps
// them, while one that does not turns over the trial's share of the budget
// only, instead of filling the whole cache with pictures pushed out before
// they are drawn again: memory held, and scattered, for nothing. Kept or not,
// a picture is drawn through the same image, so the device gets the same
// pixels.
struct SpriteCache {
    QMutex mutex;
    QCache<SpriteKey, Sprite> kept{spriteBudgetBytes - trialBudgetBytes}; // cost: bytes of the image
    QCache<SpriteKey, Sprite> trial{trialBudgetBytes};
    // Pictures drawn once lately: the hash of the key (0: none) and who drew it.
    struct Seen {
        size_t hash = 0;
        size_t drawer = 0;
    };
    std::array<Seen, seenSlots> seen{};

    // The picture kept for `key`, if any, as it is drawn from now.
    std::optional<Sprite> drawFrom(const SpriteKey& key)
    {
        if (const Sprite* stored = kept.object(key)) return *stored;
        Sprite* onTrial = trial.object(key);
        if (!onTrial) return std::nullopt;
        if (onTrial->drawnAhead) {
            onTrial->drawnAhead = false;
            return *onTrial;
        }
        const Sprite sprite = *onTrial;
        const qsizetype cost = std::max<qsizetype>(sprite.image.sizeInBytes(), 1);
        kept.insert(key, trial.take(key), cost);
        return sprite;
    }

    // Whether a picture drawn afresh is kept, on trial: when drawn ahead, or
    // the second time it is drawn lately.
    bool keeps(const SpriteKey& key, PictureKeeping keeping, size_t drawer)
    {
        if (keeping == PictureKeeping::always) return true;
        const size_t hash = qHash(key, 0) | 1;
        Seen& slot = seen[hash % seenSlots];
        const bool again = slot.hash == hash && (drawer == 0 || slot.drawer != drawer);
        slot = again ? Seen{} : Seen{hash, drawer};
        return again;
    }
};

SpriteCache& spriteCache()
{
    static SpriteCache* cache = new SpriteCache;
    return *cache;
}

std::atomic<bool> spritesEnabled{true};

// The cache as this thread may take it: the GUI thread never waits for it
// while threads drawing frames hold it (one of them, put behind by a busy
// machine, can hold it for long); without it, the picture is drawn afresh
// and not kept, which gives the device the same pixels.
std::unique_lock<QMutex> lockCache(QMutex& mutex)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return std::unique_lock<QMutex>(mutex, std::try_to_lock);
    return std::unique_lock<QMutex>(mutex);
}

// Raster images, pixmaps and widgets; vector devices (PDF, printers) always
// get the symbols' own drawing.
bool canUseSprites(const QPainter& painter)
{
    return spritesEnabled.load(std::memory_order_relaxed) && painter.paintEngine() &&
           painter.paintEngine()->type() == QPaintEngine::Raster &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// A cleared, transparent image of at least the given size to draw one
// picture on: the thread's scratch image, unless that one is in use (a
// picture drawn inside another) or too small, then an image of its own.
class ScratchImage {
public:
    explicit ScratchImage(const QSize& size)
    {
        thread_local QImage scratch;
        thread_local bool inUse = false;
        constexpr int side = maximumSpriteSide + 16;
        if (!inUse && size.width() <= side && size.height() <= side) {
            if (scratch.isNull()) scratch = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            if (!scratch.isNull()) {
                m_image = &scratch;
                m_inUse = &inUse;
                inUse = true;
                // The rows of the picture only: what lies beyond them is never copied out.
                const size_t rowBytes = size_t(size.width()) * sizeof(quint32);
                for (int y = 0; y < size.height(); ++y)
                    std::memset(scratch.scanLine(y), 0, rowBytes);
                return;
            }
        }
        m_own = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_own.fill(Qt::transparent);
        m_image = &m_own;
    }
    ~ScratchImage()
    {
        if (m_inUse) *m_inUse = false;
    }
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;

    QImage& image() { return *m_image; }
    // Whether the image is the thread's scratch image, of which the
    // picture is the top-left part.
    bool isShared() const { return m_inUse != nullptr; }

private:
    QImage m_own;
    QImage* m_image = nullptr;
    bool* m_inUse = nullptr;
};

} // namespace

bool drawReusedPicture(QPainter& painter, const QString& name, const QRectF& local,
                       const std::function<void(QPainter&)>& draw, PictureKeeping keeping, size_t drawer)
{
    if (!canUseSprites(painter)) {
        draw(painter);
        return true;
    }
    const QTransform t = painter.deviceTransform();
    bool invertible = false;
    const QTransform inverseWorld = painter.worldTransform().inverted(&invertible);
    const QTransform base = inverseWorld * t;
    if (!invertible || !base.isInvertible()) {
        draw(painter);
        return true;
    }
    const QRectF deviceBounds = t.mapRect(local);
    if (!(deviceBounds.width() <= maximumSpriteSide && deviceBounds.height() <= maximumSpriteSide) ||
        !std::isfinite(t.dx()) || !std::isfinite(t.dy())) {
        draw(painter);
        return true;
    }

    // The origin's device position split into whole pixels and a quarter-pixel phase.
    const double floorX = std::floor(t.dx());
    const double floorY = std::floor(t.dy());
    const int phaseX = std::min(subPixelSteps - 1, int((t.dx() - floorX) * subPixelSteps));
    const int phaseY = std::min(subPixelSteps - 1, int((t.dy() - floorY) * subPixelSteps));
    SpriteKey key{name, local.width(), local.height(), t.m11(), t.m12(), t.m21(), t.m22(), phaseX, phaseY};

    // Drawn in device pixels: the world transform undoes what the device adds
    // (its pixel ratio, a widget's offset).
    const auto drawOnDevice = [&](const QImage& image, const QPoint& offset, const QRect& part) {
        const QTransform world = painter.worldTransform();
        painter.setWorldTransform(base.inverted());
        painter.drawImage(QPointF(floorX + offset.x(), floorY + offset.y()), image, part);
        painter.setWorldTransform(world);
    };

    SpriteCache& cache = spriteCache();
    Sprite sprite;
    bool keep = false;
    {
        const std::unique_lock<QMutex> lock = lockCache(cache.mutex);
        if (!lock.owns_lock())
            keep = false;
        else if (std::optional<Sprite> stored = cache.drawFrom(key))
            sprite = *std::move(stored);
        else
            keep = cache.keeps(key, keeping, drawer);
    }
    const bool afresh = sprite.image.isNull();
    if (afresh) {
        // Lines reach a little beyond the symbol's rectangle; leave room for them.
        const double phaseDX = double(phaseX) / subPixelSteps;
        const double phaseDY = double(phaseY) / subPixelSteps;
        QRectF area = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), phaseDX, phaseDY).mapRect(local);
        const QRect pixels = area.toAlignedRect().adjusted(-3, -3, 3, 3);
        // Drawn on the thread's scratch image, whose paint engine is made
        // once, and copied out: most of the cost of a small picture drawn
        // once is setting up a painter on an image of its own.
        ScratchImage scratch(pixels.size());
        QImage& canvas = scratch.image();
        {
            QPainter p(&canvas);
            p.setRenderHints(painter.renderHints());
            p.setPen(painter.pen());
            p.setBrush(painter.brush());
            p.setTransform(QTransform(t.m11(), t.m12(), t.m21(), t.m22(), phaseDX - pixels.left(),
                                      phaseDY - pixels.top()));
            draw(p);
        }
        if (!keep) {
            // Drawn from the scratch image itself, as a kept copy would be.
            drawOnDevice(canvas, pixels.topLeft(), QRect(QPoint(), pixels.size()));
            return true;
        }
        const QImage image = scratch.isShared() ? canvas.copy(QRect(QPoint(), pixels.size())) : canvas;
        sprite = {image, pixels.topLeft(), keeping == PictureKeeping::always};
        const std::unique_lock<QMutex> lock = lockCache(cache.mutex);
        if (lock.owns_lock() && !cache.kept.contains(key) && !cache.trial.contains(key))
            cache.trial.insert(key, new Sprite(sprite), std::max<qsizetype>(image.sizeInBytes(), 1));
    }

    drawOnDevice(sprite.image, sprite.offset, sprite.image.rect());
    return afresh;
}

void setPictureReuseEnabled(bool enabled)
{
    spritesEnabled.store(enabled);
}

bool isPictureReuseEnabled()
{
    return spritesEnabled.load(std::memory_order_relaxed);
}

void clearReusedPictures()
{
    SpriteCache& cache = spriteCache();
    QMutexLocker lock(&cache.mutex);
    cache.kept.clear();
    cache.trial.clear();
    cache.seen.fill({});
}

} // namespace rivora::render
