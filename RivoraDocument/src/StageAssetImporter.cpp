/*
 * Turns a PDF, PNG or JPEG file into an asset ready to be embedded: PNG bytes, a manifest entry, a
 * label and a size for the stage. importFile reads the file, picks one of two converters by the
 * file's extension, and names the result by the SHA-256 of the PNG. Both converters end in
 * repaintAsPng, so the source bytes themselves are never handed on. Failures leave as exceptions,
 * and no document is touched here.
 */
#include <RivoraDocument/StageAssetImporter.h>

#include <RivoraCore/DocumentValidation.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

struct NormalizedImage {
    QByteArray png;
    // Width divided by height. A PDF takes it from the page in points, before the sides are
    // rounded up to whole pixels.
    double aspectRatio = 0;
};

[[noreturn]] void fail(AssetImportError::Case errorCase)
{
    throw AssetImportError(errorCase);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AssetReadError(QStringLiteral("The file \u201C%1\u201D could not be read: %2")
                                 .arg(QFileInfo(path).fileName(), file.errorString()));
    // One byte past the limit is enough to know the file is too large.
    QByteArray bytes = file.read(StageAssetImporter::maximumFileBytes + 1);
    // A read that breaks off still returns the bytes it got, so the error state has to be asked
    // for separately.
    if (file.error() != QFileDevice::NoError)
        throw AssetReadError(QStringLiteral("The file \u201C%1\u201D could not be read: %2")
                                 .arg(QFileInfo(path).fileName(), file.errorString()));
    return bytes;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) fail(AssetImportError::Case::cannotNormalize);
    return png;
}

// Draws the picture into a fresh transparent bitmap, so that nothing but its
// pixels reaches the PNG.
QByteArray repaintAsPng(const QImage& picture)
{
    QImage canvas(picture.size(), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) fail(AssetImportError::Case::cannotNormalize);
    canvas.fill(Qt::transparent);
    {
        // The painter has its own block so that it has finished with the canvas before encodePng
        // reads it.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(canvas.rect(), picture);
    }
    return encodePng(canvas);
}

NormalizedImage rasterizePdfPage(const QByteArray& bytes)
{
    // QBuffer needs a non-const array. Array and buffer are declared before the document, so they
    // outlive it while it reads from them.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        fail(AssetImportError::Case::invalidImage);

    // The first page's media box must be within the limits, as for an
    // embedded PDF; QtPdf only reports the crop box.
    try {
        EmbeddedAssetSafety::validate(bytes, QString(EmbeddedAssetSafety::pdfMediaType));
    } catch (const DocumentValidationError& error) {
        fail(error.errorCase() == DocumentValidationError::Case::imageTooLarge
                 ? AssetImportError::Case::dimensionsTooLarge
                 : AssetImportError::Case::invalidImage);
    }

    // The page's size as it is shown (its crop box), with its own rotation
    // applied: the area QtPdf renders.
    const QSizeF page = document.pagePointSize(0);
    // Zero, negative, infinite and NaN sides are refused here too, which keeps the divisions below
    // well defined.
    const auto usable = [](double side) {
        return std::isfinite(side) && side > 0 && side <= StageAssetImporter::maximumPageSide;
    };
    if (!usable(page.width()) || !usable(page.height())) fail(AssetImportError::Case::dimensionsTooLarge);

    // Brings the longer side to maximumRenderedSide, unless that would enlarge the page by more
    // than maximumPdfScale. One scale serves both sides, so the proportions hold apart from
    // rounding.
    const double scale =
        std::min(StageAssetImporter::maximumRenderedSide / std::max(page.width(), page.height()),
                 StageAssetImporter::maximumPdfScale);
    // Rounds up: at a scale of 2, a side of 100.2 points becomes 201 pixels. The clamp keeps a
    // rounding error in the scale from taking the longer side one pixel past the limit.
    const auto pixels = [scale](double side) {
        return std::clamp(static_cast<int>(std::ceil(side * scale)), 1,
                          StageAssetImporter::maximumRenderedSide);
    };
    const QSize size(pixels(page.width()), pixels(page.height()));
    // The page is rendered to fill the whole bitmap, also when it is smaller.
    const QImage rendered = document.render(0, size);
    if (rendered.isNull() || rendered.size() != size) fail(AssetImportError::Case::cannotNormalize);
    return {repaintAsPng(rendered), page.width() / page.height()};
}

NormalizedImage normalizeRasterImage(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The extension only chose between PDF and raster; the bytes decide the format, so a JPEG
    // named .png is still read.
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (!reader.canRead() || !declared.isValid() || declared.width() < 1 || declared.height() < 1)
        fail(AssetImportError::Case::invalidImage);
    // Runs before reader.read(), so a picture that is too large is refused before its pixels are
    // decoded.
    try {
        RasterAssetSafety::validate(bytes);
    } catch (const DocumentValidationError&) {
        fail(AssetImportError::Case::dimensionsTooLarge);
    }
    // The orientation recorded in the file is applied: the picture comes out upright.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) fail(AssetImportError::Case::cannotNormalize);
    // The values must be sRGB before the colour space is dropped below, or the colours would
    // shift. A picture without a colour space keeps its values.
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace(QColorSpace::SRgb))
        picture.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    picture.setColorSpace(QColorSpace());
    // Measured after the rotation: a photo stored as 4000 by 3000 but shown on its side gives 3000
    // / 4000 = 0.75.
    return {repaintAsPng(picture), double(picture.width()) / double(picture.height())};
}

QString sha256Hex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        fail(AssetImportError::Case::cannotNormalize);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

enum class Converter { pdf, raster };

// Matches on the extension alone and never opens the file: "Plan.PDF" is looked up as "file.pdf".
// No extension, or another type, gives nullopt.
std::optional<Converter> converterFor(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty()) return std::nullopt;
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (type.inherits(QStringLiteral("application/pdf"))) return Converter::pdf;
    if (type.inherits(QStringLiteral("image/png")) || type.inherits(QStringLiteral("image/jpeg")))
        return Converter::raster;
    return std::nullopt;
}

} // namespace

namespace {

QString importErrorMessage(AssetImportError::Case errorCase)
{
    using Case = AssetImportError::Case;
    // There is no default, so a compiler can warn when a new case has no text.
    switch (errorCase) {
    case Case::unsupportedType:
        return QStringLiteral("Choose a PDF, PNG, or JPEG file.");
    case Case::fileTooLarge:
        return QStringLiteral("Custom assets must be 25 MB or smaller.");
    case Case::invalidImage:
        return QStringLiteral("The selected file is not a valid image.");
    case Case::dimensionsTooLarge:
        return QStringLiteral("The image dimensions are too large to import safely.");
    case Case::cannotNormalize:
        return QStringLiteral("The asset could not be normalized for the document package.");
    }
    return {};
}

} // namespace

AssetImportError::AssetImportError(Case errorCase)
    : RivoraError(importErrorMessage(errorCase)), m_case(errorCase)
{
}

AssetReadError::AssetReadError(const QString& message) : RivoraError(message) {}

namespace StageAssetImporter {

void ensureImageAllocationLimit()
{
    // The largest accepted picture, 50,000,000 pixels at 4 bytes, in MiB, rounded up.
    constexpr qint64 bytes = RasterAssetSafety::maximumPixels * 4;
    // 200,000,000 bytes are about 190.7 MiB, which rounds up to 191. The limit holds for the whole
    // process, so a higher one set elsewhere is kept.
    constexpr int megabytes = int((bytes + (1 << 20) - 1) >> 20);
    if (QImageReader::allocationLimit() < megabytes) QImageReader::setAllocationLimit(megabytes);
}

double suggestedHeight(double aspectRatio)
{
    // The height for a width of 1200, kept within 300 to 2400: a ratio of 2 gives 600, 0.4 gives
    // 3000 and so 2400, and 8 gives 150 and so 300. Ratios below 0.2, zero and NaN skip the
    // division.
    const double height = aspectRatio >= 0.2 ? std::min(1200.0 / aspectRatio, 2400.0) : 2400.0;
    return std::max(height, 300.0);
}

ImportedStageAsset importFile(const QString& path)
{
    const QByteArray bytes = readFile(path);
    if (bytes.size() > maximumFileBytes) fail(AssetImportError::Case::fileTooLarge);
    const std::optional<Converter> converter = converterFor(path);
    if (!converter) fail(AssetImportError::Case::unsupportedType);
    ensureImageAllocationLimit();
    const NormalizedImage image =
        *converter == Converter::pdf ? rasterizePdfPage(bytes) : normalizeRasterImage(bytes);
    // Checked again because the PNG can be larger than the file it came from, as with a JPEG.
    if (image.png.size() > maximumFileBytes) fail(AssetImportError::Case::fileTooLarge);

    // Taken over the PNG, not the source file, so two files that normalize to the same bytes get
    // the same file name.
    const QString digest = sha256Hex(image.png);
    ImportedStageAsset asset;
    asset.manifestEntry = AssetManifestEntry{digest, digest + QStringLiteral(".png"),
                                             QStringLiteral("image/png"), image.png.size()};
    asset.data = image.png;
    // Only the last suffix goes: "Main.stage.pdf" gives "Main.stage".
    asset.suggestedLabel = QFileInfo(path).completeBaseName();
    asset.suggestedSize = StageSize{1200, suggestedHeight(image.aspectRatio)};
    return asset;
}

} // namespace StageAssetImporter

} // namespace rivora
