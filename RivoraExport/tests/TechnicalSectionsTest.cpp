/*
 * Tests how a project is turned into table sections: which sections appear for a content choice
 * and its include flags, in what order rows stand, and what text the cells hold. A project is
 * taken from productionProject or newDocument, changed for the case at hand and passed to
 * technicalSections, and the result is compared as lists of strings. Project details come first,
 * so the lists are found from index 1 on. One test changes the time zone of the whole process and
 * has to put it back.
 */
#include "TechnicalSections.h"
#include "ExportTestSupport.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace rivora;
using namespace rivora::RivoraExporter;
using namespace rivora::testing;

namespace {

QStringList titles(const QList<TechnicalSection>& sections)
{
    QStringList result;
    for (const TechnicalSection& s : sections)
        result.append(s.title);
    return result;
}

QStringList column(const TechnicalSection& section, int index)
{
    QStringList result;
    // value gives an empty string for a row that is too short, so a missing cell shows up as a
    // difference and not as a crash.
    for (const QStringList& row : section.rows)
        result.append(row.value(index));
    return result;
}

} // namespace

TEST(ExportTables, SectionsFollowContentAndIncludeFlags)
{
    struct Case {
        const char* name;
        PDFContent content;
        ExportSettings settings;
        bool emptyInputs;
        QStringList expected;
    };
    // Default settings include every list, as the cases named all flags show.
    const ExportSettings all;
    const ExportSettings none{PaperSize::a4, false, false, false, false};
    const ExportSettings onlyNotes{PaperSize::a4, false, false, false, true};
    const QStringList details{"PROJECT DETAILS"};
    // The input list content shows its list whatever the flags say, while the production content
    // follows them. An empty list is left out with its headers in both. Project details are
    // returned even for the plot alone; whether they lead to pages is decided by
    // needsProductionDataPages.
    const Case cases[] = {
        {"plot only", PDFContent::rivoraOnly, all, false, details},
        {"input list, all flags",
         PDFContent::rivoraWithInputList,
         all,
         false,
         {"PROJECT DETAILS", "INPUT LIST"}},
        {"input list, flags off",
         PDFContent::rivoraWithInputList,
         none,
         false,
         {"PROJECT DETAILS", "INPUT LIST"}},
        {"input list, empty list", PDFContent::rivoraWithInputList, all, true, details},
        {"production, all flags",
         PDFContent::rivoraWithProductionData,
         all,
         false,
         {"PROJECT DETAILS", "INPUT LIST", "MONITOR MIXES", "EQUIPMENT", "NOTES"}},
        {"production, flags off", PDFContent::rivoraWithProductionData, none, false, details},
        {"production, only notes",
         PDFContent::rivoraWithProductionData,
         onlyNotes,
         false,
         {"PROJECT DETAILS", "NOTES"}},
        {"production, empty inputs",
         PDFContent::rivoraWithProductionData,
         all,
         true,
         {"PROJECT DETAILS", "MONITOR MIXES", "EQUIPMENT", "NOTES"}},
    };
    for (const Case& c : cases) {
        // A fresh project for each case, so inputs cleared in one do not affect the next.
        RivoraProject p = productionProject(3);
        p.exportSettings = c.settings;
        if (c.emptyInputs) p.inputs.clear();
        EXPECT_EQ(titles(technicalSections(p, c.content)), c.expected) << c.name;
    }
}

TEST(ExportTables, NeedsProductionPagesOnlyForNonEmptyIncludedLists)
{
    RivoraProject p = RivoraProject::newDocument();
    p.metadata.artist = "Details alone never make pages";
    EXPECT_FALSE(needsProductionDataPages(p, PDFContent::rivoraWithProductionData));
    p = productionProject(2);
    EXPECT_FALSE(needsProductionDataPages(p, PDFContent::rivoraOnly));
    EXPECT_TRUE(needsProductionDataPages(p, PDFContent::rivoraWithInputList));
    // The same flags give opposite answers for the two contents, because only the production
    // content obeys them.
    p.exportSettings = {PaperSize::a4, false, false, false, false};
    EXPECT_TRUE(needsProductionDataPages(p, PDFContent::rivoraWithInputList));
    EXPECT_FALSE(needsProductionDataPages(p, PDFContent::rivoraWithProductionData));
    // A list needs both its flag and at least one entry: switching equipment on makes pages
    // necessary, and clearing the equipment takes them away again.
    p.exportSettings.includeEquipment = true;
    EXPECT_TRUE(needsProductionDataPages(p, PDFContent::rivoraWithProductionData));
    p.equipmentRequirements.clear();
    EXPECT_FALSE(needsProductionDataPages(p, PDFContent::rivoraWithProductionData));
}

TEST(ExportTables, ColumnsHaveTitlesSharesAndAlignments)
{
    struct Expected {
        const char* section;
        QStringList titles;
        QList<qreal> shares;
        QList<int> centred; // column indexes
    };
    // Shares are fractions of the table width and add up to 1 in each section. For the input list:
    // 0.06 + 0.20 + 0.18 + 0.13 + 0.07 + 0.36 = 1.
    const Expected expected[] = {
        {"PROJECT DETAILS", {"FIELD", "VALUE"}, {0.18, 0.82}, {}},
        {"INPUT LIST",
         {"CH", "SOURCE", "MICROPHONE / DI", "STAND", "48V", "NOTES"},
         {0.06, 0.20, 0.18, 0.13, 0.07, 0.36},
         {0, 4}},
        {"MONITOR MIXES", {"MIX", "NAME", "TYPE", "OUTPUT", "NOTES"}, {0.07, 0.23, 0.17, 0.20, 0.33}, {0}},
        {"EQUIPMENT",
         {"QTY", "CATEGORY", "ITEM", "SUPPLIED BY", "NOTES"},
         {0.08, 0.20, 0.28, 0.18, 0.26},
         {0}},
        {"NOTES", {"TITLE", "NOTE"}, {0.25, 0.75}, {}},
    };
    const QList<TechnicalSection> sections =
        technicalSections(productionProject(1), PDFContent::rivoraWithProductionData);
    // The loop indexes both lists up to 5, so a different count has to stop the test here.
    ASSERT_EQ(sections.size(), 5);
    for (int s = 0; s < 5; ++s) {
        const TechnicalSection& section = sections[s];
        EXPECT_EQ(section.title, expected[s].section);
        ASSERT_EQ(section.columns.size(), expected[s].titles.size()) << expected[s].section;
        qreal sum = 0;
        for (int c = 0; c < section.columns.size(); ++c) {
            EXPECT_EQ(section.columns[c].title, expected[s].titles[c]);
            EXPECT_DOUBLE_EQ(section.columns[c].relativeWidth, expected[s].shares[c]);
            EXPECT_EQ(section.columns[c].alignment,
                      expected[s].centred.contains(c) ? Qt::AlignHCenter : Qt::AlignLeft)
                << expected[s].section << " " << c;
            sum += section.columns[c].relativeWidth;
        }
        // Most of these fractions have no exact binary form, so the sum is compared with a small
        // tolerance.
        EXPECT_NEAR(sum, 1.0, 1e-9) << expected[s].section;
        // Each row must have one cell per column, so an empty field has to appear as a cell and
        // cannot be left out.
        for (const QStringList& row : section.rows)
            EXPECT_EQ(row.size(), section.columns.size());
    }
}

TEST(ExportTables, NumberedRowsFirstUnnumberedLastAndStable)
{
    RivoraProject p = RivoraProject::newDocument();
    // The entries are out of order on purpose: two without a number, two that share 5, and a
    // negative one. Sorting puts -1 first as an ordinary number, keeps the two fives in list order
    // and moves x and y to the end, also in list order.
    p.inputs = {input(3, "c"), input(std::nullopt, "x"), input(1, "a"),           input(std::nullopt, "y"),
                input(2, "b"), input(5, "five-first"),   input(5, "five-second"), input(-1, "negative")};
    p.monitorMixes = {mix(std::nullopt, "none"), mix(2, "two"), mix(1, "one")};
    const auto sections = technicalSections(p, PDFContent::rivoraWithProductionData);
    // Details, inputs and mixes; sections 1 and 2 are indexed below.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(column(sections[1], 0), QStringList({"-1", "1", "2", "3", "5", "5", "—", "—"}));
    EXPECT_EQ(column(sections[1], 1),
              QStringList({"negative", "a", "b", "c", "five-first", "five-second", "x", "y"}));
    EXPECT_EQ(column(sections[2], 1), QStringList({"one", "two", "none"}));
    // Equipment and notes keep their list order.
    p.equipmentRequirements = {equipment(0, "Zeta", "z"), equipment(3, "Alpha", "a")};
    const auto withEquipment = technicalSections(p, PDFContent::rivoraWithProductionData);
    // A quantity of 0 is printed as 0 and not as a dash, and it stays in front of 3 because it
    // comes first in the list, not because of its size.
    EXPECT_EQ(column(withEquipment[3], 0), QStringList({"0", "3"}));
    EXPECT_EQ(column(withEquipment[3], 1), QStringList({"Zeta", "Alpha"}));
}

TEST(ExportTables, CellsShowTextAsStoredOrDash)
{
    RivoraProject p = RivoraProject::newDocument();
    // Text made only of white space counts as empty and becomes a dash, line breaks and tabs
    // included. Text with anything else in it keeps its outer spaces, as in the padded source.
    InputChannel blank = input(1, "   ");
    blank.phantomPower = true;
    blank.stand = "\n\t";
    InputChannel padded = input(std::nullopt, " Kick ");
    padded.microphoneOrDI = "Beta 52";
    p.inputs = {blank, padded};
    const TechnicalSection inputs = technicalSections(p, PDFContent::rivoraWithInputList)[1];
    // Phantom power is always spelled out, so a row without it reads No where the other unset
    // cells have a dash.
    EXPECT_EQ(inputs.rows[0], QStringList({"1", "—", "—", "—", "Yes", "—"}));
    EXPECT_EQ(inputs.rows[1], QStringList({"—", " Kick ", "Beta 52", "—", "No", "—"}));
}

TEST(ExportTables, ProjectDetailsRows)
{
    RivoraProject p = RivoraProject::newDocument();
    // Resets the details a new document may start with, so that only the fields set here can give
    // rows.
    p.metadata = ProjectMetadata{};
    p.metadata.title = "  Show  ";
    EXPECT_EQ(projectDetailsSection(p).rows, QList<QStringList>({{"Title", "  Show  "}}));

    p.metadata.title = " \n ";
    // The title row is never left out: a blank title is replaced by a default name, while other
    // blank fields lose their row.
    EXPECT_EQ(projectDetailsSection(p).rows, QList<QStringList>({{"Title", "Untitled Stage Plot"}}));

    // The values follow the order of the struct's fields; the expected rows below show which is
    // which. The last two are left empty and give no row.
    p.metadata = {"Show", "Band",
                  "Hall", QDateTime(QDate(2026, 7, 4), QTime(0, 0), QTimeZone::utc()),
                  "Pat",  "pat@example.com",
                  "3",    {},
                  {}};
    EXPECT_EQ(projectDetailsSection(p).rows, QList<QStringList>({{"Title", "Show"},
                                                                 {"Artist", "Band"},
                                                                 {"Venue", "Hall"},
                                                                 {"Event date", "2026-07-04"},
                                                                 {"Prepared by", "Pat"},
                                                                 {"Contact", "pat@example.com"},
                                                                 {"Revision", "3"}}));
    p.metadata.artist = " ";
    p.metadata.revision.clear();
    p.metadata.eventDate.reset();
    // Seven rows less artist, event date and revision leave title, venue, prepared by and contact.
    // A field of spaces, a cleared one and a missing date all count as blank.
    EXPECT_EQ(projectDetailsSection(p).rows.size(), 4);
}

// The day the user entered is shown in every time zone: a day read from a
// document is its midnight in UTC, which is the day before west of UTC.
TEST(ExportTables, EventDateIsTheEnteredDayInEveryTimeZone)
{
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing, so the state can be restored exactly at the end.
    const QByteArray savedTz = qgetenv("TZ");
    // The two values fail in opposite directions if converted to local time. Midnight on 1 March
    // would be 28 February in Los Angeles, and 23:30 on 31 December would be 1 January in Tokyo.
    const QDateTime utcMidnight(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime lateUtc(QDate(2026, 12, 31), QTime(23, 30), QTimeZone::utc());
    for (const char* zone :
         {"America/Los_Angeles", "Pacific/Honolulu", "UTC", "Asia/Tokyo", "Pacific/Kiritimati"}) {
        qputenv("TZ", zone);
        // Changing the variable is not enough: tzset makes the C library read it again, so that
        // local times use the new zone.
        tzset();
        EXPECT_EQ(formattedEventDate(utcMidnight), "2026-03-01") << zone;
        EXPECT_EQ(formattedEventDate(lateUtc), "2026-12-31") << zone;
        // A day picked in the local zone and not yet saved keeps its day too.
        EXPECT_EQ(formattedEventDate(QDateTime(QDate(2026, 5, 9), QTime(0, 0))), "2026-05-09") << zone;
    }
    // Years below 1000 are filled up to four digits.
    EXPECT_EQ(formattedEventDate(QDateTime(QDate(987, 1, 2), QTime(0, 0), QTimeZone::utc())), "0987-01-02");
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the last zone of the loop.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    // Needed once more so that the C library takes up the restored zone.
    tzset();
}
