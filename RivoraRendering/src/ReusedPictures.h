#pragma once

// Catalogue symbols and label plates drawn once into small images and reused
// while their size, turn and sub-pixel position on the device stay the same,
// so that a redraw of a large plot does not stroke every symbol's paths and
// lay out every label's text again.

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace rivora::render {

// Draws `local` (centred on the painter's origin) through `draw`, or from a
// cached image of what `draw` painted for the same `key` and size before,
// under the same device transform up to a sixteenth of a pixel. Calls `draw`
// directly on vector devices (PDF, printers) and for large pictures.
// Returns whether it drew the picture afresh, cached or not.
bool drawReusedPicture(QPainter& painter, const QString& key, const QRectF& local,
                       const std::function<void(QPainter&)>& draw);

// Switches reuse off (tests compare against direct drawing) or on again.
void setPictureReuseEnabled(bool enabled);
bool isPictureReuseEnabled();

// Forgets every cached picture (for tests).
void clearReusedPictures();

} // namespace rivora::render
