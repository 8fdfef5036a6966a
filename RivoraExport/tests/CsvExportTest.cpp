/*
 * Pins down the exact bytes of the CSV exports for inputs, monitor mixes and equipment. The tests
 * go from the inside out: first the formula guard on a single text, then the escaping of a field,
 * which includes that guard, then whole files, and last the raw rows before any escaping. Expected
 * files are written out literally, so a change to a column, the sort order, the quoting or the
 * line ends shows up as a failure here.
 */
#include "ExportTestSupport.h"

#include <RivoraExport/CsvExport.h>

using namespace rivora;
using namespace rivora::RivoraExporter;
using namespace rivora::testing;

namespace {

const QByteArray inputHeader = "Channel,Source,Microphone / DI,Stand,48V,Notes,Placed\r\n";

// Fills the microphone and stand so that every column but the optional ones has text. The random
// plotItemID shows that "Placed" becomes "Yes" as soon as a link is set, whether or not the item
// exists.
InputChannel fullInput(std::optional<qint64> channel, const QString& source, const QString& notes = {},
                       bool phantom = false, bool placed = false)
{
    InputChannel row = input(channel, source, notes);
    row.microphoneOrDI = "SM57";
    row.stand = "Clip";
    row.phantomPower = phantom;
    if (placed) row.plotItemID = QUuid::createUuid(); // no such item in the project
    return row;
}

} // namespace

// The guard looks at the first character that is not white space, here including tab, line breaks
// and the no-break space. If it is =, +, - or @, an apostrophe goes before the whole text, ahead
// of the white space, which is kept. A sign further in, as in "a=b", changes nothing, and neither
// does one that already follows an apostrophe.
TEST(CsvExport, FormulaGuard)
{
    struct Case {
        const char* text;
        const char* guarded;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", "   "},
        {"plain", "plain"},
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"+49 30", "'+49 30"},
        {"-5", "'-5"},
        {"@cmd", "'@cmd"},
        {"  =1", "'  =1"},
        {"\t+x", "'\t+x"},
        {"\r\n@x", "'\r\n@x"},
        {"a=b", "a=b"},
        {"'=x", "'=x"},
        {"\u00A0-1", "'\u00A0-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guardedAgainstFormula(QString::fromUtf8(c.text)), QString::fromUtf8(c.guarded)) << c.text;
}

// The guard comes before the quoting, so the apostrophe ends up inside the quotes: =A1,B1 becomes
// '=A1,B1 and is then quoted for its comma. Commas, quotes, LF and a lone CR each call for
// quoting; outer spaces alone do not.
TEST(CsvExport, FieldEscaping)
{
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"", ""},
        {"Kick In", "Kick In"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"=A1,B1", "\"'=A1,B1\""},
        {" =\"x\"", "\"' =\"\"x\"\"\""},
        {"\n=x", "\"'\n=x\""},
        {"  padded  ", "  padded  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeCSVField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
}

TEST(CsvExport, InputListBytes)
{
    struct Case {
        const char* name;
        QList<InputChannel> inputs;
        QByteArray body; // after the header
    };
    // Rows made with input() leave microphone and stand empty, which gives runs of commas such as
    // "2,,,,No,,No". Missing values stay empty in the CSV, where the PDF tables show a dash.
    // Channel -3 sorts before 4 as a number, yet its text starts with a minus and so gets the
    // apostrophe.
    const Case cases[] = {
        {"empty list", {}, ""},
        {"plain row", {fullInput(1, "Kick", "Inside", true, true)}, "1,Kick,SM57,Clip,Yes,Inside,Yes\r\n"},
        {"empty fields stay empty", {input(2, "")}, "2,,,,No,,No\r\n"},
        {"quotes and commas",
         {fullInput(3, "Vox \"lead\"", "left, high")},
         "3,\"Vox \"\"lead\"\"\",SM57,Clip,No,\"left, high\",No\r\n"},
        {"line break inside a field", {fullInput(4, "Gtr", "a\nb")}, "4,Gtr,SM57,Clip,No,\"a\nb\",No\r\n"},
        {"formulas",
         {fullInput(5, "=cmd", " +1"), fullInput(6, "@x", "-2")},
         "5,'=cmd,SM57,Clip,No,' +1,No\r\n6,'@x,SM57,Clip,No,'-2,No\r\n"},
        {"unnumbered rows last, in list order",
         {input(std::nullopt, "x"), input(2, "b"), input(std::nullopt, "y"), input(1, "a")},
         "1,a,,,No,,No\r\n2,b,,,No,,No\r\n,x,,,No,,No\r\n,y,,,No,,No\r\n"},
        {"negative channel", {input(4, "d"), input(-3, "neg")}, "'-3,neg,,,No,,No\r\n4,d,,,No,,No\r\n"},
        {"text as stored, UTF-8",
         {input(7, " B\u00FChne \u2014 links ")},
         "7, B\xC3\xBChne \xE2\x80\x94 links ,,,No,,No\r\n"},
    };
    for (const Case& c : cases) {
        RivoraProject p = RivoraProject::newDocument();
        p.inputs = c.inputs;
        const QByteArray file = inputListCSV(p);
        EXPECT_EQ(file, inputHeader + c.body) << c.name;
        // The comparison above already rules out a UTF-8 byte order mark; this check names that
        // cause when it fails.
        EXPECT_FALSE(file.startsWith("\xEF\xBB\xBF")) << c.name;
    }
}

TEST(CsvExport, MonitorMixAndEquipmentBytes)
{
    RivoraProject p = RivoraProject::newDocument();
    // An empty list still gives a file with its header line.
    EXPECT_EQ(monitorMixesCSV(p), "Mix,Name,Type,Output,Notes,Placed\r\n");
    EXPECT_EQ(equipmentCSV(p), "Quantity,Category,Item,Supplied by,Notes,Placed\r\n");

    MonitorMix linked = mix(2, "Drums");
    linked.type = "Wedge";
    linked.outputPatch = "Out 2";
    linked.notes = "kick, snare";
    linked.plotItemID = QUuid::createUuid();
    // Given as none, 2, 1, the mixes are written as 1, 2, none.
    p.monitorMixes = {mix(std::nullopt, "Spare"), linked, mix(1, "@Vox")};
    EXPECT_EQ(monitorMixesCSV(p), "Mix,Name,Type,Output,Notes,Placed\r\n"
                                  "1,'@Vox,,,,No\r\n"
                                  "2,Drums,Wedge,Out 2,\"kick, snare\",Yes\r\n"
                                  ",Spare,,,,No\r\n");

    EquipmentRequirement placed = equipment(0, "Zeta", "Rug");
    placed.suppliedBy = "Venue";
    placed.plotItemID = QUuid::createUuid();
    // Equipment is not sorted: Zeta stays ahead of Alpha and quantity 0 ahead of -1.
    p.equipmentRequirements = {placed, equipment(-1, "Alpha", "=1+1")};
    EXPECT_EQ(equipmentCSV(p), "Quantity,Category,Item,Supplied by,Notes,Placed\r\n"
                               "0,Zeta,Rug,Venue,,Yes\r\n"
                               "'-1,Alpha,'=1+1,,,No\r\n");
}

// Row functions return plain values: "=x, y" has neither apostrophe nor quotes, and a missing
// channel is an empty string. Escaping a row's fields beforehand would double the quotes in the
// file.
TEST(CsvExport, RowFieldsAreUnescaped)
{
    InputChannel row = fullInput(std::nullopt, "=x, y", "", true, true);
    EXPECT_EQ(inputCSVRow(row), QStringList({"", "=x, y", "SM57", "Clip", "Yes", "", "Yes"}));
    EXPECT_EQ(monitorMixCSVRow(mix(3, "m")), QStringList({"3", "m", "", "", "", "No"}));
    EXPECT_EQ(equipmentCSVRow(equipment(12, "c", "i")), QStringList({"12", "c", "i", "", "", "No"}));
}
