/*
 * Turns a bundled SVG into a pixmap by rewriting its colour in the source text before rendering;
 * `icon` combines two such pixmaps, for ratios 1 and 2.
 */
#include "onboarding/SymbolImages.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace tarvelo::SymbolImages {

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/tarvelo/icons/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

bool exists(const QString& name)
{
    return QFile::exists(resourcePath(name));
}

QPixmap pixmap(const QString& name, const QColor& color, int side, qreal ratio)
{
    QFile file(resourcePath(name));
    if (side <= 0 || !file.open(QIODevice::ReadOnly)) return {};
    // The drawings are black on clear; white parts (a tick inside a disc)
    // stay white.
    QByteArray svg = file.readAll();
    // HexRgb leaves out the alpha, so a translucent colour takes effect through the painter's
    // opacity below.
    svg.replace("#000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // A side of 20 at ratio 2 gives 40 by 40 pixels, still painted in coordinates 0 to 20 because
    // the pixmap carries the ratio.
    QPixmap result(QSize(side, side) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
    return result;
}

QIcon icon(const QString& name, const QColor& color, int side)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, side, 1));
    result.addPixmap(pixmap(name, color, side, 2));
    return result;
}

} // namespace tarvelo::SymbolImages
