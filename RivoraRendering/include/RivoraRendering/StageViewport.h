#pragma once

#include <RivoraCore/PlotItem.h>

#include <QHashFunctions>
#include <QPointF>
#include <QRectF>

#include <atomic>
#include <memory>

namespace rivora {

// Labels of a plot placed ahead of drawing (StageRenderer::placeLabels).
struct PlacedLabelSet;

// Which way the y axis of the caller's drawing context points. The renderer
// always draws y-down; for a y-up context it mirrors the context first.
enum class RenderCoordinateSystem { topLeft, bottomLeft };

// How selection outlines and handles look and behave.
struct SelectionHandleStyle {
    qreal diameter = 10;
    qreal rotationOffset = 25;
    bool followsItemRotation = false;
    bool showsSideHandles = false;
    qreal minimumSideLengthForSideHandles = 72;
    bool showsHandles = true;

    // The style every caller passes: axis-aligned outline, corner handles only.
    static const SelectionHandleStyle& standard();
    // Larger handles that turn with the item and offer side handles.
    static const SelectionHandleStyle& touch();

    bool operator==(const SelectionHandleStyle&) const = default;
};

size_t qHash(const SelectionHandleStyle& style, size_t seed = 0) noexcept;

// What the stage renderer draws, and where the stage sits.
struct StageRenderOptions {
    bool drawWorkspace = false;
    bool drawHeader = false;
    bool drawSelection = false;
    qreal zoomFactor = 1;
    QPointF panOffset;
    SelectionHandleStyle handleStyle;
    // Labels placed beforehand, for this plot or an earlier state of it.
    // When set, the renderer places none itself: it draws these where they
    // were placed for exactly what it draws, else those that still fit.
    // Unset, it places the labels as it draws.
    std::shared_ptr<const PlacedLabelSet> labels = nullptr;
    // The soft shadow under the stage sheet; its picture is costly to make
    // at a new size.
    bool drawStageShadow = true;
    // Set once nobody waits for the picture any more (its window closed, the
    // program ending): the drawing then ends early, leaving it unfinished.
    const std::atomic<bool>* cancelled = nullptr;
};

// Places the stage sheet inside a drawing area and converts between stage
// millimetres and drawing points (y down). A value: the scale and the stage
// rectangle are derived once from the inputs, and no input can change apart
// from them.
class StageViewport {
public:
    // Smallest zoom factor honoured; anything below (or not a number) draws at this.
    static constexpr qreal minimumZoomFactor = 0.25;
    // Smallest scale in points per millimetre.
    static constexpr qreal minimumScale = 0.001;

    StageViewport() = default;
    StageViewport(const QRectF& bounds, const StageSize& stageSize, qreal headerHeight, qreal margin,
                  qreal zoomFactor, const QPointF& panOffset);

    const QRectF& bounds() const { return m_bounds; }
    const StageSize& stageSize() const { return m_stageSize; }
    qreal headerHeight() const { return m_headerHeight; }
    qreal margin() const { return m_margin; }
    // Drawing points per stage millimetre.
    qreal scale() const { return m_scale; }
    // Where the stage sheet lies, zoom and pan applied.
    const QRectF& stageRect() const { return m_stageRect; }

    QPointF screenPoint(const StagePoint& point) const;
    StagePoint stagePoint(const QPointF& point) const;
    // The rectangle the item's unrotated symbol occupies; rotation and flips are ignored.
    QRectF screenRect(const PlotItem& item) const;

    bool operator==(const StageViewport&) const = default;

private:
    QRectF m_bounds;
    StageSize m_stageSize;
    qreal m_headerHeight = 0;
    qreal m_margin = 0;
    qreal m_scale = minimumScale;
    QRectF m_stageRect;
};

size_t qHash(const StageViewport& viewport, size_t seed = 0) noexcept;

} // namespace rivora
