// Drum kits, kick pedals and separately placed drum parts, checked on the
// node tree.

#include "InstrumentModelFixtures.h"
#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Builds drum kits, kick pedals and single drum parts with Stage3DModels and checks the resulting
// Scene3DNode trees by name, position, size and material. Table rows pass through buildInstrument,
// whose result is checked for fit, or go straight to addDrumKitModel, addKickPedal or
// addDrumComponentModel on an empty node. Node names, and in places the order of children, are
// part of what is tested, so renaming or reordering parts in a builder breaks these checks. The
// constant here is the largest count a profile can carry and tests the upper limit on drums.
constexpr qint64 huge = std::numeric_limits<qint64>::max();

// Reads the red channel of the first material, which stands for the whole shade only when the
// colour is a grey. The node must exist and have a geometry with at least one material, since
// nothing is checked on the way.
float materialWhite(const Scene3DNode* node)
{
    return node->geometry->materials.front()->diffuse.redF();
}

// Each row builds one kit at size 1.25 and compares which drums exist and how large they are. Most
// checks compare presence with a flag, so a part that turns up where it does not belong fails just
// as a missing one does.
TEST(Stage3DDrumKitModel, KeywordsAndCountChooseTheDrumsAndTheirSizes)
{
    // One profile and the kit it must give. The flags describe the expected result, not the words
    // in the variant: a hybrid electronic kit has hybrid false because no hybrid pad is built for
    // it.
    struct Case {
        const char* variant;
        qint64 count;
        int kicks, racks;
        bool electronic, hybrid, leftHanded, small;
    };
    // The count takes in kicks, snare, floor tom and rack toms. Five drums with one kick leave 5 -
    // 1 - 1 - 1 = 2 rack toms; nine drums with two kicks leave 5. At least one rack tom remains,
    // even for zero or negative counts, and counts above nine give no more than six. Keywords are
    // case-sensitive, so "Electronic-drum-kit" is an acoustic kit, and "electronic" wins over both
    // "hybrid" and "double-kick".
    const Case cases[] = {
        {"acoustic-drum-kit", 0, 1, 1, false, false, false, false},
        {"acoustic-drum-kit", 3, 1, 1, false, false, false, false},
        {"acoustic-drum-kit", -7, 1, 1, false, false, false, false},
        {"acoustic-drum-kit", std::numeric_limits<qint64>::min(), 1, 1, false, false, false, false},
        {"acoustic-drum-kit", 5, 1, 2, false, false, false, false},
        {"acoustic-drum-kit", 6, 1, 3, false, false, false, false},
        {"acoustic-drum-kit", 9, 1, 6, false, false, false, false},
        {"acoustic-drum-kit", 40, 1, 6, false, false, false, false},
        {"acoustic-drum-kit", huge, 1, 6, false, false, false, false},
        {"double-kick-drum-kit", 4, 2, 1, false, false, false, false},
        {"double-kick-drum-kit", 5, 2, 1, false, false, false, false},
        {"double-kick-drum-kit", 9, 2, 5, false, false, false, false},
        {"electronic-drum-kit", 9, 0, 0, true, false, false, false},
        {"electronic-hybrid-double-kick", 9, 0, 0, true, false, false, false},
        {"Electronic-drum-kit", 4, 1, 1, false, false, false, false},
        {"hybrid-drum-kit", 5, 1, 2, false, true, false, false},
        {"compact-drum-kit", 4, 1, 1, false, false, false, true},
        {"jazz-drum-kit", 4, 1, 1, false, false, false, true},
        {"compact-jazz-kit", 4, 1, 1, false, false, false, true},
        {"left-handed-compact-kit", 5, 1, 2, false, false, true, true},
        {"Left-handed-kit", 5, 1, 2, false, false, false, false},
    };
    // One builder serves the whole table, so a kit must come out the same whatever was built
    // before it.
    Stage3DModels kit;
    for (const Case& c : cases) {
        // The count belongs in the label because the same variant appears in several rows.
        const std::string what = std::string(c.variant) + " " + std::to_string(c.count);
        const BuiltInstrument b = buildInstrument(
            kit, modelProfile(QStringLiteral("instrument.drum-kit"), c.variant, 1.25, c.count));
        expectFitted(b, 1.25, what);
        // Must be fatal, because the model is dereferenced on the next line. It ends the whole
        // test, so later rows are not reached.
        ASSERT_NE(b.model, nullptr);
        const Scene3DNode* layout = b.model->childNode(QStringLiteral("drum-kit.layout"));
        ASSERT_NE(layout, nullptr) << what;
        // The kit hangs from a single layout node, which lets one scale on that node mirror
        // everything for left-handed players.
        EXPECT_EQ(b.model->children().size(), 1u);
        EXPECT_EQ(layout->scale, QVector3D(c.leftHanded ? -1 : 1, 1, 1)) << what;
        // Parts of a kick such as "drum-kit.kick.0.shell" share this prefix. The expected counts
        // take in just the names that end at the index.
        EXPECT_EQ(indexedCount(*layout, QStringLiteral("drum-kit.kick.")), c.kicks) << what;
        EXPECT_EQ(indexedCount(*layout, QStringLiteral("drum-kit.pedal.")), c.kicks) << what;
        EXPECT_EQ(indexedCount(*layout, QStringLiteral("drum-kit.rack-tom.")), c.racks) << what;
        EXPECT_EQ(indexedCount(*layout, QStringLiteral("drum-kit.pad.")), c.electronic ? 4 : 0) << what;
        // Comparing the null test with the flag covers both directions: electronic kits must lack
        // the snare and the other kits must have it.
        EXPECT_EQ(layout->childNode(QStringLiteral("drum-kit.snare")) == nullptr, c.electronic) << what;
        EXPECT_EQ(layout->childNode(QStringLiteral("drum-kit.floor-tom")) == nullptr, c.electronic) << what;
        EXPECT_EQ(layout->childNode(QStringLiteral("drum-kit.sound-module")) != nullptr, c.electronic)
            << what;
        EXPECT_EQ(layout->childNode(QStringLiteral("drum-kit.kick-pad")) != nullptr, c.electronic) << what;
        EXPECT_EQ(layout->childNode(QStringLiteral("drum-kit.hybrid-pad")) != nullptr, c.hybrid) << what;
        // An electronic kit has no kick drum and no "drum-kit.pedal." node, yet it still has one
        // pedal for its kick pad, even when the variant asks for a double kick.
        EXPECT_EQ(layout->childNodes(QStringLiteral("kick.single-pedal")).size(), c.electronic ? 1 : c.kicks);
        EXPECT_NE(layout->childNode(QStringLiteral("drum-kit.throne")), nullptr);
        EXPECT_NE(layout->childNode(QStringLiteral("drum-kit.throne-stand")), nullptr);
        EXPECT_EQ(layout->childNodes(QStringLiteral("cymbal.boom-arm")).size(), 2);

        // Small kits shrink the bass drum and the crash only.
        const float crash = c.small ? 0.13f : 0.15f;
        const Scene3DNode* crashSurface = layout->childNode(QStringLiteral("drum-kit.crash.playing-surface"));
        EXPECT_FLOAT_EQ(crashSurface->geometry->bottomRadius, crash) << what;
        // The top radius is 15 percent of the bottom one, which makes the cymbal a shallow cone:
        // 0.15 gives 0.0225 and 0.13 gives 0.0195.
        EXPECT_FLOAT_EQ(crashSurface->geometry->topRadius, 0.15f * crash) << what;
        const Scene3DNode* crashStand = layout->childNode(QStringLiteral("drum-kit.crash.stand"));
        // Relies on the order in which the stand is built. The post is child 0, the first leg
        // child 1 and its foot pad child 2.
        const Scene3DNode* firstFoot = crashStand->children()[2].get(); // post, leg, pad
        // The feet spread with the cymbal, 0.9 times its radius and at most 0.2, measured from the
        // stand at z 0.21. A crash of 0.15 puts the foot at 0.21 + 0.135 = 0.345, a small one of
        // 0.13 at 0.327.
        EXPECT_NEAR(firstFoot->position.z(), 0.21 + std::min(0.9 * crash, 0.2), 1e-6) << what;
        EXPECT_FLOAT_EQ(
            layout->childNode(QStringLiteral("drum-kit.ride.playing-surface"))->geometry->bottomRadius,
            0.16f);
        // Electronic rows have no kick shell, so the lookup would give null and must be skipped.
        if (c.kicks > 0) {
            EXPECT_FLOAT_EQ(layout->childNode(QStringLiteral("drum-kit.kick.0.shell"))->geometry->radius,
                            c.small ? 0.145f : 0.17f)
                << what;
        }
    }
}

// Calls the kit builder directly on a bare node at size 1 and checks where the drums stand inside
// the layout node.
TEST(Stage3DDrumKitModel, DrumsStandAtTheirPlaces)
{
    struct Case {
        const char* variant;
        qint64 count;
        // The vectors hold x positions by drum index. Height and depth are not in the table
        // because the checks below use the same rule for every row.
        std::vector<float> kicks;
        std::vector<float> racks;
    };
    // A lone rack tom sits at -0.08. Several are spread evenly from -0.15 to 0.16, so six toms are
    // 0.31 / 5 = 0.062 apart and the second lands at -0.088. A second kick uses up one of the
    // counted drums, which is why "double-kick" with 6 has two rack toms where "kit" has three.
    const Case cases[] = {
        {"kit", 3, {0}, {-0.08f}},
        {"kit", 4, {0}, {-0.08f}},
        {"kit", 5, {0}, {-0.15f, 0.16f}},
        {"kit", 6, {0}, {-0.15f, 0.005f, 0.16f}},
        {"kit", 9, {0}, {-0.15f, -0.088f, -0.026f, 0.036f, 0.098f, 0.16f}},
        {"double-kick", 4, {-0.14f, 0.15f}, {-0.08f}},
        {"double-kick", 6, {-0.14f, 0.15f}, {-0.15f, 0.16f}},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        // A fresh node for each row keeps lookups by name from finding drums of an earlier kit.
        Scene3DNode model;
        kit.addDrumKitModel(&model,
                            modelProfile(QStringLiteral("instrument.drum-kit"), c.variant, 1, c.count));
        const Scene3DNode* layout = model.childNode(QStringLiteral("drum-kit.layout"));
        for (size_t i = 0; i < c.kicks.size(); ++i) {
            const Scene3DNode* kick =
                layout->childNode(QStringLiteral("drum-kit.kick.") + QString::number(i));
            ASSERT_NE(kick, nullptr);
            EXPECT_TRUE(near(kick->position, {c.kicks[i], 0.29f, 0.18f})) << c.count;
            // Lying on its side: the heads face ±z.
            EXPECT_TRUE(near(kick->orientation.rotatedVector({0, 1, 0}), {0, 0, 1}));
            const Scene3DNode* pedal =
                layout->childNode(QStringLiteral("drum-kit.pedal.") + QString::number(i));
            // The pedal shares the x of its kick and stands on the floor in front of it. Its
            // height is scaled by 0.72, so a beater 0.38 up in the pedal's own space ends at about
            // 0.274, close to the drum's centre at 0.29.
            EXPECT_TRUE(near(pedal->position, {c.kicks[i], 0, -0.03f}));
            EXPECT_TRUE(near(pedal->scale, {0.5f, 0.72f, 0.35f}));
        }
        for (size_t u = 0; u < c.racks.size(); ++u) {
            const Scene3DNode* tom =
                layout->childNode(QStringLiteral("drum-kit.rack-tom.") + QString::number(u));
            ASSERT_NE(tom, nullptr) << c.count << " " << u;
            // Each further rack tom sits 0.018 lower than the one before, from 0.81 for the first
            // down to 0.72 for the sixth.
            EXPECT_TRUE(near(tom->position, {c.racks[u], float(0.81 - 0.018 * double(u)), 0.1f}))
                << c.count << " " << u;
        }
        // Snare, floor tom and throne keep their places whatever the number of kicks or rack toms.
        EXPECT_TRUE(near(partPosition(*layout, QStringLiteral("drum-kit.snare")), {-0.26f, 0.62f, -0.13f}));
        EXPECT_TRUE(near(partPosition(*layout, QStringLiteral("drum-kit.floor-tom")), {0.3f, 0.53f, -0.11f}));
        EXPECT_TRUE(near(partPosition(*layout, QStringLiteral("drum-kit.throne")), {0, 0.48f, -0.36f}));
    }
    // The sixth rack tom is the largest.
    Scene3DNode model;
    // Nine is the smallest count that gives a single-kick kit six rack toms, so index 5 exists.
    kit.addDrumKitModel(&model,
                        modelProfile(QStringLiteral("instrument.drum-kit"), QStringLiteral("kit"), 1, 9));
    const Scene3DNode* shell = model.childNode(QStringLiteral("drum-kit.rack-tom.5.shell"));
    EXPECT_FLOAT_EQ(shell->geometry->radius, 0.145f);
    EXPECT_FLOAT_EQ(shell->geometry->height, 0.27f);
}

// Fixes the full list of the bass drum's children first, then inspects them by index. Positions
// are in the drum's own space, where y runs along the axis; the drum is laid on its side by its
// own orientation.
TEST(Stage3DDrumKitModel, TheBassDrumIsATensionedShellWithAPort)
{
    Stage3DModels kit;
    Scene3DNode model;
    kit.addDrumKitModel(&model,
                        modelProfile(QStringLiteral("instrument.drum-kit"), QStringLiteral("kit"), 1, 5));
    const Scene3DNode* kick = model.childNode(QStringLiteral("drum-kit.kick.0"));
    ASSERT_NE(kick, nullptr);
    // Comparing names as an ordered list checks number, order and spelling together.
    QStringList names;
    for (const auto& child : kick->children())
        names.append(child->name);
    // The two heads share one name and the parts after them have none, so they can be told apart
    // by index alone. The port follows at index 5, and the eight lugs fill indexes 6 to 13.
    QStringList expected = {QStringLiteral("drum-kit.kick.0.shell"),
                            QStringLiteral("drum-kit.kick.0.head"),
                            {},
                            QStringLiteral("drum-kit.kick.0.head"),
                            {},
                            QStringLiteral("drum-kit.kick.0.port")};
    for (int j = 0; j < 8; ++j)
        expected.append(QStringLiteral("drum-kit.kick.0.lug.") + QString::number(j));
    EXPECT_EQ(names, expected);
    const auto& kids = kick->children();
    // The heads lie at equal distances on either side of the drum's centre, 0.139 along its axis.
    EXPECT_TRUE(near(kids[1]->position, {0, -0.139f, 0}));
    EXPECT_TRUE(near(kids[3]->position, {0, 0.139f, 0}));
    EXPECT_EQ(kids[2]->geometry->shape, Scene3DShape::torus);
    EXPECT_EQ(kids[2]->geometry->radialSegments, 32);
    EXPECT_EQ(kids[2]->geometry->pipeSegments, 6);
    EXPECT_FLOAT_EQ(kids[5]->geometry->radius, 0.034f);
    // The port lies slightly outside the head, 0.145 against 0.139, so the two surfaces do not
    // coincide. It is on the positive y side, which turns to face +z, away from the pedal.
    EXPECT_TRUE(near(kids[5]->position, {0.0731f, 0.145f, -0.0544f}));
    EXPECT_FLOAT_EQ(kids[6]->geometry->height, 0.2052f);
    // Lugs begin at index 6, so this is lug 2. It sits on the x axis at a distance equal to the
    // shell radius of 0.17.
    EXPECT_TRUE(near(kids[8]->position, {0.17f, 0, 0}));
    // Compares the material handles themselves, so the builder must hand out the same material
    // when asked for the same colour again.
    EXPECT_EQ(kids[0]->geometry->materials.front(), kit.material(kit.shell));
    EXPECT_EQ(kids[1]->geometry->materials.front(), kit.material(kit.ivory));
    // The snare's heads are head grey.
    EXPECT_NEAR(materialWhite(model.childNode(QStringLiteral("drum-kit.snare.head"))), 0.82, 1e-4);
}

// Builds the same five-piece kit as electronic and as "studio", a word that switches nothing on,
// so that differences come from the keyword alone.
TEST(Stage3DDrumKitModel, ElectronicKitsHaveBlackThinPadsForCymbals)
{
    Stage3DModels kit;
    for (const bool electronic : {true, false}) {
        Scene3DNode model;
        kit.addDrumKitModel(
            &model, modelProfile(QStringLiteral("instrument.drum-kit"),
                                 electronic ? QStringLiteral("electronic") : QStringLiteral("studio"), 1, 5));
        for (const char* name : {"drum-kit.hi-hat.playing-surface", "drum-kit.crash.playing-surface",
                                 "drum-kit.ride.playing-surface"}) {
            const Scene3DNode* cymbal = model.childNode(QLatin1String(name));
            ASSERT_NE(cymbal, nullptr) << name;
            EXPECT_FLOAT_EQ(cymbal->geometry->height, electronic ? 0.012f : 0.025f) << name;
            EXPECT_EQ(cymbal->geometry->materials.front(), kit.material(electronic ? kit.black : kit.bronze))
                << name;
        }
        // An electronic hi-hat is a single pad, so the lower cymbal and the hi-hat pedal both go
        // away.
        EXPECT_EQ(model.childNode(QStringLiteral("drum-kit.hi-hat.lower-cymbal")) == nullptr, electronic);
        EXPECT_EQ(model.childNode(QStringLiteral("hi-hat.pedal")) == nullptr, electronic);
        // Counts torus shapes directly under the three cymbal groups. Children without a geometry
        // are skipped before their shape is read. The acoustic total of 9 comes to three rings per
        // cymbal on average; electronic pads have none.
        int rings = 0;
        for (const char* group : {"drum-kit.hi-hat", "drum-kit.crash", "drum-kit.ride"})
            for (const auto& child : model.childNode(QLatin1String(group))->children())
                rings += child->geometry && child->geometry->shape == Scene3DShape::torus ? 1 : 0;
        EXPECT_EQ(rings, electronic ? 0 : 9);
    }
    Scene3DNode model;
    kit.addDrumKitModel(&model,
                        modelProfile(QStringLiteral("instrument.drum-kit"), QStringLiteral("electronic")));
    EXPECT_TRUE(near(partPosition(model, QStringLiteral("drum-kit.pad.1")), {-0.13f, 0.94f, 0.13f}));
    EXPECT_TRUE(near(partPosition(model, QStringLiteral("kick.single-pedal")), {0, 0, 0.12f}));
    EXPECT_TRUE(near(partPosition(model, QStringLiteral("drum-kit.sound-module")), {-0.38f, 0.92f, 0.03f}));
    const Scene3DNode* rack = model.childNode(QStringLiteral("drum-kit.electronic-rack"));
    EXPECT_FLOAT_EQ(rack->geometry->height, 0.64f);
}

// Builds both pedal forms under one parent through addKickPedal, whose last two arguments are the
// x and z of the pedal.
TEST(Stage3DKickPedalModel, SingleAndDoublePedalsCarryTheirBeatersOnTheMainPedal)
{
    Stage3DModels kit;
    Scene3DNode parent;
    Scene3DNode* single = kit.addKickPedal(&parent, false, 0, 0.12);
    EXPECT_EQ(single->name, QStringLiteral("kick.single-pedal"));
    EXPECT_TRUE(near(single->position, {0, 0, 0.12f}));
    EXPECT_EQ(single->children().size(), 7u);
    EXPECT_EQ(indexedCount(*single, QStringLiteral("kick.footboard.")), 1);
    EXPECT_EQ(indexedCount(*single, QStringLiteral("kick.beater.")), 1);
    EXPECT_EQ(single->childNode(QStringLiteral("kick.link-shaft")), nullptr);
    // Part positions are measured from the pedal node, so its own offset of 0.12 is not included
    // in the 0.27.
    EXPECT_TRUE(near(partPosition(*single, QStringLiteral("kick.beater.0")), {0, 0.38f, 0.27f}));

    Scene3DNode* twin = kit.addKickPedal(&parent, true, 0.5, -0.2);
    EXPECT_EQ(twin->name, QStringLiteral("kick.double-pedal"));
    EXPECT_EQ(twin->children().size(), 15u);
    EXPECT_TRUE(near(partPosition(*twin, QStringLiteral("kick.footboard.0")), {-0.23f, 0.055f, -0.03f}));
    EXPECT_TRUE(near(partPosition(*twin, QStringLiteral("kick.footboard.1")), {0.2f, 0.055f, -0.03f}));
    // Both beaters sit 0.035 to either side of x 0.2, where footboard 1 stands. Footboard 0 at
    // -0.23 has no beater beside it and is joined by the link shaft.
    EXPECT_TRUE(near(partPosition(*twin, QStringLiteral("kick.beater.0")), {0.165f, 0.38f, 0.27f}));
    EXPECT_TRUE(near(partPosition(*twin, QStringLiteral("kick.beater.1")), {0.235f, 0.38f, 0.27f}));
    const Scene3DNode* link = twin->childNode(QStringLiteral("kick.link-shaft"));
    ASSERT_NE(link, nullptr);
    // The shaft reaches from one footboard to the other: 0.2 - (-0.23) = 0.43 long, centred at
    // (0.2 - 0.23) / 2 = -0.015.
    EXPECT_FLOAT_EQ(link->geometry->height, 0.43f);
    EXPECT_TRUE(near(link->position, {-0.015f, 0.18f, 0.18f}));
    // The toe end of each footboard is tipped up.
    const Scene3DNode* board = twin->childNode(QStringLiteral("kick.footboard.0"));
    // Turning the board's +z direction and reading the y of the result measures the tilt without
    // depending on how the rotation is stored.
    EXPECT_GT(board->orientation.rotatedVector({0, 0, 1}).y(), 0.1f);
    // Of the 15 children, the two footboards, the two beaters and the link shaft have names. The
    // other ten are unnamed, so new named parts would show up here.
    int named = 0;
    for (const auto& child : twin->children())
        named += child->name.isEmpty() ? 0 : 1;
    EXPECT_EQ(named, 5);
}

// Each variant is matched to one part that marks the right branch. Variants that are not
// recognised must be refused and must leave the parent untouched.
TEST(Stage3DDrumComponentModel, VariantsPickTheirPartOrDecline)
{
    // A null part means the builder has to decline. The count defaults to 1, and the rows here
    // leave it so.
    struct Case {
        const char* variant;
        const char* part; // null: declined
        int count = 1;    // nodes of that name
    };
    // "hi-hat-pedal-cymbal" names both a pedal and a cymbal, and the pedal wins. "kick-drum" has
    // to match whole and in lower case, so "kick-drum-22" and "Kick-drum" are declined.
    const Case cases[] = {
        {"kick-pedal", "kick.single-pedal"},
        {"double-kick-pedal", "kick.double-pedal"},
        {"hi-hat-pedal-cymbal", "kick.single-pedal"},
        {"kick-drum", "drum.kick"},
        {"single-rack-tom", "drum.rack-tom"},
        {"boom-cymbal-stand", "cymbal.boom-arm"},
        {"straight-cymbal-stand", "cymbal.empty-mount"},
        {"crash-cymbal", "cymbal.playing-surface"},
        {"hi-hat", "cymbal.lower-cymbal"},
        {"china-cymbal", "cymbal.playing-surface"},
        {"stack-cymbal", "cymbal.stack-upper"},
        {"empty-snare-stand", "snare.empty-stand"},
        {"rototom-set", "tom-set.stand"},
        {"octoban-set", "tom-set.stand"},
        {"concert-tom-set", "tom-set.stand"},
        {"practice-pad", "pad.rim"},
        {"electronic-drum-pad", "pad.trigger-connector"},
        {"drum-sound-module", "drum-module.housing"},
        {"sampling-pad-with-stand", "sampling-pad.housing"},
        {"Kick-drum", nullptr},
        {"kick-drum-22", nullptr},
        {"snare-drum", nullptr},
        {"floor-tom", nullptr},
        {"", nullptr},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const BuiltInstrument b =
            buildInstrument(kit, modelProfile(QStringLiteral("instrument.drum-component"), c.variant, 0.9));
        // A refusal is checked on both routes: buildInstrument reports no height and adds nothing
        // to its parent, and the direct call returns false and leaves its node empty.
        if (!c.part) {
            EXPECT_FALSE(b.height) << c.variant;
            EXPECT_TRUE(b.parent->children().empty()) << c.variant;
            Scene3DNode direct;
            EXPECT_FALSE(kit.addDrumComponentModel(
                &direct, modelProfile(QStringLiteral("instrument.drum-component"), c.variant)));
            EXPECT_TRUE(direct.children().empty());
            // A declined variant has no model, so the checks below must not run for it.
            continue;
        }
        expectFitted(b, 0.9, c.variant);
        ASSERT_NE(b.model, nullptr);
        // Counts the nodes of that name instead of testing for one, so a part built twice fails
        // too.
        EXPECT_EQ(b.model->childNodes(QLatin1String(c.part)).size(), c.count) << c.variant;
    }
}

// Looks closer at the components, one block per family, with each block owning its models so that
// they are freed at its end.
TEST(Stage3DDrumComponentModel, CymbalsStandsAndTomSetsFollowTheirVariant)
{
    Stage3DModels kit;
    // Returns an owning pointer, so node pointers found in the tree are valid for as long as the
    // caller keeps the model. The check inside is non-fatal because a fatal one needs a function
    // that returns nothing.
    const auto build = [&kit](const char* variant) {
        auto model = std::make_unique<Scene3DNode>();
        EXPECT_TRUE(kit.addDrumComponentModel(
            model.get(), modelProfile(QStringLiteral("instrument.drum-component"), QLatin1String(variant))));
        return model;
    };
    {
        auto model = build("boom-cymbal-stand");
        // The boom carries the mount sideways and forward from the post but keeps it at 1.23, the
        // same height as on the straight stand below.
        EXPECT_TRUE(near(partPosition(*model, QStringLiteral("cymbal.empty-mount")), {0.24f, 1.23f, 0.3f}));
        EXPECT_TRUE(near(partPosition(*model, QStringLiteral("cymbal.empty-stand.post")), {0, 0.495f, 0}));
    }
    {
        auto model = build("straight-cymbal-stand");
        EXPECT_TRUE(near(partPosition(*model, QStringLiteral("cymbal.empty-mount")), {0, 1.23f, 0}));
        EXPECT_EQ(model->childNode(QStringLiteral("cymbal.boom-arm")), nullptr);
    }
    // Here spread is the z of the first foot pad, lower says whether a second cymbal and a pedal
    // are built, and clamp whether the small cylinder on top exists.
    struct Cymbal {
        const char* variant;
        float radius, spread;
        bool flipped, lower, clamp;
    };
    // "splash-ride-cymbal" gets the splash radius, so splash is decided before ride. The spread is
    // 0.2 throughout, which agrees with the limit seen in the drum kit: 0.9 times even the
    // smallest radius, 0.24, is 0.216 and is cut to 0.2.
    const Cymbal cymbals[] = {
        {"splash-cymbal", 0.24f, 0.2f, false, false, true},
        {"ride-cymbal", 0.44f, 0.2f, false, false, true},
        {"splash-ride-cymbal", 0.24f, 0.2f, false, false, true},
        {"china-cymbal", 0.37f, 0.2f, true, false, true},
        {"crash-cymbal", 0.37f, 0.2f, false, false, true},
        {"hi-hat-cymbals", 0.37f, 0.2f, false, true, false},
    };
    for (const Cymbal& c : cymbals) {
        auto model = build(c.variant);
        const Scene3DNode* surface = model->childNode(QStringLiteral("cymbal.playing-surface"));
        EXPECT_FLOAT_EQ(surface->geometry->bottomRadius, c.radius) << c.variant;
        // A china cymbal is turned over, which shows as its own up axis pointing down.
        EXPECT_EQ(surface->orientation.rotatedVector({0, 1, 0}).y() < 0, c.flipped) << c.variant;
        EXPECT_EQ(model->childNode(QStringLiteral("cymbal.lower-cymbal")) != nullptr, c.lower) << c.variant;
        EXPECT_EQ(model->childNode(QStringLiteral("hi-hat.pedal")) != nullptr, c.lower) << c.variant;
        const Scene3DNode* group = model->childNode(QStringLiteral("cymbal"));
        int clamps = 0;
        // The clamp is recognised by its radius of 0.012 because no name is used for it. The
        // geometry test comes first since a child may have none.
        for (const auto& child : group->children())
            clamps += child->geometry && child->geometry->shape == Scene3DShape::cylinder &&
                              qFuzzyCompare(child->geometry->radius, 0.012f)
                          ? 1
                          : 0;
        EXPECT_EQ(clamps, c.clamp ? 1 : 0) << c.variant;
        const Scene3DNode* stand = model->childNode(QStringLiteral("cymbal.stand"));
        EXPECT_NEAR(stand->children()[2]->position.z(), c.spread, 1e-6) << c.variant;
    }
    {
        auto model = build("stack-cymbal");
        const Scene3DNode* upper = model->childNode(QStringLiteral("cymbal.stack-upper.playing-surface"));
        // The upper cymbal of a stack is 0.78 times the usual 0.37 radius, about 0.289, and lies
        // upside down.
        EXPECT_FLOAT_EQ(upper->geometry->bottomRadius, 0.78f * 0.37f);
        EXPECT_LT(upper->orientation.rotatedVector({0, 1, 0}).y(), 0);
        EXPECT_EQ(model->children().size(), 2u);
    }
    // Holds the x of each drum, the shell height of the first drum and the number of spokes for
    // the whole set.
    struct TomSet {
        const char* variant;
        std::vector<float> x;
        float depth0;
        int spokes;
    };
    // Drums are spread evenly from -0.32 to 0.32. Four of them are 0.64 / 3 = 0.21333 apart, which
    // puts the second at -0.10667.
    const TomSet sets[] = {
        {"rototom-set", {-0.32f, 0, 0.32f}, 0.025f, 9},
        {"octoban-set", {-0.32f, -0.10667f, 0.10667f, 0.32f}, 0.34f, 0},
        {"concert-tom-set", {-0.32f, -0.10667f, 0.10667f, 0.32f}, 0.18f, 0},
    };
    for (const TomSet& s : sets) {
        auto model = build(s.variant);
        EXPECT_EQ(indexedCount(*model, QStringLiteral("tom-set.drum.")), int(s.x.size())) << s.variant;
        for (size_t i = 0; i < s.x.size(); ++i) {
            const QVector3D p = partPosition(*model, QStringLiteral("tom-set.drum.") + QString::number(i));
            // Even drums stand at z 0.07 and odd ones at -0.08, so the row zigzags.
            EXPECT_TRUE(near(p, {s.x[i], 0.78f, i % 2 == 0 ? 0.07f : -0.08f})) << s.variant << i;
        }
        const Scene3DNode* drum = model->childNode(QStringLiteral("tom-set.drum.0"));
        EXPECT_FLOAT_EQ(drum->childNode(QStringLiteral("tom-set.drum.0.shell"))->geometry->height, s.depth0);
        // These drums have a single head, unlike the kit's bass drum with its two.
        EXPECT_EQ(drum->childNodes(QStringLiteral("tom-set.drum.0.head")).size(), 1) << s.variant;
        // Rods of the model node: the crossbar and the spokes.
        int rods = 0;
        // Looks at direct children of the model, so the shells, which hang under their own drum
        // nodes, do not count.
        for (const auto& child : model->children())
            rods += child->geometry && child->geometry->shape == Scene3DShape::cylinder ? 1 : 0;
        EXPECT_EQ(rods, 1 + s.spokes) << s.variant;
    }
    {
        auto model = build("rototom-set");
        // Spokes run from each drum's own centre.
        const auto& kids = model->children();
        int spoke = 0;
        for (const auto& child : kids) {
            // Spokes are picked out by their radius of 0.008, which separates them from the
            // crossbar.
            if (!child->geometry || child->geometry->radius != 0.008f) continue;
            const float half = child->geometry->height / 2;
            // A cylinder is centred on its origin along y, so half its height down is the starting
            // end. Mapping that point through the local transform gives it in the model's space.
            const QVector3D from = child->localTransform().map(QVector3D(0, -half, 0));
            // Integer division groups the spokes in threes by drum: 0 to 2 give x -0.32, 3 to 5
            // give 0 and 6 to 8 give 0.32. This needs the builder to finish one drum's spokes
            // before starting the next.
            const float x = -0.32f + 0.32f * float(spoke / 3);
            EXPECT_TRUE(near(from, {x, 0.74f, spoke / 3 % 2 == 0 ? 0.07f : -0.08f})) << spoke;
            ++spoke;
        }
        // Without this the loop would pass even if no spoke had been found.
        EXPECT_EQ(spoke, 9);
    }
    {
        auto practice = build("practice-pad");
        // The small tolerance allows for the rounding that a QColor applies to its channels.
        EXPECT_NEAR(materialWhite(practice->childNode(QStringLiteral("pad.playing-surface"))), 0.6, 1e-4);
        EXPECT_EQ(practice->childNode(QStringLiteral("pad.trigger-connector")), nullptr);
        auto trigger = build("electronic-drum-pad");
        EXPECT_EQ(trigger->childNode(QStringLiteral("pad.playing-surface"))->geometry->materials.front(),
                  kit.material(kit.charcoal));
    }
    {
        auto module = build("drum-sound-module");
        // Without "-with-stand" the device is built straight into the model, with no mount nodes
        // between.
        EXPECT_EQ(module->childNode(QStringLiteral("mount.device")), nullptr);
        EXPECT_TRUE(near(partPosition(*module, QStringLiteral("drum-module.housing")), {0, 0.075f, 0}));
        EXPECT_EQ(indexedCount(*module, QStringLiteral("drum-module.knob.")), 6);
        auto sampler = build("sampling-pad-with-stand");
        const Scene3DNode* device = sampler->childNode(QStringLiteral("mount.device"));
        ASSERT_NE(device, nullptr);
        EXPECT_NE(sampler->childNode(QStringLiteral("mount.floor-support")), nullptr);
        EXPECT_EQ(indexedCount(*device, QStringLiteral("sampling-pad.pad.")), 9);
        // The position is taken relative to the device node, so the height of the stand does not
        // enter into it.
        EXPECT_TRUE(
            near(partPosition(*device, QStringLiteral("sampling-pad.pad.5")), {0.26f, 0.109f, 0.02f}));
        EXPECT_NE(device->childNode(QStringLiteral("sampling-pad.display")), nullptr);
    }
    {
        auto snare = build("empty-snare-stand");
        EXPECT_EQ(indexedCount(*snare, QStringLiteral("snare.basket-arm.")), 3);
        const Scene3DNode* arm = snare->childNode(QStringLiteral("snare.basket-arm.0"));
        EXPECT_TRUE(near(arm->position, {0, 0.775f, 0.32f}));
    }
    {
        auto bass = build("kick-drum");
        // A kick drum on its own comes without the pedal that the full kit adds.
        EXPECT_EQ(bass->childNode(QStringLiteral("kick.single-pedal")), nullptr);
        // The drum's centre is 0.4 up. Laying the drum on its side turns its local -z upwards, so
        // the offset that is negative in the kit's bass drum test appears here as 0.1152 above the
        // centre.
        EXPECT_TRUE(
            near(partPosition(*bass, QStringLiteral("drum.kick.port")), {0.1548f, 0.4f + 0.1152f, 0.285f}));
    }
}

} // namespace
} // namespace rivora
