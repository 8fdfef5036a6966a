#pragma once

// The property the raster-asset fuzz target checks, shared with the test that
// replays its corpus: any bytes either fail the picture check with one of its
// own errors, or pass as a PNG or JPEG whose size, read again by that format's
// reader alone, is within the limits and gives the pixel count the check
// returned. Small pictures that pass are also decoded the way drawing does.

#include <RivoraCore/DocumentValidation.h>

#include <QBuffer>
#include <QImageReader>

#include <stdexcept>
#include <string>

namespace rivora::fuzzing {

inline void checkRasterAsset(const QByteArray& bytes)
{
    qint64 pixels = 0;
    try {
        pixels = RasterAssetSafety::validate(bytes);
    } catch (const DocumentValidationError&) {
        return;
    }
    const QByteArray format = RasterAssetSafety::imageFormat(bytes);
    if (format != "png" && format != "jpeg")
        throw std::logic_error("a picture passed that is neither PNG nor JPEG");
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1 || size.width() > RasterAssetSafety::maximumDimension ||
        size.height() > RasterAssetSafety::maximumDimension)
        throw std::logic_error("a picture passed with a size outside the limits");
    if (pixels != qint64(size.width()) * size.height() || pixels > RasterAssetSafety::maximumPixels)
        throw std::logic_error("a picture passed with " + std::to_string(pixels) + " pixels");
    // Decoding may fail on a damaged body; it must not crash or read past the bytes.
    if (pixels <= 1'000'000) (void)reader.read();
}

} // namespace rivora::fuzzing
