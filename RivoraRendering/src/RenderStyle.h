#pragma once

// The renderer's palette and its one way of drawing text, shared by every
// drawing pass of the stage renderer.

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;

namespace rivora::render {

struct Palette {
    QColor ink;
    QColor accent;
    QColor paper;
    QColor workspace;
};

// Made once per process on first use; read-only afterwards.
const Palette& palette();

// A palette colour at another alpha.
QColor withAlpha(const QColor& color, qreal alpha);

// The one font family every text of the renderer uses, chosen once, so that
// label layout and exports come out the same on every machine.
const QString& fontFamily();

// A font of the renderer's family whose size is `size` units of the painter's
// user space on `device` (or on the device-independent reference when null).
QFont font(qreal size, QFont::Weight weight, const class QPaintDevice* device = nullptr);

struct TextMetrics {
    qreal ascent = 0;
    qreal descent = 0; // positive, below the baseline
};

// Line metrics of the renderer's font, independent of any device.
TextMetrics metrics(qreal size, QFont::Weight weight);

// Width of `text` in the renderer's font, independent of any device. Results
// are remembered, so a text is measured once.
qreal textWidth(const QString& text, qreal size, QFont::Weight weight);

// `text` shortened with an ellipsis at its end so that it fits `width`.
QString elided(const QString& text, qreal size, QFont::Weight weight, qreal width);

// Draws a single line of text at the top of `rect`, aligned left, right or
// centred, truncated at its tail. The painter's state is saved and restored.
void drawText(QPainter& painter, const QString& text, const QRectF& rect, qreal size, QFont::Weight weight,
              const QColor& color, Qt::Alignment alignment);

} // namespace rivora::render
