/*
 * Creates plain-text labels and restyles existing widgets by changing a copy of their palette or
 * font and setting it back.
 */
#include "production/ProductionStyle.h"

#include <QLabel>

namespace tarvelo::ProductionStyle {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeSecondary(QWidget* widget)
{
    QPalette colors = widget->palette();
    QColor color = colors.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    colors.setColor(QPalette::WindowText, color);
    widget->setPalette(colors);
}

// Shrinks the current size, so repeated calls add up: 10 points become 8.5, then about 7.2.
void makeCaption(QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
}

} // namespace tarvelo::ProductionStyle
