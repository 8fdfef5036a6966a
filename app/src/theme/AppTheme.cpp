/*
 * Supplies the shared colours and the small widgets built from them: section labels, eliding
 * labels, pane headers, empty states and cards. Fonts are derived from the application font and
 * secondary text from the widget's palette, both read while a widget is being constructed.
 * Backgrounds and hairlines are painted by hand in the paint events, where the separator and
 * palette colours are looked up anew each time. The constructors set fonts before they measure or
 * elide text, an order that has to be kept.
 */
#include "theme/AppTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvelo {

namespace AppTheme {

namespace {

QColor srgb(double red, double green, double blue, double opacity = 1)
{
    // Components and opacity run from 0 to 1.
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

} // namespace

const QColor& accent()
{
    static const QColor color = srgb(0, 0.79, 0.65);
    return color;
}
const QColor& blue()
{
    static const QColor color = srgb(0.12, 0.42, 0.92);
    return color;
}
const QColor& ink()
{
    static const QColor color = srgb(0.02, 0.12, 0.16);
    return color;
}
const QColor& paper()
{
    static const QColor color = srgb(0.975, 0.97, 0.94);
    return color;
}
const QColor& workspace()
{
    static const QColor color = srgb(0.055, 0.085, 0.115);
    return color;
}
const QColor& amber()
{
    static const QColor color = srgb(0.96, 0.61, 0.15);
    return color;
}
QColor separator()
{
    QColor color = QApplication::palette().color(QPalette::Mid);
    // Replaces whatever opacity the palette colour had; it does not multiply it.
    color.setAlphaF(0.55f);
    return color;
}
const QColor& blueTint()
{
    static const QColor color = [] {
        // Works on a copy, so the shared blue keeps its full opacity.
        QColor tint = blue();
        tint.setAlphaF(0.2f);
        return tint;
    }();
    return color;
}

} // namespace AppTheme

namespace {

QFont sizedFont(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Secondary text: the text colour, half see-through, so that it reads on
// light and dark windows alike.
QColor secondaryText(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

// The symbol named by the icon theme, drawn in one colour; a plain ring when
// the theme has no such symbol.
QPixmap tintedSymbol(const QString& name, int side, const QColor& color, qreal devicePixelRatio)
{
    // The size is in device pixels: side 24 at ratio 2 gives 48 by 48. With the ratio set on the
    // pixmap, the painter below still works in units of 0 to 24.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels. The tinting below relies on the alpha around the symbol
    // being zero.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) {
        icon.paint(&painter, QRect(0, 0, side, side));
        // SourceIn keeps the shape already drawn and replaces its colour: the fill shows only
        // where the symbol has alpha, and its own opacity is multiplied by that alpha. With the
        // default mode the whole square would be filled.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(0, 0, side, side), color);
    } else {
        painter.setPen(QPen(color, 2));
        // Inset by 2 so that the pen, 2 wide and centred on the outline, stays inside: for side 24
        // the stroke reaches from 1 to 23. A dot 5 across marks the centre.
        painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), 2.5, 2.5);
    }
    return pixmap;
}

} // namespace

TarveloSectionLabel::TarveloSectionLabel(const QString& title, QWidget* parent) : QLabel(parent)
{
    // Plain Unicode upper-casing, the same in every locale.
    setText(title.toUpper());
    setTextFormat(Qt::PlainText);
    QFont font = sizedFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    setFont(font);
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, AppTheme::accent());
    setPalette(colors);
}

TarveloElidedLabel::TarveloElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The width is left entirely to the layout. The shown text changes with the width, so a width
    // that followed the text would feed back into the elision.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TarveloElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setToolTip(text);
    // The tool tip carries the whole text, while the label itself shows only what fits.
    updateElision();
}

QSize TarveloElidedLabel::minimumSizeHint() const
{
    // An empty text still takes one line.
    return {0, fontMetrics().height()};
}

void TarveloElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // What fits depends on the width, so the cut is worked out again at each resize.
    updateElision();
}

void TarveloElidedLabel::updateElision()
{
    setMinimumHeight(fontMetrics().height());
    // Cuts from the stored full text, never from the text on show, so that widening the label
    // brings the hidden part back. The width is kept from going below zero.
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, width())));
}

TarveloPaneHeader::TarveloPaneHeader(const QString& title, const std::optional<QString>& subtitle,
                                     QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paneHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("paneHeaderTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(sizedFont(14, QFont::Bold));
    texts->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new TarveloElidedLabel(this);
        m_subtitle->setObjectName(QStringLiteral("paneHeaderSubtitle"));
        // The font comes before setFullText below, which measures the text with it.
        m_subtitle->setFont(sizedFont(QApplication::font().pointSizeF() - 1, QFont::Normal));
        QPalette colors = m_subtitle->palette();
        colors.setColor(QPalette::WindowText, secondaryText(this));
        m_subtitle->setPalette(colors);
        m_subtitle->setFullText(*subtitle);
        texts->addWidget(m_subtitle);
    }
    // The texts take all the spare width, which pushes the trailing widget to the right edge.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // The fixed vertical policy holds the header at the height its contents ask for, so spare
    // height goes to its neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(false);
}

void TarveloPaneHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bar: the window colour a shade apart from the pane below it.
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(104));
    // Painted after the bar, on the bottom row of the widget, because the separator is see-through
    // and blends with what lies beneath it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::separator());
}

TarveloEmptyState::TarveloEmptyState(const QString& title, const QString& detail, const QString& systemImage,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(9);
    // This stretch and the equal one at the end share the spare height, which keeps the group
    // centred vertically.
    outer->addStretch(1);

    // A copy, so that the lower opacity does not reach the shared accent colour.
    QColor imageColor = AppTheme::accent();
    imageColor.setAlphaF(0.8f);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("emptyStateImage"));
    m_image->setPixmap(tintedSymbol(systemImage, 24, imageColor, devicePixelRatioF()));
    m_image->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_image, 0, Qt::AlignHCenter);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(sizedFont(QApplication::font().pointSizeF() + 1, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_title, 0, Qt::AlignHCenter);

    m_detail = new QLabel(detail, this);
    m_detail->setObjectName(QStringLiteral("emptyStateDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Set before the measuring below, since both the width and the wrapped height depend on this
    // font.
    m_detail->setFont(sizedFont(QApplication::font().pointSizeF() - 1, QFont::Normal));
    // As wide as the text on one line, at most 280 points; a longer text wraps
    // within that width and the label grows downward.
    const int naturalWidth = m_detail->fontMetrics().horizontalAdvance(detail) + 2;
    // A text 150 wide gets 152; one 400 wide is held to 280 and wraps.
    const int width = std::min(naturalWidth, maximumDetailWidth);
    // The size is fixed from the text given here; setting another text on the label later does not
    // resize it.
    m_detail->setFixedSize(width, m_detail->heightForWidth(width));
    QPalette colors = m_detail->palette();
    colors.setColor(QPalette::WindowText, secondaryText(this));
    m_detail->setPalette(colors);
    outer->addWidget(m_detail, 0, Qt::AlignHCenter);

    outer->addStretch(1);
}

TarveloCard::TarveloCard(QWidget* content, QWidget* parent) : QFrame(parent), m_content(content)
{
    setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    // Without content the card is still a padded, painted box.
    if (content) {
        content->setParent(this);
        layout->addWidget(content);
    }
}

void TarveloCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit inward, so that the border, 1 wide and centred on the path, fills whole pixels
    // at ratio 1 and is not clipped. A card 100 wide has its path from 0.5 to 99.5 and its stroke
    // from 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(AppTheme::separator(), 1));
    // The border goes on after the fill, which would otherwise cover its inner half. The painter
    // has no brush set, so this draws the outline alone.
    painter.drawPath(shape);
}

} // namespace tarvelo
