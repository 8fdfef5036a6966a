/*
 * Checks the rules that turn rows of text cells into inputs, monitor mixes and equipment, and back
 * into text again. The helpers at the top build rows with a fixed cell layout, and the larger
 * tests loop over tables of cases, comparing the value or message they expect with what the
 * parsers, makeCommand or makeNewRecord give. A refusal travels as a ProductionEditError whose
 * user message is compared word for word, so rewording a message fails here. The tests keep their
 * data in local variables and do not depend on the order they run in.
 */
#include "ProgramTestSupport.h"

#include "editing/ProductionRecords.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;

namespace {

// The same number has to give the same identifier each time, because the conversion test compares
// rows built here with records made from project entries that carry uuid(1), uuid(2) and so on.
ProductionRecord row(int id, QList<QString> cells, std::optional<QUuid> link = std::nullopt)
{
    return ProductionRecord{uuid(id), std::move(cells), link};
}

// Six cells in the order of the input columns. The fixed ones are acceptable as they stand, so a
// refusal of such a row comes from the channel or the 48V cell, and the default "No" narrows that
// to the channel.
ProductionRecord inputRow(int id, const QString& channel, const QString& phantom = QStringLiteral("No"))
{
    return row(id, {channel, "Kick", "Beta 91", "", phantom, ""});
}

// Five cells in the order of the mix columns: the number is the first cell and the type the third,
// although the type is checked before the number.
ProductionRecord mixRow(int id, const QString& number, const QString& type)
{
    return row(id, {number, "Vocal", type, "Aux 1", ""});
}

// The message makeCommand throws, or an empty text when it accepts the rows.
QString commandError(const QList<ProductionRecord>& records, ProductionListKind kind)
{
    // Other exceptions are not caught here, so they reach the test framework and fail the test
    // instead of passing for a refusal.
    try {
        makeCommand(records, kind);
        return {};
    } catch (const ProductionEditError& error) {
        return error.userMessage();
    }
}

TEST(ProductionRecords, KindsTitlesAndColumns)
{
    EXPECT_EQ(productionListTitle(ProductionListKind::inputs), "Input List");
    EXPECT_EQ(productionListTitle(ProductionListKind::monitorMixes), "Monitor Mixes");
    EXPECT_EQ(productionListTitle(ProductionListKind::equipment), "Equipment");
    EXPECT_EQ(productionListColumns(ProductionListKind::inputs),
              (QList<QString>{"Ch", "Source", "Mic / DI", "Stand", "48V", "Notes"}));
    EXPECT_EQ(productionListColumns(ProductionListKind::monitorMixes),
              (QList<QString>{"Mix", "Name", "Type", "Output", "Notes"}));
    EXPECT_EQ(productionListColumns(ProductionListKind::equipment),
              (QList<QString>{"Qty", "Category", "Item", "Supplied by", "Notes"}));
    EXPECT_EQ(rawValue(ProductionListKind::monitorMixes), "monitorMixes");
    EXPECT_EQ(fromRawValue<ProductionListKind>("equipment"), ProductionListKind::equipment);
    EXPECT_FALSE(fromRawValue<ProductionListKind>("notes"));
    // Comparing lists also fixes the order of the kinds, not just which ones exist.
    EXPECT_EQ(allCases<ProductionListKind>(),
              (QList<ProductionListKind>{ProductionListKind::inputs, ProductionListKind::monitorMixes,
                                         ProductionListKind::equipment}));
    const ProductionEditError error(ProductionMessages::phantomPower);
    EXPECT_EQ(error.userMessage(), "48V must be Yes or No.");
    // The same text must be reachable through the standard exception interface. EXPECT_STREQ
    // compares the characters, where EXPECT_EQ on two C strings would compare pointers.
    EXPECT_STREQ(error.what(), "48V must be Yes or No.");
}

TEST(ProductionRecords, WholeNumbers)
{
    // A cell has three outcomes: a number, a blank that is accepted without a number, and a
    // refusal. An empty value alone could not tell the last two apart, hence the separate flag.
    struct Case {
        QString text;
        std::optional<qint64> value; // when accepted
        bool accepted;
    };
    // Outer white space, one plus sign and leading zeros are allowed, and the limit applies to the
    // value, not to the count of digits: "+000999999" has ten characters but reads as 999,999.
    // Grouping marks, exponents and digits outside ASCII are refused.
    const QList<Case> cases = {
        {"7", 7, true},
        {" 7 ", 7, true},
        {"\t7\n", 7, true},
        {"+7", 7, true},
        {"007", 7, true},
        {"1", 1, true},
        {"999999", 999'999, true},
        {"+000999999", 999'999, true},
        {"", std::nullopt, true},
        {"   ", std::nullopt, true},
        {"\n", std::nullopt, true},
        {"0", {}, false},
        {"-0", {}, false},
        {"-3", {}, false},
        {"1000000", {}, false},
        {"1,000", {}, false},
        {"1.000", {}, false},
        {"1 000", {}, false},
        {"7a", {}, false},
        {"a7", {}, false},
        {"+", {}, false},
        {"-", {}, false},
        {"+-7", {}, false},
        {"++7", {}, false},
        {"7+", {}, false},
        {"1e3", {}, false},
        {"0x10", {}, false},
        {QStringLiteral("\u0667"), {}, false},  // an Arabic-Indic seven
        {QStringLiteral("\uff17"), {}, false},  // a full-width seven
        {"9223372036854775807", {}, false},     // fits, but out of range
        {"99999999999999999999999", {}, false}, // does not fit
        {"-9223372036854775809", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.accepted) {
            EXPECT_EQ(parseWholeNumber(c.text), c.value);
        } else {
            try {
                parseWholeNumber(c.text);
                // Reached when nothing was thrown. The failure is not fatal, so the remaining
                // cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const ProductionEditError& error) {
                EXPECT_EQ(error.userMessage(), "Use a whole number between 1 and 999,999.");
            }
        }
    }
}

TEST(ProductionRecords, PlainIntegersForNumbering)
{
    // Unlike parseWholeNumber, this neither trims nor applies the 1 to 999,999 range, and it
    // answers unreadable text with no value instead of an exception. New row numbering depends on
    // that, since it has to step over odd cells quietly.
    EXPECT_EQ(plainInteger(u"-4"), -4);
    EXPECT_EQ(plainInteger(u"+12"), 12);
    EXPECT_EQ(plainInteger(u"0"), 0);
    EXPECT_EQ(plainInteger(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(plainInteger(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    // One more than the largest 64-bit value gives no value; it must not wrap round to a negative
    // number.
    EXPECT_FALSE(plainInteger(u"9223372036854775808"));
    EXPECT_FALSE(plainInteger(u" 5"));
    EXPECT_FALSE(plainInteger(u"5 "));
    EXPECT_FALSE(plainInteger(u""));
    EXPECT_FALSE(plainInteger(u"-"));
    EXPECT_FALSE(plainInteger(u"x"));
}

TEST(ProductionRecords, PhantomPowerWords)
{
    struct Case {
        QString text;
        std::optional<bool> value; // none: refused
    };
    // Case and outer spaces do not matter, and a blank cell means no phantom power. The Portuguese
    // word for no is accepted with a composed tilde, with a combining one and without any, while
    // single letters and a bare "48" are refused.
    const QList<Case> cases = {
        {"Yes", true},
        {"YES", true},
        {"yes", true},
        {"true", true},
        {"TRUE", true},
        {"1", true},
        {"48V", true},
        {"48v", true},
        {" sim ", true},
        {"Sim", true},
        {"No", false},
        {"NO", false},
        {"false", false},
        {"0", false},
        {"", false},
        {"  ", false},
        {QStringLiteral("n\u00e3o"), false},
        {QStringLiteral("N\u00c3O"), false},
        {QStringLiteral("na\u0303o"), false}, // written with a combining tilde
        {"nao", false},
        {"Nao ", false},
        {"y", std::nullopt},
        {"n", std::nullopt},
        {"on", std::nullopt},
        {"ja", std::nullopt},
        {"48", std::nullopt},
        {"yes please", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // This asks whether a value is expected, not whether it is true. The cases that expect
        // false take this branch too, which is why the value is dereferenced below.
        if (c.value) {
            EXPECT_EQ(parsePhantomPower(c.text), *c.value);
        } else {
            try {
                parsePhantomPower(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const ProductionEditError& error) {
                EXPECT_EQ(error.userMessage(), "48V must be Yes or No.");
            }
        }
    }
}

TEST(ProductionRecords, MonitorTypesInAnyCaseAndTypeBeforeNumber)
{
    struct Case {
        QString type;
        QString number;
        QString result; // the stored type, or the message
    };
    // The row with "In-ear" and "x" has both cells wrong and expects the message about the type,
    // which shows that the type is checked first. With a good type, the same "x" gives the message
    // about the number.
    const QList<Case> cases = {
        {"Wedge", "1", "Wedge"},
        {"wedge", "1", "Wedge"},
        {" iem ", "2", "IEM"},
        {"IEM", "2", "IEM"},
        {"SIDEFILL", "", "Sidefill"},
        {"sideFill\n", "3", "Sidefill"},
        {"", "1", "Monitor type must be Wedge, IEM, or Sidefill."},
        {"Wedges", "1", "Monitor type must be Wedge, IEM, or Sidefill."},
        {"In-ear", "x", "Monitor type must be Wedge, IEM, or Sidefill."},
        {"Wedge", "x", "Use a whole number between 1 and 999,999."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // One expected text serves both outcomes. If a row that should be refused were accepted,
        // its stored type would differ from the message and the comparison would fail, so no
        // separate failure call is needed.
        try {
            const MonitorMix mix = makeMonitorMix(mixRow(1, c.number, c.type));
            EXPECT_EQ(mix.type, c.result);
        } catch (const ProductionEditError& error) {
            EXPECT_EQ(error.userMessage(), c.result);
        }
    }
}

TEST(ProductionRecords, CommandChecksComeInTheirOrder)
{
    // Builds valid rows with distinct identifiers from 1000 upwards and channels from 1, so that
    // the faults added below are the only ones in the list.
    const auto inputs = [](int count) {
        QList<ProductionRecord> rows;
        for (int i = 0; i < count; ++i)
            rows.append(inputRow(1000 + i, QString::number(i % 999'999 + 1)));
        return rows;
    };
    // One row above the limit, with three further faults added. The message about the limit must
    // still win, so the size is judged before the contents.
    QList<ProductionRecord> tooManyAndBroken = inputs(10'001);
    tooManyAndBroken[0] = tooManyAndBroken[1]; // a repeated identifier
    tooManyAndBroken[2].cells.removeLast();    // a short row
    tooManyAndBroken[3].cells[0] = QStringLiteral("x");
    QList<ProductionRecord> repeatedAndShort = inputs(3);
    repeatedAndShort[2].id = repeatedAndShort[0].id;
    repeatedAndShort[1].cells.removeLast();
    // The first row holds a bad channel and the last has a seventh cell. The message about columns
    // is expected, so the cell counts of the whole list have to be checked before the first value
    // is parsed.
    QList<ProductionRecord> shortAfterBadValue = inputs(3);
    shortAfterBadValue[0].cells[0] = QStringLiteral("0");
    shortAfterBadValue[2].cells.append(QStringLiteral("extra"));
    // The second row fails on 48V and the third on its channel. Rows are converted in list order,
    // so the 48V message is the one reported, although within a single row the channel comes
    // first.
    QList<ProductionRecord> twoBadRows = inputs(3);
    twoBadRows[1].cells[4] = QStringLiteral("maybe");
    twoBadRows[2].cells[0] = QStringLiteral("0");

    struct Case {
        const char* name;
        QList<ProductionRecord> rows;
        ProductionListKind kind;
        QString message; // empty: accepted
    };
    // The limit is inclusive: 10,000 rows pass and 10,001 do not. An empty list is accepted as
    // well, and so is a blank quantity, while a quantity of 0 is refused.
    const QList<Case> cases = {
        {"no rows", {}, ProductionListKind::inputs, ""},
        {"10,000 rows", inputs(10'000), ProductionListKind::inputs, ""},
        {"10,001 rows before anything else", tooManyAndBroken, ProductionListKind::inputs,
         "A list can contain up to 10,000 rows."},
        {"repeated identifiers before cell counts", repeatedAndShort, ProductionListKind::inputs,
         "The pasted columns do not match this list."},
        {"cell counts before values", shortAfterBadValue, ProductionListKind::inputs,
         "The pasted columns do not match this list."},
        {"an input row of 5 cells",
         {row(1, {"1", "", "", "", "No"})},
         ProductionListKind::inputs,
         "The pasted columns do not match this list."},
        {"a mix row of 6 cells",
         {row(1, {"1", "", "Wedge", "", "", ""})},
         ProductionListKind::monitorMixes,
         "The pasted columns do not match this list."},
        {"the first failing row decides", twoBadRows, ProductionListKind::inputs, "48V must be Yes or No."},
        {"channel before 48V",
         {inputRow(1, "0", "maybe")},
         ProductionListKind::inputs,
         "Use a whole number between 1 and 999,999."},
        {"mix type before number",
         {mixRow(1, "x", "Floor")},
         ProductionListKind::monitorMixes,
         "Monitor type must be Wedge, IEM, or Sidefill."},
        {"a quantity of 0",
         {row(1, {"0", "Stands", "Boom", "", ""})},
         ProductionListKind::equipment,
         "Use a whole number between 1 and 999,999."},
        {"an empty quantity", {row(1, {"", "Stands", "Boom", "", ""})}, ProductionListKind::equipment, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandError(c.rows, c.kind), c.message) << c.name;
}

TEST(ProductionRecords, RowsAndRecordsConvertBothWays)
{
    RivoraProject project = programtest::emptyProject();
    // The entries cover a set and a missing channel, a name with outer spaces that has to survive,
    // a mix type in lower case, and rows with and without a linked symbol.
    project.inputs = {
        InputChannel{uuid(1), 3, "Kick", "Beta 91", "", true, "inside", uuid(90)},
        InputChannel{uuid(2), std::nullopt, " Snare ", "SM57", "Short", false, "", std::nullopt}};
    project.monitorMixes = {MonitorMix{uuid(3), 1, "Vox", "iem", "Aux 1", "", uuid(91)},
                            MonitorMix{uuid(4), std::nullopt, "Drums", "Sidefill", "", "loud", std::nullopt}};
    project.equipmentRequirements = {
        EquipmentRequirement{uuid(5), "Stands", "Boom", 6, "Venue", "", uuid(92)}};

    const QList<ProductionRecord> inputs = makeRecords(project, ProductionListKind::inputs);
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[0], row(1, {"3", "Kick", "Beta 91", "", "Yes", "inside"}, uuid(90)));
    EXPECT_EQ(inputs[1], row(2, {"", " Snare ", "SM57", "Short", "No", ""}));
    // The type is written out just as the project stores it, "iem". The listed spelling is applied
    // on the way back, not here.
    EXPECT_EQ(makeRecords(project, ProductionListKind::monitorMixes)[0],
              row(3, {"1", "Vox", "iem", "Aux 1", ""}, uuid(91)));
    // The quantity is the first cell, although it comes after category and item in the project's
    // type.
    EXPECT_EQ(makeRecords(project, ProductionListKind::equipment)[0],
              row(5, {"6", "Stands", "Boom", "Venue", ""}, uuid(92)));
    EXPECT_TRUE(makeRecords(programtest::emptyProject(), ProductionListKind::inputs).isEmpty());

    // Back again: equal, except that a mix type takes its listed form.
    RivoraProject back = project;
    // The rows are read from the untouched project while the commands change the copy, so applying
    // one list cannot influence the rows made for the next.
    for (const ProductionListKind kind : allCases<ProductionListKind>())
        makeCommand(makeRecords(project, kind), kind).apply(back);
    RivoraProject expected = project;
    expected.monitorMixes[0].type = QStringLiteral("IEM");
    EXPECT_EQ(back.inputs, expected.inputs);
    EXPECT_EQ(back.monitorMixes, expected.monitorMixes);
    EXPECT_EQ(back.equipmentRequirements, expected.equipmentRequirements);

    // No rows still make a command, one that replaces the inputs with an empty list. Deleting the
    // last row relies on this.
    const DocumentCommand empty = makeCommand({}, ProductionListKind::inputs);
    ASSERT_TRUE(empty.as<DocumentCommand::ReplaceInputs>());
    EXPECT_TRUE(empty.as<DocumentCommand::ReplaceInputs>()->inputs.isEmpty());

    // A row shorter than its list, converted directly, reads its missing cells as empty.
    const InputChannel shortRow = makeInputChannel(row(7, {"4", "Bass"}));
    EXPECT_EQ(shortRow.channel, 4);
    EXPECT_EQ(shortRow.source, "Bass");
    EXPECT_FALSE(shortRow.phantomPower);
    EXPECT_TRUE(shortRow.notes.isEmpty());
    // A missing type cell reads as empty too, but a mix cannot do without a type, so the short row
    // that works for an input is refused here.
    EXPECT_THROW(makeMonitorMix(row(8, {"1"})), ProductionEditError);
}

TEST(ProductionRecords, NewRowNumbering)
{
    struct Case {
        const char* name;
        QList<QString> firstCells;
        QString number;
    };
    // The new number is the highest readable one plus one, and at least 1: "3", "a", "10" give 11,
    // and "-4" alone gives 1. If that would pass 999,999, the smallest free number is taken:
    // 1000000, 1, 2, 4 give 3. The largest 64-bit value must take that second path without one
    // being added to it, while a number beyond 64 bits is ignored, so 4 leads to 5.
    const QList<Case> cases = {
        {"no rows", {}, "1"},
        {"after gaps", {"3", "a", "10"}, "11"},
        {"after 0", {"0"}, "1"},
        {"after negatives only", {"-4"}, "1"},
        {"after the top of the range", {"999999", "1"}, "2"},
        {"past the top", {"1000000", "1", "2", "4"}, "3"},
        {"negative and positive", {"-4", "2"}, "3"},
        {"signed", {"+8"}, "9"},
        {"untrimmed cells do not count", {" 5", "5 ", "2"}, "3"},
        {"only untrimmed cells", {" 5"}, "1"},
        {"empty cells", {"", ""}, "1"},
        {"huge", {"9223372036854775807", "1"}, "2"},
        {"beyond 64 bits", {"99999999999999999999", "4"}, "5"},
        {"at 999,998", {"999998"}, "999999"},
    };
    for (const Case& c : cases) {
        QList<ProductionRecord> rows;
        for (int i = 0; i < c.firstCells.size(); ++i)
            rows.append(inputRow(100 + i, c.firstCells[i]));
        const ProductionRecord input = makeNewRecord(rows, ProductionListKind::inputs);
        EXPECT_EQ(input.cells, (QList<QString>{c.number, "", "", "", "No", ""})) << c.name;
        // The same input rows serve for the other kinds as well, because numbering reads just the
        // first cell and does not check the layout.
        const ProductionRecord mix = makeNewRecord(rows, ProductionListKind::monitorMixes);
        EXPECT_EQ(mix.cells, (QList<QString>{c.number, "", "Wedge", "", ""})) << c.name;
        // The first equipment column is a quantity, not a running number, so it starts at 1
        // whatever the other rows hold.
        const ProductionRecord equipment = makeNewRecord(rows, ProductionListKind::equipment);
        EXPECT_EQ(equipment.cells, (QList<QString>{"1", "", "", "", ""})) << c.name;
        EXPECT_FALSE(input.symbolID);
        EXPECT_FALSE(input.id.isNull());
        EXPECT_NE(input.id, mix.id);
    }
}

TEST(ProductionRecords, ShortRowsReadAsEmpty)
{
    // Rows without cells neither number nor crash; a validated list never has them.
    const QList<ProductionRecord> rows{row(1, {}), row(2, {"4"}), row(3, {})};
    EXPECT_EQ(makeNewRecord(rows, ProductionListKind::inputs).cells.front(), "5");
    EXPECT_EQ(cellAt(rows[0], 0), "");
    EXPECT_EQ(cellAt(rows[1], 0), "4");
    EXPECT_EQ(cellAt(rows[1], 1), "");
    EXPECT_EQ(cellAt(rows[1], -1), "");
    // Numbering tolerates short rows, but making a command from them does not.
    EXPECT_EQ(commandError(rows, ProductionListKind::inputs), "The pasted columns do not match this list.");
}

TEST(ProductionRecords, NextNumberWhenTheTopIsTaken)
{
    EXPECT_EQ(nextRecordNumber({}), 1);
    EXPECT_EQ(nextRecordNumber({0}), 1);
    EXPECT_EQ(nextRecordNumber({-7, -2}), 1);
    EXPECT_EQ(nextRecordNumber({5, 999'998}), 999'999);
    // 999,999 is taken, so the search starts from the bottom: 1 and 2 are used and 3 is free. The
    // order of the list plays no part.
    EXPECT_EQ(nextRecordNumber({999'999, 2, 1}), 3);
    EXPECT_EQ(nextRecordNumber({-1, 1, 2}), 3);

    // Every number taken: 999,999.
    QList<qint64> all;
    for (qint64 n = 1; n <= 999'999; ++n)
        all.append(n);
    // With no number left the top one is given again, so the result stays in range but is not
    // unique in this case.
    EXPECT_EQ(nextRecordNumber(all), 999'999);
    // The list starts at 1, so the number at an index is the index plus one.
    all.removeAt(499'999); // 500,000 free
    EXPECT_EQ(nextRecordNumber(all), 500'000);

    // A numbering that grows keeps finding the smallest free number.
    RecordNumbering numbering;
    for (const qint64 n : {999'999, 1, 2, 4})
        numbering.add(n);
    EXPECT_EQ(numbering.next(), 3);
    // This fills the gap, and with 1 to 4 taken the next free number is 5. Adding 6 afterwards
    // leaves 5 free, so the answer must not move on.
    numbering.add(3);
    EXPECT_EQ(numbering.next(), 5);
    numbering.add(6);
    EXPECT_EQ(numbering.next(), 5);
}

} // namespace
