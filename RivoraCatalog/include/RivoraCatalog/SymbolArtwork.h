#pragma once

#include <QHashFunctions>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

class QPainter;

namespace rivora {

// What a piece of artwork is drawn for. A thumbnail shows the whole image,
// grown by its optical scale, smoothly interpolated; the canvas and exports
// show the image cropped to its visible content inside a 4 % margin.
// (`export_` because `export` is a C++ keyword.)
enum class SymbolRenderIntent { thumbnail, canvas, export_ };

// The artwork of one asset.
struct SymbolArtworkDescriptor {
    QString id;                 // artwork identifier
    QString resourceName;       // PNG resource name without its extension
    double opticalScale = 1;    // size correction; above 1 the image may grow toward the full rectangle
    double rotationDegrees = 0; // rotation of the drawn image, clockwise on the plan

    bool operator==(const SymbolArtworkDescriptor&) const = default;
};

size_t qHash(const SymbolArtworkDescriptor& descriptor, size_t seed = 0) noexcept;

// The process-wide table from asset identifiers to artwork. It is built once,
// on first use of any member, from the catalogue's artwork manifest
// ("CatalogManifest.json" among the library's resources) or, when there is no
// manifest, from the built-in mappings.
namespace SymbolArtworkCatalog {

// The artwork of an asset, if the table has one.
std::optional<SymbolArtworkDescriptor> artwork(const QString& assetID);
// Every asset identifier of the table.
QSet<QString> mappedAssetIDs();
// Every distinct artwork of the table.
QSet<SymbolArtworkDescriptor> artworkDescriptors();
// Where the table came from: 2 a valid manifest, 1 no manifest (built-in
// mappings), 0 a manifest that could not be used (no artwork at all).
int manifestVersion();

} // namespace SymbolArtworkCatalog

namespace SymbolArtworkRenderer {

// Draws the artwork of an asset fitted into `rect` for the given purpose.
// Assets drawn as a riser seen from above get their riser plan. Returns false
// when nothing was drawn, so that the caller draws the symbol another way.
// Leaves the painter's state as it found it.
bool draw(const QString& assetID, const QRectF& rect, QPainter& painter, SymbolRenderIntent intent);

} // namespace SymbolArtworkRenderer
} // namespace rivora
