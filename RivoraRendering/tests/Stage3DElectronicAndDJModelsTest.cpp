// The theremin, the bellows instruments, the table-top electronic
// instruments, and the DJ decks, mixers and set-ups.

#include "InstrumentModelFixtures.h"
#include "InstrumentPartsFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Builds electronic, bellows and DJ models on fresh nodes and checks them through name lookups and
// small helpers that read geometry, colour and rod ends. The table-top builder accepts exact
// variant names and otherwise returns false with the node left empty, while the DJ builder falls
// back to a two-player rig. Mixer and deck are tested by themselves first, then as parts of the
// variants and the rig that reuse them. Several counts and positions follow from a size or a
// channel number, so the tables hold inputs next to the expected results.
TEST(Stage3DElectronicModels, ThereminStandsOnItsPostWithBothAntennas)
{
    Stage3DModels kit;
    auto n = modelNode();
    EXPECT_TRUE(kit.addThereminModel(n.get()));
    EXPECT_EQ(countNamed(*n, "theremin.stand"), 1);
    EXPECT_EQ(countNamed(*n, "theremin.stand.post"), 1);
    // Taking the two ends of the rod checks its place, direction and length at once: upright at x
    // 0.31 and 1.44 - 0.89 = 0.55 long.
    const auto [low, high] = rodEnds(n->childNode("theremin.pitch-antenna"));
    EXPECT_TRUE(near3(low, {0.31f, 0.89f, 0}));
    EXPECT_TRUE(near3(high, {0.31f, 1.44f, 0}));
    const Scene3DNode* loop = n->childNode("theremin.volume-antenna");
    // The loop is a torus squeezed to 0.6 along its own z axis, which turns the ring into an oval.
    EXPECT_EQ(loop->scale, QVector3D(1, 1, 0.6f));
    EXPECT_EQ(geometryOf(loop).shape, Scene3DShape::torus);
    EXPECT_TRUE(near3(loop->position, {-0.44f, 0.86f, 0}));
    // The knobs are found by their radius, so another cylinder of 0.018 on this model would be
    // counted with them.
    const auto knobs = cylindersOfRadius(*n, 0.018f);
    EXPECT_EQ(knobs.size(), 3);
}

// The variant settles size, button count and the form of the ends; the checks of folds and straps
// are the same for each instrument.
TEST(Stage3DElectronicModels, BellowsInstrumentsBySize)
{
    // The size is the height of the instrument, from which the heights of the bellows and the top
    // buttons follow. The button count covers the whole instrument.
    struct Case {
        const char* variant;
        float size;
        int buttons;
        bool hexagonal;
        bool woodEnds;
    };
    // The number at the end of "piano-accordion-120" changes nothing: it gets the same 50 buttons
    // as a plain accordion.
    const Case cases[] = {
        {"concertina", 0.35f, 18, true, false},
        {"bandoneon", 0.42f, 50, false, true},
        {"accordion", 0.66f, 50, false, false},
        {"piano-accordion-120", 0.66f, 50, false, false},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        auto n = modelNode();
        EXPECT_TRUE(kit.addBellowsModel(n.get(), c.variant));
        // The bellows are centred on the height, so a bandoneon of 0.42 has its core at 0.21.
        EXPECT_NEAR(n->childNode("accordion.bellows-core")->position.y(), c.size / 2, 1e-6) << c.variant;
        EXPECT_EQ(indexedCount(*n, "accordion.bellows-fold."), 11);
        EXPECT_EQ(colourOf(n->childNode("accordion.bellows-fold.1")), kit.black);
        EXPECT_EQ(countNamed(*n, "accordion.button"), c.buttons) << c.variant;
        EXPECT_EQ(countNamed(*n, "accordion.hand-strap"), 2);
        // The two kinds of end exclude each other, and whichever is used appears twice, once per
        // side.
        EXPECT_EQ(countNamed(*n, "concertina.hexagonal-end"), c.hexagonal ? 2 : 0) << c.variant;
        EXPECT_EQ(countNamed(*n, "accordion.end-block"), c.hexagonal ? 0 : 2) << c.variant;
        if (c.hexagonal) {
            // A cylinder with six radial segments is what makes the end a hexagon.
            EXPECT_EQ(geometryOf(n->childNode("concertina.hexagonal-end")).radialSegments, 6);
        } else {
            EXPECT_EQ(colourOf(n->childNode("accordion.end-block")), c.woodEnds ? kit.wood : kit.black)
                << c.variant;
        }
        // The top button row sits 0.06 below the top of the instrument.
        const auto buttons = n->childNodes("accordion.button");
        // Relies on the last button built belonging to the top row. For an accordion of 0.66 that
        // row is at 0.60.
        EXPECT_NEAR(buttons.back()->position.y(), c.size - 0.06, 1e-6) << c.variant;
    }
}

TEST(Stage3DElectronicModels, TableTopInstrumentsByExactVariant)
{
    Stage3DModels kit;
    // Near misses: a suffix, a capital letter, a shortened name and a trailing space. They must
    // all be refused, so the match is neither by keyword nor trimmed.
    for (const char* other :
         {"", "drum-machine-2", "Groovebox", "modular-synthesizer", "desktop-synthesizer "}) {
        auto n = modelNode();
        EXPECT_FALSE(kit.addElectronicInstrumentModel(n.get(), other)) << other;
        EXPECT_TRUE(n->children().empty()) << other;
    }

    auto modular = modelNode();
    // Fatal, since the parts looked up afterwards are used without a null check.
    ASSERT_TRUE(kit.addElectronicInstrumentModel(modular.get(), "modular-synthesizer-case"));
    EXPECT_FLOAT_EQ(geometryOf(modular->childNode("electronic.housing")).height, 0.16f);
    EXPECT_EQ(indexedCount(*modular, "modular.module."), 8);
    // Eight modules with 24 knobs and 16 jacks come to three knobs and two jacks per module.
    EXPECT_EQ(countNamed(*modular, "modular.knob"), 24);
    EXPECT_EQ(countNamed(*modular, "modular.patch-jack"), 16);
    EXPECT_EQ(countNamed(*modular, "modular.patch-cable"), 5);
    EXPECT_EQ(cylindersOfRadius(*modular, 0.004f).size(), 10);
    EXPECT_EQ(colourOf(modular->childNode("modular.module.3")), kit.black);
    EXPECT_EQ(colourOf(modular->childNode("modular.module.4")), kit.chrome);
    EXPECT_EQ(countNamed(*modular, "electronic.display"), 0);

    auto grid = modelNode();
    ASSERT_TRUE(kit.addElectronicInstrumentModel(grid.get(), "clip-launch-grid"));
    EXPECT_EQ(indexedCount(*grid, "clip-grid.pad."), 64);
    // With eight pads to a row, the lit ones are those whose row and column add up to a multiple
    // of 5. Pad 31 is row 3, column 7, which gives 10, so it is ivory.
    QList<int> lit;
    for (int i = 0; i < 64; ++i)
        if (colourOf(grid->childNode(QStringLiteral("clip-grid.pad.%1").arg(i))) == kit.ivory) lit.append(i);
    EXPECT_EQ(lit, (QList<int>{0, 5, 12, 19, 26, 31, 33, 38, 40, 45, 52, 59}));
    EXPECT_EQ(countNamed(*grid, "electronic.display"), 0);

    // Both layouts hold 16 pads, as 2 by 8 or 4 by 4, and the pad width shrinks as the columns
    // increase.
    struct PadCase {
        const char* variant;
        int rows, cols;
        float width;
    };
    for (const PadCase& c : {PadCase{"drum-machine", 2, 8, 0.078f}, PadCase{"groovebox", 4, 4, 0.13f}}) {
        auto n = modelNode();
        ASSERT_TRUE(kit.addElectronicInstrumentModel(n.get(), c.variant));
        // Pad names carry a row and a column, so they are counted by prefix.
        EXPECT_EQ(
            partsWhere(*n, [](const Scene3DNode& p) { return p.name.startsWith("electronic.pad."); }).size(),
            c.rows * c.cols);
        const Scene3DNode* last =
            n->childNode(QStringLiteral("electronic.pad.%1.%2").arg(c.rows - 1).arg(c.cols - 1));
        ASSERT_NE(last, nullptr) << c.variant;
        EXPECT_FLOAT_EQ(geometryOf(last).width, c.width);
        // The last column ends at 0.35 in both layouts, whatever the number of columns.
        EXPECT_NEAR(last->position.x(), 0.35, 1e-6);
        EXPECT_EQ(colourOf(n->childNode("electronic.pad.1.0")), kit.ivory);
        EXPECT_EQ(countNamed(*n, "electronic.display"), 1);
    }
    auto synth = modelNode();
    ASSERT_TRUE(kit.addElectronicInstrumentModel(synth.get(), "desktop-synthesizer"));
    EXPECT_EQ(countNamed(*synth, "synth.knob"), 21);
    EXPECT_EQ(countNamed(*synth, "electronic.display"), 1);
    EXPECT_FLOAT_EQ(geometryOf(synth->childNode("electronic.housing")).height, 0.08f);
}

TEST(Stage3DDJModels, MixerChannelsClampAndSpreadBetweenTheOuterStrips)
{
    struct Case {
        qint64 requested;
        int channels;
    };
    // Requests are held between 2 and 6. The extreme values check that this happens at full 64-bit
    // width: cut down to 32 bits first, the largest value would typically become -1 and give 2
    // channels instead of 6.
    const Case cases[] = {
        {std::numeric_limits<qint64>::min(), 2}, {-3, 2}, {0, 2}, {1, 2}, {2, 2}, {4, 4}, {6, 6}, {7, 6},
        {std::numeric_limits<qint64>::max(), 6}};
    Stage3DModels kit;
    for (const Case& c : cases) {
        auto n = modelNode();
        kit.addDJMixer(n.get(), c.requested);
        EXPECT_EQ(indexedCount(*n, "dj-mixer.channel."), c.channels) << c.requested;
        EXPECT_EQ(indexedCount(*n, "dj-mixer.channel-fader."), c.channels) << c.requested;
        for (int ch = 0; ch < c.channels; ++ch) {
            const Scene3DNode* fader = n->childNode(QStringLiteral("dj-mixer.channel-fader.%1").arg(ch));
            // Four channels give -0.32, -0.107, 0.107 and 0.32. The division needs at least two
            // channels, which the lower limit guarantees.
            EXPECT_NEAR(fader->position.x(), -0.32 + 0.64 * ch / (c.channels - 1), 1e-6) << c.requested;
            // The fader hangs under its channel node, yet its own x already holds the full offset
            // across the mixer.
            EXPECT_EQ(fader->parent()->name, QStringLiteral("dj-mixer.channel.%1").arg(ch));
        }
        EXPECT_EQ(n->childNode("dj-mixer.channel.0")->children().size(), 11u);
        EXPECT_EQ(countNamed(*n, "dj-mixer.crossfader"), 1);
    }
}

// The flag chooses between two separate sets of parts, and each set must be absent from the other
// kind of deck. The pitch fader is common to both.
TEST(Stage3DDJModels, DecksAreTurntablesOrMediaPlayers)
{
    Stage3DModels kit;
    auto turntable = modelNode();
    kit.addDJDeck(turntable.get(), true);
    auto player = modelNode();
    kit.addDJDeck(player.get(), false);
    for (const char* part :
         {"turntable.plinth", "turntable.platter", "turntable.tonearm", "turntable.cartridge"}) {
        EXPECT_EQ(countNamed(*turntable, part), 1) << part;
        EXPECT_EQ(countNamed(*player, part), 0) << part;
    }
    for (const char* part :
         {"cdj.housing", "cdj.jog-wheel", "cdj.display", "cdj.display-bezel", "cdj.cue-pad.3"}) {
        EXPECT_EQ(countNamed(*player, part), 1) << part;
        EXPECT_EQ(countNamed(*turntable, part), 0) << part;
    }
    for (const Scene3DNode* deck : {turntable.get(), player.get()}) {
        EXPECT_FLOAT_EQ(deck->childNode("dj.pitch-fader")->position.x(), 0.35f);
        EXPECT_FLOAT_EQ(deck->childNode("dj.pitch-fader-track")->position.x(), 0.35f);
    }
    EXPECT_FLOAT_EQ(geometryOf(turntable->childNode("turntable.platter")).radius, 0.34f);
    EXPECT_FLOAT_EQ(geometryOf(player->childNode("cdj.jog-wheel")).radius, 0.25f);
}

// Covers how a variant is sorted into player, mixer, system or rig, and what the count means in
// each case.
TEST(Stage3DDJModels, VariantsBuildPlayersMixersSystemsAndRigs)
{
    struct Case {
        const char* variant;
        qint64 count;
        // The marker is a part that proves which branch was taken. Players counts rig decks, so a
        // single media player has 0 here.
        const char* marker;
        int players;
        bool turntables;
        int mixerChannels;
        bool mountable;
    };
    // Mixer channels come from the count, not from the name: "dj-mixer-4ch" with count 0 has 2.
    // The system and the turntable rig ignore a count of 4. Unknown, empty or capitalised variants
    // become the two-player rig.
    const Case cases[] = {
        {"media-player-cdj", 0, "cdj.housing", 0, false, 0, false},
        {"dj-mixer-4ch", 0, "dj-mixer.housing", 0, false, 2, false},
        {"dj-mixer-", 5, "dj-mixer.housing", 0, false, 5, false},
        {"dj-mixer-2ch", 9, "dj-mixer.housing", 0, false, 6, false},
        {"standalone-dj-system", 4, "dj-system.housing", 0, false, 2, false},
        {"turntable-dj-rig", 4, "dj-rig.tabletop", 2, true, 2, true},
        {"four-player-dj-rig", 0, "dj-rig.tabletop", 4, false, 4, true},
        {"two-player-dj-rig", 0, "dj-rig.tabletop", 2, false, 2, true},
        {"", 0, "dj-rig.tabletop", 2, false, 2, true},
        {"Media-player-cdj", 0, "dj-rig.tabletop", 2, false, 2, true},
        {"DJ-mixer-2ch", 0, "dj-rig.tabletop", 2, false, 2, true},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        auto n = modelNode();
        EXPECT_TRUE(kit.addDJModel(n.get(), familyProfile(c.variant, 0, c.count)));
        EXPECT_NE(n->childNode(c.marker), nullptr) << c.variant;
        EXPECT_EQ(indexedCount(*n, "dj-rig.player."), c.players) << c.variant;
        EXPECT_EQ(indexedCount(*n, "dj-mixer.channel."), c.mixerChannels) << c.variant;
        EXPECT_EQ(countNamed(*n, "turntable.plinth"), c.turntables ? c.players : 0) << c.variant;
        // Rigs stand on a floor support with a device node above it; the other models are built
        // without a mount.
        EXPECT_EQ(countNamed(*n, "mount.floor-support"), c.mountable ? 1 : 0) << c.variant;
        EXPECT_EQ(countNamed(*n, "mount.device"), c.mountable ? 1 : 0) << c.variant;
    }
}

TEST(Stage3DDJModels, RigKeepsDecksAndMixerOnTheDeviceNodeWithoutOverlap)
{
    Stage3DModels kit;
    auto n = modelNode();
    kit.addDJModel(n.get(), familyProfile("four-player-dj-rig"));
    // Fatal, because the two children are then taken by index.
    ASSERT_EQ(n->children().size(), 2u);
    const Scene3DNode* support = n->children()[0].get();
    const Scene3DNode* device = n->children()[1].get();
    EXPECT_EQ(support->name, QStringLiteral("mount.floor-support"));
    EXPECT_EQ(device->name, QStringLiteral("mount.device"));
    EXPECT_FLOAT_EQ(device->position.y(), 0.91f);
    // The tabletop belongs to the support, while decks and mixer hang from the device node at
    // height 0.91.
    EXPECT_NE(support->childNode("dj-rig.tabletop"), nullptr);
    EXPECT_EQ(support->children().size(), 5u);
    EXPECT_EQ(device->childNode("dj-rig.mixer")->scale, QVector3D(0.18f, 1, 0.82f));
    // Neighbouring decks at ±0.2 stay clear of the 0.17-wide mixer in the middle.
    const auto inDevice = [&](const char* name) {
        const Scene3DNode* node = device->childNode(name);
        // The box is in the node's own coordinates, before its scale and position are applied.
        const auto box = node->boundingBox();
        // Mapping the two corners brings them into the device's space, where parts can be
        // compared. The first remains the smaller x as long as the node is not turned or mirrored.
        const QMatrix4x4 m = node->localTransform();
        return std::pair{m.map(box->first).x(), m.map(box->second).x()};
    };
    const auto mixer = inDevice("dj-rig.mixer");
    const auto right = inDevice("dj-rig.player.2");
    const auto left = inDevice("dj-rig.player.1");
    // A deck is about 0.164 wide, so its inner edge lies near 0.2 - 0.082 = 0.118, clear of the
    // mixer's edge at 0.085.
    EXPECT_LT(mixer.second, right.first);
    EXPECT_GT(mixer.first, left.second);
    EXPECT_NEAR(right.second - right.first, 0.18 * 0.91, 1e-3);

    auto system = modelNode();
    kit.addDJModel(system.get(), familyProfile("standalone-dj-system"));
    EXPECT_EQ(countNamed(*system, "dj-system.jog-wheel"), 2);
    // The standalone system reuses the mixer at a different scale inside its own housing, and it
    // has no mount.
    EXPECT_EQ(system->childNode("dj-system.mixer")->scale, QVector3D(0.24f, 0.65f, 0.63f));
    EXPECT_EQ(countNamed(*system, "mount.device"), 0);
}

} // namespace
} // namespace rivora
