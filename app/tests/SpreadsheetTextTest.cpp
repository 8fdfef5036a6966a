/*
 * Tests the way between production lists and spreadsheet text: finding the delimiter, splitting
 * text into rows, turning pasted rows into records, and writing rows for copying. Pasting builds
 * on the earlier steps, so its tests also meet their errors, such as an open quote. The last tests
 * send lists out as copied text or as CSV and paste them back, which ties in the formula guard: it
 * adds an apostrophe on the way out that is not removed on the way in. Most tests are tables of
 * named cases, and refusals are compared by the message shown to the user.
 */
#include "ProgramTestSupport.h"

#include "editing/SpreadsheetFormulaGuard.h"
#include "editing/SpreadsheetText.h"

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;

namespace {

using Rows = QList<QList<QString>>;

// An empty result means that the action was accepted. Exceptions of other types pass through and
// fail the test.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
        return {};
    } catch (const ProductionEditError& error) {
        return error.userMessage();
    }
}

// Leaves out the record and symbol ids. New records get fresh ids that cannot be written into a
// table of expected rows.
QList<QList<QString>> cellsOf(const QList<ProductionRecord>& records)
{
    QList<QList<QString>> cells;
    for (const ProductionRecord& record : records)
        cells.append(record.cells);
    return cells;
}

// Rows that pass the checks, with the six cells of an input list and numbers counting up from
// firstNumber. Every call makes new ids.
QList<ProductionRecord> inputRows(int count, int firstNumber = 1)
{
    QList<ProductionRecord> rows;
    for (int i = 0; i < count; ++i)
        rows.append(
            {QUuid::createUuid(), {QString::number(firstNumber + i), "Src", "", "", "No", ""}, std::nullopt});
    return rows;
}

// A CSV file as the export writes it: every field guarded and quoted where it
// holds a comma, a quote or a line break, CR LF after every record.
QString exportCsv(const QList<QString>& header, const Rows& rows)
{
    const auto field = [](const QString& text) {
        // The guard comes before the quoting because it looks at how the text begins; once quoted,
        // the text would begin with a quotation mark. So =a,b is written as "'=a,b", and Say "hi"
        // as "Say ""hi""".
        QString escaped = formulaGuardedCell(text);
        if (escaped.contains(u',') || escaped.contains(u'"') || escaped.contains(u'\n') ||
            escaped.contains(u'\r'))
            escaped = u'"' + escaped.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        return escaped;
    };
    QString text;
    Rows records{header};
    records.append(rows);
    for (const QList<QString>& record : records) {
        QList<QString> fields;
        for (const QString& f : record)
            fields.append(field(f));
        // The last record gets its line break too, so the reader must not take the end of the file
        // for another row.
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

TEST(SpreadsheetText, DelimiterIsATabOnlyWhenTheFirstLineHasOneOutsideQuotes)
{
    struct Case {
        const char* name;
        QString text;
        QChar delimiter;
    };
    // Any quotation mark switches the quoted state here, even in the middle of a cell, so the inch
    // mark in 12" hides the tab after it. A line break inside quotes does not end the first line,
    // while a bare CR outside them does. Without a tab to go by, the answer is a comma, also for
    // empty text.
    const QList<Case> cases = {
        {"tabs", "1\tKick\n2\tSnare", u'\t'},
        {"commas", "1,Kick\n2,Snare", u','},
        {"comma and tab, the tab outside quotes", "a,b\tc", u'\t'},
        {"a tab inside a quoted first-line cell", "\"a\tb\",c\n1\t2", u','},
        {"a tab after a quoted line break", "\"a\nb\"\tc", u'\t'},
        {"an inch mark hides the tab", "12\" wedge\tSM57\n1\t2", u','},
        {"a tab only on the second line", "a,b\r\nc\td", u','},
        {"a tab after a CR", "a\rb\tc", u','},
        {"empty", "", u','},
        {"one cell", "Kick", u','},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectDelimiter(c.text), c.delimiter) << c.name;
}

TEST(SpreadsheetText, ReadingRowsAndCells)
{
    struct Case {
        const char* name;
        QString text;
        Rows rows;
    };
    // In a cell, unlike in the search for the delimiter, a quotation mark opens quoting just at
    // the start, so 12" wedge keeps its mark. A row is dropped when all its cells are empty, not
    // when it looks blank: a lone tab in comma-separated text is a cell with content and stays. A
    // delimiter at the end makes one more empty cell, so 1,,b, has four. Line breaks inside quotes
    // are brought to LF.
    const QList<Case> cases = {
        {"tab-separated",
         "1\tKick\tBeta 91\n2\tSnare\tSM57",
         {{"1", "Kick", "Beta 91"}, {"2", "Snare", "SM57"}}},
        {"comma-separated",
         "1,Kick,Beta 91\n2,Snare,SM57",
         {{"1", "Kick", "Beta 91"}, {"2", "Snare", "SM57"}}},
        {"CR LF", "1,Kick\r\n2,Snare\r\n", {{"1", "Kick"}, {"2", "Snare"}}},
        {"CR", "1,Kick\r2,Snare\r", {{"1", "Kick"}, {"2", "Snare"}}},
        {"LF", "1,Kick\n2,Snare\n", {{"1", "Kick"}, {"2", "Snare"}}},
        {"a quoted line break and a doubled quote",
         "1,\"Lead\nvocal \"\"wireless\"\"\",x",
         {{"1", "Lead\nvocal \"wireless\"", "x"}}},
        {"a quoted CR LF becomes LF", "\"a\r\nb\",c", {{"a\nb", "c"}}},
        {"text after a closing quote", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"a quote in the middle stays", "12\" wedge,SM57", {{"12\" wedge", "SM57"}}},
        {"the inch-mark line is comma-separated", "12\" wedge\tSM57", {{"12\" wedge\tSM57"}}},
        {"a quoted delimiter", "\"a,b\",c", {{"a,b", "c"}}},
        {"blank lines and lines of delimiters dropped", "\n1,a\n\n,,,\n2,b\n\n", {{"1", "a"}, {"2", "b"}}},
        {"lines of tabs dropped", "1\ta\n\t\t\n\n2\tb", {{"1", "a"}, {"2", "b"}}},
        {"a tab is text in comma-separated rows", "1,a\n\t\n", {{"1", "a"}, {"\t"}}},
        {"a row of an empty quoted cell dropped", "\"\"\n1", {{"1"}}},
        {"nothing trimmed", " 1 , Kick ", {{" 1 ", " Kick "}}},
        {"rows of different lengths", "1,a,b\n2", {{"1", "a", "b"}, {"2"}}},
        {"empty cells kept inside a row", "1,,b,", {{"1", "", "b", ""}}},
        {"only blank lines", "\n\r\n\r", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSpreadsheetRows(c.text), c.rows) << c.name;
}

TEST(SpreadsheetText, IncompleteQuotesAndTheSizeLimit)
{
    // The text ends while the quoted cell is still open.
    EXPECT_EQ(errorOf([] { parseSpreadsheetRows("1,\"open"); }),
              "A quoted spreadsheet cell is incomplete. Copy the rows again.");
    // The two marks after the a are one escaped quotation mark, so the cell is never closed and
    // takes in the line break as well.
    EXPECT_EQ(errorOf([] { parseSpreadsheetRows("1,\"a\"\"\n"); }),
              "A quoted spreadsheet cell is incomplete. Copy the rows again.");

    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    const QString accent = QStringLiteral("\u00e9");   // two bytes
    const QString note = QStringLiteral("\u266a");     // three bytes
    const QString clef = QStringLiteral("\U0001D11E"); // four bytes, two UTF-16 units
    // The limit of 2,000,000 is inclusive and counts UTF-8 bytes, not characters or UTF-16 units.
    // With three-byte characters, 666,666 × 3 + 2 = 2,000,000 is accepted and 666,667 × 3 =
    // 2,000,001 is refused. The 500,000 clefs take 1,000,000 UTF-16 units but 2,000,000 bytes.
    const QList<Case> cases = {
        {"2,000,000 ASCII bytes", QString(1'999'999, u'a') + u'\n', true},
        {"2,000,001 ASCII bytes", QString(2'000'000, u'a') + u'\n', false},
        {"2,000,000 bytes of two-byte letters", accent.repeated(1'000'000), true},
        {"one more byte", accent.repeated(1'000'000) + u'a', false},
        {"three-byte characters at the edge", note.repeated(666'666) + "ab", true},
        {"three-byte characters past the edge", note.repeated(666'667), false},
        {"four-byte characters at the edge", clef.repeated(500'000), true},
        {"four-byte characters past the edge", clef.repeated(500'000) + u'a', false},
    };
    for (const Case& c : cases) {
        // Checks the case itself against the limit first, so that a changed limit shows up as a
        // wrong table and not as a parser error.
        ASSERT_EQ(c.text.toUtf8().size() <= maximumSpreadsheetBytes, c.accepted) << c.name;
        EXPECT_EQ(errorOf([&] { parseSpreadsheetRows(c.text); }).isEmpty(), c.accepted) << c.name;
    }
    // The size is checked before the quotes.
    EXPECT_EQ(errorOf([] { parseSpreadsheetRows(QString(2'000'001, u'"')); }),
              "Paste at most 2 MB of spreadsheet data at a time.");
}

TEST(SpreadsheetText, PastedRowsTakeTheDefaultsAndDropTitleRows)
{
    // Pasting also looks at the rows already in the list; with none, every refusal below comes
    // from the pasted text.
    const QList<ProductionRecord> none;
    struct Case {
        const char* name;
        QString text;
        ProductionListKind kind;
        Rows cells; // of the new rows, when accepted
        // Empty when the paste is accepted. Each case expects either cells or a message.
        QString message;
    };
    const QString inputColumns = QStringLiteral("Expected columns: Ch, Source, Mic / DI, Stand, 48V, Notes.");
    // Missing cells take the list's defaults, such as No for 48V and Wedge for a mix type, but a
    // cell that is present and empty stays empty. A first row of known titles is dropped, in any
    // case and even from another kind of list, though a leading space makes it data. The number of
    // cells is checked across all rows before any value, so x in the first row does not hide the
    // seventh cell of the second. A title row ending in Placed allows one extra cell, which is
    // then left out.
    const QList<Case> cases = {
        {"two cells: defaults for the rest",
         "5\tKick",
         ProductionListKind::inputs,
         {{"5", "Kick", "", "", "No", ""}},
         ""},
        {"an empty first cell replaces the number",
         ",Kick",
         ProductionListKind::inputs,
         {{"", "Kick", "", "", "No", ""}},
         ""},
        {"commas like tabs",
         "1,Kick\n2,Snare",
         ProductionListKind::inputs,
         {{"1", "Kick", "", "", "No", ""}, {"2", "Snare", "", "", "No", ""}},
         ""},
        {"the copy title row",
         "Ch\tSource\n1\tKick",
         ProductionListKind::inputs,
         {{"1", "Kick", "", "", "No", ""}},
         ""},
        {"a title row of another list",
         "Mix\tName\n1\tKick",
         ProductionListKind::inputs,
         {{"1", "Kick", "", "", "No", ""}},
         ""},
        {"title words in any case",
         "QUANTITY,Category\n2,Stands",
         ProductionListKind::equipment,
         {{"2", "Stands", "", "", ""}},
         ""},
        {"a title with a leading space is data",
         " Ch\tSource\n1\tKick",
         ProductionListKind::inputs,
         {},
         "Use a whole number between 1 and 999,999."},
        {"only a title row",
         "Ch\tSource\tMic / DI\n",
         ProductionListKind::inputs,
         {},
         "Copy some data rows from a spreadsheet first."},
        {"only blank lines",
         "\n\n\r\n",
         ProductionListKind::inputs,
         {},
         "Copy some data rows from a spreadsheet first."},
        {"a mix without a type",
         "1\tVox",
         ProductionListKind::monitorMixes,
         {{"1", "Vox", "Wedge", "", ""}},
         ""},
        {"a mix type in lower case is kept as typed",
         "1\tVox\tiem",
         ProductionListKind::monitorMixes,
         {{"1", "Vox", "iem", "", ""}},
         ""},
        {"a mix of an unknown type",
         "1\tVox\tFloor",
         ProductionListKind::monitorMixes,
         {},
         "Monitor type must be Wedge, IEM, or Sidefill."},
        {"too many cells", "1,a,b,c,No,e,f", ProductionListKind::inputs, {}, inputColumns},
        {"too many cells, checked before values",
         "x,a\n1,a,b,c,No,e,f",
         ProductionListKind::inputs,
         {},
         inputColumns},
        {"the placed column after a title row ending in it",
         "Channel,Source,Microphone / DI,Stand,48V,Notes,Placed\n1,a,b,c,Yes,e,No",
         ProductionListKind::inputs,
         {{"1", "a", "b", "c", "Yes", "e"}},
         ""},
        {"a title ending otherwise allows nothing extra",
         "Channel,Source,X\n1,a,b,c,Yes,e,No",
         ProductionListKind::inputs,
         {},
         inputColumns},
        {"equipment quantity defaults",
         "\tStands\tBoom",
         ProductionListKind::equipment,
         {{"", "Stands", "Boom", "", ""}},
         ""},
        {"a quote left open",
         "1\t\"Kick",
         ProductionListKind::inputs,
         {},
         "A quoted spreadsheet cell is incomplete. Copy the rows again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QList<ProductionRecord> records = makePastedRecords(c.text, none, c.kind);
            // Fails when a paste that should have been refused gets through, as no exception then
            // reaches the handler below.
            EXPECT_TRUE(c.message.isEmpty());
            EXPECT_EQ(cellsOf(records), c.cells);
            for (const ProductionRecord& record : records) {
                EXPECT_FALSE(record.id.isNull());
                // A pasted row is not tied to a symbol on the plot.
                EXPECT_FALSE(record.symbolID);
            }
        } catch (const ProductionEditError& error) {
            // Also covers an unexpected refusal: the expected message is then empty and differs
            // from the real one.
            EXPECT_EQ(error.userMessage(), c.message);
        }
    }
}

TEST(SpreadsheetText, PastingValidatesTheWholeExtendedList)
{
    // The limit applies to the old and new rows together: 9,999 + 2 = 10,001 is one too many.
    EXPECT_EQ(errorOf([] { makePastedRecords("1\ta\n2\tb", inputRows(9'999), ProductionListKind::inputs); }),
              "A list can contain up to 10,000 rows.");
    // Exactly 10,000 rows are allowed, and the result holds the new row alone, not the extended
    // list. The number 1 is already in the list, so a repeated number is no reason to refuse.
    EXPECT_EQ(makePastedRecords("1\ta", inputRows(9'999), ProductionListKind::inputs).size(), 1);

    // A value the checks refuse in an existing row blocks the paste.
    QList<ProductionRecord> existing = inputRows(2);
    // Zero is below the smallest number allowed. The pasted row is valid, so the message can come
    // just from this one.
    existing[1].cells[0] = QStringLiteral("0");
    EXPECT_EQ(errorOf([&] { makePastedRecords("3\ta", existing, ProductionListKind::inputs); }),
              "Use a whole number between 1 and 999,999.");

    // Fresh identifiers, distinct from each other and from the list's.
    const QList<ProductionRecord> list = inputRows(3);
    const QList<ProductionRecord> added = makePastedRecords("7\ta\n8\tb", list, ProductionListKind::inputs);
    ASSERT_EQ(added.size(), 2);
    EXPECT_NE(added[0].id, added[1].id);
    for (const ProductionRecord& record : list)
        EXPECT_NE(record.id, added[0].id);
}

TEST(SpreadsheetText, CopyTextBytes)
{
    struct Case {
        const char* name;
        Rows rows;
        QString text;
    };
    // Cells are joined by tabs and rows by LF, with none after the last row. The guard is applied
    // first and quoting second, so a tab followed by =1 gets its apostrophe inside the quotation
    // marks. Quoting is needed for a tab, a line break or a quotation mark; a comma has no meaning
    // in tab-separated text and is left alone.
    const QList<Case> cases = {
        {"no rows", {}, ""},
        {"a row without cells", {{}}, ""},
        {"an empty row between rows", {{"a"}, {}, {"b"}}, "a\n\nb"},
        {"cells and rows, no final line break", {{"1", "Kick"}, {"2", "Snare"}}, "1\tKick\n2\tSnare"},
        {"an equals sign", {{"=SUM(A1)"}}, "'=SUM(A1)"},
        {"plus, minus and at", {{"+1", "-6 dB", "@home"}}, "'+1\t'-6 dB\t'@home"},
        {"a space then a minus", {{" -3"}}, "' -3"},
        {"a tab then an equals sign", {{"\t=1"}}, "\"'\t=1\""},
        {"a minus inside", {{"a-b", "5 - 3"}}, "a-b\t5 - 3"},
        {"only white space", {{"   ", ""}}, "   \t"},
        {"a tab", {{"a\tb"}}, "\"a\tb\""},
        {"a line feed", {{"a\nb"}}, "\"a\nb\""},
        {"a carriage return", {{"a\rb"}}, "\"a\rb\""},
        {"a double quote", {{"12\" wedge"}}, "\"12\"\" wedge\""},
        {"a formula with a line break", {{"=1\n2"}}, "\"'=1\n2\""},
        {"a comma is left alone", {{"a,b"}}, "a,b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabSeparatedText(c.rows), c.text) << c.name;
}

TEST(SpreadsheetText, CopiedRowsPasteBackWithTheGuardKept)
{
    RivoraProject project = programtest::emptyProject();
    // The notes and the second source carry what could go wrong on the way: text that begins like
    // a formula, quotation marks and a line break.
    project.inputs = {
        InputChannel{uuid(1), 1, "Kick", "Beta 91", "Short", true, "=SUM(A1)", std::nullopt},
        InputChannel{uuid(2), 2, "Vox \"lead\"", "SM58", "Tall", false, "Line 1\nLine 2", uuid(9)},
        InputChannel{uuid(3), 3, "Gtr", "e906", "", false, "-6 dB", std::nullopt}};
    const QList<ProductionRecord> records = makeRecords(project, ProductionListKind::inputs);
    // The column titles go first, as in a copied list, and the paste is expected to drop them as a
    // title row.
    Rows copied{productionListColumns(ProductionListKind::inputs)};
    copied.append(cellsOf(records));
    const QString text = tabSeparatedText(copied);

    const Rows pasted = cellsOf(makePastedRecords(text, records, ProductionListKind::inputs));
    Rows expected = cellsOf(records);
    // The one difference from the original rows is the guard. The quotation marks and the line
    // break in the second row come back as they were.
    expected[0][5] = QStringLiteral("'=SUM(A1)");
    expected[2][5] = QStringLiteral("'-6 dB"); // the apostrophe stays on the way back
    EXPECT_EQ(pasted, expected);
}

TEST(SpreadsheetText, ExportedCsvFilesReadBackIntoTheSameRows)
{
    const Rows inputs{{"1", "Kick, inside", "Beta 91", "Short", "Yes", "Say \"hi\""},
                      {"2", "Snare", "SM57", "", "No", "two\nlines"},
                      {"", "Spare", "", "", "No", "@later"}};
    const QString inputCsv =
        exportCsv({"Channel", "Source", "Microphone / DI", "Stand", "48V", "Notes", "Placed"}, [&] {
            // Adds the seventh cell, Placed, to a copy of each row; inputs keeps its six cells,
            // because the expected rows are made from it below.
            Rows rows;
            for (QList<QString> r : inputs)
                rows.append(r << QStringLiteral("Yes"));
            return rows;
        }());
    Rows expectedInputs = inputs;
    // The export guards this note because it begins with @, and reading leaves the apostrophe in
    // place.
    expectedInputs[2][5] = QStringLiteral("'@later");
    EXPECT_EQ(cellsOf(makePastedRecords(inputCsv, {}, ProductionListKind::inputs)), expectedInputs);

    const Rows mixes{{"1", "Vox", "IEM", "Aux 1", ""}, {"2", "Drums", "Wedge", "Aux 2", "loud, please"}};
    Rows mixRows;
    for (QList<QString> r : mixes)
        mixRows.append(r << QStringLiteral("No"));
    // None of these cells begins like a formula, so the rows must come back exactly as they were,
    // including the note that is quoted for its comma.
    EXPECT_EQ(
        cellsOf(makePastedRecords(exportCsv({"Mix", "Name", "Type", "Output", "Notes", "Placed"}, mixRows),
                                  {}, ProductionListKind::monitorMixes)),
        mixes);

    const Rows equipment{{"6", "Stands", "Boom", "Venue", ""}};
    Rows equipmentRows;
    for (QList<QString> r : equipment)
        equipmentRows.append(r << QStringLiteral("No"));
    EXPECT_EQ(
        cellsOf(makePastedRecords(
            exportCsv({"Quantity", "Category", "Item", "Supplied by", "Notes", "Placed"}, equipmentRows), {},
            ProductionListKind::equipment)),
        equipment);

    // Without the title row the seventh cell is one too many.
    const QString withoutTitle = inputCsv.mid(inputCsv.indexOf(QStringLiteral("\r\n")) + 2);
    // The cut was made after the first CR LF, which ends the title row; the break inside the
    // quoted note is a bare LF. Without the title ending in Placed, nothing allows the extra cell.
    EXPECT_EQ(errorOf([&] { makePastedRecords(withoutTitle, {}, ProductionListKind::inputs); }),
              "Expected columns: Ch, Source, Mic / DI, Stand, 48V, Notes.");
}

TEST(SpreadsheetText, FormulaGuard)
{
    struct Case {
        QString cell;
        QString guarded;
    };
    // A cell is guarded when its first character after any white space is =, +, - or @. The
    // apostrophe goes before the white space, and a no-break space counts as white space too. Text
    // that already begins with an apostrophe is left alone, so guarding a cell twice gives the
    // same as guarding it once.
    const QList<Case> cases = {
        {"=1+1", "'=1+1"},   {"+49 30", "'+49 30"},
        {"-6 dB", "'-6 dB"}, {"@sum", "'@sum"},
        {"  =x", "'  =x"},   {"\n\t-1", "'\n\t-1"},
        {"a=b", "a=b"},      {"", ""},
        {"   ", "   "},      {"'=x", "'=x"},
        {"Kick", "Kick"},    {QStringLiteral("\u00a0=x"), QStringLiteral("'\u00a0=x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formulaGuardedCell(c.cell), c.guarded) << c.cell.toStdString();
}

} // namespace
