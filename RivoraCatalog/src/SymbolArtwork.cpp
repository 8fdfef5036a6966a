/*
 * Finds the artwork image for an asset identifier and paints it into a rectangle.
 * SymbolArtworkRenderer::draw hands the shared mapping table and image cache to drawSymbolArtwork,
 * which sends flat risers to RiserPlanRenderer and otherwise looks up the mapping, fetches the
 * image and places it with artworkDrawRect. A false result means that nothing was painted. The
 * catalogue queries read the same shared table.
 */
#include "SymbolArtworkDrawing.h"

#include <RivoraCatalog/RiserPlanRenderer.h>
#include <RivoraCatalog/SymbolCatalog.h>

#include <QPainter>

#include <algorithm>

namespace rivora {

// Descriptors that compare equal must hash alike for QSet to work, so a field may be hashed here
// only if equality compares it too.
size_t qHash(const SymbolArtworkDescriptor& descriptor, size_t seed) noexcept
{
    return qHashMulti(seed, descriptor.id, descriptor.resourceName, descriptor.opticalScale,
                      descriptor.rotationDegrees);
}

// ---- Catalog -------------------------------------------------------------------

std::optional<SymbolArtworkDescriptor> SymbolArtworkCatalog::artwork(const QString& assetID)
{
    const ArtworkMappingTable& table = ArtworkMappingTable::shared();
    // The identifier is looked up as given, without the canonical form that SymbolCatalog applies
    // to its own lookups.
    const auto found = table.mappings.constFind(assetID);
    if (found == table.mappings.constEnd()) return std::nullopt;
    return *found;
}

QSet<QString> SymbolArtworkCatalog::mappedAssetIDs()
{
    const ArtworkMappingTable& table = ArtworkMappingTable::shared();
    return QSet<QString>(table.mappings.keyBegin(), table.mappings.keyEnd());
}

QSet<SymbolArtworkDescriptor> SymbolArtworkCatalog::artworkDescriptors()
{
    const ArtworkMappingTable& table = ArtworkMappingTable::shared();
    // Identifiers that share an equal descriptor collapse into one element, so this set can be
    // smaller than mappedAssetIDs.
    return QSet<SymbolArtworkDescriptor>(table.mappings.cbegin(), table.mappings.cend());
}

int SymbolArtworkCatalog::manifestVersion()
{
    return ArtworkMappingTable::shared().version;
}

// ---- Drawing -------------------------------------------------------------------

QRectF artworkDrawRect(const QRectF& rect, const QSize& imageSize, double opticalScale,
                       SymbolRenderIntent intent)
{
    const double imageWidth = imageSize.width();
    const double imageHeight = imageSize.height();
    double scale = 0;
    if (intent == SymbolRenderIntent::thumbnail) {
        // With a 100 x 50 rectangle, a 200 x 200 image and an optical scale of 1.2, the box is 120
        // x 60, the scale 0.3 and the result 60 x 60, which overflows by 5 above and below.
        const double boxWidth = opticalScale != 1 ? opticalScale * rect.width() : rect.width();
        const double boxHeight = opticalScale != 1 ? opticalScale * rect.height() : rect.height();
        scale = std::min(boxHeight / imageHeight, boxWidth / imageWidth);
    } else {
        const double innerWidth = rect.width() * (1 - 2 * 0.04);
        const double innerHeight = rect.height() * (1 - 2 * 0.04);
        const double fitInner = std::min(innerHeight / imageHeight, innerWidth / imageWidth);
        const double fitAll = std::min(rect.height() / imageHeight, rect.width() / imageWidth);
        // For a 200 x 200 image in a 100 x 100 rectangle fitInner is 0.46 and fitAll 0.5. An
        // optical scale of 1.05 gives 0.483, while 1.2 would give 0.552 and is held at 0.5.
        scale = std::min(fitAll, opticalScale * fitInner);
    }
    const QSizeF size(imageWidth * scale, imageHeight * scale);
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

bool drawSymbolArtwork(const QString& assetID, const QRectF& rect, QPainter& painter,
                       SymbolRenderIntent intent, const ArtworkMappingTable& table, ArtworkImageCache& cache)
{
    // Written so that NaN sizes count as empty too.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return false;

    // Risers are drawn as a plan seen from above whatever artwork exists.
    if (const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(assetID);
        descriptor && descriptor->usesTopDownRiserPlan()) {
        RiserPlanRenderer::draw(rect, painter, QColor::fromRgbF(0.04f, 0.04f, 0.04f, 1));
        return true;
    }

    const auto artwork = table.mappings.constFind(assetID);
    if (artwork == table.mappings.constEnd()) return false;

    const std::optional<QImage> image =
        cache.image(artwork->resourceName, intent != SymbolRenderIntent::thumbnail);
    // artworkDrawRect divides by both image dimensions, so a zero must be stopped here.
    if (!image || image->width() <= 0 || image->height() <= 0) return false;

    const QRectF target = artworkDrawRect(rect, image->size(), artwork->opticalScale, intent);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Thumbnails are smoothed; the canvas and exports keep the painter's own setting.
    if (intent == SymbolRenderIntent::thumbnail) painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (artwork->rotationDegrees != 0) {
        // Moving the origin to the centre and back makes the image turn in place. The target was
        // fitted before the turn: a 184 x 92 target turned by 90 degrees is 184 high and can leave
        // a rectangle 100 high.
        painter.translate(target.center());
        painter.rotate(artwork->rotationDegrees);
        painter.translate(-target.center());
    }
    // QPainter puts an image's first row at the top of the target, which in
    // the y-down drawing space is upright: no flip is needed.
    painter.drawImage(target, *image);
    painter.restore();
    return true;
}

bool SymbolArtworkRenderer::draw(const QString& assetID, const QRectF& rect, QPainter& painter,
                                 SymbolRenderIntent intent)
{
    // Repeats the check in drawSymbolArtwork so that an empty rectangle returns before the shared
    // table and cache are requested.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return false;
    return drawSymbolArtwork(assetID, rect, painter, intent, ArtworkMappingTable::shared(),
                             ArtworkImageCache::shared());
}

} // namespace rivora
