/*
 * These tests build the theme's colours and widgets, then compare their properties, laid-out
 * geometry and rendered pixels with fixed expectations. Geometry and pixels are mostly read after
 * a widget has been resized, shown and had its events processed, since the layout is settled only
 * then. The images saved along the way are for people to look at; the checks use the in-memory
 * image or the widget itself.
 */
#include "ProgramTestSupport.h"

#include "theme/AppTheme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvelo;

namespace {

void expectRgb(const QColor& color, float red, float green, float blue, float alpha = 1)
{
    // The tolerance is one step of an 8-bit channel, so a colour rounded to whole steps passes:
    // 0.79 is 201.45 of 255, and 201 / 255 is 0.788.
    EXPECT_NEAR(color.redF(), red, 1.0 / 255);
    EXPECT_NEAR(color.greenF(), green, 1.0 / 255);
    EXPECT_NEAR(color.blueF(), blue, 1.0 / 255);
    EXPECT_NEAR(color.alphaF(), alpha, 1.0 / 255);
}

// Lays the widget out at the size and saves what a person would see.
QImage shown(QWidget& widget, QSize size, const QString& fileName)
{
    widget.resize(size);
    widget.show();
    // Showing a widget queues layout and paint work, which has to run before the grab and before a
    // caller reads child geometry.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(programtest::outputPath(fileName));
    return image;
}

TEST(AppTheme, BaseColoursAndDerivedColours)
{
    struct Case {
        const QColor& color;
        float red, green, blue;
    };
    const Case cases[] = {
        {AppTheme::accent(), 0, 0.79f, 0.65f},           {AppTheme::blue(), 0.12f, 0.42f, 0.92f},
        {AppTheme::ink(), 0.02f, 0.12f, 0.16f},          {AppTheme::paper(), 0.975f, 0.97f, 0.94f},
        {AppTheme::workspace(), 0.055f, 0.085f, 0.115f}, {AppTheme::amber(), 0.96f, 0.61f, 0.15f},
    };
    for (const Case& c : cases)
        expectRgb(c.color, c.red, c.green, c.blue);
    // The tint has the same channels as blue() and differs only in its opacity of 0.2.
    expectRgb(AppTheme::blueTint(), 0.12f, 0.42f, 0.92f, 0.2f);
    EXPECT_EQ(&AppTheme::accent(), &AppTheme::accent()); // made once

    // The separator follows the palette at opacity 0.55.
    const QPalette original = QApplication::palette();
    // Starting from a copy changes the Mid role alone and keeps the original for restoring.
    QPalette dark = original;
    dark.setColor(QPalette::Mid, QColor(80, 80, 80));
    QApplication::setPalette(dark);
    expectRgb(AppTheme::separator(), 80 / 255.f, 80 / 255.f, 80 / 255.f, 0.55f);
    // The palette belongs to the whole application, so leaving the dark one in place would leak
    // into later tests.
    QApplication::setPalette(original);
    // A separator computed once and kept would still hold 80, 80, 80 here. rgb() leaves the
    // opacity out, so the difference has to be in the colour channels.
    EXPECT_NE(AppTheme::separator().rgb(), QColor(80, 80, 80).rgb());
}

TEST(AppTheme, SectionLabelIsUpperCaseWhateverTheCallerGave)
{
    struct Case {
        QString title;
        QString shown;
    };
    // Upper case can be longer than the title: the sharp s becomes two letters, so six characters
    // turn into seven.
    const QList<Case> cases = {
        {"Input list", "INPUT LIST"},
        {"MIXES 2", "MIXES 2"},
        {QStringLiteral("\u00e9tape"), QStringLiteral("\u00c9TAPE")},
        {QStringLiteral("Stra\u00dfe"), QStringLiteral("STRASSE")},
        {QStringLiteral("\u821e\u53f0 48V"), QStringLiteral("\u821e\u53f0 48V")}, // no case: unchanged
        {"", ""},
    };
    for (const Case& c : cases) {
        TarveloSectionLabel label(c.title);
        EXPECT_EQ(label.text(), c.shown);
    }
    TarveloSectionLabel label(QStringLiteral("Monitor mixes"));
    EXPECT_TRUE(label.font().bold());
    EXPECT_EQ(label.font().pointSizeF(), 10);
    EXPECT_NEAR(label.font().letterSpacing(), 1.2, 0.02); // fonts keep 1/64 steps
    EXPECT_EQ(label.palette().color(QPalette::WindowText), AppTheme::accent());
    shown(label, label.sizeHint() + QSize(16, 8), QStringLiteral("AppTheme-SectionLabel.png"));
}

TEST(AppTheme, PaneHeaderShowsTheSubtitleLineOnlyWhenGiven)
{
    // No subtitle and an empty subtitle are different inputs: std::nullopt creates no label, while
    // an empty string creates one that takes up height.
    TarveloPaneHeader titleOnly(QStringLiteral("Layers"), std::nullopt);
    EXPECT_EQ(titleOnly.subtitleLabel(), nullptr);

    TarveloPaneHeader emptySubtitle(QStringLiteral("Layers"), QString());
    ASSERT_NE(emptySubtitle.subtitleLabel(), nullptr);
    // The empty subtitle still reserves its line.
    EXPECT_GT(emptySubtitle.sizeHint().height(), titleOnly.sizeHint().height());

    const QString longText =
        QStringLiteral("A very long subtitle that cannot possibly fit on one line of this header");
    // Created without a parent; the header adopts it, as the parentWidget() check below shows, and
    // Qt then deletes it together with the header.
    auto* trailing = new QPushButton(QStringLiteral("Add"));
    TarveloPaneHeader header(QStringLiteral("Layers"), longText, trailing);
    // At 320 pixels, shared with the button, the long subtitle cannot fit, and the cut depends on
    // the width the label really gets.
    header.resize(320, header.sizeHint().height());
    header.show();
    QApplication::processEvents();
    // A long subtitle is cut to one line.
    EXPECT_TRUE(header.subtitleLabel()->text().endsWith(QChar(0x2026)))
        << header.subtitleLabel()->text().toStdString();
    // The label shows the shortened text but still holds the whole one, so the cut loses nothing.
    EXPECT_EQ(header.subtitleLabel()->fullText(), longText);
    EXPECT_EQ(header.subtitleLabel()->height(), header.subtitleLabel()->fontMetrics().height());
    EXPECT_EQ(trailing->parentWidget(), &header);
    EXPECT_EQ(header.titleLabel()->font().pointSizeF(), 14);
    EXPECT_TRUE(header.titleLabel()->font().bold());

    // A long title is not cut: the header asks for all the room it needs.
    TarveloPaneHeader longTitle(longText, std::nullopt);
    EXPECT_EQ(longTitle.titleLabel()->text(), longText);
    // The text's own advance is a lower bound, since margins may add to the minimum width.
    EXPECT_GE(longTitle.minimumSizeHint().width(),
              longTitle.titleLabel()->fontMetrics().horizontalAdvance(longText));

    TarveloPaneHeader pretty(QStringLiteral("Input List"), QStringLiteral("12 channels, 3 unplaced"),
                             new QPushButton(QStringLiteral("Add Row")));
    const QImage image =
        shown(pretty, QSize(360, pretty.sizeHint().height()), QStringLiteral("AppTheme-PaneHeader.png"));
    // The rule under the header is drawn in the separator colour.
    const QColor rule = image.pixelColor(image.width() / 2, image.height() - 1);
    EXPECT_NE(rule, image.pixelColor(image.width() / 2, image.height() - 4));
    shown(titleOnly, QSize(360, titleOnly.sizeHint().height()),
          QStringLiteral("AppTheme-PaneHeaderTitleOnly.png"));
}

TEST(AppTheme, EmptyStateWrapsItsDetailAndSitsInTheMiddle)
{
    TarveloEmptyState state(
        QStringLiteral("No inputs yet"),
        QStringLiteral("Add a row or paste channels from a spreadsheet. The input list is what "
                       "the sound engineer reads first, so keep it complete."),
        QStringLiteral("list-add"));
    // The pane is larger than the content needs, so the width limit and the centring both become
    // visible.
    shown(state, QSize(700, 500), QStringLiteral("AppTheme-EmptyState.png"));
    QLabel* detail = state.detailLabel();
    EXPECT_LE(detail->width(), TarveloEmptyState::maximumDetailWidth);
    EXPECT_TRUE(detail->wordWrap());
    EXPECT_GE(detail->height(), detail->fontMetrics().height() * 2);      // wrapped onto several lines
    // For a wrapping label heightForWidth() gives the height the text needs at this width, so a
    // smaller label would hide its last lines.
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width())); // and not cut
    // Centred in the large pane.
    const QPoint detailCentre = detail->geometry().center();
    // Whole-pixel rounding of centres and odd widths can shift the result slightly, hence the
    // small tolerance.
    EXPECT_NEAR(detailCentre.x(), state.width() / 2, 2);
    // The block is measured from the top of the image to the bottom of the detail, because image,
    // title and detail are centred vertically as one group.
    const int top = state.imageLabel()->geometry().top();
    const int bottom = detail->geometry().bottom();
    EXPECT_NEAR((top + bottom) / 2, state.height() / 2, 3);
    EXPECT_NEAR(state.titleLabel()->geometry().center().x(), state.width() / 2, 2);
    EXPECT_FALSE(state.imageLabel()->pixmap().isNull());
}

TEST(AppTheme, CardPadsItsContentInsideARoundedFrame)
{
    // The content lives on the heap because the card becomes its parent and deletes it.
    auto* content = new QLabel(QStringLiteral("Revision 3, prepared by Mara"));
    TarveloCard card(content);
    const QImage image = shown(card, QSize(300, 80), QStringLiteral("AppTheme-Card.png"));
    EXPECT_EQ(content->parentWidget(), &card);
    // A child's geometry is relative to its parent, so its top left corner is exactly the padding
    // on both axes.
    EXPECT_EQ(content->geometry().topLeft(), QPoint(TarveloCard::padding, TarveloCard::padding));
    // The rounded corner leaves the very corner in the window's colour; inside,
    // the card's own fill shows.
    EXPECT_EQ(image.pixelColor(0, 0), card.palette().color(QPalette::Window));
    // Halfway across and 4 pixels down lies past the frame line and far from the rounded corners.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 4), card.palette().color(QPalette::AlternateBase));
}

} // namespace
