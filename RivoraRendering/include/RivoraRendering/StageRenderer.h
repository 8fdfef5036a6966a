#pragma once

#include <RivoraCore/RivoraProject.h>
#include <RivoraRendering/StageViewport.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

class QPainter;

namespace rivora {

// Where the selection outline and handles of one item lie, in the renderer's
// y-down drawing space. Side names refer to the item's unrotated rectangle.
struct SelectionHandleLayout {
    QList<QPointF> outline; // top-left, top-right, bottom-right, bottom-left
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
    std::optional<QPointF> top;
    std::optional<QPointF> right;
    std::optional<QPointF> bottom;
    std::optional<QPointF> left;
    QPointF rotationStemStart;
    QPointF rotation;

    bool operator==(const SelectionHandleLayout&) const = default;
};

size_t qHash(const SelectionHandleLayout& layout, size_t seed = 0) noexcept;

// Draws whole projects into a painter: workspace, header, stage sheet with its
// grid, symbols of the visible layers, labels, selection and audience marker.
namespace StageRenderer {

// The viewport draw() places the stage with for the same project, bounds and
// options: hit tests through it find symbols exactly where they are drawn.
StageViewport viewport(const RivoraProject& project, const QRectF& bounds, const StageRenderOptions& options);

// Paints `project` into `bounds` of the painter's user space. The painter's
// state is the same afterwards. Never fails: a symbol that cannot be drawn
// otherwise is drawn as a box with both diagonals.
void draw(const RivoraProject& project, QPainter& painter, const QRectF& bounds,
          const EmbeddedAssetFiles& embeddedAssets, const QSet<QUuid>& selectedItemIDs,
          RenderCoordinateSystem coordinateSystem, const StageRenderOptions& options);

// Paints only `items` of `project`, in the order given, with their labels and,
// for those in `selectedItemIDs`, their selection handles: no workspace,
// header, stage sheet or audience marker, and no clipping. The labels are
// placed among these items only. For a caller that keeps the rest of the plot
// as a picture while a few symbols move over it; `viewport` is the mapping
// draw() used for that picture. The painter's state is the same afterwards.
void drawSymbols(const RivoraProject& project, const QList<PlotItem>& items, QPainter& painter,
                 const StageViewport& viewport, const EmbeddedAssetFiles& embeddedAssets,
                 const QSet<QUuid>& selectedItemIDs, const SelectionHandleStyle& handleStyle);

SelectionHandleLayout selectionHandleLayout(const PlotItem& item, const StageViewport& viewport,
                                            const SelectionHandleStyle& style);

} // namespace StageRenderer

} // namespace rivora
