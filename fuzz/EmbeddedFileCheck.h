#pragma once

// The properties the embedded-asset and asset-import fuzz targets check,
// shared with the tests that replay their corpora. The first byte of an
// input chooses how the rest is presented: the media type a project records
// for an embedded file, or the name of a picked file.

#include <RivoraDocument/StageAssetImporter.h>

#include <RivoraCore/DocumentValidation.h>

#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace rivora::fuzzing {

// Any bytes either fail the embedded-file check with one of its own errors,
// or pass it within its limits: a PDF counts no pixels, a picture is a PNG or
// JPEG of at most the largest pixel count.
inline void checkEmbeddedAsset(const QByteArray& input)
{
    if (input.isEmpty()) return;
    static const std::optional<QString> mediaTypes[] = {std::nullopt, QStringLiteral("image/png"),
                                                        QString(EmbeddedAssetSafety::pdfMediaType)};
    const std::optional<QString>& mediaType = mediaTypes[static_cast<unsigned char>(input[0]) % 3];
    const QByteArray bytes = input.mid(1);
    qint64 pixels = 0;
    try {
        pixels = EmbeddedAssetSafety::validate(bytes, mediaType);
    } catch (const DocumentValidationError&) {
        return;
    }
    if (mediaType == QString(EmbeddedAssetSafety::pdfMediaType)) {
        if (pixels != 0) throw std::logic_error("a PDF counted pixels");
        if (!EmbeddedAssetSafety::hasPdfSignature(bytes))
            throw std::logic_error("bytes without a PDF signature passed");
        return;
    }
    if (pixels < 1 || pixels > RasterAssetSafety::maximumPixels)
        throw std::logic_error("a picture passed with " + std::to_string(pixels) + " pixels");
    if (RasterAssetSafety::imageFormat(bytes).isEmpty())
        throw std::logic_error("a picture passed that is neither PNG nor JPEG");
}

// Any bytes, picked as a file of the chosen name, either fail to import with
// one of the import's errors, or become a PNG within the package's limits,
// named by its digest, that the embedded-file check accepts.
inline void checkAssetImport(const QByteArray& input, const QDir& directory)
{
    if (input.isEmpty()) return;
    static const char* const names[] = {"picked.png", "picked.jpg", "picked.pdf", "picked.JPEG"};
    const QString path =
        directory.filePath(QString::fromLatin1(names[static_cast<unsigned char>(input[0]) % 4]));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input.mid(1)) != input.size() - 1)
            throw std::runtime_error("cannot write the picked file");
    }
    ImportedStageAsset asset;
    try {
        asset = StageAssetImporter::importFile(path);
    } catch (const AssetImportError&) {
        return;
    }
    if (asset.data.size() > StageAssetImporter::maximumFileBytes)
        throw std::logic_error("an import is too large");
    if (asset.manifestEntry.byteCount != asset.data.size() ||
        asset.manifestEntry.filename != asset.manifestEntry.sha256 + QStringLiteral(".png") ||
        asset.manifestEntry.mediaType != QStringLiteral("image/png"))
        throw std::logic_error("an import's manifest entry does not describe it");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(asset.data.constData(), std::size_t(asset.data.size()), digest, &length, EVP_sha256(),
               nullptr);
    if (QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex()) !=
        asset.manifestEntry.sha256)
        throw std::logic_error("an import is not named by its digest");
    try {
        EmbeddedAssetSafety::validate(asset.data, asset.manifestEntry.mediaType);
    } catch (const DocumentValidationError& error) {
        throw std::logic_error(std::string("an import fails the embedded-file check: ") + error.what());
    }
}

} // namespace rivora::fuzzing
