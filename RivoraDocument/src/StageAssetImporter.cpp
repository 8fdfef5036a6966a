#include <RivoraDocument/StageAssetImporter.h>

#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/IsolatedPdfEngine.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rivora {

namespace {

struct NormalizedImage {
    QByteArray png;
    double aspectRatio = 0;
};

[[noreturn]] void fail(AssetImportError::Case errorCase)
{
    throw AssetImportError(errorCase);
}

[[noreturn]] void failToRead(const QString& path, const QString& reason)
{
    throw AssetReadError(QStringLiteral("The file \u201C%1\u201D could not be read: %2")
                             .arg(QFileInfo(path).fileName(), reason));
}

// Reads a picked file: a regular file only (a FIFO, a device or a folder is
// refused at once, never waited on), its size checked before anything is
// read.
QByteArray readFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failToRead(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) failToRead(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode)) failToRead(path, QStringLiteral("it is not a regular file"));
    if (status.st_size > StageAssetImporter::maximumFileBytes) fail(AssetImportError::Case::fileTooLarge);

    // One byte past the limit is enough to know that a file which grew
    // meanwhile is too large.
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR) continue;
            failToRead(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (count == 0) break;
        filled += count;
        if (filled == bytes.size() && filled <= StageAssetImporter::maximumFileBytes)
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, StageAssetImporter::maximumFileBytes + 1));
    }
    bytes.resize(filled);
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
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(canvas.rect(), picture);
    }
    return encodePng(canvas);
}

// The size at which a page of `page` points is drawn: its longer side at
// most 4096 pixels, scaled up at most four times.
QSize renderedPixels(const QSizeF& page)
{
    const double scale =
        std::min(StageAssetImporter::maximumRenderedSide / std::max(page.width(), page.height()),
                 StageAssetImporter::maximumPdfScale);
    const auto pixels = [scale](double side) {
        return std::clamp(static_cast<int>(std::ceil(side * scale)), 1,
                          StageAssetImporter::maximumRenderedSide);
    };
    return {pixels(page.width()), pixels(page.height())};
}

bool usablePageSide(double side)
{
    return std::isfinite(side) && side > 0 && side <= StageAssetImporter::maximumPageSide;
}

NormalizedImage rasterizePdfPage(const QByteArray& bytes)
{
    // The first page's media box must be within the limits, as for an
    // embedded PDF; the page tree is checked before the PDF engine sees the
    // file.
    try {
        EmbeddedAssetSafety::validate(bytes, QString(EmbeddedAssetSafety::pdfMediaType));
    } catch (const DocumentValidationError& error) {
        fail(error.errorCase() == DocumentValidationError::Case::imageTooLarge
                 ? AssetImportError::Case::dimensionsTooLarge
                 : AssetImportError::Case::invalidImage);
    }

    // The page's size as it is shown (its crop box), with its own rotation
    // applied: the area the engine draws. It is drawn to fill the whole
    // bitmap, also when it is smaller.
    const std::optional<IsolatedPdfEngine::FirstPage> drawn =
        IsolatedPdfEngine::renderFirstPage(bytes, [](const QSizeF& page) {
            return usablePageSide(page.width()) && usablePageSide(page.height()) ? renderedPixels(page)
                                                                                 : QSize();
        });
    if (!drawn || drawn->pageCount < 1) fail(AssetImportError::Case::cannotNormalize);
    const QSizeF page = drawn->pointSize;
    if (!usablePageSide(page.width()) || !usablePageSide(page.height()))
        fail(AssetImportError::Case::dimensionsTooLarge);
    if (drawn->image.isNull() || drawn->image.size() != renderedPixels(page))
        fail(AssetImportError::Case::cannotNormalize);
    return {repaintAsPng(drawn->image), page.width() / page.height()};
}

NormalizedImage normalizeRasterImage(const QByteArray& bytes)
{
    // Only PNG and JPEG, told by the signature: no other decoder sees the
    // bytes, whatever the file's name says.
    const QByteArray format = RasterAssetSafety::imageFormat(bytes);
    if (format.isEmpty()) fail(AssetImportError::Case::invalidImage);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    if (!reader.canRead() || !declared.isValid() || declared.width() < 1 || declared.height() < 1)
        fail(AssetImportError::Case::invalidImage);
    try {
        RasterAssetSafety::validate(bytes);
    } catch (const DocumentValidationError&) {
        fail(AssetImportError::Case::dimensionsTooLarge);
    }
    // The orientation recorded in the file is applied: the picture comes out upright.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) fail(AssetImportError::Case::cannotNormalize);
    if (picture.colorSpace().isValid() && picture.colorSpace() != QColorSpace(QColorSpace::SRgb))
        picture.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    picture.setColorSpace(QColorSpace());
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
    constexpr int megabytes = int((bytes + (1 << 20) - 1) >> 20);
    if (QImageReader::allocationLimit() < megabytes) QImageReader::setAllocationLimit(megabytes);
}

double suggestedHeight(double aspectRatio)
{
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
    if (image.png.size() > maximumFileBytes) fail(AssetImportError::Case::fileTooLarge);

    const QString digest = sha256Hex(image.png);
    ImportedStageAsset asset;
    asset.manifestEntry = AssetManifestEntry{digest, digest + QStringLiteral(".png"),
                                             QStringLiteral("image/png"), image.png.size()};
    asset.data = image.png;
    asset.suggestedLabel = QFileInfo(path).completeBaseName();
    asset.suggestedSize = StageSize{1200, suggestedHeight(image.aspectRatio)};
    return asset;
}

} // namespace StageAssetImporter

} // namespace rivora
