#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>

#include <QColor>
#include <QRectF>

class QPainter;

namespace rivora {

// Draws every built-in symbol shape as line art in one colour: a top-down
// pictogram of a stand, a wedge, an amplifier, a drum kit, a performer and so
// on. Each shape is designed in a 100 × 100 space centred on the target
// rectangle and scaled to it (non-uniformly, so a shape always fills its
// rectangle). In a painter whose y axis points down the pictograms stand
// upright. Risers are drawn by RiserPlanRenderer.
namespace ProfessionalSymbolRenderer {

// Draws `shape` into `rect` (in the painter's current user space). Draws
// nothing for an empty rectangle; leaves the painter's state as it found it.
void draw(BuiltInSymbolShape shape, const QRectF& rect, QPainter& painter, const QColor& color);

} // namespace ProfessionalSymbolRenderer
} // namespace rivora
