#pragma once

// The drawing passes of the stage renderer, shared between its sources.

#include <RivoraCore/PlotItem.h>
#include <RivoraRendering/ItemLegendLayout.h>
#include <RivoraRendering/StageViewport.h>

#include <QList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace rivora::StageRenderer {

// Outline, stem and handles of one selected item.
void drawSelectionHandles(const PlotItem& item, const StageViewport& viewport,
                          const SelectionHandleStyle& style, QPainter& painter);

// The screen geometry of one drawn item used for label placement.
struct LegendGeometry {
    PlotItem item;
    QRectF rect;         // unrotated screen rectangle
    QRectF visualBounds; // bounding box of rect turned by the item's rotation
};

LegendGeometry legendGeometry(const PlotItem& item, const StageViewport& viewport);

// One label of the label pass: its text, font size and where it goes.
struct PlacedLabel {
    QString text;
    qreal fontSize = 0;
    ItemLegendLayout::Placement placement;

    bool operator==(const PlacedLabel&) const = default;
};

// Decides every label of the drawn items (in paint order) without drawing.
QList<PlacedLabel> placeLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport);

// What the placement of one label was decided from, and the decision.
struct LabelRecord {
    bool isRiser = false;
    QRectF itemRect;
    QSizeF labelSize;
    QRectF allowed;
    std::optional<ItemLegendLayout::HostFootprint> footprint;
    ItemLegendLayout::Placement placement;

    // Exactly the same item rectangle, label size, allowed area and host.
    bool sameInput(const LabelRecord& other) const;
};

// A label pass as placed, so that the next one (while an item is dragged,
// say) keeps every label whose placement cannot have changed: its own input
// is the same and nothing within the reach of its candidates moved.
struct PlacementMemory {
    std::vector<QUuid> ids;           // the drawn items in placement order
    std::vector<QRectF> symbolBounds; // their visual bounds
    std::vector<bool> risers;
    std::vector<size_t> labelled;     // placement-order positions of the labelled items
    std::vector<LabelRecord> records; // one per labelled item
    bool valid = false;
};

// The same labels as placeLegendLabels, keeping those of the last call with
// `memory` that cannot have changed; `memory` then holds this call's.
QList<PlacedLabel> placeLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport,
                                     PlacementMemory& memory);

// How many helper threads a label pass may use besides its own, at most one
// fewer than the cores; 0 keeps every pass on its own thread. The labels are
// the same either way. Returns the former number.
int setLabelPassHelpers(int count);

// The labels of the drawn items (in paint order) placed ahead of drawing;
// with `previous`, those that cannot have changed are kept. Null when
// `cancelled` was set before the labels were all placed.
std::shared_ptr<const PlacedLabelSet> placeLabelSet(const QList<PlotItem>& items,
                                                    const StageViewport& viewport,
                                                    const std::shared_ptr<const PlacedLabelSet>& previous,
                                                    const std::atomic<bool>* cancelled);

// Whether the set holds exactly the labels of the drawn items.
bool labelSetFits(const PlacedLabelSet& labels, const QList<PlotItem>& items, const StageViewport& viewport);

// Places and draws the labels of the drawn items, in paint order; with
// `given`, draws those placed beforehand instead, as far as they still fit.
// Once `cancelled` is set it ends between two labels, leaving them unfinished.
void drawLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport, QPainter& painter,
                      const std::shared_ptr<const PlacedLabelSet>& given = {},
                      const std::atomic<bool>* cancelled = nullptr);

// One label plate: leader line, rounded plate and centred text. Returns
// whether the picture of its plate was drawn afresh. `ahead`: drawn ahead
// of the loop that draws it next, which its picture is kept for.
bool drawLabelPlate(const QString& text, const ItemLegendLayout::Placement& placement, QPainter& painter,
                    qreal fontSize, bool ahead = false);

} // namespace rivora::StageRenderer
