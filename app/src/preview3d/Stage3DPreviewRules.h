#pragma once

// The fixed numbers and small rules of the 3D preview window: zoom steps and
// limits, the click threshold, the export image size, the window size and the
// suggested file name of a saved image.

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cmath>
#include <optional>

namespace tarvelo::preview3d {

// Zoom is a distance factor: below 1 is closer.
inline const double zoomInButtonFactor = std::exp(-0.2);
inline const double zoomOutButtonFactor = std::exp(0.2);
inline const double zoomInKeyFactor = std::exp(-0.15);
inline const double zoomOutKeyFactor = std::exp(0.15);
// One arrow key press orbits like a drag of this many points.
constexpr double arrowKeyOrbitStep = 18;
// A press and release whose pointer moved at most this far is a click.
constexpr double clickThreshold = 3;

// The new zoom after multiplying by `factor`, kept within the camera's limits.
double clampedZoom(double zoom, double factor);
// Zoom factor of a wheel turn of `points` (forward is positive and zooms in).
double wheelZoomFactor(double points);
// Zoom factor of a pinch of `magnification` (spreading is positive and zooms in).
double pinchZoomFactor(double magnification);
bool isClick(QPointF pressed, QPointF released);

// Width over height, with the height taken as at least 1.
double aspectRatio(QSizeF viewSize);
// The size a view has for framing and capture; 1024 x 640 without a view.
QSizeF framingSize(std::optional<QSizeF> viewSize);
// The export image size for a view: 2400 wide, height by the view's shape.
QSizeF captureSize(std::optional<QSizeF> viewSize);

// The window size within a screen's available area.
QSize windowSize(std::optional<QRect> availableGeometry);

// The suggested name of a saved image: the title with slashes and colons
// turned into "-" and control characters dropped, followed by "-3D.png",
// shortened so that the whole name stays within 255 bytes of UTF-8.
QString suggestedImageFileName(const QString& title);

} // namespace tarvelo::preview3d
