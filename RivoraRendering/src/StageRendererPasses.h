#pragma once

// The drawing passes of the stage renderer, shared between its sources.

#include <RivoraCore/PlotItem.h>
#include <RivoraRendering/ItemLegendLayout.h>
#include <RivoraRendering/StageViewport.h>

#include <QList>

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
};

// Decides every label of the drawn items (in paint order) without drawing.
QList<PlacedLabel> placeLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport);

// Places and draws the labels of the drawn items, in paint order.
void drawLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport, QPainter& painter);

// One label plate: leader line, rounded plate and centred text.
void drawLabelPlate(const QString& text, const ItemLegendLayout::Placement& placement, QPainter& painter,
                    qreal fontSize);

} // namespace rivora::StageRenderer
