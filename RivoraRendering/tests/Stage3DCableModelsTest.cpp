// Cables lying on the floor and power distribution.

#include "EquipmentModelCases.h"
#include "InstrumentModelFixtures.h"

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Stands in for a size that is not a usable number. Comparisons with NaN are false, so the bound
// that a clamp yields for it depends on how the clamp is written. The tests below fix the outcome:
// a NaN width gives the smallest reel, a NaN height the tallest box.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The variant text picks the connectors: USB and network cables get chrome boxes, the others
// charcoal cylinders, and the TRS and TS variants add a chrome tip to each plug. USB wins when
// both words occur, as in "usb-trs-". Matching is case-sensitive, so "TRS-patch" gets plugs
// without tips.
TEST(Stage3DCableModels, CoiledCablesCarryTheirConnectors)
{
    struct Case {
        QString variant;
        bool box;
        int tips;
    };
    for (const Case& c :
         {Case{"instrument-cable", false, 0}, Case{"usb-cable", true, 0}, Case{"network-cable", true, 0},
          Case{"trs-patch", false, 2}, Case{"ts-lead", false, 2}, Case{"usb-trs-", true, 0},
          Case{"TRS-patch", false, 0}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, equipmentProfile("cable", c.variant, 400, 400, 0.3));
        // The profile asks for 0.3, but a coil lying on the floor keeps its own fixed height.
        EXPECT_NEAR(*b.height, 0.028, 1e-9);
        EXPECT_EQ(indexedCount(*b.model, "cable.coil."), 4);
        for (const QString name : {"cable.connector.0", "cable.connector.1"}) {
            const Scene3DNode* connector = b.part(name);
            ASSERT_NE(connector, nullptr) << qPrintable(c.variant);
            EXPECT_EQ(connector->geometry->shape, c.box ? Scene3DShape::box : Scene3DShape::cylinder);
            EXPECT_EQ(connector->geometry->materials.first(),
                      kit.material(c.box ? kit.chrome : kit.charcoal));
        }
        // The tips are the only chrome parts of a cable with plugs.
        EXPECT_EQ(partsInColor(kit, *b.model, kit.chrome), c.box ? 2 : c.tips) << qPrintable(c.variant);
        EXPECT_NEAR(b.at("cable.connector.0").z(), -0.44, 1e-6);
        EXPECT_NEAR(b.at("cable.connector.1").z(), 0.44, 1e-6);
    }
}

// Both kinds accept a channel count up to 16 and replace an unusable one by a default: 8 for a
// multicore given 1 or -3, 4 for a loom given 0. The multicore test comes first, so
// "cable-loom-multicore" gets a trunk and no loom wires. The capitalised name matches neither and
// gives an ordinary coil without channels.
TEST(Stage3DCableModels, MulticoresAndLoomsFanOutIntoChannels)
{
    struct Case {
        QString variant;
        qint64 count;
        bool multicore;
        int channels;
    };
    for (const Case& c : {Case{"stage-multicore", 1, true, 8}, Case{"stage-multicore", -3, true, 8},
                          Case{"stage-multicore", 12, true, 12}, Case{"stage-multicore", 24, true, 16},
                          Case{"cable-loom-multicore", 6, true, 6}, Case{"cable-loom", 0, false, 4},
                          Case{"cable-loom", 6, false, 6}, Case{"cable-loom", 30, false, 16},
                          Case{"Multicore", 6, false, 0}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("cable", c.variant, 800, 600, 0.1, c.count));
        EXPECT_NEAR(*b.height, c.channels ? 0.05 : 0.028, 1e-9) << qPrintable(c.variant);
        EXPECT_EQ(indexedCount(*b.model, "cable.bundle-channel."), c.channels) << qPrintable(c.variant);
        EXPECT_EQ(indexedCount(*b.model, "cable.bundle-connector."), c.channels) << qPrintable(c.variant);
        EXPECT_EQ(indexedCount(*b.model, "cable.multicore-trunk."), c.multicore ? 3 : 0);
        EXPECT_EQ(b.part("cable.multicore-strain-relief") != nullptr, c.multicore);
        EXPECT_EQ(indexedCount(*b.model, "cable.loom-wire."), c.multicore || !c.channels ? 0 : c.channels);
        EXPECT_EQ(b.part("cable.loom-strap") != nullptr, !c.multicore && c.channels);
        // Without channels there is no connector 0 to look at, and the expressions below would
        // divide by zero.
        if (!c.channels) continue;
        const Scene3DNode* connector = b.part("cable.bundle-connector.0");
        // The connectors narrow as channels are added, but never exceed 0.065: 8 channels would
        // give 0.0775 and are capped, 16 give 0.03875.
        EXPECT_NEAR(connector->scale.x(), std::min(0.62 / c.channels, 0.065), 1e-6);
        // The width from -0.42 to 0.42 is cut into equal slots with a connector in the middle of
        // each. For 8 channels a slot is 0.105 wide and the first connector lies at -0.3675.
        EXPECT_NEAR(connector->position.x(), -0.42 + 0.84 * 0.5 / c.channels, 1e-6);
        // Each channel holds its tail, connector body and tip.
        EXPECT_EQ(b.part("cable.bundle-channel.0")->children().size(), 3u);
    }
}

// Wires are 0.018 apart and centred on x = 0. Their height rises by 0.005 per wire and starts
// again after four, so wire 4 is back at 0.008.
TEST(Stage3DCableModels, LoomWiresStepAcrossAndUp)
{
    Stage3DModels kit;
    const BuiltEquipment b = buildEquipment(kit, equipmentProfile("cable", "cable-loom", 800, 600, 0.1, 6));
    const double xs[] = {-0.045, -0.027, -0.009, 0.009, 0.027, 0.045};
    const double ys[] = {0.008, 0.013, 0.018, 0.023, 0.008, 0.013};
    for (int i = 0; i < 6; ++i) {
        const QVector3D at = b.at(QStringLiteral("cable.loom-wire.%1").arg(i));
        EXPECT_NEAR(at.x(), xs[i], 1e-6) << i;
        EXPECT_NEAR(at.y(), ys[i], 1e-6) << i;
    }
}

// The width in metres is raised to at least 0.1, the diameter is 0.85 of that but at most 0.37,
// and the height adds 0.105. A width of 600 would give 0.51, so it is capped at 0.37 and ends
// 0.475 high. The requested height of 2 has no effect.
TEST(Stage3DPowerModels, ReelDiameterFollowsTheWidthUpToItsCap)
{
    struct Case {
        double width, depth;
        double W, D, result; // W: the width the true sizes are divided by
    };
    for (const Case c : {Case{300, 250, 0.3, 0.255, 0.36}, Case{600, 250, 0.6, 0.37, 0.475},
                         Case{50, 50, 0.1, 0.085, 0.19}, Case{0, 0, 0.1, 0.085, 0.19},
                         Case{nan, nan, 0.1, 0.085, 0.19}, Case{-300, 250, 0.1, 0.085, 0.19}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("power", "Extension-Reel", c.width, c.depth, 2));
        EXPECT_NEAR(*b.height, c.result, 1e-6) << c.width;
        const Scene3DNode* flange = b.part("power.extension-reel.flange.0");
        ASSERT_NE(flange, nullptr);
        // Parts sit below an item scaled by its footprint, so their scale is the true size divided
        // by the width: 0.255 / 0.3 = 0.85. Multiplying by W recovers the diameter.
        EXPECT_NEAR(flange->scale.x() * c.W, c.D, 1e-6) << c.width;
        EXPECT_NEAR(flange->position.y(), c.D / 2 + 0.045, 1e-6) << c.width;
        EXPECT_NE(b.part("power.extension-reel.spool"), nullptr);
        EXPECT_EQ(indexedCount(*b.model, "power.extension-reel.flange."), 2);
        EXPECT_EQ(indexedCount(*b.model, "power.extension-reel.outlet."), 4);
        EXPECT_NEAR(b.at("power.extension-reel.handle").y(), c.D + 0.08, 1e-6);
    }
}

// Unlike the cable variants, these match in either case. The order of the tests decides mixed
// names: "distro-adapter" becomes an adapter, and "usb-battery" gets USB outputs but no battery
// bars.
TEST(Stage3DPowerModels, AdaptersAndDistributionBoxes)
{
    struct Case {
        QString variant;
        QString body;
        int usb, bars, outlets;
        bool inlet, leads;
    };
    const Case cases[] = {
        {"power-supply", "power.adapter", 0, 0, 0, false, true},
        {"Battery-Pack", "power.adapter", 0, 4, 0, false, true},
        {"usb-battery", "power.adapter", 2, 0, 0, false, false},
        {"distro-adapter", "power.adapter", 0, 0, 0, false, true},
        {"power-strip", "power.distribution-box", 0, 0, 4, false, false},
        {"Distro", "power.distribution-box", 0, 0, 6, true, false},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, equipmentProfile("power", c.variant, 300, 200, 0.1));
        EXPECT_NEAR(*b.height, 0.11, 1e-9) << qPrintable(c.variant);
        EXPECT_NE(b.part(c.body), nullptr) << qPrintable(c.variant);
        // The USB outputs share one name without an index, so they are counted by that name.
        EXPECT_EQ(b.model->childNodes("power.usb-output").size(), c.usb) << qPrintable(c.variant);
        EXPECT_EQ(indexedCount(*b.model, "power.outlet."), c.outlets) << qPrintable(c.variant);
        EXPECT_EQ(b.part("power.inlet") != nullptr, c.inlet) << qPrintable(c.variant);
        // Bars and the lamp are the shell-coloured parts of an adapter.
        const bool lamp = c.leads;
        // The lamp is expected exactly where the case has leads, so "Battery-Pack" has 4 + 1 = 5
        // such parts. Distribution boxes must have none.
        EXPECT_EQ(partsInColor(kit, *b.model, kit.shell), c.bars + (lamp ? 1 : 0)) << qPrintable(c.variant);
    }
    Stage3DModels kit;
    const BuiltEquipment distro = buildEquipment(kit, equipmentProfile("power", "distro", 300, 200, 0.1));
    // The values fit two outlets to a row, with rows 0.24 apart: outlet 3 is in the middle row at
    // z 0, outlet 5 in the last.
    for (const auto& [i, z] : {std::pair{0, -0.24}, std::pair{3, 0.0}, std::pair{5, 0.24}})
        EXPECT_NEAR(distro.at(QStringLiteral("power.outlet.%1").arg(i)).z(), z, 1e-6);
    EXPECT_NEAR(distro.at("power.inlet").z(), -0.46, 1e-6);
}

// The height is held between 0.045 and 0.18, then 0.01 is added: 0.1 gives 0.11, and 0.5 gives
// 0.19.
TEST(Stage3DPowerModels, HeightIsClampedAndAMissingOneIsTheHighest)
{
    struct Case {
        double height, result;
    };
    for (const Case c : {Case{0.02, 0.055}, Case{0.1, 0.11}, Case{0.5, 0.19}, Case{0, 0.055}, Case{-1, 0.055},
                         Case{nan, 0.19}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, equipmentProfile("power", "adapter", 150, 90, c.height));
        EXPECT_NEAR(*b.height, c.result, 1e-9) << c.height;
        // The body takes 0.85 of the height before the 0.01 is added, so a result of 0.11 means a
        // body of 0.085.
        EXPECT_NEAR(b.part("power.adapter")->geometry->height, 0.85 * (c.result - 0.01), 1e-6) << c.height;
    }
}

} // namespace
} // namespace rivora
