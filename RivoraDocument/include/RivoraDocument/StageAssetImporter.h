#pragma once

#include <RivoraCore/RivoraError.h>
#include <RivoraCore/RivoraProject.h>

#include <QByteArray>
#include <QString>

namespace rivora {

// A picked picture turned into one embedded PNG, ready to become a custom
// symbol.
struct ImportedStageAsset {
    AssetManifestEntry manifestEntry; // digest, "<digest>.png", "image/png", byte count
    QByteArray data;                  // the PNG bytes
    QString suggestedLabel;           // the file's name without its last extension
    StageSize suggestedSize;          // 1200 mm wide, height from the aspect ratio

    bool operator==(const ImportedStageAsset&) const = default;
};

class AssetImportError : public RivoraError {
public:
    enum class Case { unsupportedType, fileTooLarge, invalidImage, dimensionsTooLarge, cannotNormalize };

    explicit AssetImportError(Case errorCase);

    Case errorCase() const { return m_case; }
    bool operator==(const AssetImportError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

// The picked file could not be read at all.
class AssetReadError : public RivoraError {
public:
    explicit AssetReadError(const QString& message);
};

namespace StageAssetImporter {

// Largest picked file, and largest PNG made from it, in bytes (25 MiB).
inline constexpr qint64 maximumFileBytes = 26'214'400;
// Longest side of a rasterised PDF page, in pixels, and its largest scale.
inline constexpr int maximumRenderedSide = 4096;
inline constexpr double maximumPdfScale = 4;
// Largest side of a PDF page, in points.
inline constexpr double maximumPageSide = 20000;

// Reads a PDF (first page), PNG or JPEG file and returns it as an upright
// sRGB PNG without metadata, named by the SHA-256 of the PNG bytes. The type
// is chosen by the file's extension. Throws AssetImportError with its fixed
// message, or AssetReadError when the file cannot be read.
ImportedStageAsset importFile(const QString& path);

// The height suggested for a picture of this aspect ratio (width / height),
// for a symbol 1200 mm wide: between 300 and 2400 mm.
double suggestedHeight(double aspectRatio);

// Raises Qt's image allocation limit so that the largest image the document
// accepts can be decoded, and no further. Called by importFile.
void ensureImageAllocationLimit();

} // namespace StageAssetImporter

} // namespace rivora
