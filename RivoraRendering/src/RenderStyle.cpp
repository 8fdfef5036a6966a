#include "RenderStyle.h"

#include <RivoraCore/PerThread.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QStaticText>
#include <QThread>

#include <cmath>
#include <memory>

namespace rivora::render {

const Palette& palette()
{
    static const Palette colors{
        QColor::fromRgbF(0.02f, 0.12f, 0.16f),
        QColor::fromRgbF(0.0f, 0.79f, 0.65f),
        QColor::fromRgbF(0.975f, 0.97f, 0.94f),
        QColor::fromRgbF(0.055f, 0.085f, 0.115f),
    };
    return colors;
}

QColor withAlpha(const QColor& color, qreal alpha)
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(alpha));
    return result;
}

const QString& fontFamily()
{
    // Installed by tools/install-deps; registered with the application's font
    // database so the same face is used whatever the machine's font setup.
    static const QString family = [] {
        const QString directory = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
        QString name;
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(directory + QLatin1String(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (name.isEmpty() && !families.isEmpty()) name = families.first();
        }
        if (name.isEmpty()) name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return name;
    }();
    return family;
}

namespace {

// Text is measured against one fixed 96 dpi device so that the layout never
// depends on the target; unhinted glyphs keep widths proportional to size.
constexpr int referenceDpi = 96;

const QImage& referenceDevice()
{
    static const QImage image = [] {
        QImage result(1, 1, QImage::Format_ARGB32_Premultiplied);
        result.setDotsPerMeterX(3780);
        result.setDotsPerMeterY(3780);
        return result;
    }();
    return image;
}

struct FontKey {
    qreal size;
    int weight;
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.size, key.weight);
}

// A measured text: a short one whole, a longer one (a label cut at a
// thousand characters, say) by its length and a 128-bit digest, so that the
// cache keeps no copy of every long label it measured.
struct TextKey {
    static constexpr qsizetype longestKeptWhole = 64;

    TextKey(const QString& measured, const FontKey& key) : length(measured.size()), font(key)
    {
        if (length <= longestKeptWhole) {
            text = measured;
        } else {
            digest[0] = quint64(qHash(QStringView(measured), size_t(0x9e3779b97f4a7c15ull)));
            digest[1] = quint64(qHash(QStringView(measured), size_t(0xc2b2ae3d27d4eb4full)));
        }
    }

    QString text; // empty for a long text
    qsizetype length;
    quint64 digest[2] = {0, 0};
    FontKey font;
    bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.text, key.length, key.digest[0], key.digest[1], key.font);
}

// Process-wide measurement caches, never destroyed so that no Qt object
// outlives the application object at exit.
struct MeasureCache {
    QMutex mutex;
    QHash<FontKey, QFontMetricsF> metrics;
    QHash<TextKey, qreal> widths;
};

MeasureCache& measureCache()
{
    static MeasureCache* cache = new MeasureCache;
    return *cache;
}

constexpr qsizetype maximumCachedWidths = 50000;

QFontMetricsF referenceMetrics(MeasureCache& cache, const FontKey& key)
{
    auto it = cache.metrics.constFind(key);
    if (it == cache.metrics.constEnd())
        it = cache.metrics.insert(
            key, QFontMetricsF(font(key.size, QFont::Weight(key.weight)), &referenceDevice()));
    return *it;
}

// The metrics a thread measures with, its own: a long text is measured
// outside the shared cache's lock, so that threads placing many long labels
// never hold one another, nor the window's paint, while they measure.
struct ThreadMetrics {
    QHash<FontKey, QFontMetricsF> metrics;
};

QFontMetricsF threadMetrics(const FontKey& key)
{
    QHash<FontKey, QFontMetricsF>& metrics = perThread<ThreadMetrics>().metrics;
    auto it = metrics.constFind(key);
    if (it == metrics.constEnd())
        it =
            metrics.insert(key, QFontMetricsF(font(key.size, QFont::Weight(key.weight)), &referenceDevice()));
    return *it;
}

} // namespace

QFont font(qreal size, QFont::Weight weight, const QPaintDevice* device)
{
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : referenceDpi;
    QFont result(fontFamily());
    result.setPointSizeF(size * 72.0 / dpi);
    result.setWeight(weight);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setKerning(true);
    return result;
}

TextMetrics metrics(qreal size, QFont::Weight weight)
{
    MeasureCache& cache = measureCache();
    QMutexLocker lock(&cache.mutex);
    const QFontMetricsF fm = referenceMetrics(cache, {size, int(weight)});
    return {fm.ascent(), fm.descent()};
}

qreal textWidth(const QString& text, qreal size, QFont::Weight weight)
{
    if (text.isEmpty()) return 0;
    MeasureCache& cache = measureCache();
    TextKey key(text, {size, int(weight)});
    {
        QMutexLocker lock(&cache.mutex);
        if (auto it = cache.widths.constFind(key); it != cache.widths.constEnd()) return *it;
    }
    const qreal width = threadMetrics(key.font).horizontalAdvance(text);
    QMutexLocker lock(&cache.mutex);
    if (cache.widths.size() >= maximumCachedWidths) cache.widths.clear();
    cache.widths.insert(std::move(key), width);
    return width;
}

QString elided(const QString& text, qreal size, QFont::Weight weight, qreal width)
{
    if (textWidth(text, size, weight) <= width) return text;
    return threadMetrics({size, int(weight)}).elidedText(text, Qt::ElideRight, std::max<qreal>(width, 0));
}

namespace {

struct DeviceTextKey {
    QString text;
    FontKey font;
    int dpi;
    bool operator==(const DeviceTextKey&) const = default;
};

size_t qHash(const DeviceTextKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.text, key.font, key.dpi);
}

// Laid-out texts and fonts for drawing, per thread: a laid-out text may be
// re-laid when drawn and so is not shared between threads.
struct DrawCache {
    QHash<QPair<FontKey, int>, QFont> fonts;
    QHash<DeviceTextKey, QStaticText> texts;
};

constexpr qsizetype maximumCachedTexts = 8192;

DrawCache& drawCache()
{
    return perThread<DrawCache>();
}

} // namespace

void drawText(QPainter& painter, const QString& text, const QRectF& rect, qreal size, QFont::Weight weight,
              const QColor& color, Qt::Alignment alignment)
{
    if (text.isEmpty()) return;
    const QRectF area = rect.normalized();
    const QString shown = elided(text, size, weight, area.width());
    if (shown.isEmpty()) return;
    const qreal width = textWidth(shown, size, weight);
    qreal x = area.left();
    if (alignment & Qt::AlignRight)
        x = area.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = area.center().x() - width / 2;

    const QPaintDevice* device = painter.device();
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : referenceDpi;
    DrawCache& cache = drawCache();
    const FontKey fontKey{size, int(weight)};
    auto fontIt = cache.fonts.constFind({fontKey, dpi});
    if (fontIt == cache.fonts.constEnd())
        fontIt = cache.fonts.insert({fontKey, dpi}, font(size, weight, device));
    DeviceTextKey textKey{shown, fontKey, dpi};
    auto textIt = cache.texts.find(textKey);
    if (textIt == cache.texts.end()) {
        if (cache.texts.size() >= maximumCachedTexts) cache.texts.clear();
        QStaticText laidOut(shown);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        textIt = cache.texts.insert(std::move(textKey), laidOut);
    }

    // Only the pen and font change; they are put back afterwards.
    const QPen pen = painter.pen();
    const QFont previousFont = painter.font();
    painter.setFont(*fontIt);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, area.top()), *textIt);
    painter.setPen(pen);
    painter.setFont(previousFont);
}

} // namespace rivora::render
