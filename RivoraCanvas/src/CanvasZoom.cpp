/*
 * Holds the arithmetic for zoom steps, the zoom label and pan limits, without any state of its
 * own. A zoom change clamps the factor first, then derives the pan that keeps the pointer's spot
 * in place, and finally limits that pan to the stage's overhang.
 */
#include <RivoraCanvas/CanvasZoom.h>

#include <algorithm>
#include <cmath>

namespace rivora {

qreal CanvasZoom::clamped(qreal value)
{
    if (!std::isfinite(value)) return 1.0;
    return std::min(std::max(value, minimum), maximum);
}

qreal CanvasZoom::zoomedIn(qreal from)
{
    // The slack skips a stop the zoom has practically reached: from 0.998 a stop at 1 is passed
    // over. The first hit is the nearest because the stops are in ascending order.
    const qreal v = from + 0.005;
    for (const qreal stop : stops)
        if (stop > v) return stop;
    return maximum;
}

qreal CanvasZoom::zoomedOut(qreal from)
{
    const qreal v = from - 0.005;
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (*it < v) return *it;
    return minimum;
}

QString CanvasZoom::percentageText(qreal value)
{
    qreal percent = 100;
    if (std::isfinite(value)) percent = value < minimum ? minimum * 100 : std::min(value, maximum) * 100;
    return QString::number(qint64(std::round(percent))) + QLatin1Char('%');
}

QPointF CanvasZoom::anchoredPan(const QPointF& pan, const QPointF& pointerOffset, qreal from, qreal to)
{
    if (!(from > 0) || !std::isfinite(from) || !std::isfinite(to)) return pan;
    const qreal r = to / from;
    // Both offsets count from the unpanned centre. Pan 10, pointer 50 and a zoom from 1 to 2 give
    // 50 - 40 * 2 = -30.
    return pointerOffset - (pointerOffset - pan) * r;
}

qreal CanvasZoom::panLimit(qreal stageExtent, qreal viewportExtent, qreal margin)
{
    // Stage 1000, margin 20 and viewport 800 leave 240, so the pan may go 120 either way.
    const qreal e = stageExtent + 2 * margin - viewportExtent;
    // An endless overhang would let the pan run off to infinity.
    if (!(e > 0.5) || !std::isfinite(e)) return 0;
    return e / 2;
}

namespace {

qreal clampedComponent(qreal value, qreal limit)
{
    // std::max keeps its first argument when the comparison fails, so a
    // component that is not a number becomes -limit here.
    const qreal raised = std::isnan(value) ? -limit : std::max(value, -limit);
    return std::min(raised, limit);
}

} // namespace

QPointF CanvasZoom::clampedPan(const QPointF& pan, const QSizeF& stageSize, const QSizeF& viewportSize,
                               qreal margin)
{
    const qreal limitX = panLimit(stageSize.width(), viewportSize.width(), margin);
    const qreal limitY = panLimit(stageSize.height(), viewportSize.height(), margin);
    return {clampedComponent(pan.x(), limitX), clampedComponent(pan.y(), limitY)};
}

} // namespace rivora
