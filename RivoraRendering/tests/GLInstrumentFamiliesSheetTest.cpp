// A contact sheet of the traditional and bowed strings, harps, winds,
// percussion, electronic instruments and DJ set-ups for people to look at.
// The suite name starts with "GL": the test command gives it an X display of
// its own.

#include "InstrumentModelFixtures.h"
#include "ModelContactSheet.h"

namespace rivora {
namespace {

using namespace fixtures;

// One cell of a row, filled by position: {"koto, 96 strings", "koto", 0, 96} leaves count at 0 and
// sets 96 strings, and the trombone entry needs both zeros to reach its height of 0.4. The caption
// is only text for the sheet and may differ from the variant, as "pedal harp" does from
// concert-harp.
struct Variant {
    const char* caption;
    const char* variant;
    qint64 count = 0;
    qint64 strings = 0;
    double height = 0; // 0: the row's height
};

// One row of a family's variants, all on the same footprint and height.
ContactSheetRow familyRow(const QString& title, const char* family, QSizeF footprint, double height,
                          std::initializer_list<Variant> variants)
{
    ContactSheetRow r{title, {}};
    for (const Variant& v : variants) {
        // A variant's own height wins when it is above 0: in the brass row trombone gets 0.4 and
        // tuba the row's 1.0. QLatin1String reads one byte per character, so captions and variants
        // in the table have to stay plain ASCII.
        StageSymbolProfile p = modelProfile(QLatin1String(family), QLatin1String(v.variant),
                                            v.height > 0 ? v.height : height, v.count, v.strings);
        // QSizeF has no depth, so its height carries it: {1000, 600} means 1000 wide and 600 deep,
        // while the model's height is the separate argument. Set after modelProfile, both replace
        // the footprint it returned.
        p.width = footprint.width();
        p.depth = footprint.height();
        r.cells.append(instrumentCell(QLatin1String(v.caption), p));
    }
    return r;
}

// The order here is the order of rows and cells on the sheet. The test goes through the same list
// by index, so rows can be added or moved without touching its checks.
QList<ContactSheetRow> familyRows()
{
    const char* traditional = "instrument.traditional-strings";
    const char* percussion = "instrument.percussion";
    // A row has one footprint, so a family is split where its variants need other sizes:
    // percussion goes from 700 by 700 at 0.8 for the drums to 900 by 600 at 1.0 for the stations.
    // Small instruments bring their own height, such as egg-shaker with 0.1 in a row of 0.6.
    return {
        familyRow("Traditional strings: box instruments", traditional, {1000, 600}, 0.5,
                  {{"hurdy-gurdy", "hurdy-gurdy"},
                   {"mountain-dulcimer", "mountain-dulcimer"},
                   {"hammered-dulcimer", "hammered-dulcimer"},
                   {"autoharp", "autoharp"},
                   {"qanun", "qanun"},
                   {"koto, 13", "koto"},
                   {"koto, 96 strings", "koto", 0, 96},
                   {"lap-steel", "lap-steel"},
                   {"pedal-steel", "pedal-steel"}}),
        familyRow("Traditional strings: kora, erhu, lutes", traditional, {500, 300}, 1.0,
                  {{"kora", "kora"},
                   {"erhu", "erhu"},
                   {"lute (empty variant)", ""},
                   {"oud", "oud"},
                   {"sitar", "sitar"},
                   {"pipa", "pipa"},
                   {"balalaika", "balalaika"},
                   {"shamisen", "shamisen"},
                   {"banjo", "banjo"},
                   {"resonator-guitar", "resonator-guitar"}}),
        familyRow("Bowed strings", "instrument.bowed", {600, 400}, 1.2,
                  {{"violin, 4", "violin", 0, 4},
                   {"cello, 0 strings", "cello"},
                   {"double-bass, 9", "double-bass", 0, 9},
                   {"viola-da-gamba, 6", "viola-da-gamba", 0, 6},
                   {"electric-violin, 5", "electric-violin", 0, 5},
                   {"electric-cello", "electric-cello", 0, 4}}),
        familyRow("Harps", "instrument.harp", {800, 600}, 1.8,
                  {{"pedal harp", "concert-harp"}, {"lever-harp", "lever-harp"}}),
        familyRow("Winds: brass", "instrument.wind", {700, 700}, 1.0,
                  {{"sousaphone", "sousaphone"},
                   {"tuba", "tuba"},
                   {"euphonium", "euphonium"},
                   {"trombone", "trombone", 0, 0, 0.4},
                   {"bass-trombone", "bass-trombone", 0, 0, 0.4},
                   {"trumpet", "trumpet", 0, 0, 0.3},
                   {"flugelhorn", "flugelhorn", 0, 0, 0.35}}),
        familyRow("Winds: woodwinds and controller", "instrument.wind", {400, 300}, 1.0,
                  {{"ewi-controller", "ewi-controller"},
                   {"bassoon", "bassoon"},
                   {"contrabassoon", "contrabassoon"},
                   {"pan-flute", "pan-flute"},
                   {"flute", "flute"},
                   {"bass-flute", "bass-flute"},
                   {"tin-whistle", "tin-whistle"},
                   {"duduk", "duduk"},
                   {"zurna", "zurna"},
                   {"english-horn", "english-horn"}}),
        familyRow("Percussion: drums", percussion, {700, 700}, 0.8,
                  {{"single-conga", "single-conga"},
                   {"atabaque", "atabaque"},
                   {"surdo", "surdo"},
                   {"tamborim", "tamborim", 0, 0, 0.15},
                   {"alfaia", "alfaia"},
                   {"darbuka", "darbuka"},
                   {"dhol", "dhol"},
                   {"mridangam", "mridangam"},
                   {"dunun-set (overlapping)", "dunun-set"},
                   {"bodhran", "bodhran", 0, 0, 0.2}}),
        familyRow("Percussion: frame drums, clay, shakers, scrapers", percussion, {500, 500}, 0.6,
                  {{"bendir", "bendir", 0, 0, 0.2},
                   {"riq", "riq", 0, 0, 0.1},
                   {"udu", "udu"},
                   {"berimbau", "berimbau"},
                   {"rainstick", "rainstick"},
                   {"egg-shaker", "egg-shaker", 0, 0, 0.1},
                   {"maracas", "maracas", 0, 0, 0.3},
                   {"cabasa", "cabasa"},
                   {"guiro", "guiro"},
                   {"washboard", "washboard"}}),
        familyRow("Percussion: bells, blocks, struck", percussion, {500, 400}, 0.5,
                  {{"claves", "claves", 0, 0, 0.1},
                   {"cowbell", "cowbell"},
                   {"agogo", "agogo"},
                   {"woodblock", "woodblock"},
                   {"temple-blocks", "temple-blocks"},
                   {"triangle", "triangle"},
                   {"castanets", "castanets", 0, 0, 0.08},
                   {"mark-tree-chimes", "mark-tree-chimes"},
                   {"vibraslap", "vibraslap"},
                   {"flexatone", "flexatone"}}),
        familyRow("Percussion: thumb pianos, tongue drum, stations", percussion, {900, 600}, 1.0,
                  {{"kalimba", "kalimba", 0, 0, 0.15},
                   {"steel-tongue-drum", "steel-tongue-drum", 0, 0, 0.3},
                   {"mounted-percussion-rack", "mounted-percussion-rack"},
                   {"percussion-table", "percussion-table-with-instruments"}}),
        familyRow("Theremin and bellows", "instrument.keys", {700, 450}, 0.45,
                  {{"theremin", "theremin", 0, 0, 1.2},
                   {"concertina", "concertina"},
                   {"bandoneon", "bandoneon"},
                   {"accordion", "accordion"}}),
        familyRow("Electronic instruments", "instrument.keys", {600, 500}, 0.15,
                  {{"desktop-synthesizer", "desktop-synthesizer"},
                   {"modular-synthesizer-case", "modular-synthesizer-case"},
                   {"drum-machine", "drum-machine"},
                   {"groovebox", "groovebox"},
                   {"clip-launch-grid", "clip-launch-grid"}}),
        familyRow("DJ players, mixers and systems", "instrument.dj", {700, 700}, 0.15,
                  {{"media-player-cdj", "media-player-cdj"},
                   {"dj-mixer-, count 0", "dj-mixer-2ch", 0},
                   {"dj-mixer-, count 4", "dj-mixer-4ch", 4},
                   {"dj-mixer-, count 6", "dj-mixer-6ch", 6},
                   {"standalone-dj-system", "standalone-dj-system"}}),
        familyRow("DJ set-ups", "instrument.dj", {1400, 700}, 1.05,
                  {{"turntable-dj-rig", "turntable-dj-rig"},
                   {"four-player-dj-rig", "four-player-dj-rig"},
                   {"two-player rig (other)", ""}}),
    };
}

// Judges each cell in two ways: its build function has to report success on a separate node, and
// the drawn sheet has to show enough dark pixels. The second catches a model that is built but
// can't be seen.
TEST(GLInstrumentFamiliesSheet, StringWindPercussionElectronicAndDJModelsSideBySide)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    const QList<ContactSheetRow> rows = familyRows();
    const QImage sheet = drawModelContactSheet(
        QStringLiteral("Instrument models: strings, harps, winds, percussion, electronics, DJ"), rows);
    // Ends the test here, because the pixel reads below need an image.
    ASSERT_FALSE(sheet.isNull());
    // Written before the cells are checked, so the picture is there to look at when one fails. A
    // failed write is recorded, and the checks go on with the image in memory.
    EXPECT_TRUE(
        writeContactSheet(sheet, QStringLiteral("instrument-models-strings-winds-percussion-dj.png")));

    // Every cell made a model and drew something darker than the backdrop
    // in the middle of its cell.
    const QSize cell(280, 280);
    // Together with the 200 pixel title column below, these repeat the sheet's layout.
    // drawModelContactSheet is called without a cell size, so its default has to be 280 by 280, or
    // the sampled areas drift off the cells.
    const int header = 44;
    const int captionHeight = 34;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].cells.size(); ++c) {
            const ContactSheetCell& entry = rows[r].cells[c];
            // A fresh kit for each cell keeps its result independent of what earlier cells built.
            // The node, declared after the kit, is destroyed before it.
            Stage3DModels kit;
            Scene3DNode node;
            EXPECT_TRUE(entry.build(kit, &node)) << entry.caption.toStdString();
            // Leaves out 40 pixels on each side. Row 1, column 2 starts at x = 200 + 2 * 280 + 40
            // = 800 and y = 44 + 314 + 40 = 398.
            const QRect middle(200 + int(c) * cell.width() + 40,
                               header + int(r) * (cell.height() + captionHeight) + 40, cell.width() - 80,
                               cell.height() - 80);
            // Reads every fourth pixel. bottom() is top + height - 1, so for a top of 398 y runs
            // from 398 to 594 in 50 steps; with 50 in x that makes 2500 samples.
            int drawn = 0;
            for (int y = middle.top(); y < middle.bottom(); y += 4)
                for (int x = middle.left(); x < middle.right(); x += 4)
                    drawn += qGray(sheet.pixel(x, y)) < 150 ? 1 : 0;
            // Needs at least 21 of the 2500 samples, under 1 percent, so a thin instrument can
            // pass while a few stray pixels can't.
            EXPECT_GT(drawn, 20) << entry.caption.toStdString();
        }
    }
}

} // namespace
} // namespace rivora
