// In-ear monitors, headphones and personal monitor mixers, with the mounting
// a mixer on a stand offers the scene.

#include "EquipmentModelCases.h"
#include "InstrumentModelFixtures.h"

#include <RivoraRendering/Stage3DScene.h>

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Builds in-ear monitor, headphone and personal mixer models from profiles and checks how variant
// name, height, count and support height shape them. Each profile goes through the equipment
// builder, which returns the reported height and the model with its parent; parts are then looked
// up by name, a null result meaning that the part was not built. The two constants here feed
// unusable heights into the tables. The last test also hands the finished tree to the scene, which
// alters it, so its checks on the stand have to come first.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Stage3DInEarMonitorModels, VariantChoosesRackPackOrEarpieces)
{
    struct Case {
        QString variant;
        double height;
        double result;
        bool rack, pack, antenna;
    };
    // A rack reports its height plus 0.25, with the height raised to at least 0.12: 0.1 and a
    // missing height both give 0.37, and 0.3 gives 0.55. Letter case is ignored, and a rack wins
    // over an earpiece in the same name. A longer name such as in-ear-earphones-pro gets a pack,
    // and a wired pack loses the antenna, which lowers the result from 0.27 to 0.13.
    const Case cases[] = {
        {"rack-earpiece", 0.1, 0.37, true, false, false},
        {"Transmitter", 0.3, 0.55, true, false, false},
        {"rack", nan, 0.37, true, false, false},
        {"In-Ear-Earphones", 0.1, 0.04, false, false, false},
        {"custom-earpieces", 0.1, 0.04, false, false, false},
        {"in-ear-earphones-pro", 0.1, 0.27, false, true, true},
        {"hardwired-pack", 0.1, 0.13, false, true, false},
        {"Wired", 0.1, 0.13, false, true, false},
        {"wireless-bodypack", 0.1, 0.27, false, true, true},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("iem", c.variant, 120, 120, c.height, 3));
        // Stops the test before the height is dereferenced below.
        ASSERT_TRUE(b.height);
        EXPECT_NEAR(*b.height, c.result, 1e-9) << qPrintable(c.variant);
        EXPECT_EQ(b.part("iem.transmitter-rack") != nullptr, c.rack) << qPrintable(c.variant);
        EXPECT_EQ(b.part("iem.beltpack") != nullptr, c.pack) << qPrintable(c.variant);
        // Earpieces come as a pair, with a pack or on their own, but not with a rack.
        EXPECT_EQ(indexedCount(*b.model, "iem.earpiece."), c.rack ? 0 : 2) << qPrintable(c.variant);
        if (c.pack) {
            // Body, knob, display, clip and maybe the antenna, then two
            // earpieces of three parts.
            EXPECT_EQ(b.model->children().size(), size_t(4 + (c.antenna ? 1 : 0) + 6))
                << qPrintable(c.variant);
        }
    }
}

TEST(Stage3DInEarMonitorModels, RackIsSlicedIntoOneToEightTransmitters)
{
    struct Case {
        qint64 count;
        double height;
        int transmitters;
    };
    // Counts are held to 1 through 8, so 0 and -5 give one transmitter and 12 gives eight. The
    // last case pairs a valid count with an unusable height.
    for (const Case c : {Case{3, 0.3, 3}, Case{0, 0.3, 1}, Case{1, 0.3, 1}, Case{-5, 0.3, 1},
                         Case{12, 0.3, 8}, Case{3, -1, 3}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("iem", "rack", 480, 400, c.height, c.count));
        ASSERT_EQ(indexedCount(*b.model, "iem.transmitter."), c.transmitters) << c.count;
        // The same minimum of 0.12 as in the variant test; here the height of -1 falls back to it.
        const double E = c.height > 0.12 ? c.height : 0.12;
        for (int i = 0; i < c.transmitters; ++i) {
            const Scene3DNode* panel = b.part(QStringLiteral("iem.transmitter.%1").arg(i));
            // Each transmitter gets an equal slice, with its panel filling 0.55 of it and sitting
            // at the slice's middle, lifted by 0.02. At the minimum of 0.12, three panels are
            // 0.022 tall and centred at 0.04, 0.08 and 0.12.
            EXPECT_NEAR(panel->geometry->height, 0.55 * E / c.transmitters, 1e-6);
            EXPECT_NEAR(panel->position.y(), E * (i + 0.5) / c.transmitters + 0.02, 1e-6);
        }
    }
    // Three transmitters in a rack of 0.3 m: panels 0.055 tall at 0.07, 0.17
    // and 0.27, knobs 0.03 tall.
    Stage3DModels kit;
    const BuiltEquipment b = buildEquipment(kit, equipmentProfile("iem", "rack", 480, 400, 0.3, 3));
    EXPECT_NEAR(b.at("iem.transmitter.2").y(), 0.27, 1e-6);
    // The knob is found by its place among the children, so adding a part ahead of it would break
    // this check.
    EXPECT_NEAR(b.model->children()[2]->scale.z(), 0.03, 1e-6);
}

TEST(Stage3DHeadphoneModels, HeightIsBetweenTwentyAndFortyCentimetres)
{
    struct Case {
        double profileHeight, H;
    };
    // Heights are held between 0.2 and 0.4. Infinity counts as unusable and gives the minimum, not
    // the maximum; the mixers below do the opposite.
    for (const Case c : {Case{0.3, 0.3}, Case{0.02, 0.2}, Case{0, 0.2}, Case{-1, 0.2}, Case{nan, 0.2},
                         Case{inf, 0.2}, Case{1.5, 0.4}}) {
        Stage3DModels kit;
        const BuiltEquipment b =
            buildEquipment(kit, equipmentProfile("headphones", "closed-back", 200, 200, c.profileHeight));
        EXPECT_NEAR(*b.height, c.H, 1e-9) << c.profileHeight;
        EXPECT_EQ(indexedCount(*b.model, "headphones.earcup."), 2);
        // The earcup keeps its distance from the centre whatever the height.
        EXPECT_NEAR(b.at("headphones.earcup.0").x(), -0.37, 1e-6);
        // Sixteen band rods, two cups with cushions, the cable; the band
        // peaks 0.03 below the top.
        ASSERT_EQ(b.model->children().size(), 21u);
        const auto bounds = b.model->boundingBox();
        ASSERT_TRUE(bounds);
        // The top of the band is its peak plus the rod's radius of 0.012, so a height of 0.3 gives
        // 0.282.
        EXPECT_NEAR(bounds->second.y(), c.H - 0.03 + 0.012, 2e-3) << c.profileHeight;
    }
}

// Fixes the footprint so that a test names only what it varies. Without a support height the mixer
// gets no stand.
StageSymbolProfile mixer(const QString& variant, double height = 0.1, qint64 count = 0,
                         std::optional<double> support = {})
{
    return equipmentProfile("personal-monitor", variant, 300, 200, height, count, 0, 0, support);
}

TEST(Stage3DPersonalMonitorModels, VariantChoosesSwitchTransducerOrMixer)
{
    struct Case {
        QString variant;
        QString part;
        double result;
    };
    // The whole name counts: plain Transducer is not taken for a tactile transducer and becomes a
    // mixer. Mixers report their height of 0.1 plus 0.025.
    for (const Case& c : {Case{"mute-footswitch", "personal-monitor.mute-switch", 0.08},
                          Case{"mute-switch", "personal-monitor.mute-switch", 0.08},
                          Case{"tactile-transducer", "personal-monitor.tactile-transducer", 0.09},
                          Case{"Transducer", "personal-monitor.control-surface", 0.125},
                          Case{"sixteen-channel", "personal-monitor.control-surface", 0.125}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, mixer(c.variant));
        EXPECT_NEAR(*b.height, c.result, 1e-9) << qPrintable(c.variant);
        EXPECT_NE(b.part(c.part), nullptr) << qPrintable(c.variant);
        EXPECT_EQ(b.part("mount.floor-support"), nullptr);
        // Every part hangs below the one unnamed holder.
        ASSERT_EQ(b.model->children().size(), 1u);
        EXPECT_TRUE(b.model->children().front()->name.isEmpty());
    }
}

TEST(Stage3DPersonalMonitorModels, MixerHeightIsClampedAndAMissingOneIsTheHighest)
{
    struct Case {
        double height, H;
    };
    // Heights are held between 0.07 and 0.16. Zero and negative values go to the lower end, while
    // a value that is not finite goes to the upper one.
    for (const Case c : {Case{0.05, 0.07}, Case{0.1, 0.1}, Case{0.3, 0.16}, Case{0, 0.07}, Case{-1, 0.07},
                         Case{nan, 0.16}, Case{inf, 0.16}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, mixer("mixer", c.height));
        EXPECT_NEAR(*b.height, c.H + 0.025, 1e-9) << c.height;
        // The surface takes three quarters of the held height, not of the profile's: 0.05 becomes
        // 0.07 and gives 0.0525.
        EXPECT_NEAR(b.part("personal-monitor.control-surface")->geometry->height, 0.75 * c.H, 1e-6)
            << c.height;
    }
}

TEST(Stage3DPersonalMonitorModels, ChannelKnobsAndOutputsFollowTheVariant)
{
    struct Case {
        QString variant;
        qint64 count;
        int channels, secondRow, outputs;
    };
    // A number in the name beats the profile's count, so four-channel with a count of 12 has 4
    // knobs. A plain mixer uses the count, held between 4 and 16. Knobs after the eighth go to the
    // second row: 12 channels leave 4 there and 16 leave 8. The headphone amplifier is the case
    // with an output for each of its eight channels.
    const Case cases[] = {
        {"eight-channel", 0, 8, 0, 1},
        {"four-channel", 12, 4, 0, 1},
        {"single-headphone", 12, 1, 0, 1},
        {"mixer", 12, 12, 4, 1},
        {"mixer", 2, 4, 0, 1},
        {"mixer", 40, 16, 8, 1},
        {"eight-channel-headphone-amplifier", 0, 8, 0, 8},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, mixer(c.variant, 0.1, c.count));
        EXPECT_EQ(indexedCount(*b.model, "personal-monitor.channel."), c.channels) << qPrintable(c.variant);
        EXPECT_EQ(indexedCount(*b.model, "personal-monitor.headphone-output."), c.outputs)
            << qPrintable(c.variant);
        int secondRow = 0;
        // The rows are told apart by depth: a knob beyond z = 0.2 belongs to the second.
        for (int j = 0; j < c.channels; ++j)
            secondRow += b.at(QStringLiteral("personal-monitor.channel.%1").arg(j)).z() > 0.2 ? 1 : 0;
        EXPECT_EQ(secondRow, c.secondRow) << qPrintable(c.variant);
    }
    Stage3DModels kit;
    const BuiltEquipment single = buildEquipment(kit, mixer("single-headphone"));
    // A lone knob sits in the middle instead of at the start of a row.
    EXPECT_NEAR(single.at("personal-monitor.channel.0").x(), 0, 1e-6);
    EXPECT_NEAR(single.at("personal-monitor.headphone-output.0").x(), 0.28, 1e-6);
    const BuiltEquipment amp = buildEquipment(kit, mixer("eight-channel-headphone-amplifier"));
    // Eight outputs are spread evenly about the centre: seven steps of 0.1025 make 0.7175, which
    // is twice 0.35875.
    EXPECT_NEAR(amp.part("personal-monitor.headphone-output.0")->scale.x(), 0.075, 1e-6);
    EXPECT_NEAR(amp.at("personal-monitor.headphone-output.0").x(), -0.35875, 1e-6);
    EXPECT_NEAR(amp.at("personal-monitor.headphone-output.7").x(), 0.35875, 1e-6);
    EXPECT_NEAR(amp.at("personal-monitor.headphone-output.1").x() -
                    amp.at("personal-monitor.headphone-output.0").x(),
                0.1025, 1e-6);
}

TEST(Stage3DPersonalMonitorModels, SupportHeightRaisesTheDeviceOnAStandTheSceneCanRemove)
{
    struct Case {
        std::optional<double> support;
        bool stand;
        double raise;
    };
    // Only a support height above zero builds a stand; none, zero, negative and not-a-number leave
    // the mixer where it is.
    for (const Case& c : {Case{1.0, true, 1.0}, Case{0.4, true, 0.4}, Case{{}, false, 0}, Case{0.0, false, 0},
                          Case{-0.5, false, 0}, Case{nan, false, 0}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, mixer("mixer", 0.1, 4, c.support));
        // The raise adds to the mixer's own height, so a support of 1.0 gives 1.125.
        const double expected = c.raise + 0.1 + 0.025;
        EXPECT_NEAR(*b.height, expected, 1e-9);
        EXPECT_EQ(b.part("mount.floor-support") != nullptr, c.stand);
        // The remaining checks need the two mount parts, which exist only with a stand.
        if (!c.stand) continue;
        ASSERT_EQ(b.model->children().size(), 2u);
        EXPECT_EQ(b.model->children()[0]->name, "mount.device");
        EXPECT_EQ(b.model->children()[1]->name, "mount.floor-support");
        EXPECT_NEAR(b.at("mount.device").y(), c.raise, 1e-6);
        // Measured through the raised device, not in its own space: the surface is 0.04 above the
        // device's origin, so a support of 1.0 puts it at 1.04.
        EXPECT_NEAR(b.at("personal-monitor.control-surface").y(), c.raise + 0.04, 1e-6);

        // Standing on another item, the stand goes and the mixer sits on it.
        const std::optional<double> raised = Stage3DScene::mountDevice(b.parent.get());
        // The scene answers with the height it took away, and has a value here because the model
        // had a stand.
        ASSERT_TRUE(raised);
        EXPECT_NEAR(*raised, c.raise, 1e-6);
        EXPECT_EQ(b.part("mount.floor-support"), nullptr);
        // The device has come down with the stand's removal, leaving just the surface's own offset
        // of 0.04.
        EXPECT_NEAR(b.at("personal-monitor.control-surface").y(), 0.04, 1e-6);
    }
}

} // namespace
} // namespace rivora
