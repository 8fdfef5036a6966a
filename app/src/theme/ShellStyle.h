#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace tarvelo {

// The few fixed colours and the section label of the welcome window, the
// new-project sheet and the settings window.
namespace ShellStyle {

QColor accent();
QColor amber();
QColor ink();
// The accent colour at the given opacity.
QColor accent(double opacity);

// A section title: upper case, small bold letters spaced apart, in the
// accent colour.
QLabel* makeSectionLabel(const QString& title, QWidget* parent = nullptr);

// A label in the caption style: small text in the secondary colour.
QLabel* makeCaption(const QString& text, QWidget* parent = nullptr);

} // namespace ShellStyle

} // namespace tarvelo
