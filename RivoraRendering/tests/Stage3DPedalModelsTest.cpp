// Pedals, pedalboards, treadle pedals and effects processors.

#include "EquipmentModelCases.h"
#include "InstrumentModelFixtures.h"

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// NaN compares false with everything, so a plain test for sizes at or below zero lets it through;
// the size tables pass it as a separate kind of bad input.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The count comes second here but last in equipmentProfile, so rows can set it and leave the
// footprint, in millimetres, at its default.
StageSymbolProfile pedal(const QString& variant, qint64 count = 0, double width = 120, double depth = 280,
                         double height = 0.08)
{
    return equipmentProfile("pedal", variant, width, depth, height, count);
}

// Each row is recognised by one part that its model must contain. The count matters as well as the
// words: "WAH" with 0 gives a single treadle, "wah" with 2 a pedalboard, while "volume" with 1
// stays single and a power supply ignores its 6.
TEST(Stage3DPedalModels, VariantAndCountChooseTheModel)
{
    struct Case {
        QString variant;
        qint64 count;
        QString part;
        // The height the builder reports, not the 0.08 in the profile. A floor unit adds 0.02 to
        // the profile height, hence 0.08 + 0.02 = 0.1.
        double height;
    };
    const Case cases[] = {
        // Handed on with the variant lower-cased, so any spelling is a floor unit.
        {"Multi-Effects-Board", 0, "processor.floor-unit", 0.1},
        {"multi-effects", 0, "processor.floor-unit", 0.1},
        {"amp-modeler", 0, "processor.rack-unit", 0.1},
        {"Floor-Modeler", 0, "processor.floor-unit", 0.1},
        {"FLOOR-PROCESSOR-pedalboard", 0, "processor.floor-unit", 0.1},
        {"MIDI-Foot-Controller", 0, "processor.floor-unit", 0.1},
        {"Power-Supply", 0, "power.adapter", 0.09},
        {"power-supply", 6, "power.adapter", 0.09},
        {"wah", 2, "pedalboard.frame", 0.13},
        {"pedalboard", 0, "pedalboard.frame", 0.13},
        {"Expression", 0, "pedal.expression-lever", 0.12},
        {"volume", 1, "pedal.expression-lever", 0.12},
        {"WAH", 0, "pedal.expression-tread", 0.12},
        {"sustain", 0, "pedal.sustain-tread", 0.08},
        {"fuzz", 0, "pedal.stompbox", 0.11},
        {"Tuner-Talkbox", -3, "pedal.stompbox", 0.4},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, pedal(c.variant, c.count));
        // The next line dereferences the height, so a missing one has to end the test here.
        ASSERT_TRUE(b.height) << qPrintable(c.variant);
        EXPECT_NEAR(*b.height, c.height, 1e-9) << qPrintable(c.variant);
        EXPECT_NE(b.part(c.part), nullptr) << qPrintable(c.variant) << " has no " << qPrintable(c.part);
    }
}

// The count is held between three and eight, and two of a plain "fuzz" already make a board. The
// pedals share a span of 0.9 centred on zero: three of them get slots of 0.3, centres at -0.3, 0
// and 0.3, and bodies 0.76 / 3 = 0.253 wide, which leaves a gap between neighbours.
TEST(Stage3DPedalModels, PedalboardHoldsThreeToEightAlternatingPedals)
{
    struct Case {
        QString variant;
        qint64 count;
        int pedals;
    };
    for (const Case& c : {Case{"pedalboard", 0, 3}, Case{"pedalboard", 2, 3}, Case{"fuzz", 2, 3},
                          Case{"pedalboard", 5, 5}, Case{"pedalboard", 12, 8}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, pedal(c.variant, c.count));
        EXPECT_EQ(indexedCount(*b.model, "pedalboard.pedal."), c.pedals) << c.count;
        for (int i = 0; i < c.pedals; ++i) {
            const Scene3DNode* holder = b.part(QStringLiteral("pedalboard.pedal.%1").arg(i));
            ASSERT_NE(holder, nullptr);
            ASSERT_EQ(holder->children().size(), 4u); // body, footswitch, two knobs
            const Scene3DNode& body = *holder->children().front();
            // Even indices are shell and odd ones wood, so two neighbours never look alike.
            EXPECT_EQ(body.geometry->materials.first(), kit.material(i % 2 == 0 ? kit.shell : kit.wood));
            EXPECT_NEAR(body.geometry->width, 0.76 / c.pedals, 1e-6);
            EXPECT_NEAR(body.position.x(), -0.45 + 0.9 * (i + 0.5) / c.pedals, 1e-6);
        }
    }
}

// The base takes a smaller share of a larger footprint, so its real size changes little: 0.8 of
// 100 mm is 80 mm, 0.475 of 200 mm is 95 mm and 0.35 of 300 mm is 105 mm. Zero, negative and NaN
// sizes end at the same shares as a small footprint, 0.8 and 0.64.
TEST(Stage3DPedalModels, TreadlePedalsKeepTheirRealSize)
{
    struct Case {
        QString variant;
        double width, depth; // millimetres
        double f, L;         // tread width and length in footprint units
    };
    const Case cases[] = {
        {"expression", 300, 500, 0.35, 0.52}, {"expression", 100, 300, 0.8, 0.64},
        {"expression", 0, 0, 0.8, 0.64},      {"expression", nan, -5, 0.8, 0.64},
        {"sustain", 200, 500, 0.475, 0.52},   {"sustain", 100, 100, 0.8, 0.64},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, pedal(c.variant, 0, c.width, c.depth));
        const Scene3DNode* base = b.part("pedal.single-base");
        ASSERT_NE(base, nullptr);
        EXPECT_NEAR(base->geometry->width, c.f, 1e-6) << qPrintable(c.variant) << " " << c.width;
        EXPECT_NEAR(base->geometry->length, c.L, 1e-6) << qPrintable(c.variant) << " " << c.depth;
    }
}

TEST(Stage3DPedalModels, ExpressionAndSustainFormsDiffer)
{
    struct Case {
        // The form names the parts, so "volume" is looked up under "pedal.expression-lever".
        QString variant, form;
        double leverY, tilt;
        int ridges;
        bool chromeTread;
    };
    for (const Case& c : {Case{"expression", "expression", 0.066, -0.07, 7, false},
                          Case{"volume", "expression", 0.066, -0.07, 7, false},
                          Case{"sustain", "sustain", 0.047, -0.025, 0, true}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, pedal(c.variant));
        const Scene3DNode* lever = b.part("pedal." + c.form + "-lever");
        ASSERT_NE(lever, nullptr) << qPrintable(c.variant);
        EXPECT_NEAR(lever->position.y(), c.leverY, 1e-6);
        // Turning +z about the x axis by an angle t gives (0, -sin t, cos t), so atan2(-y, z)
        // recovers t in radians. A tilt of -0.07 puts y at about +0.07, which is why a negative
        // tilt raises the front end.
        const QVector3D turned = lever->orientation.rotatedVector(QVector3D(0, 0, 1));
        EXPECT_NEAR(std::atan2(-turned.y(), turned.z()), c.tilt, 1e-5) << qPrintable(c.variant);
        EXPECT_GT(turned.y(), 0) << "the front end is raised";
        // The tread has to be the first child because its material is read through front(); the
        // ridges account for the rest, 1 + 7 = 8 for an expression pedal and 1 for sustain.
        ASSERT_EQ(lever->children().size(), size_t(1 + c.ridges));
        EXPECT_EQ(lever->children().front()->geometry->materials.first(),
                  kit.material(c.chromeTread ? kit.chrome : kit.black));
        EXPECT_EQ(b.model->childNodes("pedal.cable-coil").size(), 2);
        EXPECT_NE(b.part("pedal.jack-plug"), nullptr);
    }
}

// The keywords are found inside longer names and act independently: the last row combines the
// tuner's ivory body, the loop station's four footswitches and the talkbox tube, giving 1 + 8
// ivory parts.
TEST(Stage3DPedalModels, StompboxesShowTheirKeywords)
{
    struct Case {
        QString variant;
        bool ivory;
        int footswitches;
        bool tube;
    };
    for (const Case& c :
         {Case{"fuzz", false, 1, false}, Case{"chromatic-tuner", true, 1, false},
          Case{"loop-station", false, 4, false}, Case{"Tuner-Loop-Station-Talkbox", true, 4, true}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, pedal(c.variant));
        const Scene3DNode* body = b.part("pedal.stompbox");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->geometry->materials.first(), kit.material(c.ivory ? kit.ivory : kit.shell));
        EXPECT_EQ(indexedCount(*b.model, "pedal.footswitch."), c.footswitches) << qPrintable(c.variant);
        // The talkbox tube is eight ivory rods beside an ivory or shell body.
        EXPECT_EQ(partsInColor(kit, *b.model, kit.ivory), (c.ivory ? 1 : 0) + (c.tube ? 8 : 0));
    }
}

StageSymbolProfile processor(const QString& variant, double height, qint64 count)
{
    return equipmentProfile("processor", variant, 480, 300, height, count);
}

// Variants given straight to the processor family keep their case, so "Multi-Effects" becomes a
// rack unit here, although the pedal family turns "Multi-Effects-Board" into a floor unit.
TEST(Stage3DProcessorModels, FloorUnitsAreTestedCaseSensitively)
{
    struct Case {
        QString variant;
        bool floor;
    };
    for (const Case& c :
         {Case{"floor-unit", true}, Case{"Floor-unit", false}, Case{"multi-effects", true},
          Case{"footswitch-controller", true}, Case{"reverb", false}, Case{"Multi-Effects", false}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, processor(c.variant, 0.1, 4));
        EXPECT_NE(b.part(c.floor ? "processor.floor-unit" : "processor.rack-unit"), nullptr)
            << qPrintable(c.variant);
    }
}

// Heights of zero, below zero or NaN become 0.06. A height of 0.3 gives a body 0.216 tall at y
// 0.12, footswitches at 0.255 and a reported height of 0.32.
TEST(Stage3DProcessorModels, HeightsScaleEveryPartAndAMissingHeightIsTheLowest)
{
    struct Case {
        double height, H;
    };
    for (const Case c : {Case{0.3, 0.3}, Case{0.06, 0.06}, Case{0, 0.06}, Case{-1, 0.06}, Case{nan, 0.06}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, processor("floor", c.height, 5));
        EXPECT_NEAR(*b.height, c.H + 0.02, 1e-9) << c.height;
        const Scene3DNode* body = b.part("processor.floor-unit");
        EXPECT_NEAR(body->geometry->height, 0.72 * c.H, 1e-6);
        EXPECT_NEAR(body->position.y(), 0.4 * c.H, 1e-6);
        EXPECT_NEAR(b.at("processor.footswitch.0").y(), 0.85 * c.H, 1e-6);
    }
}

// Floor units hold three to eight footswitches and racks two to eight knobs. Five footswitches
// stand 0.78 / 4 = 0.195 apart, from -0.39 to 0.39.
TEST(Stage3DProcessorModels, FootswitchesAndKnobsSpreadByCount)
{
    struct Case {
        QString variant;
        qint64 count;
        int parts; // footswitches or knobs
    };
    for (const Case& c : {Case{"floor", 5, 5}, Case{"floor", 0, 3}, Case{"floor", 20, 8}, Case{"rack", 1, 2},
                          Case{"rack", -2, 2}, Case{"rack", 12, 8}, Case{"rack", 4, 4}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, processor(c.variant, 0.1, c.count));
        if (c.variant == "floor") {
            EXPECT_EQ(indexedCount(*b.model, "processor.footswitch."), c.parts);
            for (int i = 0; i < c.parts; ++i)
                EXPECT_NEAR(b.at(QStringLiteral("processor.footswitch.%1").arg(i)).x(),
                            -0.39 + 0.78 * i / (c.parts - 1), 1e-6);
        } else {
            // Body, display, the knobs and two rack ears.
            ASSERT_EQ(b.model->children().size(), size_t(2 + c.parts + 2)) << c.count;
            // The knobs are read by position in the child list, after body and display. Four knobs
            // take indices 2 to 5, so 1 + parts is the last one, and the first and last x stay the
            // same for any tested count.
            EXPECT_NEAR(b.model->children()[2]->position.x(), 0.04, 1e-6);
            EXPECT_NEAR(b.model->children()[1 + c.parts]->position.x(), 0.38, 1e-6);
            EXPECT_NEAR(b.model->children()[2]->scale.z(), 0.03, 1e-6); // min(0.3 × 0.1, 0.035)
        }
    }
}

} // namespace
} // namespace rivora
