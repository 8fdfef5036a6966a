#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>

#include <QRectF>

class QPainter;

namespace rivora {

// A simpler drawer of built-in shapes: one stroked outline, in the colour of
// the painter's current pen, for fourteen shapes; the others draw nothing.
// Same 100 × 100 design space as ProfessionalSymbolRenderer.
namespace SymbolPathRenderer {

// Strokes the outline of `shape` into `rect`. Draws nothing for an empty
// rectangle; leaves the painter's state as it found it.
void draw(BuiltInSymbolShape shape, const QRectF& rect, QPainter& painter);

} // namespace SymbolPathRenderer
} // namespace rivora
