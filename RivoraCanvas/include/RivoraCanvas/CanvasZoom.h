#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>

namespace rivora {

// The zoom range and steps of the editing canvas, and the arithmetic of its
// pan. Zoom factors are plain ratios (1 = the stage fits the view); pans are
// in view points.
namespace CanvasZoom {

inline constexpr qreal minimum = 0.25;
inline constexpr qreal maximum = 4.0;
// The steps of Zoom In and Zoom Out, ascending. 0.33 and 0.67 are exact.
inline constexpr std::array<qreal, 11> stops{0.25, 0.33, 0.5, 0.67, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

// The value within [minimum, maximum]; a value that is not finite gives 1.
qreal clamped(qreal value);

// The next stop above `from` (a value within 0.005 below a stop counts as on
// it); `maximum` when there is none or `from` is not a number.
qreal zoomedIn(qreal from);
// The next stop below `from`, with the same allowance; `minimum` when there is none.
qreal zoomedOut(qreal from);

// The zoom read-out: the whole percentage, halves away from zero, with "%".
// Below the range reads as 25%, above as 400%, a value that is not finite as 100%.
QString percentageText(qreal value);

// The pan that keeps the stage point under the pointer in place when the zoom
// changes from `from` to `to`. `pointerOffset` is the pointer relative to the
// centre of the unpanned stage rectangle. The pan comes back unchanged when
// `from` is not a positive finite number or `to` is not finite.
QPointF anchoredPan(const QPointF& pan, const QPointF& pointerOffset, qreal from, qreal to);

// How far the stage may be panned from its centred place along one axis: half
// the overhang of the stage and its margins over the viewport, or 0 when the
// overhang is 0.5 point or less (or not finite).
qreal panLimit(qreal stageExtent, qreal viewportExtent, qreal margin);

// The pan clamped per axis to ±panLimit; a component that is not a number
// becomes the lower limit.
QPointF clampedPan(const QPointF& pan, const QSizeF& stageSize, const QSizeF& viewportSize, qreal margin);

} // namespace CanvasZoom

} // namespace rivora
