// Contact sheets of the drum, keyboard and guitar models for people to look
// at. The suite names start with "GL": the test command gives each an X
// display of its own.

#include "InstrumentModelFixtures.h"
#include "ModelContactSheet.h"

namespace rivora {
namespace {

using namespace fixtures;

// count and strings are both plain integers, so the compiler won't notice a swap; a caller that
// only has strings passes 0 for count first.
StageSymbolProfile sized(const char* family, const char* variant, double width, double depth, double height,
                         qint64 count = 0, qint64 strings = 0)
{
    StageSymbolProfile p =
        modelProfile(QLatin1String(family), QLatin1String(variant), height, count, strings);
    p.width = width;
    p.depth = depth;
    return p;
}

// viewFrom holds for the whole row, so models that need another side go into a row of their own.
// The default has a positive z; the keyboard row passes -1 there to look from the opposite side.
ContactSheetRow row(const QString& title, const QList<std::pair<QString, StageSymbolProfile>>& cells,
                    QVector3D viewFrom = {0.55f, 0.5f, 1})
{
    ContactSheetRow r{title, {}};
    for (const auto& [caption, profile] : cells)
        r.cells.append(instrumentCell(caption, profile, viewFrom));
    return r;
}

// The lambdas fix what the cells of a row have in common and leave the varying numbers in the
// table.
QList<ContactSheetRow> instrumentRows()
{
    // Makes a profile, unlike the Stage3DModels named kit in the test. Kits share one size, so
    // their cells differ only in variant and count.
    const auto kit = [](const char* variant, qint64 count) {
        return sized("instrument.drum-kit", variant, 1800, 1600, 1.3, count);
    };
    // The footprint is the same for each part but the height is not: from 0.2 for the sound module
    // to 1.3 for the cymbal stands.
    const auto part = [](const char* variant, double height) {
        return sized("instrument.drum-component", variant, 700, 700, height);
    };
    // Takes all three sizes, as they range from 700 by 450 to 1000 by 2000 in footprint.
    // keyboard-88-keys appears twice, with count 0 at width 700 and count 88 at width 1400.
    const auto keys = [](const char* variant, double w, double d, double h, qint64 count = 0) {
        return sized("instrument.keys", variant, w, d, h, count);
    };
    // The family is a parameter because electric, acoustic, bass and portuguese guitars are
    // separate families. The 0 fills count, so seven-string-guitar gets its 7 as strings.
    const auto guitar = [](const char* family, const char* variant, qint64 strings) {
        return sized(family, variant, 800, 450, 1.15, 0, strings);
    };
    return {
        row(QStringLiteral("Drum kits"), {{QStringLiteral("acoustic, count 3"), kit("acoustic-drum-kit", 3)},
                                          {QStringLiteral("acoustic, 9 pieces"), kit("acoustic-drum-kit", 9)},
                                          {QStringLiteral("double-kick, 6"), kit("double-kick-drum-kit", 6)},
                                          {QStringLiteral("hybrid, 5"), kit("hybrid-drum-kit", 5)},
                                          {QStringLiteral("compact, 4"), kit("compact-drum-kit", 4)},
                                          {QStringLiteral("jazz, 4"), kit("jazz-drum-kit", 4)},
                                          {QStringLiteral("left-handed, 5"), kit("left-handed-drum-kit", 5)},
                                          {QStringLiteral("electronic"), kit("electronic-drum-kit", 5)}}),
        row(QStringLiteral("Drum parts: pedals, drums, cymbals"),
            {{QStringLiteral("kick-pedal"), part("kick-pedal", 0.4)},
             {QStringLiteral("double-kick-pedal"), part("double-kick-pedal", 0.4)},
             {QStringLiteral("kick-drum"), part("kick-drum", 0.8)},
             {QStringLiteral("single-rack-tom"), part("single-rack-tom", 1.0)},
             {QStringLiteral("boom-cymbal-stand"), part("boom-cymbal-stand", 1.3)},
             {QStringLiteral("straight-cymbal-stand"), part("straight-cymbal-stand", 1.3)},
             {QStringLiteral("ride-cymbal"), part("ride-cymbal", 1.2)},
             {QStringLiteral("china-cymbal"), part("china-cymbal", 1.2)},
             {QStringLiteral("hi-hat"), part("hi-hat", 1.2)},
             {QStringLiteral("stack-cymbal"), part("stack-cymbal", 1.2)}}),
        row(QStringLiteral("Drum parts: stands, tom sets, pads, modules"),
            {{QStringLiteral("empty-snare-stand"), part("empty-snare-stand", 0.8)},
             {QStringLiteral("rototom-set"), part("rototom-set", 0.9)},
             {QStringLiteral("octoban-set"), part("octoban-set", 1.1)},
             {QStringLiteral("concert-tom-set"), part("concert-tom-set", 1.1)},
             {QStringLiteral("practice-pad"), part("practice-pad", 0.9)},
             {QStringLiteral("electronic-drum-pad"), part("electronic-drum-pad", 0.9)},
             {QStringLiteral("drum-sound-module"), part("drum-sound-module", 0.2)},
             {QStringLiteral("sampling-pad-with-stand"), part("sampling-pad-with-stand", 1.1)}}),
        row(QStringLiteral("Keyboards, organs, pianos"),
            {{QStringLiteral("keyboard, count 0"), keys("keyboard-88-keys", 700, 450, 1.0, 0)},
             {QStringLiteral("keyboard, 61 keys"), keys("keyboard-61-keys", 1100, 450, 1.0, 61)},
             {QStringLiteral("keyboard, 88 keys"), keys("keyboard-88-keys", 1400, 450, 1.0, 88)},
             {QStringLiteral("clavinet"), keys("clavinet", 1100, 500, 0.98)},
             {QStringLiteral("dual-manual-organ"), keys("dual-manual-organ", 1300, 800, 1.05)},
             {QStringLiteral("organ-pedalboard"), keys("organ-pedalboard", 1300, 1000, 0.15)},
             {QStringLiteral("grand-piano-"), keys("grand-piano-concert", 1500, 1900, 1.0)},
             {QStringLiteral("grand-piano-open-lid"), keys("grand-piano-open-lid", 1500, 1900, 1.5)},
             {QStringLiteral("harpsichord"), keys("harpsichord", 1000, 2000, 1.0)}},
            QVector3D(0.45f, 0.75f, -1)), // from the player's side
        row(QStringLiteral("Guitars"),
            {{QStringLiteral("electric, 6"), guitar("instrument.electric-guitar", "electric-guitar", 6)},
             {QStringLiteral("seven-string"), guitar("instrument.electric-guitar", "seven-string-guitar", 7)},
             {QStringLiteral("semi-acoustic"),
              guitar("instrument.electric-guitar", "semi-acoustic-guitar", 6)},
             {QStringLiteral("double-neck"), guitar("instrument.electric-guitar", "double-neck-guitar", 6)},
             {QStringLiteral("headless"), guitar("instrument.electric-guitar", "headless-guitar", 6)},
             {QStringLiteral("acoustic-guitar"), guitar("instrument.acoustic-guitar", "acoustic-guitar", 6)},
             {QStringLiteral("twelve-string"),
              guitar("instrument.acoustic-guitar", "twelve-string-guitar", 12)},
             {QStringLiteral("resonator"), guitar("instrument.acoustic-guitar", "resonator-guitar", 6)}}),
        row(QStringLiteral("Basses and the portuguese guitar"),
            {{QStringLiteral("electric bass, 0 strings"), guitar("instrument.bass", "electric-bass", 0)},
             {QStringLiteral("five-string bass"), guitar("instrument.bass", "five-string-bass", 5)},
             {QStringLiteral("fretless bass"), guitar("instrument.bass", "fretless-bass", 4)},
             {QStringLiteral("acoustic-bass"), guitar("instrument.bass", "acoustic-bass-guitar", 4)},
             {QStringLiteral("portuguese, 0 strings"),
              guitar("instrument.portuguese-guitar", "portuguese-guitar", 0)}}),
    };
}

// Works in three passes: draw and save the sheet, build each model once more and check the result,
// then count dark pixels in the sheet. The checks on cells are not fatal, so one bad cell leaves
// the others checked.
TEST(GLInstrumentModelSheet, DrumKeyboardAndGuitarModelsSideBySide)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    const QList<ContactSheetRow> rows = instrumentRows();
    const QImage sheet =
        drawModelContactSheet(QStringLiteral("Instrument models: drums, keyboards, guitars"), rows);
    // Fatal, because without an image the pixel pass has nothing to read.
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(writeContactSheet(sheet, QStringLiteral("instrument-models-drums-keys-guitars.png")));

    // Every cell made a model, and every model put something darker than
    // the backdrop into the middle of its cell.
    Stage3DModels kit;
    // One kit serves all cells, so later models are built with a kit that earlier ones have used.
    // Each cell still gets its own node, so models don't pile up under one parent.
    for (const ContactSheetRow& r : rows) {
        for (const ContactSheetCell& cell : r.cells) {
            Scene3DNode node;
            EXPECT_TRUE(cell.build(kit, &node)) << cell.caption.toStdString();
        }
    }
    // The header height, like the 200, 280 and 34 below, has to match the layout of
    // drawModelContactSheet, which is called above without a cell size and so uses its default.
    const int top = 44;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].cells.size(); ++c) {
            // The inner 200 by 200 of a cell, clear of its edges and caption. Row 2, column 3
            // begins at x = 200 + 3 * 280 + 40 = 1080 and y = 44 + 2 * 314 + 40 = 712.
            const QRect area(200 + int(c) * 280 + 40, top + int(r) * (280 + 34) + 40, 200, 200);
            // Samples every fourth pixel. For a top of 712 area.bottom() is 911, so y takes 50
            // values from 712 to 908, and with 50 in x there are 2500 samples.
            int dark = 0;
            for (int y = area.top(); y < area.bottom(); y += 4)
                for (int x = area.left(); x < area.right(); x += 4)
                    dark += qGray(sheet.pixel(x, y)) < 150 ? 1 : 0;
            // 20 dark samples are not enough, 21 are. Dark means a grey value under 150, on a
            // scale from 0 for black to 255 for white.
            EXPECT_GT(dark, 20) << rows[r].cells[c].caption.toStdString();
        }
    }
}

} // namespace
} // namespace rivora
