/*
 * Paints one stage plot in layers: workspace background and header, then paper and grid, symbols,
 * their labels, selection handles and the audience marker. The same viewport calculation serves
 * drawing and label placement, so labels placed ahead with the same bounds and options land where
 * the drawing expects them. Items pass through a visibility filter and a z-order sort before they
 * reach the item pass, which skips what the clip hides and stops early once cancelled. Passes
 * share one painter, so they bracket their changes with save and restore, or rely on a caller that
 * does.
 */
#include "EmbeddedAssets.h"
#include "RenderStyle.h"
#include "ReusedPictures.h"
#include "StageRendererPasses.h"

#include <RivoraCatalog/ProfessionalSymbolRenderer.h>
#include <RivoraCatalog/RiserPlanRenderer.h>
#include <RivoraCatalog/SymbolArtwork.h>
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/DocumentValidation.h>
#include <RivoraRendering/StageRenderer.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivora {

namespace {

constexpr qreal workspaceMargin = 34;
constexpr qreal plainMargin = 18;
// The title's box runs from 13 to 43 points below the top of the bounds, inside this 52 point
// band; the stage's area begins under the band.
constexpr qreal headerBand = 52;
constexpr qreal headerTextTop = 13;
constexpr qreal headerTextHeight = 30;
constexpr qreal titleGap = 14;
constexpr qreal gridThreshold = 4;
constexpr qreal titleSize = 18;
constexpr qreal dimensionSize = 11;
constexpr qreal audienceSize = 9;

// Sizes are in millimetres and shown in metres with one decimal, so 12000 by 8000 gives "12.0 ×
// 8.0 m".
QString dimensionText(const StageSize& size)
{
    // Always a point as decimal separator, whatever the user's locale.
    return QString::number(size.width / 1000, 'f', 1) + QStringLiteral(" \u00D7 ") +
           QString::number(size.height / 1000, 'f', 1) + QStringLiteral(" m");
}

void drawHeader(const RivoraProject& project, const StageViewport& viewport, const QRectF& bounds,
                bool onWorkspace, QPainter& painter)
{
    const render::Palette& colors = render::palette();
    const QRectF stage = viewport.stageRect().normalized();
    const qreal x = stage.left();
    const qreal y = bounds.top() + headerTextTop;
    const qreal w = stage.width();
    const QColor titleColor = onWorkspace ? QColor(Qt::white) : colors.ink;
    const QColor dimensionColor =
        onWorkspace ? render::withAlpha(Qt::white, 0.55) : render::withAlpha(colors.ink, 0.62);

    const QString dimensions = dimensionText(project.stage.size);
    qreal titleWidth = w;
    // On the workspace the title gives way to the dimensions at the right end of the same line.
    // With a stage 400 wide and dimensions 70.2 wide, it gets 400 - 71 - 14 = 315. On a stage too
    // narrow for both, the width stops at 0 instead of turning negative.
    if (onWorkspace)
        titleWidth = std::max<qreal>(
            w - std::ceil(render::textWidth(dimensions, dimensionSize, QFont::Medium)) - titleGap, 0);

    render::drawText(painter, project.metadata.title, QRectF(x, y, titleWidth, headerTextHeight), titleSize,
                     QFont::DemiBold, titleColor, Qt::AlignLeft);
    render::drawText(painter, dimensions, QRectF(x, y, w, headerTextHeight), dimensionSize, QFont::Medium,
                     dimensionColor, Qt::AlignRight);
}

void drawStage(const StageDefinition& stage, const StageViewport& viewport, bool shadow, QPainter& painter)
{
    const render::Palette& colors = render::palette();
    const QRectF rect = viewport.stageRect().normalized();

    painter.save();
    // The shadow has to come before the paper, which covers the part of it that lies under the
    // stage.
    if (shadow) render::drawStageShadow(painter, rect);
    painter.fillRect(rect, colors.paper);
    QPen outline(render::withAlpha(colors.ink, 0.85), 2);
    // A miter join keeps the corners of the two point outline square; the pen's default bevel join
    // would cut them off.
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();

    // Written as a negated comparison so that a spacing that is not a number is refused along with
    // zero and negative ones; the check on the scaled spacing below works the same way.
    if (!stage.showGrid || !(stage.gridSpacingMillimeters > 0)) return;
    const qreal spacing = stage.gridSpacingMillimeters * viewport.scale();
    if (!(spacing >= gridThreshold)) return;

    // The grid starts at the stage's left and top edges; all lines are one
    // path, stroked once.
    QPainterPath lines;
    for (const double x : DocumentValidation::gridCoordinates(rect.left(), rect.right(), spacing)) {
        lines.moveTo(x, rect.top());
        lines.lineTo(x, rect.bottom());
    }
    for (const double y : DocumentValidation::gridCoordinates(rect.top(), rect.bottom(), spacing)) {
        lines.moveTo(rect.left(), y);
        lines.lineTo(rect.right(), y);
    }
    painter.save();
    // Intersecting keeps a clip the caller has set, such as the one that protects the header. The
    // surrounding save and restore matter too: without them this clip would also cut off labels
    // and markers beyond the stage.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(QPen(render::withAlpha(colors.ink, 0.09), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lines);
    painter.restore();
}

// How far a symbol's strokes may reach beyond its rectangle, in drawing points.
constexpr qreal symbolOverhang = 8;

// Stands in for a symbol that has no usable picture: a box with both diagonals. It leaves its pen
// and brush set on the painter, which the restore after each symbol in drawItems undoes.
void drawFallbackBox(const QRectF& rect, QPainter& painter)
{
    painter.setPen(QPen(render::palette().ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    QPainterPath diagonals;
    diagonals.moveTo(rect.topLeft());
    diagonals.lineTo(rect.bottomRight());
    diagonals.moveTo(rect.topRight());
    diagonals.lineTo(rect.bottomLeft());
    painter.drawPath(diagonals);
}

// The first manifest entry of each digest.
QHash<QString, const AssetManifestEntry*> manifestByDigest(const RivoraProject& project)
{
    // The pointers lead into the project's own manifest, so the table may be used only while that
    // project lives and its manifest stays unchanged.
    QHash<QString, const AssetManifestEntry*> result;
    for (const AssetManifestEntry& entry : project.assetManifest)
        if (!result.contains(entry.sha256)) result.insert(entry.sha256, &entry);
    return result;
}

// Expects the painter's origin at the symbol's centre with turn and flips already applied, as
// drawItems sets it up. Looks for the asset in the catalogue first, then among the embedded
// pictures, and ends with the crossed box, so an unknown asset still shows its place and size.
void drawSymbol(const PlotItem& item, const QRectF& rect,
                const QHash<QString, const AssetManifestEntry*>& manifest,
                const EmbeddedAssetFiles& embeddedAssets, QPainter& painter)
{
    const render::Palette& colors = render::palette();
    const qreal w = rect.width();
    const qreal h = rect.height();
    const QRectF local(-w / 2, -h / 2, w, h);

    // A symbol's picture is kept once another symbol draws the same.
    const size_t drawer = qHash(item.id) | 1;
    if (const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(item.assetID)) {
        // Riser plans fill the whole rectangle, while the other catalogue symbols are drawn into
        // the inset computed below.
        if (descriptor->usesTopDownRiserPlan()) {
            render::drawReusedPicture(
                painter, descriptor->id, local,
                [&](QPainter& target) { RiserPlanRenderer::draw(local, target, colors.ink); },
                render::PictureKeeping::onSecondSight, drawer);
            return;
        }
        // The inset is 4 % of each side but at least 2 points: a side of 100 loses 4 at each end,
        // a side of 30 loses 2 rather than 1.2.
        const qreal dx = std::max<qreal>(w * 0.04, 2);
        const qreal dy = std::max<qreal>(h * 0.04, 2);
        const QRectF inset = local.adjusted(dx, dy, -dx, -dy);
        render::drawReusedPicture(
            painter, descriptor->id, local,
            [&](QPainter& target) {
                // Artwork made for this symbol has precedence; when its renderer reports that it
                // drew nothing, the drawing for the descriptor's general shape takes its place.
                if (!SymbolArtworkRenderer::draw(descriptor->id, inset, target, SymbolRenderIntent::canvas))
                    ProfessionalSymbolRenderer::draw(descriptor->shape, inset, target, colors.ink);
            },
            render::PictureKeeping::onSecondSight, drawer);
        return;
    }

    // A custom symbol: the embedded picture whose digest is the asset identifier.
    if (const AssetManifestEntry* entry = manifest.value(item.assetID)) {
        const auto data = embeddedAssets.constFind(entry->filename);
        if (data != embeddedAssets.constEnd() &&
            render::drawEmbeddedAsset(painter, entry->sha256, *data, entry->mediaType, local))
            return;
    }
    drawFallbackBox(local, painter);
}

// Whether a symbol drawn in `rect` turned by `degrees` lies wholly outside
// `visible`, with room for strokes and antialiasing beyond its rectangle.
bool isOutside(const QRectF& rect, double degrees, const QRectF& visible)
{
    const qreal theta = degrees * std::numbers::pi / 180;
    const qreal c = std::abs(std::cos(theta));
    const qreal s = std::abs(std::sin(theta));
    const qreal w = std::abs(rect.width());
    const qreal h = std::abs(rect.height());
    const qreal reachX = (c * w + s * h) / 2 + symbolOverhang;
    const qreal reachY = (s * w + c * h) / 2 + symbolOverhang;
    const QPointF centre = rect.center();
    // Comparisons with a value that is not a number are false: such a symbol is drawn.
    return centre.x() + reachX < visible.left() || centre.x() - reachX > visible.right() ||
           centre.y() + reachY < visible.top() || centre.y() - reachY > visible.bottom();
}

// Draws all symbols first, then all labels, then the handles, so that no symbol covers a label and
// no label covers a handle. The items must come in paint order; this function neither sorts them
// nor looks at their layers.
void drawItems(const RivoraProject& project, const QList<PlotItem>& items, const StageViewport& viewport,
               const EmbeddedAssetFiles& embeddedAssets, const QSet<QUuid>& selectedItemIDs,
               const StageRenderOptions& options, QPainter& painter)
{
    const QHash<QString, const AssetManifestEntry*> manifest = manifestByDigest(project);
    // Symbols wholly outside the painter's clip leave no pixel: a canvas
    // zoomed in, or a frame drawn in bands, passes over them.
    const bool clipped = painter.hasClipping();
    // Read before the loop because the clip's bounds are given in the painter's current
    // coordinates: here they match the viewport's screen rectangles, after an item's translate and
    // rotate they would not.
    const QRectF visible = clipped ? painter.clipBoundingRect() : QRectF();
    // A drawing nobody waits for any more ends between two symbols.
    const auto isCancelled = [&] {
        // Relaxed order is enough, as the flag only says to stop and no other data is read on the
        // strength of it.
        return options.cancelled && options.cancelled->load(std::memory_order_relaxed);
    };
    qsizetype drawn = 0;
    for (const PlotItem& item : items) {
        // The flag is read at the 64th, 128th and so on item, counting those passed over as
        // outside too, which keeps the atomic read out of most rounds.
        if (++drawn % 64 == 0 && isCancelled()) return;
        const QRectF r = viewport.screenRect(item);
        if (clipped && isOutside(r, item.rotationDegrees, visible)) continue;
        painter.save();
        // The painter applies the last of these to a point first: flip in the symbol's own frame,
        // then turn, then move to its place. With a horizontal flip and a 90 degree turn, the
        // point (10, 0) becomes (-10, 0) and then (0, -10). Flipping after the turn would leave it
        // at (0, 10), so the order must stay.
        painter.translate(r.center());
        painter.rotate(item.rotationDegrees);
        painter.scale(item.isFlippedHorizontally ? -1 : 1, item.isFlippedVertically ? -1 : 1);
        painter.setPen(QPen(render::palette().ink));
        drawSymbol(item, r, manifest, embeddedAssets, painter);
        painter.restore();
    }

    if (isCancelled()) return;
    StageRenderer::drawLegendLabels(items, viewport, painter, options.labels, options.cancelled);
    if (isCancelled()) return;

    if (options.drawSelection && !selectedItemIDs.isEmpty()) {
        // Handles follow the item list, not the selection set, so a selected item that is not in
        // the list, for instance one on a hidden layer, gets none.
        for (const PlotItem& item : items)
            if (selectedItemIDs.contains(item.id))
                StageRenderer::drawSelectionHandles(item, viewport, options.handleStyle, painter);
    }
}

// Places the word outside the stage edge that faces the audience. The boxes are 22 points high:
// the top one spans 26 to 4 points above the stage, the bottom one starts 8 below it. At the
// sides, boxes 50 wide stand 4 points off the edge, centred on its height.
void drawAudienceMarker(AudienceEdge edge, const StageViewport& viewport, QPainter& painter)
{
    const QRectF r = viewport.stageRect().normalized();
    QRectF marker;
    switch (edge) {
    case AudienceEdge::top:
        marker = QRectF(r.left(), r.top() - 26, r.width(), 22);
        break;
    case AudienceEdge::right:
        marker = QRectF(r.right() + 4, r.center().y() - 11, 50, 22);
        break;
    case AudienceEdge::bottom:
        marker = QRectF(r.left(), r.bottom() + 8, r.width(), 22);
        break;
    case AudienceEdge::left:
        marker = QRectF(r.left() - 54, r.center().y() - 11, 50, 22);
        break;
    }
    render::drawText(painter, QStringLiteral("AUDIENCE"), marker, audienceSize, QFont::Bold,
                     render::palette().accent, Qt::AlignHCenter);
}

// The drawn items in paint order: those on visible layers, by their layer's
// order, keeping the project's order within a layer.
QList<PlotItem> paintOrder(const RivoraProject& project)
{
    QHash<QUuid, qint64> zIndex;
    QSet<QUuid> visible;
    for (const PlotLayer& layer : project.layers) {
        // Should two layers share an identifier, the first one's z-index counts, while one visible
        // layer among them is enough to show the items.
        if (!zIndex.contains(layer.id)) zIndex.insert(layer.id, layer.zIndex);
        if (layer.isVisible) visible.insert(layer.id);
    }
    // Mostly every item is drawn and the project already lists them in paint
    // order: the project's own list is then shared, not copied (a copy for
    // every band of every frame of a large plot).
    bool inOrder = true;
    // Starting from the smallest value lets the first item pass whatever its z-index. Equal values
    // pass as well: 1, 1, 2 counts as in order, 1, 3, 2 does not.
    qint64 lastZ = std::numeric_limits<qint64>::min();
    for (const PlotItem& item : project.items) {
        const qint64 z = zIndex.value(item.layerID);
        if (!visible.contains(item.layerID) || z < lastZ) {
            inOrder = false;
            break;
        }
        lastZ = z;
    }
    if (inOrder) return project.items;
    QList<PlotItem> items;
    items.reserve(project.items.size());
    for (const PlotItem& item : project.items)
        if (visible.contains(item.layerID)) items.append(item);
    // The sort has to be stable to keep the project's order within a layer. Items A, B and C with
    // z-indexes 2, 1 and 2 come out as B, A, C.
    std::stable_sort(items.begin(), items.end(), [&](const PlotItem& a, const PlotItem& b) {
        return zIndex.value(a.layerID) < zIndex.value(b.layerID);
    });
    return items;
}

qreal marginFor(const StageRenderOptions& options)
{
    return options.drawWorkspace ? workspaceMargin : plainMargin;
}

qreal headerFor(const StageRenderOptions& options)
{
    return options.drawHeader ? headerBand : 0;
}

} // namespace

// The single place where bounds and options become a layout. Drawing, label placement and the
// label check all go through it, so a change here moves them together. If either pan component is
// not finite, both are dropped.
StageViewport StageRenderer::viewport(const RivoraProject& project, const QRectF& bounds,
                                      const StageRenderOptions& options)
{
    // A pan that is not a finite number would move the stage out of sight.
    const QPointF pan = std::isfinite(options.panOffset.x()) && std::isfinite(options.panOffset.y())
                            ? options.panOffset
                            : QPointF();
    return StageViewport(bounds.normalized(), project.stage.size, headerFor(options), marginFor(options),
                         options.zoomFactor, pan);
}

void StageRenderer::draw(const RivoraProject& project, QPainter& painter, const QRectF& bounds,
                         const EmbeddedAssetFiles& embeddedAssets, const QSet<QUuid>& selectedItemIDs,
                         RenderCoordinateSystem coordinateSystem, const StageRenderOptions& options)
{
    const QRectF area = bounds.normalized();
    painter.save();
    // Turns the y axis over within the area, so that it maps onto itself: with a top of 0 and a
    // bottom of 100, y = 10 lands at 100 - 10 = 90. The translation must precede the scaling, or
    // the offset would be mirrored as well.
    if (coordinateSystem == RenderCoordinateSystem::bottomLeft) {
        painter.translate(0, area.top() + area.bottom());
        painter.scale(1, -1);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    if (options.drawWorkspace) painter.fillRect(area, render::palette().workspace);

    const StageViewport viewport = StageRenderer::viewport(project, area, options);
    if (options.drawHeader) {
        // The header stays put while the stage pans; on the workspace it also
        // keeps the unzoomed stage's width.
        const StageViewport headerViewport(area, project.stage.size, headerFor(options), marginFor(options),
                                           options.drawWorkspace ? 1 : options.zoomFactor, {});
        drawHeader(project, headerViewport, area, options.drawWorkspace, painter);
    }

    painter.save();
    // Keeps a zoomed or panned stage from painting over the header, which is already drawn by now.
    // Bounds lower than the band give an empty clip instead of one with negative height. This clip
    // is also what drawItems uses to pass over symbols.
    if (options.drawWorkspace && options.drawHeader)
        painter.setClipRect(QRectF(area.left(), area.top() + headerBand, area.width(),
                                   std::max<qreal>(area.height() - headerBand, 0)),
                            Qt::IntersectClip);
    drawStage(project.stage, viewport, options.drawStageShadow, painter);
    drawItems(project, paintOrder(project), viewport, embeddedAssets, selectedItemIDs, options, painter);
    // Painted even when drawItems ended early on cancellation, so its presence does not show that
    // the picture is complete.
    drawAudienceMarker(project.stage.audienceEdge, viewport, painter);
    painter.restore();
    painter.restore();
}

// Runs the item pass alone, without background, stage or header. The caller supplies the items
// already filtered and in paint order, and the viewport that any given labels were placed for.
void StageRenderer::drawSymbols(const RivoraProject& project, const QList<PlotItem>& items, QPainter& painter,
                                const StageViewport& viewport, const EmbeddedAssetFiles& embeddedAssets,
                                const QSet<QUuid>& selectedItemIDs, const SelectionHandleStyle& handleStyle,
                                const std::shared_ptr<const PlacedLabelSet>& labels)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    StageRenderOptions options;
    options.drawSelection = true;
    options.handleStyle = handleStyle;
    options.labels = labels;
    drawItems(project, items, viewport, embeddedAssets, selectedItemIDs, options, painter);
    painter.restore();
}

// Uses the same order and viewport as draw, so the result can be handed to it as the labels option
// when project, bounds and layout options are the same. A null result means the placement was
// cancelled.
std::shared_ptr<const PlacedLabelSet> StageRenderer::placeLabels(
    const RivoraProject& project, const QRectF& bounds, const StageRenderOptions& options,
    const std::shared_ptr<const PlacedLabelSet>& previous, const std::atomic<bool>* cancelled)
{
    return placeLabelSet(paintOrder(project), viewport(project, bounds.normalized(), options), previous,
                         cancelled);
}

bool StageRenderer::labelsFit(const PlacedLabelSet& labels, const RivoraProject& project,
                              const QRectF& bounds, const StageRenderOptions& options)
{
    return labelSetFits(labels, paintOrder(project), viewport(project, bounds.normalized(), options));
}

void StageRenderer::drawSelection(const QList<PlotItem>& items, QPainter& painter,
                                  const StageViewport& viewport, const QSet<QUuid>& selectedItemIDs,
                                  const SelectionHandleStyle& handleStyle)
{
    if (selectedItemIDs.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const PlotItem& item : items)
        if (selectedItemIDs.contains(item.id)) drawSelectionHandles(item, viewport, handleStyle, painter);
    painter.restore();
}

// Shares its geometry with label placement, so both agree on the space a turned item takes up.
QRectF StageRenderer::visualBounds(const PlotItem& item, const StageViewport& viewport)
{
    return legendGeometry(item, viewport).visualBounds;
}

} // namespace rivora
