// Staging and device models built on the node tree: risers, rails, screens,
// shields, computers, touchscreens, click generators and interfaces.

#include "EquipmentModelFixtures.h"

namespace rivora {
namespace {

using namespace fixtures;

// Builds staging and playback models from a variant name and a height, then checks the returned
// overall height and the nodes left under the root. The two profile helpers feed the tables, and
// each table row gets a new kit and root so that counts cover one model only. Parts are found by
// name, by shape and colour, or by an exact width, and several checks then index into the result.
// The order in which a model adds its children is therefore part of what is tested, as are the
// fallbacks for zero, negative and non-finite heights.
StageSymbolProfile stagingProfile(const QString& variant, double height)
{
    return profileAt(QStringLiteral("staging"), variant, height);
}

// Outputs stay at zero unless a test is about the interface's jacks, the one place here where the
// count is varied.
StageSymbolProfile playbackProfile(const QString& variant, double height, qint64 outputs = 0)
{
    StageSymbolProfile p = profileAt(QStringLiteral("playback"), variant, height);
    p.outputs = outputs;
    return p;
}

TEST(Stage3DStagingModel, VariantsHeightsAndNamedParts)
{
    struct Case {
        const char* variant;
        double height;
        double expected;
        // Null skips the part check, as in the two rail rows, which are judged by height and
        // primitives alone.
        const char* part;
        int partCount;
    };
    // The returned height is the built height plus a small margin that depends on the model: 0.01
    // for risers, 0.03 for rails and screens, 0.04 for shields. Rugs ignore the profile and return
    // 0.02. Names combining two keywords pin the precedence, so "rug-choir-riser" must give a rug.
    // A NaN or zero height falls back to 0.02 before the margin, hence 0.05 for the handrail and
    // 0.06 for the unknown variant, which is built as a shield.
    const Case cases[] = {
        {"stage-rug", 1.0, 0.02, "staging.rug", 1},
        {"rug-choir-riser", 1.0, 0.02, "staging.rug", 1},
        {"choir-riser", 0.6, 0.61, "staging.choir-tier.2", 1},
        {"seven-curved-choir-riser", 0.6, 0.61, "staging.choir-tier.2", 1},
        {"Guardrail", 1.0, 1.03, nullptr, 0},
        {"handrail", nan, 0.05, nullptr, 0},
        {"acoustic-screen", 1.5, 1.53, "staging.acoustic-panel", 1},
        {"drum-shield", 1.6, 1.64, "staging.shield-panel.5", 1},
        {"unknown", 0, 0.06, "staging.shield-panel.5", 1},
        {"three-enclosed-shield", 1.8, 1.84, "staging.shield-roof", 1},
        {"seven-panel-shield", 1.8, 1.84, "staging.shield-panel.6", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addStagingModel(&node, stagingProfile(QLatin1String(c.variant), c.height)),
                    c.expected, 1e-9);
        if (c.part) {
            EXPECT_EQ(node.childNodes(QLatin1String(c.part)).size(), c.partCount);
        }
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

TEST(Stage3DStagingModel, ChoirRiserTiers)
{
    for (const bool curved : {false, true}) {
        for (const double height : {0.6, 0.0}) {
            SCOPED_TRACE(curved);
            SCOPED_TRACE(height);
            Stage3DModels kit;
            Scene3DNode node(QStringLiteral("model"));
            kit.addStagingModel(&node, stagingProfile(curved ? QStringLiteral("curved-choir-riser-three")
                                                             : QStringLiteral("choir-riser"),
                                                      height));
            // A height of zero still builds a riser 0.02 high, so its tiers keep a positive
            // thickness.
            const double u = std::max(height, 0.02);
            const auto tiers = namedWithPrefix(node, QStringLiteral("staging.choir-tier."));
            ASSERT_EQ(tiers.size(), 3);
            for (int i = 0; i < 3; ++i) {
                // A straight tier is one block; a curved one is five segments, with the middle one
                // at index 2.
                ASSERT_EQ(tiers[i]->children().size(), curved ? 5u : 1u);
                const Scene3DNode* middle = tiers[i]->children()[curved ? 2 : 0].get();
                // Tiers climb in thirds towards the back: a height of 0.6 gives blocks 0.2, 0.4
                // and 0.6 high, while z falls from 0.32 by 0.32 per tier, or by 0.31 when curved.
                EXPECT_NEAR(middle->geometry->height, u * (i + 1) / 3, 1e-6);
                EXPECT_NEAR(middle->position.z(), curved ? 0.32 - 0.31 * i : 0.32 - 0.32 * i, 1e-6);
            }
            if (curved) {
                // The ends of each tier bow towards the front.
                const Scene3DNode* end = tiers[0]->children()[4].get();
                EXPECT_NEAR(end->position.x(), 0.38, 1e-6);
                EXPECT_NEAR(end->position.z(), 0.37, 1e-6);
            }
        }
    }
}

TEST(Stage3DStagingModel, AcousticScreenNeverRunsNegative)
{
    struct Case {
        double height;
        double built; // the height the screen is built at
    };
    // Heights under 0.22, and NaN, are raised to 0.22. The panel is 0.1 shorter than the screen,
    // so the smallest one is still 0.12 high; without the floor, a height of 0 would make it
    // negative.
    const Case cases[] = {{1.5, 1.5}, {0.22, 0.22}, {0.1, 0.22}, {0, 0.22}, {-1, 0.22}, {nan, 0.22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addStagingModel(&node, stagingProfile(QStringLiteral("acoustic-screen"), c.height)),
                    c.built + 0.03, 1e-9);
        const Scene3DNode* panel = node.childNode(QStringLiteral("staging.acoustic-panel"));
        ASSERT_TRUE(panel);
        EXPECT_NEAR(panel->geometry->height, c.built - 0.1, 1e-6);
        EXPECT_GT(panel->geometry->height, 0);
        // Slats have no name to search for, so they are picked by exact float width. Changing that
        // width in the model must be matched here, or the count drops to zero.
        const auto slats =
            collectNodes(node, [](const Scene3DNode& n) { return n.geometry && n.geometry->width == 0.87f; });
        ASSERT_EQ(slats.size(), 6);
        // Equal positions are allowed because at the minimum height the spacing is zero and all
        // six slats sit at 0.14.
        for (int k = 1; k < 6; ++k)
            EXPECT_GE(slats[k]->position.y(), slats[k - 1]->position.y());
        // The top slat is five sixths of the way up the free height: for 1.5 that is 1.28 * 5 / 6
        // + 0.14, about 1.207.
        EXPECT_NEAR(slats[5]->position.y(), (c.built - 0.22) * 5 / 6 + 0.14, 1e-6);
        expectSoundPrimitives(node, QString::number(c.height));
    }
}

TEST(Stage3DStagingModel, RailsRunBetweenTwoPosts)
{
    Stage3DModels kit;
    Scene3DNode node(QStringLiteral("model"));
    kit.addStagingModel(&node, stagingProfile(QStringLiteral("guardrail"), 1.0));
    // The order matters: the posts come first, then the rails. A cylinder's height runs along its
    // axis, so for a rail it is the length between the posts, 0.88, and the rails sit at half and
    // full height.
    const auto rods = shapesOf(node, Scene3DShape::cylinder, kit.chrome);
    ASSERT_EQ(rods.size(), 4);
    EXPECT_NEAR(rods[0]->geometry->height, 0.98, 1e-6);
    EXPECT_NEAR(rods[2]->geometry->height, 0.88, 1e-6);
    EXPECT_NEAR(rods[2]->position.y(), 0.5, 1e-6);
    EXPECT_NEAR(rods[3]->position.y(), 1.0, 1e-6);
}

TEST(Stage3DStagingModel, ShieldsOpenArcOrEnclosed)
{
    // The frame colour separates the panels' rods from other cylinders in the model; each panel
    // contributes four.
    const QColor frame = QColor::fromRgbF(0.57f, 0.76f, 0.81f, 1);
    struct Case {
        const char* variant;
        int panels;
        bool enclosed;
    };
    // A number word in the name sets the panel count, which is otherwise six, and "enclosed"
    // closes the ring and adds the roof.
    const Case cases[] = {{"drum-shield", 6, false},
                          {"three-panel-shield", 3, false},
                          {"seven-enclosed-shield", 7, true},
                          {"enclosed", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addStagingModel(&node, stagingProfile(QLatin1String(c.variant), 1.5));
        const auto panels = namedWithPrefix(node, QStringLiteral("staging.shield-panel."));
        ASSERT_EQ(panels.size(), c.panels);
        EXPECT_EQ(node.childNode(QStringLiteral("staging.shield-roof")) != nullptr, c.enclosed);
        EXPECT_EQ(shapesOf(node, Scene3DShape::cylinder, frame).size(), 4 * c.panels);
        // Each panel's foot stands at its first edge; the last panel ends at
        // the first one's start only when enclosed.
        auto footOf = [](const Scene3DNode* panel) { return panel->children().back()->position; };
        const QVector3D first = footOf(panels.first());
        // Both lookups rely on child order: the foot is the panel's last child and the far edge
        // post its fourth cylinder. Only x and z are compared, since the two parts need not share
        // a height.
        const auto lastRails = shapesOf(*panels.last(), Scene3DShape::cylinder);
        ASSERT_EQ(lastRails.size(), 4);
        const QVector3D lastEnd = lastRails[3]->position; // the far edge post's centre
        const QVector2D closing(lastEnd.x() - first.x(), lastEnd.z() - first.z());
        if (c.enclosed) {
            EXPECT_NEAR(closing.length(), 0, 1e-5);
        } else {
            // An open shield spans -0.44 pi to 0.44 pi, about 79 degrees to either side of the
            // front, on an ellipse of 0.46 in x and 0.45 in z. The first foot is thus near x =
            // -0.452, z = 0.084.
            EXPECT_NEAR(first.x(), 0.46 * std::sin(-0.44 * M_PI), 1e-5);
            EXPECT_NEAR(first.z(), 0.45 * std::cos(-0.44 * M_PI), 1e-5);
            EXPECT_NEAR(lastEnd.x(), 0.46 * std::sin(0.44 * M_PI), 1e-5);
        }
    }
}

TEST(Stage3DPlaybackModel, VariantsHeightsAndNamedParts)
{
    struct Case {
        const char* variant;
        double height;
        double expected;
        const char* part;
    };
    // Footswitches, computer pairs and touchscreens have a fixed height whatever the profile says.
    // Interfaces and click generators add 0.025 to theirs, with 0.035 as the least, so zero and
    // infinity both end at 0.06. Mixed names again test precedence: "dual" wins over "laptop", and
    // "laptop" over "rack".
    const Case cases[] = {
        {"advance-footswitch", 1.0, 0.09, "playback.advance-footswitch"},
        {"dual-computer", 1.0, 0.3, "playback.computer.1"},
        {"dual-computer-laptop", 0.05, 0.3, "playback.computer.0"},
        {"laptop", 0.1, 0.29, "device.laptop-display"},
        {"laptop", 0.5, 0.51, "device.laptop-display"},
        {"computer", nan, 0.29, "device.laptop-base"},
        {"rack-computer", 0.1, 0.125, "playback.interface"},
        {"rack-laptop", 0.1, 0.29, "device.laptop-base"},
        {"tablet", 1.0, 0.027, "device.touchscreen-body"},
        {"Phone", -1, 0.027, "device.touchscreen-body"},
        {"click-track", 0.06, 0.085, "playback.click-generator"},
        {"metronome", 0, 0.06, "playback.click-generator"},
        {"audio-interface", 0.05, 0.075, "playback.interface"},
        {"", infinity, 0.06, "playback.interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addPlaybackModel(&node, playbackProfile(QLatin1String(c.variant), c.height)),
                    c.expected, 1e-9);
        EXPECT_TRUE(node.childNode(QLatin1String(c.part)));
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

TEST(Stage3DPlaybackModel, LaptopLidGrowsWithTheProfile)
{
    struct Case {
        double height;
        double lid, screen;
    };
    // The lid is the profile height less 0.04 but at least 0.24, and the screen is 0.05 shorter. A
    // height of 0.5 gives 0.46 and 0.41, while 0.1 and 0.035 both stop at the minimum.
    const Case cases[] = {{0.1, 0.24, 0.19}, {0.035, 0.24, 0.19}, {0.5, 0.46, 0.41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addPlaybackModel(&node, playbackProfile(QStringLiteral("laptop"), c.height));
        const Scene3DNode* lid = node.childNode(QStringLiteral("device.laptop-display"));
        ASSERT_TRUE(lid);
        EXPECT_NEAR(lid->geometry->height, c.lid, 1e-6);
        // The lid's lower edge rests at 0.04, so its centre is half its own height above that.
        EXPECT_NEAR(lid->position.y(), c.lid / 2 + 0.04, 1e-6);
        const auto screens = shapesOf(node, Scene3DShape::box, kit.shell);
        ASSERT_EQ(screens.size(), 1);
        EXPECT_NEAR(screens.first()->geometry->height, c.screen, 1e-6);
        // Forty square-edged keys in four rows of ten.
        const auto keys =
            collectNodes(node, [](const Scene3DNode& n) { return n.geometry && n.geometry->width == 0.06f; });
        ASSERT_EQ(keys.size(), 40);
        EXPECT_EQ(keys.first()->geometry->chamferRadius, 0);
        // Keys are collected row by row, so index 9 ends the first row and index 39 the last.
        EXPECT_NEAR(keys[9]->position.x(), 0.335, 1e-6);
        EXPECT_NEAR(keys[39]->position.z(), 0.04, 1e-6);
    }
}

TEST(Stage3DPlaybackModel, InterfaceJacksAreClampedToOneBand)
{
    struct Case {
        qint64 outputs;
        int jacks;
    };
    // Output counts are clamped to between two and eight jacks, so negative, zero and very large
    // values still give a usable row.
    const Case cases[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {12, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addPlaybackModel(&node, playbackProfile(QStringLiteral("interface"), 0.1, c.outputs));
        const auto jacks = namedWithPrefix(node, QStringLiteral("playback.output."));
        ASSERT_EQ(jacks.size(), c.jacks);
        for (int k = 0; k < c.jacks; ++k) {
            EXPECT_EQ(jacks[k]->name, QStringLiteral("playback.output.") + QString::number(k));
            // Each jack sits at the centre of an equal slice of a band 0.78 wide centred on x = 0.
            // Two jacks land at -0.195 and 0.195; with eight, the first is at -0.341.
            EXPECT_NEAR(jacks[k]->position.x(), (k + 0.5) / c.jacks * 0.78 - 0.39, 1e-6);
            EXPECT_NEAR(jacks[k]->position.y(), 0.045, 1e-6);
            EXPECT_EQ(jacks[k]->scale, QVector3D(0.12f, 0.018f, 0.02f));
            // The jack's own y axis must turn to face +z, so that cylinders standing along y point
            // out of the front.
            EXPECT_NEAR(jacks[k]->orientation.rotatedVector(QVector3D(0, 1, 0)).z(), 1, 1e-5);
        }
        // Ring, hole and two screws per jack, plus the volume knob.
        EXPECT_EQ(shapesOf(node, Scene3DShape::cylinder).size(), 4 * c.jacks + 1);
    }
}

TEST(Stage3DPlaybackModel, SmallDevicesParts)
{
    // One kit serves all three models, but each has its own root, so the colour counts below don't
    // mix.
    Stage3DModels kit;
    Scene3DNode pair(QStringLiteral("model"));
    kit.addPlaybackModel(&pair, playbackProfile(QStringLiteral("dual-computer"), 2.0));
    for (int m = 0; m < 2; ++m) {
        const Scene3DNode* computer =
            pair.childNode(QStringLiteral("playback.computer.") + QString::number(m));
        ASSERT_TRUE(computer);
        ASSERT_EQ(computer->children().size(), 4u);
        // The pair stands side by side, 0.25 either side of the centre, and the first child
        // carries that offset.
        EXPECT_NEAR(computer->children()[0]->position.x(), m == 0 ? -0.25 : 0.25, 1e-6);
        EXPECT_EQ(colorOf(computer->children()[3].get()), kit.shell);
    }
    Scene3DNode click(QStringLiteral("model"));
    kit.addPlaybackModel(&click, playbackProfile(QStringLiteral("click"), 0.1));
    const Scene3DNode* housing = click.childNode(QStringLiteral("playback.click-generator"));
    ASSERT_TRUE(housing);
    // The housing is lower than the profile height of 0.1, so the two values must not be taken as
    // equal.
    EXPECT_NEAR(housing->geometry->height, 0.068, 1e-6);
    EXPECT_EQ(shapesOf(click, Scene3DShape::box, kit.black).size(), 2);

    Scene3DNode footswitch(QStringLiteral("model"));
    kit.addPlaybackModel(&footswitch, playbackProfile(QStringLiteral("advance-footswitch"), 0.5));
    EXPECT_EQ(shapesOf(footswitch, Scene3DShape::cylinder, kit.chrome).size(), 1);
    EXPECT_EQ(shapesOf(footswitch, Scene3DShape::cylinder, kit.shell).size(), 1);
}

} // namespace
} // namespace rivora
