/*
 * Pins down how table text is wrapped and how sections are laid out on pages, as plain data and
 * without drawing. wrapText turns a cell into lines, and layoutTechnicalPages turns sections into
 * pages of header and row elements with fixed positions. The expected numbers share one set of
 * distances: content starts at 94, a section header takes 25 and a column header 23, so the first
 * row sits at 142; a row is its lines plus 12, sections are 14 apart, and content ends 34 above
 * the page's lower edge. Line heights and widths come from the measuring functions, not from
 * constants.
 */
#include "TechnicalPages.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

using namespace rivora;
using namespace rivora::RivoraExporter;

namespace {

const QSizeF a4(841.89, 595.28);

TechnicalSection section(const QString& title, QList<QStringList> rows)
{
    return {title, {{"A", 0.3, Qt::AlignLeft}, {"B", 0.7, Qt::AlignLeft}}, std::move(rows)};
}

// A row whose first cell has `lines` lines when wrapped at any usual width.
QStringList rowOfLines(int lines, const QString& second = "x")
{
    QStringList parts;
    // Each line is its own number, so a line that is lost, repeated or out of order shows up in a
    // comparison.
    for (int i = 0; i < lines; ++i)
        parts.append(QString::number(i));
    return {parts.join('\n'), second};
}

// A wrong element type is recorded as a failure first; std::get then throws, which ends the test
// before a wrong element is read.
template <typename T> const T& as(const TechnicalPageElement& e)
{
    EXPECT_TRUE(std::holds_alternative<T>(e));
    return std::get<T>(e);
}

bool fitsWidth(const QString& text, qreal width)
{
    // Widths are rounded up before the comparison: a text of 79.2 fits a column of 80, one of 80.1
    // counts as 81 and does not.
    return std::ceil(tableTextMeasure().width(text)) <= width;
}

// Breaking a word one character at a time, as a person would.
QStringList breakOneByOne(const QString& word, qreal width)
{
    QStringList lines;
    // The first character is taken without measuring, so a column narrower than one character
    // still gets one per line and never an empty line. It steps by code unit, so it suits only
    // words without surrogate pairs.
    QString piece = word.left(1);
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (fitsWidth(piece + word[i], width)) {
            piece += word[i];
        } else {
            lines.append(piece);
            piece = word[i];
        }
    }
    lines.append(piece);
    return lines;
}

} // namespace

TEST(ExportTextWrap, ParagraphsAndWhiteSpace)
{
    struct Case {
        const char* text;
        QStringList lines;
    };
    // CR LF is one break, while a lone CR is a break of its own, so two of them leave an empty
    // line between. An empty line is kept, but in the last case a line of spaces between two
    // others disappears. Text of spaces alone still gives one empty line, so a result has at least
    // one line.
    const Case cases[] = {
        {"", {""}},
        {"   ", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"\n", {"", ""}},
        {"one  two\tthree", {"one two three"}},
        {"  lead and trail  ", {"lead and trail"}},
        {"x\n   \ny", {"x", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapText(QString::fromUtf8(c.text), tableTextMeasure(), 500), c.lines) << c.text;
}

TEST(ExportTextWrap, WordsWrapAndLongWordsBreakBetweenCharacters)
{
    const qreal width = 80;
    const QStringList words =
        wrapText("alpha beta gamma delta epsilon zeta eta theta", tableTextMeasure(), width);
    EXPECT_GT(words.size(), 2);
    // Joining with single spaces gives back the text, so no word is lost or broken when each fits
    // by itself.
    EXPECT_EQ(words.join(' '), "alpha beta gamma delta epsilon zeta eta theta");
    for (qsizetype i = 0; i < words.size(); ++i) {
        EXPECT_TRUE(fitsWidth(words[i], width)) << words[i].toStdString();
        // Greedy: the next line's first word would not have fitted.
        if (i + 1 < words.size()) {
            EXPECT_FALSE(fitsWidth(words[i] + ' ' + words[i + 1].section(' ', 0, 0), width));
        }
    }

    const QString longWord(200, QChar('W'));
    const QStringList pieces = wrapText(longWord, tableTextMeasure(), width);
    EXPECT_GT(pieces.size(), 5);
    EXPECT_EQ(pieces.join(QString()), longWord);
    // The pieces must match the reference exactly, which also checks that each line is filled as
    // far as it goes.
    EXPECT_EQ(pieces, breakOneByOne(longWord, width));

    // The last piece of a broken word is extended by the next words.
    const QStringList mixed = wrapText(QString(30, 'm') + " a", tableTextMeasure(), width);
    EXPECT_TRUE(mixed.last().endsWith(" a"));

    // A character wider than the column still stands alone on its line.
    EXPECT_EQ(wrapText("WW", tableTextMeasure(), 1), QStringList({"W", "W"}));
    // Characters made of two code units are never split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8");
    // Six code units must give three lines; a split by code unit would give six.
    EXPECT_EQ(wrapText(emoji, tableTextMeasure(), 1).size(), 3);
}

TEST(ExportTextWrap, BreaksLikeOneCharacterAtATimeOnRandomWords)
{
    // The fixed seed gives the same words in every run, so a failure can be repeated.
    QRandomGenerator random(17);
    for (int round = 0; round < 200; ++round) {
        QString word;
        // The upper bound is excluded: lengths run from 1 to 299, characters from 33 to 126 and
        // widths from 10 to 399. Character 32 is left out because a space would make two words.
        const int length = random.bounded(1, 300);
        for (int i = 0; i < length; ++i)
            word += QChar(random.bounded(33, 127));
        const qreal width = random.bounded(10, 400);
        EXPECT_EQ(wrapText(word, tableTextMeasure(), width), breakOneByOne(word, width))
            << word.toStdString() << " @ " << width;
    }
}

TEST(ExportPageLayout, NoSectionsGiveNoPagesAndEmptySectionsKeepTheirHeaders)
{
    EXPECT_TRUE(layoutTechnicalPages({}, a4).isEmpty());
    const auto pages = layoutTechnicalPages({section("ONE", {}), section("TWO", {{"a", "b"}})}, a4);
    ASSERT_EQ(pages.size(), 1);
    const auto& e = pages[0].elements;
    // Two headers for ONE, which has no rows, then two headers and one row for TWO.
    ASSERT_EQ(e.size(), 5);
    EXPECT_EQ(as<SectionHeaderElement>(e[0]), (SectionHeaderElement{"ONE", false, 94}));
    EXPECT_EQ(as<ColumnHeaderElement>(e[1]).y, 119);
    EXPECT_EQ(as<ColumnHeaderElement>(e[1]).height, 23);
    // Section ONE takes only its headers, 25 + 23 = 48, and the gap of 14 follows, so TWO starts
    // at 156.
    EXPECT_EQ(as<SectionHeaderElement>(e[2]).y, 94 + 48 + 14);
    const RowElement& row = as<RowElement>(e[4]);
    EXPECT_EQ(row.y, 94 + 48 + 14 + 48);
    EXPECT_EQ(row.height, tableLineHeight() + 12);
    // Shading starts with the first row of a section and then changes from row to row.
    EXPECT_TRUE(row.alternate);
    EXPECT_EQ(row.cells, QList<QStringList>({{"a"}, {"b"}}));
}

TEST(ExportPageLayout, RowThatDoesNotFitMovesWholeUnderContinuedHeaders)
{
    const qreal L = tableLineHeight();
    const qreal bottom = a4.height() - 34;
    // A first row that leaves room for two lines but not for three.
    int first = 1;
    while (bottom - (142 + (first + 1) * L + 12) >= 2 * L + 12)
        ++first;
    // The loop only looks at one line more than the current value, so its starting value of 1 is
    // checked here as well.
    ASSERT_GE(bottom - (142 + first * L + 12), 2 * L + 12);
    ASSERT_LT(bottom - (142 + first * L + 12), 3 * L + 12);

    const auto pages =
        layoutTechnicalPages({section("INPUT LIST", {rowOfLines(first), rowOfLines(3), rowOfLines(1)})}, a4);
    ASSERT_EQ(pages.size(), 2);
    // Section header, column header and the first row: no part of the second row was put into the
    // two free lines.
    ASSERT_EQ(pages[0].elements.size(), 3);
    const auto& next = pages[1].elements;
    ASSERT_EQ(next.size(), 4);
    EXPECT_EQ(as<SectionHeaderElement>(next[0]), (SectionHeaderElement{"INPUT LIST", true, 94}));
    EXPECT_EQ(as<ColumnHeaderElement>(next[1]).y, 119);
    const RowElement& moved = as<RowElement>(next[2]);
    EXPECT_EQ(moved.y, 142);
    EXPECT_EQ(moved.height, 3 * L + 12);
    EXPECT_FALSE(moved.alternate); // second row of the section
    EXPECT_EQ(moved.cells[0], QStringList({"0", "1", "2"}));
    EXPECT_TRUE(as<RowElement>(next[3]).alternate); // alternation goes on across pages
    EXPECT_EQ(as<RowElement>(next[3]).y, 142 + 3 * L + 12);
}

TEST(ExportPageLayout, RowTallerThanAPageIsSplitLineByLine)
{
    const qreal L = tableLineHeight();
    const qreal bottom = a4.height() - 34;
    // Lines that fit under the headers once the row's 12 points are taken off. With a line height
    // of 10 this would be 407.28 / 10, so 40 lines, and a total of 85 would split into 40, 40 and
    // 5.
    const int perPage = int(std::floor((bottom - 142 - 12) / L));
    const int total = 2 * perPage + 5;
    const auto pages = layoutTechnicalPages({section("NOTES", {rowOfLines(total, "short")})}, a4);
    ASSERT_EQ(pages.size(), 3);
    QStringList seen;
    for (int p = 0; p < 3; ++p) {
        const auto& e = pages[p].elements;
        ASSERT_EQ(e.size(), 3);
        EXPECT_EQ(as<SectionHeaderElement>(e[0]).continued, p > 0);
        const RowElement& piece = as<RowElement>(e[2]);
        EXPECT_EQ(piece.y, 142);
        // The pieces keep one shade because they are still the same first row.
        EXPECT_TRUE(piece.alternate);
        const int lines = p < 2 ? perPage : 5;
        EXPECT_EQ(piece.height, lines * L + 12);
        EXPECT_EQ(piece.cells[0].size(), lines);
        // The short cell is used up on the first page; later pieces hold an empty list for it, not
        // a repeated text.
        EXPECT_EQ(piece.cells[1], p == 0 ? QStringList{"short"} : QStringList{});
        seen += piece.cells[0];
    }
    EXPECT_EQ(seen.join('\n'), rowOfLines(total)[0]);
}

TEST(ExportPageLayout, NewSectionStartsOnANewPageWhenLittleRoomIsLeft)
{
    const qreal L = tableLineHeight();
    const qreal bottom = a4.height() - 34;
    // Fill the first page so that less than one line and the headers remain.
    int first = 1;
    // A section needs room for its headers, 48, and a row of one line, L + 12, which makes L + 60.
    // The loop stops at the first row height that leaves less than that below the gap.
    while (142 + first * L + 12 + 14 + L + 60 <= bottom)
        ++first;
    const qreal yAfter = 142 + first * L + 12 + 14;
    ASSERT_LE(yAfter, bottom);
    ASSERT_GT(yAfter + L + 60, bottom);
    const auto pages =
        layoutTechnicalPages({section("ONE", {rowOfLines(first)}), section("TWO", {{"a", "b"}})}, a4);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(as<SectionHeaderElement>(pages[1].elements[0]), (SectionHeaderElement{"TWO", false, 94}));
    EXPECT_EQ(as<RowElement>(pages[1].elements[2]).y, 142);
}

TEST(ExportPageLayout, TableWidthFollowsThePaper)
{
    // A cell as wide as the whole table shows where the table ends.
    const TechnicalSection wide{"W", {{"ALL", 1.0, Qt::AlignLeft}}, {{QString(400, 'i')}}};
    // The table is 72 points narrower than the page: 841.89 - 72 = 769.89 and 792 - 72 = 720. The
    // text in a cell has 12 points less again, so it wraps at 757.89 and 708.
    for (const auto& [size, width] : {std::pair{a4, 769.89}, std::pair{QSizeF(792, 612), 720.0}}) {
        const auto pages = layoutTechnicalPages({wide}, size);
        const QStringList lines = as<RowElement>(pages[0].elements[2]).cells[0];
        EXPECT_EQ(lines, wrapText(QString(400, 'i'), tableTextMeasure(), width - 12));
    }
}

TEST(ExportPageLayout, SubtitleCountsProductionPages)
{
    // A single page carries no count.
    EXPECT_EQ(technicalPageSubtitle(1, 1), "PRODUCTION DATA");
    EXPECT_EQ(technicalPageSubtitle(2, 3), QString::fromUtf8("PRODUCTION DATA  \u00B7  PAGE 2 OF 3"));
}
