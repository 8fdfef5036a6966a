// Brass, woodwinds and the wind controller: recognition of the variant, the
// numbered tubing and each model's parts.

#include "InstrumentModelFixtures.h"
#include "InstrumentPartsFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {
namespace {

using namespace fixtures;

// Builds one variant on a fresh node and hands the node to the caller. The check is an EXPECT
// because ASSERT needs a function returning void, so a declined variant is reported with its name
// and the test carries on with whatever node it has.
std::unique_ptr<Scene3DNode> buildWind(Stage3DModels& kit, const QString& variant)
{
    auto n = modelNode();
    EXPECT_TRUE(kit.addWindModel(n.get(), variant)) << variant.toStdString();
    return n;
}

// Every variant is paired with a part that shows which model was chosen, so a name caught by the
// wrong branch fails even though addWindModel returned true.
TEST(Stage3DWindModels, VariantsAreRecognisedInOrderAndOthersDecline)
{
    struct Case {
        const char* variant;
        const char* marker; // nullptr: declined
    };
    // Several names contain another one, and the longer must win: "contrabassoon" has to give its
    // own bell and "pan-flute" its pipes. Matching is case-sensitive and not equally loose
    // everywhere: "valve-trombone-x" is accepted, while "tuba-bb", "tin-whistle-d" and "trumpet "
    // with its trailing space are declined.
    const Case cases[] = {
        {"ewi-controller", "ewi.controller-body"},
        {"bassoon", "bassoon.wing-joint"},
        {"sousaphone", "sousaphone.body-coil"},
        {"euphonium", "wind.upright-bell"},
        {"baritone-horn", "wind.upright-bell"},
        {"tuba", "wind.upright-bell"},
        {"trombone", "trombone.slide.1"},
        {"bass-trombone", "trombone.trigger-coil"},
        {"valve-trombone-x", "trombone.slide.1"},
        {"trumpet", "wind.valve.2"},
        {"cornet", "wind.valve.2"},
        {"flugelhorn", "wind.valve.2"},
        {"pan-flute", "pan-flute.pipe.0"},
        {"contrabassoon", "contrabassoon.bell"},
        {"flute", "wind.open-end"},
        {"piccolo-flute", "wind.open-end"},
        {"alto-flute", "flute.lip-plate"},
        {"tin-whistle", "whistle.fipple"},
        {"low-whistle", "whistle.fipple"},
        {"quena", "wind.open-end"},
        {"bansuri", "wind.open-end"},
        {"shakuhachi", "wind.open-end"},
        {"duduk", "duduk.double-reed"},
        {"zurna", "zurna.flared-bell"},
        {"english-horn", "english-horn.bulb-bell"},
        {"", nullptr},
        {"Tuba", nullptr},
        {"tuba-bb", nullptr},
        {"Trombone", nullptr},
        {"trumpet ", nullptr},
        {"Bassoon", nullptr},
        {"tin-whistle-d", nullptr},
        {"saxophone", nullptr},
        {"clarinet", nullptr},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        // A new node for each case, so that parts left by an earlier variant can neither supply a
        // marker nor spoil the check that a declined variant adds nothing.
        auto n = modelNode();
        EXPECT_EQ(kit.addWindModel(n.get(), c.variant), c.marker != nullptr) << c.variant;
        if (c.marker)
            EXPECT_NE(n->childNode(c.marker), nullptr) << c.variant << " lacks " << c.marker;
        else
            EXPECT_TRUE(n->children().empty()) << c.variant;
    }
}

// The number in a rod's name is the position of its segment in the point list, not a count of the
// rods added.
TEST(Stage3DWindModels, PolylineNumbersItsRodsFromOneAndSkipsZeroLength)
{
    Stage3DModels kit;
    auto n = modelNode();
    // Four points make three segments. The second runs from (0, 1, 0) to the same point and is
    // dropped, but it still uses up number 2, so the names go from tube.1 to tube.3.
    kit.addPolyline(n.get(), std::nullopt, "tube", {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 1, 0}}, 0.02);
    // An ASSERT, since the lines below index both children.
    ASSERT_EQ(n->children().size(), 2u);
    EXPECT_EQ(n->children()[0]->name, QStringLiteral("tube.1"));
    EXPECT_EQ(n->children()[1]->name, QStringLiteral("tube.3")); // the zero-length second rod adds nothing
    // With no colour passed, the rods fall back to bronze.
    EXPECT_EQ(colourOf(n->children()[0].get()), kit.bronze);
    // One point or none makes no segment, so the child count stays at 2 after both calls.
    kit.addPolyline(n.get(), kit.chrome, "single", {{0, 0, 0}}, 0.02);
    kit.addPolyline(n.get(), kit.chrome, "none", {}, 0.02);
    EXPECT_EQ(n->children().size(), 2u);
    kit.addPolyline(n.get(), kit.chrome, "rail", {{0, 0, 0}, {0, 0, 1}}, 0.02);
    EXPECT_EQ(colourOf(n->childNode("rail.1")), kit.chrome);
}

TEST(Stage3DWindModels, BrassTubingBellsAndValves)
{
    Stage3DModels kit;
    // The sousaphone's two tubes are both numbered 1 to 3.
    const auto sousaphone = buildWind(kit, "sousaphone");
    // Each tube starts its numbering again at 1, so a name occurs twice under the same parent and
    // has to be counted rather than looked up.
    for (const char* bore : {"wind.bore.1", "wind.bore.2", "wind.bore.3"})
        EXPECT_EQ(countNamed(*sousaphone, bore), 2) << bore;
    // Had the second tube carried on from the first, its rods would be numbered 4 to 6.
    EXPECT_EQ(countNamed(*sousaphone, "wind.bore.4"), 0);
    EXPECT_FLOAT_EQ(geometryOf(sousaphone->childNode("wind.flared-bell")).topRadius, 0.27f);
    const Scene3DNode* opening = sousaphone->childNode("wind.bell-opening");
    // The opening is 0.87 of the bell's top radius: 0.87 * 0.27 = 0.2349.
    EXPECT_NEAR(geometryOf(opening).radius, 0.87 * 0.27, 1e-6);
    EXPECT_TRUE(near3(opening->position, {0.02f, 1.04f, 0.17f + 0.145f + 0.003f}));

    const auto tuba = buildWind(kit, "tuba");
    EXPECT_EQ(countNamed(*tuba, "wind.bore.9"), 1);
    EXPECT_EQ(indexedCount(*tuba, "wind.valve."), 3);

    const auto trombone = buildWind(kit, "trombone");
    EXPECT_EQ(countNamed(*trombone, "trombone.slide.4"), 1);
    EXPECT_EQ(countNamed(*trombone, "wind.bore.1"), 3); // the tubing and both slide braces
    EXPECT_EQ(countNamed(*trombone, "trombone.trigger-coil"), 0);
    const auto bass = buildWind(kit, "bass-trombone");
    // The coil separates the two trombones: the plain one must have none, the bass one exactly
    // one.
    EXPECT_EQ(countNamed(*bass, "trombone.trigger-coil"), 1);
    EXPECT_EQ(cylindersOfRadius(*bass, 0.027f).size(), 1);

    // Cornet and trumpet are the same model; the flugelhorn is wider and taller.
    const auto trumpet = buildWind(kit, "trumpet");
    const auto cornet = buildWind(kit, "cornet");
    EXPECT_EQ(trumpet->descendantCount(), cornet->descendantCount());
    // Children are compared pair by pair, so the order in which the parts are added matters as
    // well as their names and shapes.
    for (qsizetype i = 0; i < qsizetype(trumpet->children().size()); ++i) {
        EXPECT_EQ(trumpet->children()[i]->name, cornet->children()[i]->name);
        EXPECT_EQ(trumpet->children()[i]->geometry, cornet->children()[i]->geometry);
    }
    const auto flugel = buildWind(kit, "flugelhorn");
    EXPECT_FLOAT_EQ(geometryOf(flugel->childNode("wind.bore.1")).radius, 0.034f);
    EXPECT_FLOAT_EQ(geometryOf(trumpet->childNode("wind.bore.1")).radius, 0.023f);
    EXPECT_FLOAT_EQ(geometryOf(flugel->childNode("wind.flared-bell")).topRadius, 0.17f);
    EXPECT_FLOAT_EQ(geometryOf(flugel->childNode("wind.valve.0")).height, 0.25f);
    EXPECT_FLOAT_EQ(geometryOf(trumpet->childNode("wind.valve.0")).height, 0.18f);
}

TEST(Stage3DWindModels, FluteAndReedFamilyMaterialKeysAndHeads)
{
    struct Case {
        const char* variant;
        // Decides four things at once: chrome or wood for the bore, chrome or black for the keys,
        // a key radius of 0.017 or 0.01, and whether the keys have levers.
        bool metal;
        // Independent of the material: the whistles are metal with 6 keys, the english horn is
        // wooden with 11.
        int keys;
        float bore;
        const char* head;
    };
    const Case cases[] = {
        {"flute", true, 11, 0.028f, "wind.open-end"},
        {"alto-flute", true, 11, 0.028f, "flute.curved-headjoint.4"},
        {"bass-flute", true, 11, 0.042f, "flute.curved-headjoint.4"},
        {"tin-whistle", true, 6, 0.028f, "whistle.fipple"},
        {"low-whistle", true, 6, 0.028f, "whistle.fipple"},
        {"quena", false, 6, 0.028f, "wind.open-end"},
        {"bansuri", false, 6, 0.028f, "wind.open-end"},
        {"shakuhachi", false, 6, 0.028f, "wind.open-end"},
        {"english-horn", false, 11, 0.028f, "english-horn.bulb-bell"},
        {"zurna", false, 6, 0.028f, "zurna.flared-bell"},
        {"duduk", false, 6, 0.028f, "duduk.double-reed"},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildWind(kit, c.variant);
        const Scene3DNode* bore = n->childNode("wind.main-bore");
        EXPECT_EQ(colourOf(bore), c.metal ? kit.chrome : kit.wood) << c.variant;
        EXPECT_FLOAT_EQ(geometryOf(bore).radius, c.bore) << c.variant;
        EXPECT_EQ(indexedCount(*n, "wind.key."), c.keys) << c.variant;
        const Scene3DNode* key = n->childNode("wind.key.0");
        EXPECT_EQ(colourOf(key), c.metal ? kit.chrome : kit.black) << c.variant;
        EXPECT_FLOAT_EQ(geometryOf(key).radius, c.metal ? 0.017f : 0.01f) << c.variant;
        // Levers are found by their radius of 0.004. A metal body has one for each key, so a flute
        // has 11, and a wooden body has none.
        const auto levers = cylindersOfRadius(*n, 0.004f);
        EXPECT_EQ(levers.size(), c.metal ? c.keys : 0) << c.variant;
        EXPECT_NE(n->childNode(c.head), nullptr) << c.variant;
        // Only the alto and bass flutes, whose head part is the curved headjoint, carry a lip
        // plate; the plain flute has none.
        EXPECT_EQ(countNamed(*n, "flute.lip-plate"), QByteArray(c.head).startsWith("flute.curved") ? 1 : 0);
        // Keys are numbered from 0, so the last is wind.key.10 or wind.key.5. Both sit at the same
        // height, whatever the number of keys.
        EXPECT_NEAR(n->childNode(QStringLiteral("wind.key.%1").arg(c.keys - 1))->position.y(), 0.74, 1e-6);
    }
}

TEST(Stage3DWindModels, BassoonPanFluteContrabassoonAndController)
{
    Stage3DModels kit;
    const auto bassoon = buildWind(kit, "bassoon");
    // The first number is the group and the second the key within it, counted from 0: group 1 has
    // twelve keys, ending at 1.11.
    EXPECT_EQ(indexedCount(*bassoon, "bassoon.key.0."), 9);
    EXPECT_EQ(indexedCount(*bassoon, "bassoon.key.1."), 12);
    EXPECT_EQ(countNamed(*bassoon, "bassoon.key.1.11"), 1);
    EXPECT_EQ(indexedCount(*bassoon, "bassoon.key-rod."), 2);
    EXPECT_EQ(countNamed(*bassoon, "bassoon.bocal.3"), 1);
    EXPECT_EQ(
        partsWhere(*bassoon, [](const Scene3DNode& p) { return p.geometry->shape == Scene3DShape::torus; })
            .size(),
        7); // six ferrules and the bell ring

    const auto pan = buildWind(kit, "pan-flute");
    EXPECT_EQ(indexedCount(*pan, "pan-flute.pipe."), 13);
    const Scene3DNode* longest = pan->childNode("pan-flute.pipe.0");
    EXPECT_FLOAT_EQ(geometryOf(longest).height, 0.78f);
    // With the position at the pipe's middle, its top is at 0.41 + 0.78 / 2 = 0.80.
    EXPECT_NEAR(longest->position.y(), 0.41, 1e-6);
    const Scene3DNode* shortest = pan->childNode("pan-flute.pipe.12");
    EXPECT_NEAR(geometryOf(shortest).height, 0.36, 1e-6);
    // The shortest pipe ends level with the longest: 0.62 + 0.36 / 2 = 0.80. A change of length
    // therefore needs a matching change of position.
    EXPECT_NEAR(shortest->position.y(), 0.62, 1e-6);
    EXPECT_EQ(countNamed(*pan, "pan-flute.binding"), 2);

    const auto contra = buildWind(kit, "contrabassoon");
    // These keys all share one unnumbered name, so they are counted by the exact name and the last
    // is taken from the end of the list.
    EXPECT_EQ(countNamed(*contra, "wind.key"), 8);
    EXPECT_NEAR(contra->childNodes("wind.key").back()->position.y(), 0.93, 1e-6);
    EXPECT_EQ(countNamed(*contra, "wind.bore.6"), 1);
    EXPECT_EQ(countNamed(*contra, "wind.bocal.2"), 1);

    const auto ewi = buildWind(kit, "ewi-controller");
    const Scene3DNode* body = ewi->childNode("ewi.controller-body");
    EXPECT_EQ(geometryOf(body).shape, Scene3DShape::capsule);
    // The capsule is flattened along z only; its width and height stay as built.
    EXPECT_EQ(body->scale, QVector3D(1, 1, 0.72f));
    EXPECT_EQ(indexedCount(*ewi, "ewi.touch-key."), 8);
    EXPECT_EQ(indexedCount(*ewi, "ewi.side-key."), 4);
    EXPECT_EQ(indexedCount(*ewi, "ewi.thumb-roller."), 7);
    // The sideways offset changes between keys 3 and 4, from -0.012 to 0.008, so these two checks
    // pin where the row of eight shifts.
    EXPECT_FLOAT_EQ(ewi->childNode("ewi.touch-key.3")->position.x(), -0.012f);
    EXPECT_FLOAT_EQ(ewi->childNode("ewi.touch-key.4")->position.x(), 0.008f);
    // Unstated chamfers are a third of the smallest side.
    EXPECT_NEAR(geometryOf(ewi->childNode("ewi.mouthpiece")).chamferRadius, 0.052 / 3, 1e-6);
}

} // namespace
} // namespace rivora
