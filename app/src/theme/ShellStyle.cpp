/*
 * Holds the shell's fixed colours and builds labels from a copied font and palette that are
 * changed and set back.
 */
#include "theme/ShellStyle.h"

#include <QLabel>
#include <QPalette>

namespace tarvelo::ShellStyle {

QColor accent()
{
    return QColor::fromRgbF(0.0f, 0.79f, 0.65f);
}

QColor accent(double opacity)
{
    QColor color = accent();
    color.setAlphaF(float(opacity));
    return color;
}

QColor amber()
{
    return QColor::fromRgbF(0.96f, 0.61f, 0.15f);
}

QColor ink()
{
    return QColor::fromRgbF(0.02f, 0.12f, 0.16f);
}

QLabel* makeSectionLabel(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title.toUpper(), parent);
    QFont font = label->font();
    // A 12 pt font gives 9.6; a 9 pt one would give 7.2 and is raised to 7.5, as is a font set in
    // pixels, whose point size is -1.
    font.setPointSizeF(std::max(7.5, font.pointSizeF() * 0.8));
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, accent());
    label->setPalette(palette);
    return label;
}

QLabel* makeCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.5, font.pointSizeF() * 0.85));
    label->setFont(font);
    QPalette palette = label->palette();
    // Taken from the label's own palette, so the grey fits a light or a dark theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}

} // namespace tarvelo::ShellStyle
