#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tarvelo {

// The text styles the production data views share.
namespace ProductionStyle {

// A label that shows its text as it is, never as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Secondary text: the window text colour at opacity 0.6, so that it reads on
// light and dark windows alike.
void makeSecondary(QWidget* widget);
// Caption size: the widget's font at 85 %.
void makeCaption(QWidget* widget);

} // namespace ProductionStyle

} // namespace tarvelo
