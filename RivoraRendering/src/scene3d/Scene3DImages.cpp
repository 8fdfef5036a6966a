#include "Scene3DImages.h"

#include "../RenderStyle.h"

#include <RivoraCatalog/SymbolArtwork.h>
#include <RivoraCore/DocumentValidation.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QMutex>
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

namespace {

constexpr int labelHeight = 48;
constexpr qreal labelTextSize = 28;
constexpr qreal labelInset = 15; // from the plate's left edge to the text

// The bare plate for a text of the given width. The plate depends only on
// the width, so the labels of a scene share a few.
QImage labelPlate(int width)
{
    // Shared by the threads that build a scene, so that its labels share
    // their pictures whichever thread made them.
    static QMutex lock;
    static QHash<int, QImage> plates;
    const QMutexLocker locker(&lock);
    QImage& plate = plates[width];
    if (plate.isNull()) {
        plate = QImage(QSize(width, labelHeight), QImage::Format_ARGB32_Premultiplied);
        plate.fill(Qt::transparent);
        QPainter painter(&plate);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgbF(0.75f, 0.75f, 0.75f, 0.65f), 1));
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.96f));
        painter.drawRoundedRect(QRectF(1, 1, width - 2, labelHeight - 2), 8, 8);
    }
    return plate;
}

int plateWidth(const QString& shown)
{
    return int(std::ceil(render::textWidth(shown, labelTextSize, QFont::DemiBold))) + 2 * int(labelInset);
}

// The text's line box starts 9 points above the bottom edge.
qreal baseline()
{
    return labelHeight - 9 - render::metrics(labelTextSize, QFont::DemiBold).descent;
}

const QFont& labelFont()
{
    thread_local const QFont font = [] {
        const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
        return render::font(labelTextSize, QFont::DemiBold, &device);
    }();
    return font;
}

void drawLabelText(QImage& image, const QString& text, QPointF at, const QColor& color)
{
    QPainter painter(&image);
    if (!painter.isActive()) return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(labelFont());
    painter.setPen(color);
    painter.drawText(at, text);
}

// Digit pictures lie on a grid of this many pixels of the plate and are a
// whole number of its cells large, so that their first smaller levels
// average the same pixels as the plate's do.
constexpr int digitGrid = 4;

int onGrid(int pixel)
{
    return int(std::floor(pixel / double(digitGrid))) * digitGrid;
}

// The box, from the pen's place on the baseline, that holds the ink of
// every digit with room for its antialiased edges and for its place on the
// grid: a digit picture is hardly larger than the digit, so a label covers
// few more pixels than its plate.
const QRect& digitBox()
{
    thread_local const QRect box = [] {
        const QFontMetricsF metrics(labelFont());
        QRectF ink;
        for (char digit = '0'; digit <= '9'; ++digit)
            ink |= metrics.boundingRect(QChar(digit));
        const int left = int(std::floor(ink.left())) - 2, top = int(std::floor(ink.top())) - 2;
        const int width = int(std::ceil(ink.right())) + 3 - left + digitGrid;
        const int height = int(std::ceil(ink.bottom())) + 3 - top + digitGrid;
        const auto whole = [](int pixels) { return (pixels + digitGrid - 1) / digitGrid * digitGrid; };
        return QRect(left, top, whole(width), whole(height));
    }();
    return box;
}

// Where each digit of `digits` starts, from the text's start, as drawing
// the whole text places it (kerning included).
qreal advanceBefore(const QString& digits, qsizetype index)
{
    if (index == 0) return 0;
    thread_local QHash<QString, qreal> advances;
    const QString prefix = digits.left(index);
    if (const auto it = advances.constFind(prefix); it != advances.constEnd()) return *it;
    if (advances.size() >= 100000) advances.clear();
    const qreal advance = QFontMetricsF(labelFont()).horizontalAdvance(prefix);
    advances.insert(prefix, advance);
    return advance;
}

} // namespace

QImage labelImage(const QString& text, const QColor& color)
{
    const QString shown = text.left(48);
    QImage image = labelPlate(plateWidth(shown)).copy();
    drawLabelText(image, shown, QPointF(labelInset, baseline()), color);
    return image;
}

NumberLabel numberLabel(int number, const QColor& color)
{
    const QString digits = QString::number(number);
    NumberLabel label{labelPlate(plateWidth(digits)), {}};
    // By digit, colour and where in its picture the digit starts (in 64ths
    // of a pixel); shared by the threads as the plates are.
    static QMutex lock;
    static QHash<quint64, QImage> pictures;
    const QRect& box = digitBox();
    const qreal y = baseline();
    const int top = onGrid(int(std::floor(y)) + box.top());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qreal x = labelInset + advanceBefore(digits, i);
        const int left = onGrid(int(std::floor(x)) + box.left());
        const int offset = int(std::lround((x - left) * 64));
        const QMutexLocker locker(&lock);
        QImage& picture =
            pictures[quint64(digits[i].unicode()) << 48 | quint64(offset & 0xffff) << 32 | color.rgba()];
        if (picture.isNull()) {
            picture = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            drawLabelText(picture, QString(digits[i]), QPointF(offset / 64.0, y - top), color);
        }
        label.digits.append({picture, QPoint(left, top)});
    }
    return label;
}

} // namespace rivora::scene3d
