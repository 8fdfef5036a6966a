// Instrument stands, accessories, furniture and displays built on the node
// tree: the variant that wins, the clamps, the named parts and the heights.

#include "EquipmentModelFixtures.h"

namespace rivora {
namespace {

using namespace fixtures;

// Fixes the kind to "instrument-stand", so a test states only the variant and heights. Leaving out
// supportHeight passes an empty optional, which differs from passing 0: the keyboard stands below
// use a given support height for their arms and otherwise the stand height.
StageSymbolProfile standProfile(const QString& variant, double height,
                                std::optional<double> supportHeight = std::nullopt)
{
    return profileAt(QStringLiteral("instrument-stand"), variant, height, supportHeight);
}

// Same shorthand for the "accessory" kind; the support height matters to the table and tray
// variants, whose surface follows it.
StageSymbolProfile accessoryProfile(const QString& variant, double height,
                                    std::optional<double> supportHeight = std::nullopt)
{
    return profileAt(QStringLiteral("accessory"), variant, height, supportHeight);
}

// Each row builds one variant into a fresh node and checks the height that addInstrumentStandModel
// returns. That is the height of the finished model, not the one requested: a plain microphone
// stand asked for 1.2 reports 1.25.
TEST(Stage3DInstrumentStandModel, VariantsHeightsAndNamedParts)
{
    struct Case {
        const char* variant;
        double height;
        std::optional<double> support;
        double expected;
        // Null skips the part check, for variants whose row checks only the height and the
        // primitives.
        const char* part; // a node the model must have
        // An exact count for that one full name, not a minimum. For indexed names such as
        // "bell-support.2" it shows that this index exists, and so that a multiple stand has a
        // third head.
        int partCount;
    };
    // Several names hold more than one keyword and so pin the order of the tests:
    // "mic-stand-keyboard-stand" must get a mast, and "trumpet-trombone-stand" the trombone height
    // 0.8 rather than the trumpet's 0.52. "Boom-Mic-Stand" shows that letter case does not matter
    // here, and the empty variant lands on the woodwind peg. Low requests are raised: a keyboard
    // stand of 0.1 reports 0.22, which is 0.18 plus the 0.04 added above the arms.
    const Case cases[] = {
        {"mic-stand", 1.2, {}, 1.25, "instrument-stand.mast", 1},
        {"short-mic-stand", 1.2, {}, 0.7, "instrument-stand.mast", 1},
        {"short-boom-mic-stand", 1.2, {}, 0.83, "instrument-stand.mast", 1},
        {"Boom-Mic-Stand", 1.5, {}, 1.68, "instrument-stand.mast", 1},
        {"mic-stand-keyboard-stand", 1.0, {}, 1.05, "instrument-stand.mast", 1},
        {"round-base-mic-stand", 0.1, {}, 0.23, "instrument-stand.mast", 1},
        {"x-keyboard-stand", 0.5, 0.88, 0.92, "instrument-stand.keyboard-arm", 2},
        {"keyboard-stand", 0.75, {}, 0.79, "instrument-stand.keyboard-arm", 2},
        {"keyboard-stand", 0.1, {}, 0.22, "instrument-stand.keyboard-arm", 2},
        {"footstool", 1.0, {}, 0.22, "instrument-stand.footstool-step", 1},
        {"guitar-clip-on", 1.0, {}, 0.15, "instrument-stand.clamp", 1},
        {"violin-trumpet-stand", 0.9, {}, 0.92, nullptr, 0},
        {"bassoon-stand", 0.05, {}, 0.2, nullptr, 0},
        {"trumpet-trombone-stand", 0.9, {}, 0.8, "instrument-stand.bell-support.0", 1},
        {"trombone-stand", 0.9, {}, 0.8, "instrument-stand.bell-support.0", 1},
        {"trumpet-stand", 0.9, {}, 0.52, "instrument-stand.bell-support.0", 1},
        {"multiple-trumpet-stand", 0.9, {}, 0.52, "instrument-stand.bell-support.2", 1},
        {"flute-peg", 0.9, {}, 0.52, "instrument-stand.woodwind-peg.0", 1},
        {"", 0.9, {}, 0.52, "instrument-stand.woodwind-peg.0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        // The tolerance of 1e-9 needs the height worked out in double. A float would already miss
        // 0.83 by about 1.7e-8, which is why geometry read back from the nodes gets wider
        // tolerances.
        EXPECT_NEAR(
            kit.addInstrumentStandModel(&node, standProfile(QLatin1String(c.variant), c.height, c.support)),
            c.expected, 1e-9);
        if (c.part) {
            EXPECT_EQ(node.childNodes(QLatin1String(c.part)).size(), c.partCount);
        }
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

// Looks inside the microphone stands: the fixed short mast, the two kinds of base, and the
// direction of the boom. Parts without a name are found by shape and kit colour, so recolouring
// one changes these counts.
TEST(Stage3DInstrumentStandModel, MicrophoneStandMastBaseAndBoom)
{
    Stage3DModels kit;
    Scene3DNode shortStand(QStringLiteral("model"));
    kit.addInstrumentStandModel(&shortStand, standProfile(QStringLiteral("short-mic-stand"), 1.2));
    // The builder renames the node it is given; it was created as "model".
    EXPECT_EQ(shortStand.name, QStringLiteral("instrument-stand.empty-microphone-stand"));
    const Scene3DNode* mast = shortStand.childNode(QStringLiteral("instrument-stand.mast"));
    ASSERT_TRUE(mast);
    // The short variant ignores the requested 1.2 and uses a mast of 0.65, which with 0.05 on top
    // gives the 0.7 expected in the table above.
    EXPECT_FLOAT_EQ(mast->geometry->height, 0.65f);
    // A tripod base: three legs and pads, no round base.
    EXPECT_EQ(shapesOf(shortStand, Scene3DShape::box, kit.black).size(), 3);

    Scene3DNode round(QStringLiteral("model"));
    kit.addInstrumentStandModel(&round, standProfile(QStringLiteral("round-base-mic-stand"), 1.0));
    const auto discs = shapesOf(round, Scene3DShape::cylinder, kit.black);
    ASSERT_EQ(discs.size(), 2); // base and clutch
    // Relies on the base being found before the clutch. If the model added them in the other
    // order, this would measure the clutch.
    EXPECT_FLOAT_EQ(discs.first()->geometry->radius, 0.43f);
    // The tripod's legs and pads are boxes, so having no box of any colour shows that the round
    // base replaces the tripod instead of joining it.
    EXPECT_TRUE(shapesOf(round, Scene3DShape::box).isEmpty());

    // The boom's counterweight end and microphone end swap sides with "left".
    for (const auto& [variant, side] :
         {std::pair{"boom-mic-stand", 1.0f}, std::pair{"boom-mic-stand-left", -1.0f}}) {
        SCOPED_TRACE(variant);
        Scene3DNode node(QStringLiteral("model"));
        kit.addInstrumentStandModel(&node, standProfile(QLatin1String(variant), 1.0));
        const auto booms = shapesOf(node, Scene3DShape::cylinder, kit.charcoal);
        ASSERT_EQ(booms.size(), 1);
        // The boom is centred off the mast, 0.095 towards the microphone end, so the sign of x
        // tells which way it points.
        EXPECT_NEAR(booms.first()->position.x(), side * 0.095f, 1e-5);
        // The cylinder's length runs along its local y axis, so turning (0, 1, 0) by the node's
        // orientation gives the boom's direction. With "left" both x and side are negative, and
        // their product stays positive.
        const QVector3D axis = booms.first()->orientation.rotatedVector(QVector3D(0, 1, 0));
        EXPECT_GT(axis.x() * side, 0); // rises towards the microphone end
    }
}

// Compares the frames under the keyboard arms. The two arms are the same in each row; only the
// number of charcoal rods and boxes tells the frames apart.
TEST(Stage3DInstrumentStandModel, KeyboardStandFrames)
{
    struct Case {
        const char* variant;
        std::optional<double> support;
        int rods;    // charcoal rods
        int columns; // charcoal boxes
        // Height of the arms, which is the support height when it is usable and the stand height
        // of 1.0 otherwise. The returned height is 0.04 more, as in 0.88 and 0.92.
        double armY;
        double expected;
    };
    // NaN and infinity are present values, so checking only that the optional is filled would let
    // them through to the geometry. The builder has to test that the number is finite as well.
    const Case cases[] = {
        {"x-keyboard-stand", 0.88, 4, 0, 0.88, 0.92},
        {"z-keyboard-stand", 0.88, 4, 0, 0.88, 0.92},
        {"column-keyboard-stand", 0.88, 2, 1, 0.88, 0.92},
        {"double-keyboard-stand", {}, 0, 0, 1.0, 1.04},
        // An unusable support height falls back to the stand's height.
        {"x-keyboard-stand", nan, 4, 0, 1.0, 1.04},
        {"z-keyboard-stand", infinity, 4, 0, 1.0, 1.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(
            kit.addInstrumentStandModel(&node, standProfile(QLatin1String(c.variant), 1.0, c.support)),
            c.expected, 1e-9);
        EXPECT_EQ(shapesOf(node, Scene3DShape::cylinder, kit.charcoal).size(), c.rods);
        EXPECT_EQ(shapesOf(node, Scene3DShape::box, kit.charcoal).size(), c.columns);
        // The arms share one name and are told apart by order alone, with the one at negative x
        // first.
        const auto arms = node.childNodes(QStringLiteral("instrument-stand.keyboard-arm"));
        ASSERT_EQ(arms.size(), 2);
        EXPECT_NEAR(arms[0]->position.y(), c.armY, 1e-6);
        EXPECT_NEAR(arms[0]->position.x(), -0.38, 1e-6);
        EXPECT_NEAR(arms[1]->position.x(), 0.38, 1e-6);
    }
}

TEST(Stage3DInstrumentStandModel, ColumnFromALowSupportHeightIsNeverNegative)
{
    // A support height below the floor puts the arms on it.
    for (const double support : {0.88, 0.04, 0.0, -0.5}) {
        SCOPED_TRACE(support);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        // Only negative supports are raised to the floor: -0.5 gives arms at 0 and a result of
        // 0.04, while 0.04 is kept and gives 0.08.
        EXPECT_NEAR(kit.addInstrumentStandModel(
                        &node, standProfile(QStringLiteral("column-keyboard-stand"), 1.0, support)),
                    std::max(support, 0.0) + 0.04, 1e-9);
        const auto columns = shapesOf(node, Scene3DShape::box, kit.charcoal);
        ASSERT_EQ(columns.size(), 1);
        // The column ends 0.04 below the arms, so 0.88 leaves 0.84. At 0.04 and lower nothing is
        // left, and the clamp makes the height 0 instead of, say, -0.04 for a support of 0. The
        // box itself is still added, as the count above requires.
        EXPECT_NEAR(columns.first()->geometry->height, std::max(support - 0.04, 0.0), 1e-6);
        expectSoundPrimitives(node, QString::number(support));
    }
}

// Brass heads are cones and woodwind pegs are cylinders, each with its own indexed name. The index
// is there even when a stand has a single peg.
TEST(Stage3DInstrumentStandModel, PegStands)
{
    Stage3DModels kit;
    Scene3DNode node(QStringLiteral("model"));
    kit.addInstrumentStandModel(&node, standProfile(QStringLiteral("multiple-trombone"), 0.5));
    const auto heads = namedWithPrefix(node, QStringLiteral("instrument-stand.bell-support."));
    ASSERT_EQ(heads.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(heads[i]->name, QStringLiteral("instrument-stand.bell-support.") + QString::number(i));
        EXPECT_EQ(heads[i]->geometry->shape, Scene3DShape::cone);
        // Three heads stand 0.26 apart around the centre: -0.26, 0 and 0.26.
        EXPECT_NEAR(heads[i]->position.x(), 0.26 * i - 0.26, 1e-6);
        // The head sits at 0.7 although the profile asks for 0.5.
        EXPECT_NEAR(heads[i]->position.y(), 0.7, 1e-6);
    }
    Scene3DNode single(QStringLiteral("model"));
    kit.addInstrumentStandModel(&single, standProfile(QStringLiteral("clarinet"), 0.5));
    const Scene3DNode* peg = single.childNode(QStringLiteral("instrument-stand.woodwind-peg.0"));
    ASSERT_TRUE(peg);
    EXPECT_EQ(peg->geometry->shape, Scene3DShape::cylinder);
    EXPECT_NEAR(peg->position.y(), 0.38, 1e-6);
    EXPECT_TRUE(namedWithPrefix(single, QStringLiteral("instrument-stand.bell-support.")).isEmpty());
}

// The same check as for the stands, with accessory variants: returned height, one named part, and
// sound primitives.
TEST(Stage3DAccessoryModel, VariantsHeightsAndNamedParts)
{
    struct Case {
        const char* variant;
        double height;
        std::optional<double> support;
        double expected;
        const char* part;
        int partCount;
    };
    // Rows with two keywords fix which one wins: "music-stand-light" is a light of 0.21 and not a
    // stand, and "shock-neck-holder" differs from "neck-holder" by 0.11 to 0.1. Small requests are
    // raised, so a paddle antenna of 0.5 reports 1.02 and a music stand of 0.5 reports 1.1. A NaN
    // height still gives a usable 0.75, and an unknown name becomes an instrument clamp.
    const Case cases[] = {
        {"rf-paddle-antenna", 0.5, {}, 1.02, "accessory.rf-paddle", 1},
        {"rf-helical-antenna", 2.0, {}, 2.02, nullptr, 0},
        {"music-stand", 0.5, {}, 1.1, "accessory.music-desk.0", 1},
        {"double-music-stand", 1.2, {}, 1.4, "accessory.music-desk.1", 1},
        {"music-stand-light", 1.2, {}, 0.21, "accessory.music-light", 1},
        {"table", 0.5, {}, 0.75, "accessory.support-surface", 1},
        {"table", 0.9, {}, 0.91, "accessory.support-surface", 1},
        {"laptop-tray", 0.5, 0.75, 0.8, "accessory.support-surface", 1},
        {"player-stand", nan, {}, 0.75, "accessory.support-surface", 1},
        {"booth-facade", 1.5, {}, 1.52, "accessory.booth-panel.2", 1},
        {"stick-holder", 1.0, {}, 0.47, "accessory.stick-cup", 1},
        {"mallet-holder", 1.0, {}, 0.47, "accessory.stick-cup", 1},
        {"shock-neck-holder", 1.0, {}, 0.11, nullptr, 0},
        {"neck-holder", 1.0, {}, 0.1, nullptr, 0},
        {"contact-pickup", 1.0, {}, 0.022, "accessory.contact-pickup", 1},
        {"something-else", 1.0, {}, 0.13, "accessory.instrument-clamp", 1},
        {"RF-Paddle", 1.5, {}, 1.52, "accessory.rf-paddle", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(
            kit.addAccessoryModel(&node, accessoryProfile(QLatin1String(c.variant), c.height, c.support)),
            c.expected, 1e-9);
        if (c.part) {
            EXPECT_EQ(node.childNodes(QLatin1String(c.part)).size(), c.partCount);
        }
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

// Checks the placement that heights alone cannot show: the coil's segments, the paddle, the pair
// of desks and the surface of a table.
TEST(Stage3DAccessoryModel, AntennasDesksAndSurfaces)
{
    Stage3DModels kit;
    Scene3DNode helical(QStringLiteral("model"));
    kit.addAccessoryModel(&helical, accessoryProfile(QStringLiteral("rf-helical"), 1.0));
    const auto coil = shapesOf(helical, Scene3DShape::cylinder, kit.bronze);
    ASSERT_EQ(coil.size(), 36);
    // The coil is 36 short segments, each 0.018 along z and placed by its middle. Segment i sits
    // at -0.35 + 0.018 * (i + 0.5), so the first is at -0.341 and the last at 0.289.
    EXPECT_NEAR(coil.first()->position.z(), -0.35 + 0.009, 1e-5);
    EXPECT_NEAR(coil.last()->position.z(), -0.35 + 0.018 * 35.5, 1e-5);
    EXPECT_FALSE(helical.childNode(QStringLiteral("accessory.rf-paddle")));

    Scene3DNode paddle(QStringLiteral("model"));
    kit.addAccessoryModel(&paddle, accessoryProfile(QStringLiteral("rf-paddle"), 1.0));
    const Scene3DNode* face = paddle.childNode(QStringLiteral("accessory.rf-paddle"));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->geometry->shape, Scene3DShape::extrusion);
    EXPECT_NEAR(face->position.y(), 0.67, 1e-6);

    Scene3DNode twoDesks(QStringLiteral("model"));
    kit.addAccessoryModel(&twoDesks, accessoryProfile(QStringLiteral("double-music-stand"), 1.0));
    const auto desks = namedWithPrefix(twoDesks, QStringLiteral("accessory.music-desk."));
    ASSERT_EQ(desks.size(), 2);
    // With a width of 0.44, a desk centred at -0.24 ends at -0.02, so it stays on its own side of
    // the centre.
    EXPECT_NEAR(desks[0]->position.x(), -0.24, 1e-6);
    EXPECT_FLOAT_EQ(desks[1]->geometry->width, 0.44f);
    // The desk's own up direction gains a negative z, so its top edge leans away from +z.
    EXPECT_LT(desks[0]->orientation.rotatedVector(QVector3D(0, 1, 0)).z(), 0); // tilted back

    for (const auto& [variant, top] :
         {std::pair{"percussion-table", QColor()}, std::pair{"table", QColor()}}) {
        Q_UNUSED(top);
        Scene3DNode node(QStringLiteral("model"));
        // The requested 0.3 is far below the support height of 0.75, so the surface position shows
        // which of the two was used.
        kit.addAccessoryModel(&node, accessoryProfile(QLatin1String(variant), 0.3, 0.75));
        const Scene3DNode* surface = node.childNode(QStringLiteral("accessory.support-surface"));
        ASSERT_TRUE(surface);
        EXPECT_NEAR(surface->position.y(), 0.75, 1e-6);
        EXPECT_EQ(colorOf(surface),
                  QLatin1String(variant).startsWith(QLatin1String("percussion")) ? kit.black : kit.charcoal);
    }
}

// The three facade panels follow the profile height down to a floor of 0.02, so that no input
// gives an empty or inverted panel.
TEST(Stage3DAccessoryModel, FacadePanelsTakeTheProfileHeightAndNeverNone)
{
    struct Case {
        double height;
        double panel;
    };
    // Infinity falls to the same 0.02 as NaN and negative heights; it is not treated as a very
    // tall panel.
    const Case cases[] = {{1.5, 1.5}, {0.3, 0.3}, {0, 0.02}, {-1, 0.02}, {nan, 0.02}, {infinity, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addAccessoryModel(&node, accessoryProfile(QStringLiteral("booth-facade"), c.height)),
                    c.panel + 0.02, 1e-9);
        const auto panels = namedWithPrefix(node, QStringLiteral("accessory.booth-panel."));
        ASSERT_EQ(panels.size(), 3);
        EXPECT_NEAR(panels[1]->position.z(), 0.15, 1e-6);
        EXPECT_NEAR(panels[0]->position.x(), -0.31, 1e-6);
        for (const Scene3DNode* panel : panels) {
            // Stops before the indexing below. The order of the two children counts: the first has
            // the full panel height, the second 0.87 of it, which is 1.305 for a panel of 1.5.
            ASSERT_EQ(panel->children().size(), 2u);
            EXPECT_NEAR(panel->children()[0]->geometry->height, c.panel, 1e-6);
            EXPECT_NEAR(panel->children()[1]->geometry->height, 0.87 * c.panel, 1e-6);
        }
        expectSoundPrimitives(node, QString::number(c.height));
    }
}

// Counts one shape per row across the whole model, whatever its colour, so a variant may appear
// twice with different shapes.
TEST(Stage3DAccessoryModel, SmallAccessoriesParts)
{
    struct Case {
        const char* variant;
        Scene3DShape shape;
        int count;
    };
    // Stick and mallet holders share the cup and the height 0.47, and the four spheres are what
    // sets the mallets apart. The shock mount has twice the rings and cylinders of the neck
    // holder.
    const Case cases[] = {
        {"stick-holder", Scene3DShape::sphere, 0},   {"mallet-holder", Scene3DShape::sphere, 4},
        {"shock-mount", Scene3DShape::torus, 2},     {"neck-holder", Scene3DShape::torus, 1},
        {"neck-holder", Scene3DShape::cylinder, 3},  {"shock-mount", Scene3DShape::cylinder, 6},
        {"music-stand-light", Scene3DShape::box, 3}, {"contact-pickup", Scene3DShape::cylinder, 3},
        {"unknown", Scene3DShape::cylinder, 1},      {"stick-holder", Scene3DShape::cylinder, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addAccessoryModel(&node, accessoryProfile(QLatin1String(c.variant), 1.0));
        EXPECT_EQ(shapesOf(node, c.shape).size(), c.count);
    }
}

// The returned height is the top of the seat. Requests that are too low or not a number become
// 0.43.
TEST(Stage3DFurnitureModel, SeatsFootrestsAndHeights)
{
    struct Case {
        const char* variant;
        double height;
        double expected;
        bool footrest;
        // Used only when the variant has no lowercase "throne"; the other rows expect 5 whatever
        // stands here.
        int chromeRods; // stool legs
    };
    // Both rows at 0.7 without a lowercase "drum-throne" have a footrest, and the rows at 0.6 have
    // none. "Drum-Throne" is therefore built as a plain stool, with four chrome cylinders instead
    // of five.
    const Case cases[] = {
        {"stool", 0.6, 0.6, false, 4},       {"bar-stool", 0.7, 0.7, true, 4},
        {"drum-throne", 0.7, 0.7, false, 4}, {"drum-throne", 0.6, 0.6, false, 4},
        {"stool", 0.2, 0.43, false, 4},      {"stool", nan, 0.43, false, 4},
        {"Drum-Throne", 0.7, 0.7, true, 4}, // the test keeps the letter case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        const auto profile = profileAt(QStringLiteral("furniture"), QLatin1String(c.variant), c.height);
        EXPECT_NEAR(kit.addFurnitureModel(&node, profile), c.expected, 1e-9);
        const Scene3DNode* seat = node.childNode(QStringLiteral("furniture.stool-seat"));
        ASSERT_TRUE(seat);
        // The seat is placed by its centre, 0.05 under the returned height: 0.38 for the lowest
        // stool.
        EXPECT_NEAR(seat->position.y(), c.expected - 0.05, 1e-6);
        const Scene3DNode* footrest = node.childNode(QStringLiteral("furniture.stool-footrest"));
        EXPECT_EQ(footrest != nullptr, c.footrest);
        if (footrest) {
            EXPECT_NEAR(footrest->position.y(), 0.27, 1e-6);
        }
        // A throne's tripod has three chrome legs and a column; its height
        // post is a fifth chrome cylinder. A stool has four legs only.
        const bool throne = QLatin1String(c.variant).contains(QLatin1String("throne"));
        EXPECT_EQ(shapesOf(node, Scene3DShape::cylinder, kit.chrome).size(), throne ? 5 : c.chromeRods);
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

// The two display models exclude each other, so each row checks that one is there and the other is
// not.
TEST(Stage3DDisplayModel, ConfidenceMonitorAndVideoScreen)
{
    struct Case {
        const char* variant;
        double height;
        double expected;
    };
    const Case cases[] = {
        {"floor-confidence", 0.6, 0.63}, {"floor-confidence", 0.1, 0.33}, {"video-screen", 1.8, 1.83},
        {"video-screen", nan, 0.33},     {"Confidence", 0.6, 0.63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        // The display height after clamping, recovered from the result because 0.03 is added at
        // the end. A request of 0.1 or NaN gives 0.3, and the proportions below are taken from
        // this value and not from the request.
        const double a = c.expected - 0.03;
        EXPECT_NEAR(kit.addDisplayModel(
                        &node, profileAt(QStringLiteral("display"), QLatin1String(c.variant), c.height)),
                    c.expected, 1e-9);
        const Scene3DNode* monitor = node.childNode(QStringLiteral("display.floor-confidence-monitor"));
        const Scene3DNode* screen = node.childNode(QStringLiteral("display.video-screen"));
        // This test keeps letter case, as the model must: "Confidence" goes to the other branch
        // and is expected to be a video screen.
        if (QLatin1String(c.variant).contains(QLatin1String("confidence"))) {
            ASSERT_TRUE(monitor);
            EXPECT_FALSE(screen);
            // For a height of 0.6 the centre is at 0.33, and the two children are 0.45 and 0.384
            // tall.
            EXPECT_NEAR(monitor->position.y(), 0.55 * a, 1e-6);
            ASSERT_EQ(monitor->children().size(), 2u);
            EXPECT_NEAR(monitor->children()[0]->geometry->height, 0.75 * a, 1e-6);
            EXPECT_NEAR(monitor->children()[1]->geometry->height, 0.64 * a, 1e-6);
            // Tipped back so that the screen looks up at the performer.
            EXPECT_GT(monitor->orientation.rotatedVector(QVector3D(0, 0, 1)).y(), 0);
        } else {
            ASSERT_TRUE(screen);
            EXPECT_FALSE(monitor);
            // The screen keeps its size of 0.63 whatever the height; only its position moves. At
            // 1.8 its centre is at 1.48.
            EXPECT_FLOAT_EQ(screen->geometry->height, 0.63f);
            EXPECT_NEAR(screen->position.y(), a - 0.32, 1e-6);
        }
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

} // namespace
} // namespace rivora
