// DI boxes, splitters and stage boxes: jack and socket counts, extras and
// heights.

#include "EquipmentModelCases.h"
#include "InstrumentModelFixtures.h"

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// These tests build DI and patch boxes from profiles with chosen variants, heights and connector
// counts, then look up the resulting parts by name. They check how the counts are clamped, where
// jacks and sockets sit, and which extras a word in the variant adds. Heights are in metres, while
// x and z are fractions of the footprint, with its centre at 0. The not-a-number and infinite
// values below stand for heights a profile doesn't usefully give.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Each side has from 1 to 8 jacks, and "stereo" raises the lowest number of inputs to 2. The word
// is found inside a longer variant, but only in lower case, so "Stereo" with one input keeps one.
TEST(Stage3DDIBoxModels, JackCountsAreClampedAndPlatesNarrowWithTheirNumber)
{
    struct Case {
        QString variant;
        qint64 inputs, outputs;
        int jacksIn, jacksOut;
        double plateIn;
    };
    // Plates are 0.12 wide for up to three jacks here. Eight jacks take 0.075 each, so together
    // they fill 0.6 of the footprint's width.
    const Case cases[] = {
        {"passive", 0, 0, 1, 1, 0.12},  {"passive", -4, -1, 1, 1, 0.12},
        {"stereo", 1, 1, 2, 1, 0.12},   {"passive", 3, 2, 3, 2, 0.12},
        {"passive", 8, 8, 8, 8, 0.075}, {"stereo-passive", 20, 20, 8, 8, 0.075},
        {"Stereo", 1, 1, 1, 1, 0.12},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("di", c.variant, 120, 140, 0.06, 0, c.inputs, c.outputs));
        EXPECT_EQ(indexedCount(*b.model, "di.input."), c.jacksIn) << qPrintable(c.variant) << " " << c.inputs;
        EXPECT_EQ(indexedCount(*b.model, "di.output."), c.jacksOut)
            << qPrintable(c.variant) << " " << c.outputs;
        // The node with the jack's name is its plate. Inputs lie along the edge at positive z and
        // outputs along the opposite one, both just inside the footprint's limit of 0.5.
        const Scene3DNode* plate = b.part("di.input.0");
        ASSERT_NE(plate, nullptr);
        EXPECT_NEAR(plate->scale.x(), c.plateIn, 1e-6);
        EXPECT_NEAR(plate->position.z(), 0.47, 1e-6);
        EXPECT_NEAR(b.part("di.output.0")->position.z(), -0.47, 1e-6);
        // The first and last jacks sit symmetrically about the centre.
        const QString last = QStringLiteral("di.input.%1").arg(c.jacksIn - 1);
        // With a single jack, first and last are the same node, so the check then demands that it
        // sits exactly in the middle.
        EXPECT_NEAR(b.at("di.input.0").x() + b.at(last).x(), 0, 1e-6);
    }
}

// The body is held between 0.055 and 0.16 m, and the reported height adds 0.04 for what stands
// above it. A height of 0.3 thus gives a body of 0.16 and a result of 0.2. Infinity counts as
// missing and takes the lowest body, not the highest.
TEST(Stage3DDIBoxModels, BodyHeightIsClampedAndAMissingHeightIsTheLowest)
{
    struct Case {
        double height, body, result;
    };
    for (const Case c : {Case{0.1, 0.1, 0.14}, Case{0.3, 0.16, 0.2}, Case{0, 0.055, 0.095},
                         Case{-1, 0.055, 0.095}, Case{nan, 0.055, 0.095}, Case{inf, 0.055, 0.095}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("di", "passive", 120, 140, c.height, 0, 1, 1));
        EXPECT_NEAR(*b.height, c.result, 1e-9) << c.height;
        const Scene3DNode* enclosure = b.part("di.enclosure");
        ASSERT_NE(enclosure, nullptr);
        // For a body of 0.1 the enclosure is 0.088 high with its centre at 0.058, so it reaches
        // from 0.014 to 0.102 and leaves room for the feet below.
        EXPECT_NEAR(enclosure->geometry->height, c.body - 0.012, 1e-6) << c.height;
        EXPECT_NEAR(enclosure->position.y(), c.body / 2 + 0.008, 1e-6) << c.height;
        EXPECT_NEAR(b.at("di.input.0").y(), 0.55 * c.body, 1e-6) << c.height;
    }
}

// The words are independent of one another, so a variant holding all three gets all three extras.
// "passive" gets no lamp, since it doesn't contain "active".
TEST(Stage3DDIBoxModels, ExtrasFollowCaseSensitiveKeywords)
{
    struct Case {
        QString variant;
        int lamps, heatsinks;
        bool preamp;
    };
    const Case cases[] = {
        {"passive", 0, 0, false},   {"active", 1, 0, false},     {"Active", 0, 0, false},
        {"load-box", 0, 10, false}, {"tube-preamp", 0, 0, true}, {"active-load-box-preamp", 1, 10, true},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("di", c.variant, 120, 140, 0.06, 0, 1, 1));
        // Lamps are counted by their colour. This works as long as no other part of a DI box uses
        // the shell colour, which the plain case with 0 confirms.
        EXPECT_EQ(partsInColor(kit, *b.model, kit.shell), c.lamps) << qPrintable(c.variant);
        EXPECT_EQ(b.model->childNodes("di.load-box-heatsink").size(), c.heatsinks) << qPrintable(c.variant);
        EXPECT_EQ(b.part("di.preamp-footswitch") != nullptr, c.preamp) << qPrintable(c.variant);
    }
    // Feet, enclosure, one jack each way (four parts each), two switches and
    // four corner screws.
    Stage3DModels kit;
    const BuiltEquipment plain =
        buildEquipment(kit, equipmentProfile("di", "passive", 120, 140, 0.06, 0, 1, 1));
    // The sum is 19 direct children. A part added to every DI box changes this number, while the
    // extras above are counted on their own.
    EXPECT_EQ(plain.model->children().size(), 4u + 1 + 8 + 2 + 4);
}

// Inputs and outputs share one grid that is filled row by row, the outputs following on from the
// inputs.
TEST(Stage3DPatchBoxModels, SocketGridHoldsInputsThenOutputs)
{
    struct Case {
        QString variant;
        qint64 inputs, outputs;
        int in, out, columns, rows;
    };
    // Each side is capped at 64 and there is at least one input. A split variant without a
    // positive output count gets three or two outputs by its name, but a given count of 2 wins
    // over "three-way". The grids fit the square root of the total rounded up and held between 2
    // and 8 columns: 8 + 3 = 11 sockets give 4 columns and 3 rows, and 128 give 8 and 16.
    const Case cases[] = {
        {"plain", 0, 0, 1, 0, 2, 1},           {"three-way-split", 8, 0, 8, 3, 4, 3},
        {"three-way-split", 8, 2, 8, 2, 4, 3}, {"two-way-split", 4, -1, 4, 2, 3, 2},
        {"Three-Way", 4, 0, 4, 0, 2, 2},       {"stage-box", 64, 64, 64, 64, 8, 16},
        {"stage-box", 200, 90, 64, 64, 8, 16}, {"stage-box", 16, 8, 16, 8, 5, 5},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("patch", c.variant, 480, 300, 0.2, 0, c.inputs, c.outputs));
        const QString what = QStringLiteral("%1 %2+%3").arg(c.variant).arg(c.inputs).arg(c.outputs);
        EXPECT_EQ(indexedCount(*b.model, "patch.input."), c.in) << qPrintable(what);
        EXPECT_EQ(indexedCount(*b.model, "patch.output."), c.out) << qPrintable(what);
        const Scene3DNode* first = b.part("patch.input.0");
        ASSERT_NE(first, nullptr);
        // The radius shrinks with the columns so that neighbours don't touch. Up to five columns
        // the cap of 0.055 holds; eight columns give 0.32 / 8 = 0.04.
        EXPECT_NEAR(first->geometry->radius, std::min(0.32 / c.columns, 0.055), 1e-6) << qPrintable(what);
        // Sockets sit in the middle of their cells, hence the half. With 4 columns the first is at
        // -0.41 + 0.1025 = -0.3075, and with 3 rows its z is -0.36 + 0.12 = -0.24.
        EXPECT_NEAR(first->position.x(), -0.41 + 0.82 * 0.5 / c.columns, 1e-6) << qPrintable(what);
        EXPECT_NEAR(first->position.z(), -0.36 + 0.72 * 0.5 / c.rows, 1e-6) << qPrintable(what);
        // The last socket is in the last row.
        const int last = c.in + c.out - 1;
        // Output numbers start again at 0. With 8 inputs and 3 outputs the last index is 10, which
        // is past the inputs and so names patch.output.2.
        const QString lastName = last < c.in ? QStringLiteral("patch.input.%1").arg(last)
                                             : QStringLiteral("patch.output.%1").arg(last - c.in);
        EXPECT_NEAR(b.at(lastName).z(), -0.36 + 0.72 * (c.rows - 0.5) / c.rows, 1e-6) << qPrintable(what);
    }
}

// Low, negative and missing heights all give a body of 0.1 m. The result adds 0.015 for what rises
// above the body, so 0.4 becomes 0.415.
TEST(Stage3DPatchBoxModels, BodyIsAtLeastATenthOfAMetre)
{
    struct Case {
        double height, result;
    };
    for (const Case c :
         {Case{0.05, 0.115}, Case{0, 0.115}, Case{-2, 0.115}, Case{nan, 0.115}, Case{0.4, 0.415}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("patch", "plain", 480, 300, c.height, 0, 4, 4));
        EXPECT_NEAR(*b.height, c.result, 1e-9) << c.height;
        // Taking off 0.015 gives the body again, and the enclosure is 0.02 less than that: 0.08
        // for the lowest box. The sockets lie on top, 0.004 above the body's height.
        EXPECT_NEAR(b.part("patch.enclosure")->geometry->height, c.result - 0.015 - 0.02, 1e-6) << c.height;
        EXPECT_NEAR(b.at("patch.input.0").y(), c.result - 0.015 + 0.004, 1e-6) << c.height;
    }
}

// Either "digital" or "network" brings a display. The display wins over the cable, so
// "network-multicore" has no cable although it contains "multicore".
TEST(Stage3DPatchBoxModels, NetworkBoxesShowADisplayAndMulticoreBoxesACable)
{
    struct Case {
        QString variant;
        int displays;
        bool cable;
    };
    for (const Case& c : {Case{"plain", 0, false}, Case{"digital-stage-box", 1, false},
                          Case{"network-multicore", 1, false}, Case{"multicore-box", 0, true}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("patch", c.variant, 480, 300, 0.2, 0, 4, 0));
        EXPECT_EQ(partsInColor(kit, *b.model, kit.shell), c.displays) << qPrintable(c.variant);
        // Feet, enclosure, two parts per socket, two handles, the extras.
        const size_t parts = 4 + 1 + 2 * 4 + 2 + 2 * c.displays + (c.cable ? 1 : 0);
        EXPECT_EQ(b.model->children().size(), parts) << qPrintable(c.variant);
    }
}

} // namespace
} // namespace rivora
