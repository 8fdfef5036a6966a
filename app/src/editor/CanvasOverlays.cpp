/*
 * Draws and runs two small canvas overlays: a bar with the grid and zoom buttons, and a panel
 * about the selection. Both sit on the same kind of rounded dark plate and take their glyphs from
 * one function that draws them as shapes. The bar decides nothing itself: a click goes out as a
 * signal, and the look changes only when the state comes back through a setter. The selection
 * panel keeps the count, whether there are symbols, the actions view and the width, and a change
 * to one of them ends in refresh, which picks what is visible and resizes the panel.
 */
#include "editor/CanvasOverlays.h"

#include "theme/AppTheme.h"

#include <RivoraCanvas/CanvasZoom.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvelo {

namespace {

// The translucent dark plate under the overlays.
void paintPlate(QWidget& widget, qreal radius, qreal opacity, bool outlined)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side because a pen is centred on its path: in a widget 100
    // wide the edges run at 0.5 and 99.5, and the outline of width 1 fills the first and last
    // pixel columns without being clipped.
    const QRectF rect = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill(28, 34, 40);
    fill.setAlphaF(opacity);
    painter.setBrush(fill);
    QColor outline(255, 255, 255);
    outline.setAlphaF(outlined ? 0.16 : 0.0);
    painter.setPen(outlined ? QPen(outline, 1) : Qt::NoPen);
    painter.drawRoundedRect(rect, radius, radius);
}

// Paints the plate as its own background, so that child widgets placed in its layout appear on top
// of it.
class Plate final : public QWidget {
public:
    explicit Plate(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { paintPlate(*this, 8, 0.82, false); }
};

QToolButton* overlayButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    // A click on an overlay button leaves the keyboard focus where it was, so shortcuts and keys
    // keep going to the same widget.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(28);
    return button;
}

// The zoom buttons on the dark plate: white glyphs and caption, and a light
// tint under the pointer rather than the style's light panel, on which they
// would vanish.
QString zoomButtonStyle()
{
    // Hover and pressed hold at the same time during a click and weigh the same, so the pressed
    // rule has to come last to win. The alphas count up to 255: 38 is about 15 percent white, 64
    // about 25.
    return QStringLiteral("QToolButton { color: white; background: transparent; border: none; "
                          "border-radius: 5px; padding: 0 5px; }"
                          "QToolButton:hover { background: rgba(255, 255, 255, 38); }"
                          "QToolButton:pressed { background: rgba(255, 255, 255, 64); }");
}

QColor secondaryText()
{
    QColor color(255, 255, 255);
    color.setAlphaF(0.62);
    return color;
}

} // namespace

// Shapes are placed by fractions of the side in logical pixels, so one description serves every
// size. The pixmap holds side times ratio real pixels: side 14 at ratio 2 gives 28 by 28, still
// drawn in coordinates from 0 to 14.
QPixmap overlayGlyph(OverlayGlyph glyph, int side, const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    // The lower bound keeps small glyphs readable: side 14 would give 1.27 and gets 1.4, while
    // side 16 gives about 1.45 and keeps it.
    QPen pen(color, std::max(1.4, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    switch (glyph) {
    case OverlayGlyph::gridFilled:
    case OverlayGlyph::gridOutline: {
        // Four dots in two rows, centred at 0.3 and 0.7 of the side: at side 16 that is 4.8 and
        // 11.2, with a radius of 2.72.
        const qreal r = s * 0.17;
        // Without a brush the painter draws only the rings, which is the whole difference between
        // the two grid glyphs.
        if (glyph == OverlayGlyph::gridFilled) painter.setBrush(color);
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawEllipse(QPointF(s * (0.3 + 0.4 * column), s * (0.3 + 0.4 * row)), r, r);
        break;
    }
    case OverlayGlyph::minus:
        painter.drawLine(QPointF(s * 0.22, s / 2), QPointF(s * 0.78, s / 2));
        break;
    case OverlayGlyph::plus:
        painter.drawLine(QPointF(s * 0.22, s / 2), QPointF(s * 0.78, s / 2));
        painter.drawLine(QPointF(s / 2, s * 0.22), QPointF(s / 2, s * 0.78));
        break;
    case OverlayGlyph::cursorRays: {
        QPainterPath arrow;
        // The pointer's tip lies at 0.42 on both axes, and the three rays below start short of it
        // and run outwards to the top and left.
        arrow.moveTo(s * 0.42, s * 0.42);
        arrow.lineTo(s * 0.86, s * 0.62);
        arrow.lineTo(s * 0.64, s * 0.66);
        arrow.lineTo(s * 0.6, s * 0.88);
        arrow.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(arrow);
        painter.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.14, s * 0.14));
        painter.drawLine(QPointF(s * 0.3, s * 0.44), QPointF(s * 0.1, s * 0.48));
        painter.drawLine(QPointF(s * 0.44, s * 0.3), QPointF(s * 0.48, s * 0.1));
        break;
    }
    case OverlayGlyph::selectionPin: {
        QPen dashed = pen;
        dashed.setWidthF(std::max(1.0, s / 14));
        // Dash lengths count in pen widths. At side 14 the width is 1, so dash and gap are 2
        // logical pixels each before the round caps lengthen the dashes.
        dashed.setDashPattern({2, 2});
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.12, s * 0.12);
        // Back to the solid pen, or the pin would be dashed as well. Its stem starts at 0.55, just
        // where the head ends (0.42 + 0.13).
        painter.setPen(pen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(s / 2, s * 0.42), s * 0.13, s * 0.13);
        painter.drawLine(QPointF(s / 2, s * 0.55), QPointF(s / 2, s * 0.76));
        break;
    }
    }
    return pixmap;
}

// ---- CanvasControlBar ---------------------------------------------------------

CanvasControlBar::CanvasControlBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("canvasControls"));
    // Leaves the corners outside the rounded plate unfilled, so what lies behind the bar shows
    // there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);

    m_grid = overlayButton(this, QStringLiteral("gridLockingButton"));
    m_grid->setFixedSize(28, 28);
    m_grid->setIconSize(QSize(16, 16));
    m_grid->setAccessibleName(QStringLiteral("Grid Locking"));
    // Connected signal to signal: the button's look stays as it is until setGridLockingEnabled is
    // called with the new state.
    connect(m_grid, &QToolButton::clicked, this, &CanvasControlBar::gridLockingToggled);
    row->addWidget(m_grid);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(18);
    divider->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 40);"));
    row->addWidget(divider);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(2);
    m_zoomOut = overlayButton(this, QStringLiteral("zoomOutButton"));
    m_zoomOut->setToolTip(QStringLiteral("Zoom out (Ctrl+\u2212)"));
    m_zoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    m_zoomOut->setIcon(QIcon(overlayGlyph(OverlayGlyph::minus, 14, Qt::white, devicePixelRatioF())));
    m_zoomOut->setStyleSheet(zoomButtonStyle());
    connect(m_zoomOut, &QToolButton::clicked, this, &CanvasControlBar::zoomOutRequested);
    zoomRow->addWidget(m_zoomOut);

    m_zoomToFit = overlayButton(this, QStringLiteral("zoomToFitButton"));
    m_zoomToFit->setToolTip(
        QStringLiteral("Zoom to Fit (Ctrl+0). Pinch or Ctrl-scroll to zoom at the pointer."));
    m_zoomToFit->setAccessibleName(QStringLiteral("Zoom to Fit"));
    // A lower bound on the width, so that a short percentage does not shrink the button and pull
    // the zoom-in button along.
    m_zoomToFit->setMinimumWidth(38);
    QFont caption = m_zoomToFit->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    m_zoomToFit->setFont(caption);
    m_zoomToFit->setStyleSheet(zoomButtonStyle());
    connect(m_zoomToFit, &QToolButton::clicked, this, &CanvasControlBar::zoomToFitRequested);
    zoomRow->addWidget(m_zoomToFit);

    m_zoomIn = overlayButton(this, QStringLiteral("zoomInButton"));
    m_zoomIn->setToolTip(QStringLiteral("Zoom in (Ctrl++)"));
    m_zoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    m_zoomIn->setIcon(QIcon(overlayGlyph(OverlayGlyph::plus, 14, Qt::white, devicePixelRatioF())));
    m_zoomIn->setStyleSheet(zoomButtonStyle());
    connect(m_zoomIn, &QToolButton::clicked, this, &CanvasControlBar::zoomInRequested);
    zoomRow->addWidget(m_zoomIn);
    row->addLayout(zoomRow);

    // Going through the setters gives the glyph, texts and enabled states a first value. Both need
    // the buttons, so this stays at the end.
    setGridLockingEnabled(true);
    setZoom(1);
}

void CanvasControlBar::setGridLockingEnabled(bool enabled)
{
    m_gridLocking = enabled;
    const QColor accent = AppTheme::accent();
    m_grid->setIcon(QIcon(overlayGlyph(enabled ? OverlayGlyph::gridFilled : OverlayGlyph::gridOutline, 16,
                                       enabled ? accent : secondaryText(), devicePixelRatioF())));
    QColor background = accent;
    background.setAlphaF(0.16);
    // The style sheet gets the alpha as a whole number up to 255, so the accent's 0.16 becomes
    // 40.8 and is rounded to 41.
    m_grid->setStyleSheet(
        enabled ? QStringLiteral("QToolButton { background: rgba(%1, %2, %3, %4); border: none; "
                                 "border-radius: 5px; }")
                      .arg(background.red())
                      .arg(background.green())
                      .arg(background.blue())
                      .arg(int(std::lround(background.alphaF() * 255)))
                : QStringLiteral("QToolButton { background: transparent; border: none; }"));
    m_grid->setToolTip(
        enabled ? QStringLiteral("Grid Locking is on. Hold Alt while dragging to duplicate; hold Ctrl "
                                 "for free movement.")
                : QStringLiteral("Grid Locking is off. Smart alignment guides remain active."));
    m_grid->setAccessibleDescription(enabled ? QStringLiteral("On") : QStringLiteral("Off"));
}

void CanvasControlBar::setZoom(qreal zoom)
{
    const QString text = rivora::CanvasZoom::percentageText(zoom);
    m_zoomToFit->setText(text);
    m_zoomToFit->setAccessibleDescription(text);
    // Strict comparisons: at exactly the minimum, zooming out is disabled while zooming in stays
    // available, and the other way round at the maximum.
    m_zoomOut->setEnabled(zoom > rivora::CanvasZoom::minimum);
    m_zoomIn->setEnabled(zoom < rivora::CanvasZoom::maximum);
}

void CanvasControlBar::paintEvent(QPaintEvent*)
{
    paintPlate(*this, 8, 0.78, true);
}

// ---- SelectionOverlay ----------------------------------------------------------

SelectionOverlay::SelectionOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("selectionOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The pill and the actions frame share one column, but the pill needs fewer than two selected
    // symbols and the frame at least two, so they are never shown together.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_pill = new Plate(this);
    m_pill->setObjectName(QStringLiteral("selectionStatusPill"));
    auto* pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(10, 7, 10, 7);
    pillRow->setSpacing(7);
    m_pillGlyph = new QLabel(m_pill);
    m_pillGlyph->setFixedSize(14, 14);
    pillRow->addWidget(m_pillGlyph);
    m_pillText = new QLabel(m_pill);
    m_pillText->setTextFormat(Qt::PlainText);
    QFont caption = m_pillText->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    m_pillText->setFont(caption);
    m_pillText->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 209);"));
    pillRow->addWidget(m_pillText);
    m_pill->setMaximumWidth(maximumPillWidth);
    layout->addWidget(m_pill, 0, Qt::AlignRight);

    m_actionsFrame = new Plate(this);
    m_actionsFrame->setObjectName(QStringLiteral("selectionActionsFrame"));
    auto* actionsLayout = new QHBoxLayout(m_actionsFrame);
    actionsLayout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_actionsFrame, 0, Qt::AlignRight);
    // With the initial count of zero and no symbols, this hides both children until setState says
    // otherwise.
    refresh();
}

void SelectionOverlay::setState(qsizetype selectedCount, bool projectHasSymbols)
{
    m_count = selectedCount;
    m_hasSymbols = projectHasSymbols;
    refresh();
}

void SelectionOverlay::setSelectionActions(QWidget* view)
{
    // The current view is deleted before the new one is placed, so the argument must not be the
    // view already held. Null just removes it. The guarded pointer turns null if the view was
    // destroyed elsewhere, and deleting null does nothing.
    delete m_actions;
    m_actions = view;
    if (view) m_actionsFrame->layout()->addWidget(view);
    refresh();
}

QString SelectionOverlay::statusText() const
{
    if (!isPillShown()) return {};
    // Only counts below two get past the check above, so anything other than zero means a single
    // symbol here.
    return m_count == 0 ? QStringLiteral("Click or drag to select") : QStringLiteral("1 symbol selected");
}

bool SelectionOverlay::isPillShown() const
{
    return m_count < 2 && m_hasSymbols;
}

bool SelectionOverlay::areSelectionActionsShown() const
{
    // The guarded pointer also makes this false once the actions view has been destroyed, so no
    // empty frame is shown.
    return m_count >= 2 && m_actions;
}

void SelectionOverlay::setAvailableWidth(int width)
{
    // The same width again does no work, so a report set off by refresh's own resizing would end
    // here.
    if (width == m_availableWidth) return;
    m_availableWidth = width;
    refresh();
}

void SelectionOverlay::refresh()
{
    const bool pill = isPillShown();
    m_pill->setVisible(pill);
    m_actionsFrame->setVisible(areSelectionActionsShown());
    // A hidden pill keeps its old glyph and text; both are set again the next time it is shown.
    if (pill) {
        const QString text = statusText();
        m_pillGlyph->setPixmap(
            overlayGlyph(m_count == 0 ? OverlayGlyph::cursorRays : OverlayGlyph::selectionPin, 14,
                         AppTheme::accent(), devicePixelRatioF()));
        m_pillText->setText(text);
        // Too little room: the glyph alone, with the text as its help.
        const int needed = 10 + 14 + 7 + m_pillText->fontMetrics().horizontalAdvance(text) + 10;
        // The margins, glyph and spacing add up to 41, so at the full 230 a text up to 189 pixels
        // wide fits and one of 190 leaves the glyph alone. The figures repeat the constructor's
        // margins, spacing and glyph size and have to change with them.
        const bool fits = needed <= std::min(m_availableWidth, maximumPillWidth);
        m_pillText->setVisible(fits);
        m_pill->setToolTip(fits ? QString() : text);
        // Sizes are settled from the inside out: the pill first, since its label may just have
        // been shown or hidden, then the overlay around it.
        m_pill->layout()->invalidate();
        m_pill->adjustSize();
    }
    layout()->invalidate();
    adjustSize();
}

} // namespace tarvelo
