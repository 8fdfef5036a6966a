/*
 * Checks a project and its embedded files against limits and throws a DocumentValidationError at
 * the first rule that fails. DocumentValidation::validate covers identifiers, stage and items,
 * using helpers that return a bool and leave the choice of error to it. Embedded bytes go through
 * EmbeddedAssetSafety::validate, which hands them to RasterAssetSafety::validate unless the media
 * type says PDF. gridCoordinates stands apart: it answers unusable input with an empty list
 * instead of an error.
 */
#include <RivoraCore/DocumentValidation.h>

#include "PdfPageBox.h"

#include <QBuffer>
#include <QImageReader>
#include <QPdfDocument>
#include <QSet>

#include <cmath>

namespace rivora {

namespace {

// The texts must stay within Latin-1, because the constructor converts them with fromLatin1.
const char* message(DocumentValidationError::Case errorCase)
{
    switch (errorCase) {
    case DocumentValidationError::Case::duplicateIdentifiers:
        return "The project contains duplicate identifiers.";
    case DocumentValidationError::Case::invalidGeometry:
        return "The project contains invalid or unsupported dimensions.";
    case DocumentValidationError::Case::invalidImage:
        return "An embedded image is not valid.";
    case DocumentValidationError::Case::imageTooLarge:
        return "The embedded images exceed the safe pixel limit.";
    }
    return "";
}

// Remembers the identifiers seen so far and stops at the first repeat, so one pass is enough.
template <class Record> bool hasDuplicateIdentifiers(const QList<Record>& records)
{
    QSet<QUuid> seen;
    seen.reserve(records.size());
    for (const Record& record : records) {
        if (seen.contains(record.id)) return true;
        seen.insert(record.id);
    }
    return false;
}

// Written so that NaN fails: every comparison with NaN is false.
bool inRange(double value, double lowest, double highest)
{
    return value >= lowest && value <= highest;
}

bool positiveUpTo(double value, double highest)
{
    return value > 0 && value <= highest;
}

bool validItem(const PlotItem& item)
{
    constexpr double maximum = DocumentValidation::maximumDimension;
    // A size needs extent, so zero fails, while a position may be zero or negative because the
    // origin is the stage centre.
    if (!positiveUpTo(item.size.width, maximum) || !positiveUpTo(item.size.height, maximum)) return false;
    if (!inRange(item.position.x, -maximum, maximum) || !inRange(item.position.y, -maximum, maximum))
        return false;
    // Any finite angle passes: 720 or -90 degrees is not folded into one turn here.
    if (!std::isfinite(item.rotationDegrees)) return false;
    if (item.placementHeightMillimeters &&
        !inRange(*item.placementHeightMillimeters, 0, DocumentValidation::maximumPlacementHeight))
        return false;
    if (!inRange(item.style.labelScale, 0, DocumentValidation::maximumLabelScale)) return false;
    // Any finite riser height is accepted (a negative one too), but a
    // non-finite one could not be written as JSON, so the project could not
    // be saved.
    if (item.riserHeightMillimeters && !std::isfinite(*item.riserHeightMillimeters)) return false;
    return true;
}

} // namespace

DocumentValidationError::DocumentValidationError(Case errorCase)
    : RivoraError(QString::fromLatin1(message(errorCase))), m_case(errorCase)
{
}

void DocumentValidation::validate(const RivoraProject& project)
{
    // Each list is checked by itself, so an item and a group may share an identifier but two items
    // may not. A project that also has bad dimensions reports the duplicates, because this check
    // comes first.
    if (hasDuplicateIdentifiers(project.layers) || hasDuplicateIdentifiers(project.items) ||
        hasDuplicateIdentifiers(project.groups) || hasDuplicateIdentifiers(project.inputs) ||
        hasDuplicateIdentifiers(project.monitorMixes) ||
        hasDuplicateIdentifiers(project.equipmentRequirements) || hasDuplicateIdentifiers(project.notes))
        throw DocumentValidationError::duplicateIdentifiers();

    const StageDefinition& stage = project.stage;
    if (!positiveUpTo(stage.size.width, maximumDimension) ||
        !positiveUpTo(stage.size.height, maximumDimension) ||
        !inRange(stage.gridSpacingMillimeters, 0, maximumDimension))
        throw DocumentValidationError::invalidGeometry();

    for (const PlotItem& item : project.items)
        if (!validItem(item)) throw DocumentValidationError::invalidGeometry();
}

// Adds spacing repeatedly from start and includes end when a step lands on it. With start 0, end
// 1000 and an accepted spacing of 400 the result is 0, 400, 800, since 1200 lies past the end.
// When start equals end, the result is that single position.
QList<double> DocumentValidation::gridCoordinates(double start, double end, double spacing)
{
    QList<double> coordinates;
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(spacing) ||
        spacing < minimumGridSpacing || start > end)
        return coordinates;
    double value = start;
    for (;;) {
        coordinates.append(value);
        const double next = value + spacing;
        // Far from zero a small spacing can vanish in rounding (1e17 + 1 equals 1e17 in a double),
        // and without this test value would stop advancing towards end.
        if (!(next > value) || !std::isfinite(next)) break;
        // A longer grid is cut off at the maximum count, not refused.
        if (coordinates.size() >= maximumGridCoordinates) break;
        value = next;
        if (value > end) break;
    }
    return coordinates;
}

qint64 RasterAssetSafety::validate(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) throw DocumentValidationError::invalidImage();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // size() reads only the header; the picture is never decoded.
    if (!reader.canRead()) throw DocumentValidationError::invalidImage();
    // An image whose size the reader cannot tell gives -1 for both sides, which the next check
    // turns into invalidImage.
    const QSize size = reader.size();
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width < 1 || height < 1) throw DocumentValidationError::invalidImage();
    if (width > maximumDimension || height > maximumDimension) throw DocumentValidationError::imageTooLarge();
    // The product is taken in 64 bits: 50000 by 50000 is 2500000000, more than a 32-bit int holds.
    if (width * height > maximumPixels) throw DocumentValidationError::imageTooLarge();
    return width * height;
}

// Returns the pixel count of an image and 0 for a PDF. The media type must equal pdfMediaType
// exactly; a missing or different one sends the bytes down the image path.
qint64 EmbeddedAssetSafety::validate(const QByteArray& bytes, const std::optional<QString>& mediaType)
{
    if (!mediaType || *mediaType != pdfMediaType) return RasterAssetSafety::validate(bytes);

    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) throw DocumentValidationError::invalidImage();
    {
        // Bytes that an image reader recognises are a picture, not a PDF.
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        if (reader.canRead()) throw DocumentValidationError::invalidImage();
    }
    // The probe above may have moved the read position, and the PDF must be loaded from its first
    // byte.
    buffer.seek(0);

    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None ||
        document.pageCount() < 1)
        throw DocumentValidationError::invalidImage();

    // The limit applies to the first page's media box as the file declares it:
    // the page size the PDF engine reports is the crop box (turned by the page
    // rotation) and replaces an empty media box with a default one.
    const std::optional<QRectF> mediaBox = detail::pdfFirstPageMediaBox(data);
    // Without a media box from the file, the engine's own page size is measured instead. An empty
    // or non-finite size ends in the same error as an oversized one.
    const QSizeF size = mediaBox ? mediaBox->size() : document.pagePointSize(0);
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) ||
        !(size.height() > 0) || size.width() > maximumPageDimension || size.height() > maximumPageDimension)
        throw DocumentValidationError::imageTooLarge();
    return 0;
}

} // namespace rivora
