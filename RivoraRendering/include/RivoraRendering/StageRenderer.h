#pragma once

#include <RivoraCore/RivoraProject.h>
#include <RivoraRendering/StageViewport.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <memory>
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
// placed among these items only, unless `labels` gives them. For a caller that keeps the rest of the plot
// as a picture while a few symbols move over it; `viewport` is the mapping
// draw() used for that picture. The painter's state is the same afterwards.
void drawSymbols(const RivoraProject& project, const QList<PlotItem>& items, QPainter& painter,
                 const StageViewport& viewport, const EmbeddedAssetFiles& embeddedAssets,
                 const QSet<QUuid>& selectedItemIDs, const SelectionHandleStyle& handleStyle,
                 const std::shared_ptr<const PlacedLabelSet>& labels = {});

// Places the labels draw() would place for `project` drawn into `bounds`
// with `options`, without drawing: the same labels, on any thread, to be
// handed to draw() through StageRenderOptions::labels. `previous`, labels
// placed earlier for another state of the plot, spares placing again those
// that cannot have changed. Answers null when `cancelled` is set before the
// labels are all placed.
std::shared_ptr<const PlacedLabelSet> placeLabels(const RivoraProject& project, const QRectF& bounds,
                                                  const StageRenderOptions& options,
                                                  const std::shared_ptr<const PlacedLabelSet>& previous = {},
                                                  const std::atomic<bool>* cancelled = nullptr);

// Whether `labels` are exactly those draw() places for `project` drawn into
// `bounds` with `options`.
bool labelsFit(const PlacedLabelSet& labels, const RivoraProject& project, const QRectF& bounds,
               const StageRenderOptions& options);

// A set of no labels, for drawing without them.
const std::shared_ptr<const PlacedLabelSet>& noLabels();

// How many labels the set holds.
qsizetype labelCount(const PlacedLabelSet& labels);

// The bounding box of the item's symbol as drawn, turned as it is.
QRectF visualBounds(const PlotItem& item, const StageViewport& viewport);

// Draws the selection outline and handles of those of `items` that are in
// `selectedItemIDs`, as draw() draws them over the plot.
void drawSelection(const QList<PlotItem>& items, QPainter& painter, const StageViewport& viewport,
                   const QSet<QUuid>& selectedItemIDs, const SelectionHandleStyle& handleStyle);

SelectionHandleLayout selectionHandleLayout(const PlotItem& item, const StageViewport& viewport,
                                            const SelectionHandleStyle& style);

} // namespace StageRenderer

} // namespace rivora
