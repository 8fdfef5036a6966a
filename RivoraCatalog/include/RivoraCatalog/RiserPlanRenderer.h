#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace rivora {

// Draws a riser (a stage platform) seen from above: a lightly tinted deck, a
// strong outline, a faint inner edge and a dot at each inner corner. Unlike
// the other symbol drawers it works in the rectangle's own units, so its lines
// keep their width whatever the riser's size.
namespace RiserPlanRenderer {

// Draws into `rect` (in the painter's current user space). Draws nothing for
// an empty rectangle; leaves the painter's state as it found it.
void draw(const QRectF& rect, QPainter& painter, const QColor& outlineColor);

} // namespace RiserPlanRenderer
} // namespace rivora
