#pragma once

// Pictures drawn into the 3D scene: marker and audience labels, schematic
// tiles from embedded files or catalogue artwork.

#include <RivoraRendering/Scene3DNode.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace rivora::scene3d {

// Longest side of a schematic tile picture in pixels.
inline constexpr int maximumTileSide = 512;

// The picture of an embedded image or PDF file for a schematic tile, scaled to
// at most maximumTileSide pixels a side. Null when the file fails the
// document's image-safety check or does not decode. The file is checked and
// decoded once per call; callers keep the result per digest.
QImage decodeEmbeddedTile(const QByteArray& bytes, const QString& mediaType);

// How many embedded tile pictures were decoded since the process started.
int embeddedTileDecodeCount();

// The catalogue artwork of an asset in a 256-point square with a 12-point
// margin; null when the asset has no artwork.
QImage catalogTile(const QString& assetID);

// A white rounded plate 48 points high with the text (first 48 characters)
// in the given colour.
QImage labelImage(const QString& text, const QColor& color);

// The label of a number as labelImage draws it, made of the bare plate and
// one picture per digit laid over it. Plates and digit pictures are shared
// by every label of the thread, so thousands of markers take a few dozen
// pictures instead of one each. Every digit picture has the same size.
struct NumberLabel {
    QImage plate;
    QList<Scene3DImagePiece> digits;
};
NumberLabel numberLabel(int number, const QColor& color);

} // namespace rivora::scene3d
