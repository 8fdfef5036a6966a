#pragma once

// Catalogue symbols drawn once into small images and reused while their
// size, turn and sub-pixel position on the device stay the same, so that a
// redraw of a large plot does not stroke every symbol's paths again.

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace rivora::render {

// Draws `local` (centred on the painter's origin) through `draw`, or from a
// cached image of what `draw` painted before under the same device transform
// up to a sixteenth of a pixel. Falls back to calling `draw` directly on
// vector devices (PDF, printers), and for large symbols.
void drawSymbolSprite(QPainter& painter, const QString& assetID, const QRectF& local,
                      const std::function<void(QPainter&)>& draw);

// Switches reuse off (tests compare against direct drawing) or on again.
void setSymbolSpritesEnabled(bool enabled);

// Forgets every cached symbol image (for tests).
void clearSymbolSprites();

} // namespace rivora::render
