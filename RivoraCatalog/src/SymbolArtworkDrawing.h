#pragma once

#include "ArtworkImageCache.h"
#include "ArtworkResources.h"

#include <RivoraCatalog/SymbolArtwork.h>

#include <QSize>

namespace rivora {

// Where an image of `imageSize` pixels lands when fitted into `rect` for the
// intent: canvas and export fit it inside a 4 % margin, letting the optical
// scale grow it up to the full rectangle; a thumbnail fits it into the
// rectangle grown by the optical scale, so it may overflow. Centred on the
// rectangle in both cases.
QRectF artworkDrawRect(const QRectF& rect, const QSize& imageSize, double opticalScale,
                       SymbolRenderIntent intent);

// SymbolArtworkRenderer::draw with the table and the image cache given.
bool drawSymbolArtwork(const QString& assetID, const QRectF& rect, QPainter& painter,
                       SymbolRenderIntent intent, const ArtworkMappingTable& table, ArtworkImageCache& cache);

} // namespace rivora
