/*
 * Lays out tables of production data over pages and draws those pages. Layout wraps every cell,
 * splits or moves rows that do not fit, and records positioned elements: section headers, column
 * headers and row pieces. Drawing later replays these elements without wrapping again. Both sides
 * depend on the same cell font, line pitch, margins and cell padding, so a change to one of these
 * must reach both or text will run out of its row.
 */
#include "TechnicalPages.h"

#include <RivoraCore/PerThread.h>

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace rivora::RivoraExporter {

namespace {

using namespace technicalPage;

QColor rgb(qreal r, qreal g, qreal b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Page colours.
const QColor& titleColor()
{
    // A local static is built on first use, and C++ guarantees that this happens once even when
    // several threads draw pages.
    static const QColor c = rgb(0.02, 0.12, 0.16);
    return c;
}
const QColor& subtitleColor()
{
    static const QColor c = rgb(0, 0.62, 0.52);
    return c;
}
const QColor& ruleColor()
{
    static const QColor c = rgb(0.84, 0.88, 0.89);
    return c;
}
const QColor& sectionTitleColor()
{
    static const QColor c = rgb(0.02, 0.42, 0.37);
    return c;
}
const QColor& bandColor()
{
    static const QColor c = rgb(0.02, 0.12, 0.16);
    return c;
}
const QColor& alternateRowColor()
{
    static const QColor c = rgb(0.95, 0.97, 0.97);
    return c;
}
const QColor& cellTextColor()
{
    static const QColor c = QColor::fromRgbF(0.12f, 0.12f, 0.12f);
    return c;
}
const QColor& columnLineColor()
{
    static const QColor c = rgb(0.88, 0.90, 0.91);
    return c;
}
const QColor& rowLineColor()
{
    static const QColor c = rgb(0.82, 0.86, 0.87);
    return c;
}

// Fonts are made per thread: a font's glyph data belongs to the thread that
// resolved it.
struct PageFonts {
    exporttext::TextMeasure title{23, QFont::Bold};
    exporttext::TextMeasure subtitle{10, QFont::Bold};
    exporttext::TextMeasure sectionTitle{10, QFont::Bold};
    exporttext::TextMeasure columnTitle{7.7, QFont::DemiBold};
    exporttext::TextMeasure cell{tableFontSize, QFont::Normal};
};

// The returned measures belong to the calling thread, so a reference must not be handed to another
// one.
const PageFonts& pageFonts()
{
    return perThread<PageFonts>();
}

bool fits(const exporttext::TextMeasure& measure, const QString& text, qreal maxWidth)
{
    // The width is rounded up to a whole unit first: a text 99.2 wide needs 100, so it does not
    // fit into 99.5.
    return std::ceil(measure.width(text)) <= maxWidth;
}

// Lines break only at LF; CR LF and a lone CR are line breaks too.
QString withPlainLineFeeds(const QString& text)
{
    if (!text.contains(QLatin1Char('\r'))) return text;
    QString result = text;
    // The pair has to go first; replacing lone CRs before it would turn one CR LF into two line
    // breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// Positions where a word may be broken: between user-perceived characters.
QList<qsizetype> characterBoundaries(const QString& word)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    // The finder starts at 0 and returns -1 past the end, so the list begins with 0.
    for (qsizetype p = 0; p != -1; p = finder.toNextBoundary())
        boundaries.append(p);
    // The last entry must be the word's end, because breakWord takes the number of characters from
    // the size of this list minus one.
    if (boundaries.last() != word.size()) boundaries.append(word.size());
    return boundaries;
}

// Breaks `word` into pieces that each fit, adding all but the last to `lines`;
// returns the last. A piece grows one character at a time while it fits, and
// always holds at least one character.
QString breakWord(const QString& word, const exporttext::TextMeasure& measure, qreal maxWidth,
                  QStringList& lines)
{
    const QList<qsizetype> b = characterBoundaries(word);
    const qsizetype count = b.size() - 1; // characters
    qsizetype start = 0;
    while (true) {
        const auto pieceFits = [&](qsizetype characters) {
            return fits(measure, word.mid(b[start], b[start + characters] - b[start]), maxWidth);
        };
        // Widths grow with every character, so the longest fitting piece is
        // found by doubling and then halving instead of one character at a time.
        const qsizetype available = count - start;
        // Expects a non-empty word, as words() gives. One character is accepted unmeasured, so
        // each round makes progress even in a column narrower than a single glyph.
        qsizetype good = 1;            // characters known to fit (one always goes on the line)
        qsizetype bad = available + 1; // characters known not to fit, or past the end
        // With 11 characters of which 6 fit, 2 and 4 pass and 8 fails; the halving then tries 6,
        // which fits, and 7, which does not, and stops at 6.
        for (qsizetype step = 2; step <= available; step *= 2) {
            if (!pieceFits(step)) {
                bad = step;
                break;
            }
            good = step;
        }
        // The doubling ran past the end without a failure, so the full rest is tested itself: with
        // 11 characters, 8 was the last step and 11 is still open.
        if (bad == available + 1 && good < available) {
            if (pieceFits(available))
                good = available;
            else
                bad = available;
        }
        // Keeps good as a length that goes on the line and bad as one that does not, until they
        // are neighbours.
        while (bad - good > 1) {
            const qsizetype mid = good + (bad - good) / 2;
            if (pieceFits(mid))
                good = mid;
            else
                bad = mid;
        }
        const QString piece = word.mid(b[start], b[start + good] - b[start]);
        start += good;
        // The last piece is returned and not added, so that wrapText can put following words on
        // the same line.
        if (start >= count) return piece;
        lines.append(piece);
    }
}

// The words of a paragraph: runs of characters between white space.
QStringList words(const QString& paragraph)
{
    QStringList result;
    qsizetype start = -1;
    // Runs one step past the last character and treats the end as white space, which closes a word
    // that reaches the end.
    for (qsizetype i = 0; i <= paragraph.size(); ++i) {
        const bool space = i == paragraph.size() || paragraph[i].isSpace();
        if (space && start >= 0) {
            result.append(paragraph.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

qreal singleLineHeight(const exporttext::TextMeasure& measure)
{
    return measure.naturalLineHeight() + 3;
}

// One line at the top of `rect`, truncated at its tail when too long.
void drawSingleLine(QPainter& painter, const QString& text, const QRectF& rect,
                    const exporttext::TextMeasure& measure, const QColor& color)
{
    // Elided with the metrics of the same font that draws it, so the shortened text matches the
    // given width.
    const QString shown = QFontMetricsF(measure.font()).elidedText(text, Qt::ElideRight, rect.width());
    if (shown.isEmpty()) return;
    painter.setFont(measure.font());
    painter.setPen(color);
    // drawText places the baseline at the point, so the ascent is added to make the text start at
    // the top of the rectangle.
    painter.drawText(QPointF(rect.left(), rect.top() + measure.ascent()), shown);
}

// Lines of text from the top of `rect`, one pitch apart, aligned in it and
// clipped at its edges.
void drawLines(QPainter& painter, const QStringList& lines, const QRectF& rect,
               const exporttext::TextMeasure& measure, qreal pitch, Qt::Alignment alignment,
               const QColor& color)
{
    if (lines.isEmpty()) return;
    painter.setFont(measure.font());
    painter.setPen(color);
    QList<qreal> widths;
    // The last line needs its natural height, not a whole pitch. The 0.01 absorbs rounding, so
    // text that fits exactly is not clipped.
    bool overflows = (lines.size() - 1) * pitch + measure.naturalLineHeight() > rect.height() + 0.01;
    for (const QString& line : lines) {
        widths.append(measure.width(line));
        overflows = overflows || widths.last() > rect.width() + 0.01;
    }
    // Clipping is set only when something sticks out, and the save here must stay paired with the
    // restore after the loop.
    if (overflows) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // An empty line draws nothing but still takes its pitch, as the position comes from the
        // index.
        if (lines[i].isEmpty()) continue;
        qreal x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - widths[i]) / 2;
        else if (alignment & Qt::AlignRight)
            x = rect.right() - widths[i];
        painter.drawText(QPointF(x, rect.top() + i * pitch + measure.ascent()), lines[i]);
    }
    if (overflows) painter.restore();
}

QRectF cellTextRect(qreal x, qreal y, qreal width, qreal height)
{
    // The 12 taken from the width must match the 12 in wrappedCells, or lines would be wrapped for
    // another width than they are drawn in. The minimum of 1 keeps the rectangle from turning
    // empty or inside out in tiny cells.
    return QRectF(x + 6, y + 5, std::max<qreal>(width - 12, 1), std::max<qreal>(height - 10, 1));
}

// Left edge and width of each column of a table that is `contentWidth` wide;
// the last column takes what remains.
QList<std::pair<qreal, qreal>> columnSpans(const QList<TechnicalColumn>& columns, qreal contentWidth)
{
    QList<std::pair<qreal, qreal>> spans;
    qreal x = sideMargin;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // With a width of 700 and shares of 0.2 and 0.3 before the last column, the widths are
        // 140, 210 and the remaining 350. The table therefore always ends exactly at the right
        // margin.
        const qreal width =
            i + 1 == columns.size() ? sideMargin + contentWidth - x : contentWidth * columns[i].relativeWidth;
        spans.append({x, width});
        x += width;
    }
    return spans;
}

} // namespace

const exporttext::TextMeasure& tableTextMeasure()
{
    return pageFonts().cell;
}

// The distance between baselines in table rows. Layout derives row heights from it and drawing
// uses it as the pitch.
qreal tableLineHeight()
{
    return tableTextMeasure().naturalLineHeight() + 2;
}

// Fills lines greedily, word by word, for each paragraph. Runs of white space inside a paragraph
// shrink to one space, and a paragraph of nothing but white space adds no line, while an empty one
// keeps a blank line. At least one line is always returned, so an empty cell still has a height.
QStringList wrapText(const QString& text, const exporttext::TextMeasure& measure, qreal maxWidth)
{
    QStringList lines;
    const QStringList paragraphs = withPlainLineFeeds(text).split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QString current;
        for (const QString& word : words(paragraph)) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (fits(measure, candidate, maxWidth)) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty()) lines.append(current);
            // Also handles a word that merely did not fit beside the others: if it fits a line
            // alone, it comes back whole and starts the new line.
            current = breakWord(word, measure, maxWidth, lines);
        }
        if (!current.isEmpty()) lines.append(current);
    }
    if (lines.isEmpty()) lines.append(QString());
    return lines;
}

QList<QStringList> wrappedCells(const QList<TechnicalColumn>& columns, const QStringList& cells,
                                const exporttext::TextMeasure& measure, qreal contentWidth)
{
    QList<QStringList> wrapped;
    // Surplus cells, or columns without a cell, are left out, so the result may be shorter than
    // the column list.
    const qsizetype count = std::min(columns.size(), cells.size());
    for (qsizetype i = 0; i < count; ++i)
        wrapped.append(
            wrapText(cells[i], measure, std::max<qreal>(contentWidth * columns[i].relativeWidth - 12, 10)));
    return wrapped;
}

// Walks through all sections with one running y position, opening a page whenever the next piece
// does not fit above the bottom margin. The page must leave room for at least one line and the row
// padding below continuedRowsTop; on a smaller page the row loop would keep opening pages without
// placing anything.
QList<TechnicalPageLayout> layoutTechnicalPages(const QList<TechnicalSection>& sections,
                                                const QSizeF& pageSize, const std::stop_token& stopToken)
{
    const exporttext::TextMeasure& measure = tableTextMeasure();
    const qreal lineHeight = tableLineHeight();
    const qreal contentWidth = pageSize.width() - 2 * sideMargin;
    const qreal bottomLimit = pageSize.height() - bottomMargin;

    QList<TechnicalPageLayout> pages(1);
    qreal y = tableTop;
    for (const TechnicalSection& section : sections) {
        // A section starts on a new page unless a line and 60 points still fit, so headers do not
        // stand alone at the bottom. An empty page is never skipped, as that would leave it blank.
        if (!pages.last().elements.isEmpty() && bottomLimit < y + lineHeight + 60) {
            pages.append(TechnicalPageLayout{});
            y = tableTop;
        }
        pages.last().elements.append(SectionHeaderElement{section.title, false, y});
        pages.last().elements.append(
            ColumnHeaderElement{section.columns, y + sectionHeaderBand, columnHeaderHeight});
        y += sectionHeaderBand + columnHeaderHeight;

        // Repeats the section title, marked as continued, and the column headers, then puts y at
        // the first row position below them.
        const auto startContinuationPage = [&] {
            pages.append(TechnicalPageLayout{});
            pages.last().elements.append(SectionHeaderElement{section.title, true, tableTop});
            pages.last().elements.append(
                ColumnHeaderElement{section.columns, tableTop + sectionHeaderBand, columnHeaderHeight});
            y = continuedRowsTop;
        };

        for (qsizetype k = 0; k < section.rows.size(); ++k) {
            // Wrapping is the slow part, so a stop request is looked at before every row.
            if (stopToken.stop_requested()) throw RivoraExportError::cancelled();
            const QList<QStringList> cells =
                wrappedCells(section.columns, section.rows[k], measure, contentWidth);
            // Starting from 1 gives a row without cells one blank line; otherwise the tallest cell
            // sets the height.
            qsizetype total = 1;
            for (const QStringList& lines : cells)
                total = std::max(total, lines.size());
            // Counted by row within the section, so all pieces of a split row have the same shade.
            const bool alternate = k % 2 == 0;
            qsizetype consumed = 0;
            while (consumed < total) {
                const qsizetype remaining = total - consumed;
                // An untouched row moves to the next page whole if it does not fit here but would
                // fit there. With 50 points left, lines of 12 and padding of 10, a row of 5 lines
                // needs 70 and moves. The last condition requires that the page is used beyond the
                // first row position; without it a fresh page could be left again.
                if (consumed == 0 && bottomLimit - y < lineHeight * remaining + rowPadding &&
                    lineHeight * total + rowPadding <= bottomLimit - continuedRowsTop &&
                    y > continuedRowsTop) {
                    startContinuationPage();
                    continue;
                }
                // Whole lines that fit above the bottom margin: 50 points less 10 of padding, at
                // 12 each, gives 3. A row too tall for any page places 3 lines here and the rest
                // on the pages after.
                const auto fit =
                    qsizetype(std::floor(std::max<qreal>(bottomLimit - y - rowPadding, 0) / lineHeight));
                if (fit <= 0) {
                    startContinuationPage();
                    continue;
                }
                const qsizetype take = std::min(remaining, fit);
                RowElement row{section.columns, {}, y, lineHeight * take + rowPadding, alternate};
                // A cell that has run out of lines gets an empty list, so that cell and column
                // indexes stay aligned in every piece.
                for (const QStringList& lines : cells)
                    row.cells.append(
                        consumed < lines.size()
                            ? lines.mid(consumed, std::min(consumed + take, lines.size()) - consumed)
                            : QStringList());
                pages.last().elements.append(std::move(row));
                consumed += take;
                // Only the last piece moves y down; any earlier piece has filled its page, and the
                // rest goes on under repeated headers.
                if (consumed == total)
                    y += lineHeight * take + rowPadding;
                else
                    startContinuationPage();
            }
        }
        // This may push y below the limit, which the check at the start of the next section
        // catches.
        y += sectionGap;
    }
    // The list starts with one blank page; without sections it is still empty here, and the result
    // has no pages at all.
    pages.removeIf([](const TechnicalPageLayout& page) { return page.elements.isEmpty(); });
    return pages;
}

QString technicalPageSubtitle(int page, int pageCount)
{
    if (pageCount == 1) return QStringLiteral("PRODUCTION DATA");
    return QStringLiteral("PRODUCTION DATA  \u00B7  PAGE %1 OF %2").arg(page).arg(pageCount);
}

// Draws one laid-out page in points from the top left corner. The painter is saved and restored,
// so its pen, font and transform are unchanged for the next page.
void drawTechnicalPage(QPainter& painter, const TechnicalPageLayout& layout, const QString& projectTitle,
                       int page, int pageCount, const QSizeF& pageSize)
{
    const PageFonts& fonts = pageFonts();
    const qreal width = pageSize.width();
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), pageSize), Qt::white);

    // all_of is true for an empty range, so an empty title gets the fallback name just like one
    // made of spaces.
    const bool blankTitle =
        std::all_of(projectTitle.cbegin(), projectTitle.cend(), [](QChar c) { return c.isSpace(); });
    const QString title = blankTitle ? QStringLiteral("Untitled Stage Plot") : projectTitle;
    drawSingleLine(painter, title,
                   QRectF(sideMargin, 28, width - 2 * sideMargin, singleLineHeight(fonts.title)), fonts.title,
                   titleColor());
    drawSingleLine(painter, technicalPageSubtitle(page, pageCount),
                   QRectF(sideMargin, 64, width - 2 * sideMargin, singleLineHeight(fonts.subtitle)),
                   fonts.subtitle, subtitleColor());
    painter.setPen(QPen(ruleColor(), 1));
    painter.drawLine(QPointF(sideMargin, 83), QPointF(width - sideMargin, 83));

    for (const TechnicalPageElement& element : layout.elements)
        drawTechnicalElement(painter, element, width - 2 * sideMargin);
    painter.restore();
}

void drawTechnicalElement(QPainter& painter, const TechnicalPageElement& element, qreal contentWidth)
{
    const PageFonts& fonts = pageFonts();
    const qreal pitch = tableLineHeight();
    if (const auto* header = std::get_if<SectionHeaderElement>(&element)) {
        const QString text =
            header->continued ? header->title + QStringLiteral("  \u00B7  CONTINUED") : header->title;
        drawSingleLine(painter, text,
                       QRectF(sideMargin, header->y + 5, contentWidth, singleLineHeight(fonts.sectionTitle)),
                       fonts.sectionTitle, sectionTitleColor());
    } else if (const auto* band = std::get_if<ColumnHeaderElement>(&element)) {
        // The band is filled first, because the white column titles are drawn on top of it.
        painter.fillRect(QRectF(sideMargin, band->y, contentWidth, band->height), bandColor());
        const auto spans = columnSpans(band->columns, contentWidth);
        for (qsizetype i = 0; i < band->columns.size(); ++i) {
            const QRectF rect = cellTextRect(spans[i].first, band->y, spans[i].second, band->height);
            drawLines(painter, {band->columns[i].title}, rect, fonts.columnTitle,
                      fonts.columnTitle.naturalLineHeight() + 2, band->columns[i].alignment, Qt::white);
        }
    } else if (const auto* row = std::get_if<RowElement>(&element)) {
        painter.fillRect(QRectF(sideMargin, row->y, contentWidth, row->height),
                         row->alternate ? alternateRowColor() : QColor(Qt::white));
        const auto spans = columnSpans(row->columns, contentWidth);
        for (qsizetype i = 0; i < row->columns.size(); ++i) {
            const auto [x, width] = spans[i];
            // Columns without a cell stay blank but keep their background and separator line.
            if (i < row->cells.size())
                drawLines(painter, row->cells[i], cellTextRect(x, row->y, width, row->height), fonts.cell,
                          pitch, row->columns[i].alignment, cellTextColor());
            // Lines are drawn between columns only, so the last column has none at the table's
            // edge.
            if (i + 1 < row->columns.size()) {
                painter.setPen(QPen(columnLineColor(), 0.5));
                painter.drawLine(QPointF(x + width, row->y), QPointF(x + width, row->y + row->height));
            }
        }
        painter.setPen(QPen(rowLineColor(), 1));
        // Half a point up keeps the line, which is one point thick, inside its own row, so the
        // background of the next row does not cover half of it.
        painter.drawLine(QPointF(sideMargin, row->y + row->height - 0.5),
                         QPointF(sideMargin + contentWidth, row->y + row->height - 0.5));
    }
}

} // namespace rivora::RivoraExporter
