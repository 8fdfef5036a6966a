/*
 * Pure functions that turn pointer input, view and screen sizes and titles into zoom factors,
 * image and window sizes and file names, with no state shared between calls.
 */
#include "preview3d/Stage3DPreviewRules.h"

#include <RivoraRendering/Stage3DCamera.h>

#include <QLineF>

#include <algorithm>

namespace tarvelo::preview3d {

double clampedZoom(double zoom, double factor)
{
    return std::clamp(zoom * factor, rivora::Stage3DCamera::minimumZoom, rivora::Stage3DCamera::maximumZoom);
}

double wheelZoomFactor(double points)
{
    return std::exp(-0.012 * points);
}

double pinchZoomFactor(double magnification)
{
    return std::exp(-magnification);
}

bool isClick(QPointF pressed, QPointF released)
{
    return QLineF(pressed, released).length() <= clickThreshold;
}

double aspectRatio(QSizeF viewSize)
{
    return viewSize.width() / std::max(viewSize.height(), 1.0);
}

QSizeF framingSize(std::optional<QSizeF> viewSize)
{
    return viewSize.value_or(QSizeF(1024, 640));
}

QSizeF captureSize(std::optional<QSizeF> viewSize)
{
    const double a = aspectRatio(framingSize(viewSize));
    constexpr double width = 2400;
    double height = 0;
    // 2400 / 3 is 800, so wider views keep that height. Below 0.5, which takes in a width of zero,
    // the division is skipped. A 1024 x 640 view gives 1.6 and a height of 1500.
    if (a >= 3)
        height = 800;
    else if (a < 0.5)
        height = 4096;
    else
        height = std::min(width / a, 4096.0);
    return {width, height};
}

QSize windowSize(std::optional<QRect> availableGeometry)
{
    if (!availableGeometry) return {1060, 740};
    return {std::min(availableGeometry->width() - 80, 1060), std::min(availableGeometry->height() - 80, 740)};
}

QString suggestedImageFileName(const QString& title)
{
    static const QString suffix = QStringLiteral("-3D.png");
    constexpr qsizetype maximumBytes = 255;
    QString stem;
    for (const QChar c : title) {
        if (c == u'/' || c == u':')
            stem += u'-';
        else if (c.category() != QChar::Other_Control)
            stem += c;
    }
    // The suffix takes 7 bytes, which leaves 248 for the stem.
    const qsizetype budget = maximumBytes - suffix.toUtf8().size();
    // Drop whole characters from the end until the name fits.
    while (stem.toUtf8().size() > budget) {
        // UTF-16 holds a character such as an emoji in two units. Once the low one is chopped, the
        // high one left at the end has to go too.
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    return stem + suffix;
}

} // namespace tarvelo::preview3d
