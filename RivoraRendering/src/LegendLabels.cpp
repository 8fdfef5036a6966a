#include "ObstacleIndex.h"
#include "RenderStyle.h"
#include "ReusedPictures.h"
#include "StageRendererPasses.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace rivora {

namespace {

constexpr qreal labelGap = 3;
constexpr qreal textAllowance = 6;
constexpr qreal lineAllowance = 2;
constexpr qreal minimumLabelWidth = 24;
constexpr qreal maximumLabelWidth = 260;
constexpr qreal minimumLabelHeight = 14;
constexpr qreal hostAreaMinimum = 4;
constexpr qreal minimumFontSize = 9;
// Labels are never set larger than the largest label scale a stored project may hold.
constexpr qreal maximumFontSize = 1000;
constexpr QFont::Weight labelWeight = QFont::Medium;

qreal labelFontSize(double labelScale)
{
    const qreal size = labelScale * 10;
    if (!std::isfinite(size) || size < minimumFontSize) return minimumFontSize;
    return std::min(size, maximumFontSize);
}

// The raster engine hands a long antialiased line to worker threads, which
// costs far more than the line itself; on raster devices the line is drawn
// as abutting pieces short enough to stay on the calling thread.
void drawLeaderLine(QPainter& painter, const QPointF& start, const QPointF& end)
{
    constexpr qreal longestPiece = 32; // device pixels
    const QPaintEngine* engine = painter.paintEngine();
    const qreal length = painter.deviceTransform().map(QLineF(start, end)).length();
    if (!engine || engine->type() != QPaintEngine::Raster || !(length > longestPiece) ||
        !std::isfinite(length)) {
        painter.drawLine(start, end);
        return;
    }
    const int pieces = std::min(1024, int(std::ceil(length / longestPiece)));
    const QPointF step = (end - start) / pieces;
    for (int i = 0; i < pieces; ++i)
        painter.drawLine(start + step * i, i + 1 == pieces ? end : start + step * (i + 1));
}

} // namespace

StageRenderer::LegendGeometry StageRenderer::legendGeometry(const PlotItem& item,
                                                            const StageViewport& viewport)
{
    const QRectF rect = viewport.screenRect(item);
    const qreal theta = item.rotationDegrees * std::numbers::pi / 180;
    const qreal c = std::abs(std::cos(theta));
    const qreal s = std::abs(std::sin(theta));
    const qreal w = std::abs(rect.width());
    const qreal h = std::abs(rect.height());
    const qreal vw = c * w + s * h;
    const qreal vh = s * w + c * h;
    const QPointF centre = rect.center();
    return {item, rect, QRectF(centre.x() - vw / 2, centre.y() - vh / 2, vw, vh)};
}

QList<StageRenderer::PlacedLabel> StageRenderer::placeLegendLabels(const QList<PlotItem>& items,
                                                                   const StageViewport& viewport)
{
    QList<PlacedLabel> result;
    if (items.isEmpty()) return result;

    // Risers are placed first so that the symbols standing on them avoid their labels.
    std::vector<LegendGeometry> geometries;
    geometries.reserve(size_t(items.size()));
    for (const PlotItem& item : items)
        if (item.kind == PlotItemKind::riser) geometries.push_back(legendGeometry(item, viewport));
    const size_t riserCount = geometries.size();
    for (const PlotItem& item : items)
        if (item.kind != PlotItemKind::riser) geometries.push_back(legendGeometry(item, viewport));

    const QRectF stageRect = viewport.stageRect().normalized();
    // A riser's label avoids every symbol; other labels avoid every symbol but
    // the risers they may stand on. Both lists end with the labels placed so far.
    legend::ObstacleGrid riserObstacles(stageRect);
    legend::ObstacleGrid symbolObstacles(stageRect);
    for (const PlotItem& item : items) {
        const LegendGeometry g = legendGeometry(item, viewport);
        riserObstacles.add(g.visualBounds);
        if (item.kind != PlotItemKind::riser) symbolObstacles.add(g.visualBounds);
    }

    for (size_t index = 0; index < geometries.size(); ++index) {
        const LegendGeometry& g = geometries[index];
        if (!g.item.style.labelVisible) continue;
        QString text = g.item.legendText();
        if (text.isEmpty()) continue;

        const qreal fontSize = labelFontSize(g.item.style.labelScale);
        const qreal textWidth = render::textWidth(text, fontSize, labelWeight);
        const render::TextMetrics line = render::metrics(fontSize, labelWeight);
        const QSizeF labelSize(
            std::min(std::max(std::ceil(textWidth) + textAllowance, minimumLabelWidth), maximumLabelWidth),
            std::max(std::ceil(line.ascent + line.descent) + lineAllowance, minimumLabelHeight));

        QRectF allowed = stageRect;
        std::optional<ItemLegendLayout::HostFootprint> footprint;
        const bool isRiser = index < riserCount;
        if (!isRiser) {
            const LegendGeometry* host = nullptr;
            qreal hostArea = 0;
            const QPointF centre = g.rect.center();
            for (size_t r = 0; r < riserCount; ++r) {
                const LegendGeometry& riser = geometries[r];
                // The turned rectangle lies within the visual bounds: a cheap first test.
                if (!riser.visualBounds.adjusted(-1, -1, 1, 1).contains(centre)) continue;
                const ItemLegendLayout::HostFootprint candidate{riser.rect, riser.item.rotationDegrees};
                if (!candidate.contains(centre)) continue;
                const qreal area = std::abs(riser.rect.width() * riser.rect.height());
                if (!host || area < hostArea) {
                    host = &riser;
                    hostArea = area;
                }
            }
            if (host) {
                const QRectF onStage = host->visualBounds.intersected(stageRect);
                if (onStage.width() > hostAreaMinimum && onStage.height() > hostAreaMinimum)
                    allowed = onStage;
                footprint = ItemLegendLayout::HostFootprint{host->rect, host->item.rotationDegrees};
            }
        }

        const ItemLegendLayout::Placement placement =
            legend::place(g.visualBounds, labelSize, allowed, labelGap, footprint,
                          isRiser ? static_cast<const legend::Obstacles&>(riserObstacles) : symbolObstacles);
        riserObstacles.add(placement.rect);
        symbolObstacles.add(placement.rect);
        result.append({std::move(text), fontSize, placement});
    }
    return result;
}

void StageRenderer::drawLegendLabels(const QList<PlotItem>& items, const StageViewport& viewport,
                                     QPainter& painter)
{
    for (const PlacedLabel& label : placeLegendLabels(items, viewport))
        drawLabelPlate(label.text, label.placement, painter, label.fontSize);
}

void StageRenderer::drawLabelPlate(const QString& text, const ItemLegendLayout::Placement& placement,
                                   QPainter& painter, qreal fontSize)
{
    const render::Palette& colors = render::palette();
    static const QPen leaderPen(render::withAlpha(colors.ink, 0.3), 0.5, Qt::SolidLine, Qt::FlatCap);
    static const QBrush plateBrush(render::withAlpha(colors.paper, 0.85));

    // Only the pen changes; it is put back afterwards.
    const QPen pen = painter.pen();
    if (placement.leaderLine) {
        painter.setPen(leaderPen);
        drawLeaderLine(painter, placement.leaderLine->start, placement.leaderLine->end);
    }
    painter.setPen(pen);

    // Plate and text are drawn about the plate's centre, so that the picture
    // of a label can be reused wherever the same text lands.
    const QPointF centre = placement.rect.center();
    const QRectF local = placement.rect.translated(-centre);
    const QTransform world = painter.worldTransform();
    painter.translate(centre);
    const QString key = QStringLiteral("label\n%1\n").arg(fontSize) + text;
    render::drawReusedPicture(painter, key, local, [&](QPainter& target) {
        const QBrush previous = target.brush();
        const QPen previousPen = target.pen();
        target.setPen(Qt::NoPen);
        target.setBrush(plateBrush);
        target.drawRoundedRect(local, 2, 2);
        target.setBrush(previous);
        target.setPen(previousPen);
        render::drawText(target, text, local.adjusted(3, 1, -3, -1), fontSize, labelWeight, colors.ink,
                         Qt::AlignHCenter);
    });
    painter.setWorldTransform(world);
}

} // namespace rivora
