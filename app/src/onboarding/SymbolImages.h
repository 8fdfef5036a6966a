#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tarvelo {

// The onboarding views' symbols ("sparkles", "checkmark.circle.fill", …) are
// small SVG drawings bundled with the program, drawn in one colour.
namespace SymbolImages {

// The symbol `name` drawn `side` points square in `color` at `ratio` device
// pixels per point; an empty pixmap when the program has no such symbol.
QPixmap pixmap(const QString& name, const QColor& color, int side, qreal ratio = 1);
QIcon icon(const QString& name, const QColor& color, int side);
bool exists(const QString& name);

} // namespace SymbolImages

} // namespace tarvelo
