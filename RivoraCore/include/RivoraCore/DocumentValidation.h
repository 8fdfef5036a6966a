#pragma once

#include <RivoraCore/RivoraError.h>
#include <RivoraCore/RivoraProject.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace rivora {

// A project or an embedded image that breaks the model's limits. Each case
// carries one fixed message for people; equality goes by the case.
class DocumentValidationError : public RivoraError {
public:
    enum class Case { duplicateIdentifiers, invalidGeometry, invalidImage, imageTooLarge };

    explicit DocumentValidationError(Case errorCase);

    static DocumentValidationError duplicateIdentifiers()
    {
        return DocumentValidationError(Case::duplicateIdentifiers);
    }
    static DocumentValidationError invalidGeometry()
    {
        return DocumentValidationError(Case::invalidGeometry);
    }
    static DocumentValidationError invalidImage() { return DocumentValidationError(Case::invalidImage); }
    static DocumentValidationError imageTooLarge() { return DocumentValidationError(Case::imageTooLarge); }

    Case errorCase() const { return m_case; }

    bool operator==(const DocumentValidationError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

// The limits every stored or edited project respects.
namespace DocumentValidation {

// Largest stage or item size and largest distance of an item centre from the
// stage centre, in millimetres.
inline constexpr double maximumDimension = 1'000'000;
// Largest height above the deck at which an item may stand, in millimetres.
inline constexpr double maximumPlacementHeight = 10'000;
// Largest label scale of an item.
inline constexpr double maximumLabelScale = 100;
// Most grid lines produced along one axis.
inline constexpr int maximumGridCoordinates = 4096;
// Smallest grid spacing that produces grid lines, in millimetres.
inline constexpr double minimumGridSpacing = 4;

// Checks identifier uniqueness per collection, then the stage, then every
// item; throws duplicateIdentifiers or invalidGeometry on the first breach.
// Every number the project holds is also required to be finite, so that a
// project that passes can always be written as JSON and read back.
void validate(const RivoraProject& project);

// Positions of grid lines from start to end (inclusive), spacing apart, built
// by repeated addition; empty for unusable arguments, never more than 4096.
QList<double> gridCoordinates(double start, double end, double spacing);

} // namespace DocumentValidation

// Header checks of raster images. The picture is never decoded: only the
// declared pixel size is read, so an oversized image is refused before its
// pixels would be allocated.
namespace RasterAssetSafety {

inline constexpr qint64 maximumDimension = 16000;
inline constexpr qint64 maximumPixels = 50'000'000;
// Largest sum of the pixel counts of all images of one document; the
// document package enforces it.
inline constexpr qint64 maximumAggregatePixels = 100'000'000;

// Returns width × height of the first image; throws invalidImage for bytes
// that are no readable image, imageTooLarge past the limits.
qint64 validate(const QByteArray& bytes);

} // namespace RasterAssetSafety

// Checks of an embedded file by its recorded media type: PDF documents by the
// media box of their first page, everything else as a raster image.
namespace EmbeddedAssetSafety {

inline constexpr QLatin1String pdfMediaType{"application/pdf"};
// Largest width or height of a PDF's first page, in points.
inline constexpr double maximumPageDimension = 20000;

// Returns the file's pixel count (0 for a PDF); throws invalidImage or
// imageTooLarge.
qint64 validate(const QByteArray& bytes, const std::optional<QString>& mediaType);

} // namespace EmbeddedAssetSafety

} // namespace rivora
