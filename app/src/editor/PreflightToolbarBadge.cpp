/*
 * Paints a small status glyph and, when something needs attention, a count beside it. setIssues
 * reduces the list to one number, the issues that are not information. Symbol name, count text,
 * colour, size hint and painting are derived from that number on demand, so they agree with one
 * another without further state.
 */
#include "editor/PreflightToolbarBadge.h"

#include "theme/AppTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvelo {

namespace {

constexpr int glyphSide = 16;
constexpr int spacing = 4;

QFont countFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

PreflightToolbarBadge::PreflightToolbarBadge(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preflightToolbarBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void PreflightToolbarBadge::setIssues(const QList<rivora::PreflightIssue>& issues)
{
    m_issues = issues;
    // Information issues stay in the list but do not count: two warnings and three information
    // issues give 2.
    m_actionableCount =
        int(std::count_if(issues.begin(), issues.end(), [](const rivora::PreflightIssue& issue) {
            return issue.severity != rivora::PreflightSeverity::information;
        }));
    // The text can appear, vanish or gain a digit, so the layout must ask for sizeHint again; a
    // repaint alone would keep the old width.
    updateGeometry();
    update();
}

QString PreflightToolbarBadge::symbolName() const
{
    return m_actionableCount > 0 ? QStringLiteral("exclamationmark.triangle.fill")
                                 : QStringLiteral("checkmark.circle.fill");
}

QString PreflightToolbarBadge::countText() const
{
    return m_actionableCount >= 1 ? QString::number(m_actionableCount) : QString();
}

QColor PreflightToolbarBadge::color() const
{
    return m_actionableCount > 0 ? AppTheme::amber() : AppTheme::accent();
}

QSize PreflightToolbarBadge::sizeHint() const
{
    // Without a count the width is 16; with one it is 16 + 4 + the text's advance. The font must
    // be the one paintEvent draws with, or the digits could be cut off.
    const QString text = countText();
    const int textWidth =
        text.isEmpty() ? 0 : spacing + QFontMetrics(countFont(font())).horizontalAdvance(text);
    return {glyphSide + textWidth, std::max(glyphSide, QFontMetrics(countFont(font())).height())};
}

void PreflightToolbarBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = color();
    const QRectF glyph(0, (height() - glyphSide) / 2.0, glyphSide, glyphSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    // The mark takes the window's background colour, so it looks cut out of the tinted shape.
    QPen mark(palette().color(QPalette::Window), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (m_actionableCount > 0) {
        QPainterPath triangle;
        triangle.moveTo(glyph.center().x(), glyph.top() + 1);
        triangle.lineTo(glyph.right() - 0.5, glyph.bottom() - 1);
        triangle.lineTo(glyph.left() + 0.5, glyph.bottom() - 1);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.setPen(mark);
        // Within the 16-pixel glyph the stroke runs from 6 to 10 and the dot sits at 12.8.
        painter.drawLine(QPointF(glyph.center().x(), glyph.top() + 6),
                         QPointF(glyph.center().x(), glyph.bottom() - 6));
        painter.drawPoint(QPointF(glyph.center().x(), glyph.bottom() - 3.2));
    } else {
        painter.drawEllipse(glyph.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(mark);
        painter.drawPolyline(QPolygonF{QPointF(glyph.left() + 4.5, glyph.center().y()),
                                       QPointF(glyph.left() + 7, glyph.center().y() + 2.8),
                                       QPointF(glyph.right() - 4, glyph.top() + 5)});
    }
    const QString text = countText();
    if (!text.isEmpty()) {
        painter.setPen(tint);
        painter.setFont(countFont(font()));
        painter.drawText(QRectF(glyphSide + spacing, 0, width() - glyphSide - spacing, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

} // namespace tarvelo
