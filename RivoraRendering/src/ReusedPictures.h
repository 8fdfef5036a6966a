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

// When a picture drawn afresh is kept for the next time: the second time it
// is drawn lately (a picture drawn once only is not kept), or at once (one
// drawn ahead for the loop that draws it next).
enum class PictureKeeping { onSecondSight, always };

// Draws `local` (centred on the painter's origin) through `draw`, or from a
// cached image of what `draw` painted for the same `key` and size before,
// under the same device transform up to a sixteenth of a pixel. Calls `draw`
// directly on vector devices (PDF, printers) and for large pictures.
// Returns whether it drew the picture afresh, cached or not. `drawer`, when
// not 0, names what draws the picture (a symbol, a label): a picture is
// seen a second time only when another drawer draws it, not when the same
// one is drawn again in the next frame.
bool drawReusedPicture(QPainter& painter, const QString& key, const QRectF& local,
                       const std::function<void(QPainter&)>& draw,
                       PictureKeeping keeping = PictureKeeping::onSecondSight, size_t drawer = 0);

// Switches reuse off (tests compare against direct drawing) or on again.
void setPictureReuseEnabled(bool enabled);
bool isPictureReuseEnabled();

// Forgets every cached picture (for tests).
void clearReusedPictures();

} // namespace rivora::render
