// Folk and traditional string instruments: which model each variant gets,
// how the string count sizes the repeated parts, and the lute family's
// variant details.

#include "InstrumentModelFixtures.h"
#include "InstrumentPartsFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Builds one variant and hands the tree to the caller. Zero strings leaves the count to the
// model's default. The result is checked with EXPECT because the fatal ASSERT macros can only be
// used in functions that return void.
std::unique_ptr<Scene3DNode> buildTraditional(Stage3DModels& kit, const QString& variant, qint64 strings = 0)
{
    auto n = modelNode();
    EXPECT_TRUE(kit.addTraditionalStringsModel(n.get(), familyProfile(variant, strings)))
        << variant.toStdString();
    return n;
}

// Each model has a marker part that the others lack, so the marker shows which branch a variant
// took.
TEST(Stage3DTraditionalStrings, VariantsChooseTheirModelInOrder)
{
    struct Case {
        const char* variant;
        const char* marker; // a part only that model has
    };
    // Both the order and the kind of comparison matter. "mountain-dulcimer" has to be matched
    // before the search for "dulcimer", and since that match is exact, "mountain-dulcimer-2" ends
    // up as a zither. A trailing space or a capital letter also defeats an exact match.
    const Case cases[] = {
        {"hurdy-gurdy", "hurdy-gurdy.soundbox"},
        {"mountain-dulcimer", "dulcimer.hourglass-soundbox"}, // contains "dulcimer" but is not a zither
        {"hammered-dulcimer", "zither.soundbox"},
        {"dulcimer", "zither.soundbox"},
        {"autoharp-21", "zither.soundbox"},
        {"qanun", "zither.soundbox"},
        {"koto", "zither.soundbox"},
        {"guzheng", "zither.soundbox"},
        {"kora", "kora.gourd"},
        {"erhu", "erhu.resonator"},
        {"lap-steel", "steel-guitar.body"},
        {"pedal-steel", "steel-guitar.body"},
        {"oud", "traditional.resonant-body"},
        {"", "traditional.resonant-body"},
        {"banjo-5", "banjo.membrane"},
        // Equality tests are exact: other spellings fall through to the lute.
        {"Hurdy-gurdy", "traditional.resonant-body"},
        {"Kora", "traditional.resonant-body"},
        {"erhu ", "traditional.resonant-body"},
        {"Koto", "traditional.resonant-body"},
        {"mountain-dulcimer-2", "zither.soundbox"},
    };
    Stage3DModels kit;
    const QStringList markers = {
        "hurdy-gurdy.soundbox", "dulcimer.hourglass-soundbox", "zither.soundbox",           "kora.gourd",
        "erhu.resonator",       "steel-guitar.body",           "traditional.resonant-body", "banjo.membrane"};
    for (const Case& c : cases) {
        const auto n = buildTraditional(kit, c.variant);
        // Goes through all the markers and not just the expected one, so a variant that built two
        // models at once would fail.
        for (const QString& marker : markers)
            EXPECT_EQ(countNamed(*n, marker), marker == QLatin1String(c.marker) ? 1 : 0)
                << c.variant << ": " << marker.toStdString();
    }
}

// Each model treats the profile's string count in its own way, and this table holds the defaults,
// the limits and the fixed counts.
TEST(Stage3DTraditionalStrings, StringCountsFollowTheProfileWithinEachModelsLimits)
{
    struct Case {
        const char* variant;
        qint64 strings;
        const char* prefix;
        int expected;
    };
    // Zero and negative counts give the default, and large ones stop at 96, or at 12 for the
    // hurdy-gurdy. A steel guitar has at least 6, so 2 becomes 6, while the kora's 21 and the
    // erhu's 2 ignore the profile. The largest qint64 must be limited before it is narrowed: cut
    // to 32 bits it would be -1 and get the default like -3.
    const Case cases[] = {
        {"hurdy-gurdy", 0, "hurdy-gurdy.string.", 6},
        {"hurdy-gurdy", 40, "hurdy-gurdy.string.", 12},
        {"mountain-dulcimer", 0, "dulcimer.string.", 6},
        {"mountain-dulcimer", -3, "dulcimer.string.", 6},
        {"mountain-dulcimer", 1, "dulcimer.string.", 1},
        {"mountain-dulcimer", 40, "dulcimer.string.", 40},
        {"mountain-dulcimer", 96, "dulcimer.string.", 96},
        {"mountain-dulcimer", 97, "dulcimer.string.", 96},
        {"mountain-dulcimer", std::numeric_limits<qint64>::max(), "dulcimer.string.", 96},
        {"hammered-dulcimer", 0, "zither.string.", 18},
        {"hammered-dulcimer", 40, "zither.string.", 40},
        {"koto", 0, "zither.string.", 13},
        {"guzheng", 21, "zither.string.", 21},
        {"lap-steel", 0, "steel-guitar.string.", 6},
        {"lap-steel", 2, "steel-guitar.string.", 6},
        {"pedal-steel", 40, "steel-guitar.string.", 40},
        {"kora", 40, "kora.string.", 21},
        {"kora", 0, "kora.string.", 21},
        {"erhu", 40, "erhu.string.", 2},
        {"", 0, "traditional.string.", 6},
        {"sitar", 16, "traditional.string.", 16},
        {"banjo", 500, "traditional.string.", 96},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildTraditional(kit, c.variant, c.strings);
        EXPECT_EQ(indexedCount(*n, c.prefix), c.expected) << c.variant << " with " << c.strings;
        // Names count from 0 with no gaps.
        EXPECT_EQ(countNamed(*n, QString::fromLatin1(c.prefix) + QString::number(c.expected - 1)), 1)
            << c.variant;
    }
}

// Spreading strings evenly divides by the count minus one, which is zero for a single string. That
// case has to give the start of the spread and not a NaN position.
TEST(Stage3DTraditionalStrings, SingleStringsSitAtTheStartOfTheirSpread)
{
    Stage3DModels kit;
    const auto dulcimer = buildTraditional(kit, "mountain-dulcimer", 1);
    // rodEnds gives the two ends of the rod, so the check covers length, position and direction
    // together.
    const auto [from, to] = rodEnds(dulcimer->childNode("dulcimer.string.0"));
    EXPECT_TRUE(near3(from, {-0.44f, 0.16f, -0.03f})) << from.x() << " " << from.z();
    EXPECT_TRUE(near3(to, {0.44f, 0.16f, -0.03f}));

    // Lute: one string at x -0.028, and one peg at (-0.09, T, f - 0.035).
    const auto lute = buildTraditional(kit, "", 1);
    const auto [s0, s1] = rodEnds(lute->childNode("traditional.string.0"));
    EXPECT_NEAR(s0.x(), -0.028, 1e-6);
    // The string ends 0.14 above the top of the neck, which starts at 0.56 and is 0.6 long: 1.30
    // in all.
    EXPECT_NEAR(s1.y(), 0.56 + 0.6 + 0.14, 1e-5);
    // The pegs are looked up by their exact box size, so resizing them in the model means changing
    // the sizes here too.
    const auto pegs = boxesOfSize(*lute, 0.04f, 0.018f, 0.025f);
    ASSERT_EQ(pegs.size(), 1);
    // T is 0.56 + 0.6 = 1.16, and f is half the body depth of 0.15 plus 0.01, or 0.085, which puts
    // the peg at z 0.05.
    EXPECT_TRUE(near3(pegs.front()->position, {-0.09f, 1.16f, 0.05f}));
}

// Pegs follow the string count up to twelve; the strings themselves go on, so 16 strings have 12
// pegs.
TEST(Stage3DTraditionalStrings, LutePegsClimbInPairsAndStopAtTwelve)
{
    Stage3DModels kit;
    for (const auto& [strings, pegCount] : {std::pair{16, 12}, {6, 6}, {3, 3}}) {
        const auto lute = buildTraditional(kit, "bouzouki", strings);
        const auto pegs = boxesOfSize(*lute, 0.04f, 0.018f, 0.025f);
        ASSERT_EQ(pegs.size(), pegCount) << strings;
        for (int k = 0; k < pegCount; ++k) {
            EXPECT_FLOAT_EQ(pegs[k]->position.x(), k % 2 == 0 ? -0.09f : 0.09f);
            // The integer division gives both pegs of a pair the same height: pegs 0 and 1 are at
            // 1.16, 2 and 3 at 1.185, and 10 and 11 at 1.285.
            EXPECT_NEAR(pegs[k]->position.y(), 1.16 + 0.025 * (k / 2), 1e-6);
        }
    }
}

// The extras hang on separate words in the variant, so they can add up.
TEST(Stage3DTraditionalStrings, BoxZithersGetBridgesLegsHammersAndChordBarsByVariant)
{
    struct Case {
        const char* variant;
        int blackBridges;
        int hammers;
        int legs;
        int chordBars;
        int movableBridges;
    };
    // "hammered-autoharp" gets the bridges, hammers and legs of the one and the twelve chord bars
    // of the other. The 13 movable bridges match the default string count of the long zithers, one
    // for each string.
    const Case cases[] = {
        {"hammered-dulcimer", 2, 2, 4, 0, 0},  {"qanun", 2, 2, 4, 0, 0},
        {"dulcimer", 0, 0, 0, 0, 0},           {"autoharp", 0, 0, 0, 12, 0},
        {"hammered-autoharp", 2, 2, 4, 12, 0}, {"koto", 0, 0, 0, 0, 13},
        {"guzheng", 0, 0, 0, 0, 13},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildTraditional(kit, c.variant);
        // These bridges are picked out by size alone; the legs below are likewise found by their
        // radius.
        const auto bridges = boxesOfSize(*n, 0.02f, 0.035f, 0.66f);
        EXPECT_EQ(bridges.size(), c.blackBridges) << c.variant;
        EXPECT_EQ(countNamed(*n, "zither.hammer"), c.hammers) << c.variant;
        const auto legs = cylindersOfRadius(*n, 0.024f);
        EXPECT_EQ(legs.size(), c.legs) << c.variant;
        EXPECT_EQ(indexedCount(*n, "autoharp.chord-bar."), c.chordBars) << c.variant;
        EXPECT_EQ(indexedCount(*n, "zither.bridge."), c.movableBridges) << c.variant;
    }
}

TEST(Stage3DTraditionalStrings, ZitherStringsShortenTowardsTheOuterEdgesExceptOnLongBodies)
{
    Stage3DModels kit;
    const auto dulcimer = buildTraditional(kit, "dulcimer"); // 18 strings
    // 0.3532 is half the length of an outermost string. Strings 0 and 17 are equal because the
    // shortening is symmetrical, and string 9, next to the middle, is nearly full length.
    EXPECT_NEAR(geometryOf(dulcimer->childNode("zither.string.0")).height, 2 * 0.3532, 1e-5);
    EXPECT_NEAR(geometryOf(dulcimer->childNode("zither.string.17")).height, 2 * 0.3532, 1e-5);
    EXPECT_GT(geometryOf(dulcimer->childNode("zither.string.9")).height, 0.86f);
    const auto koto = buildTraditional(kit, "koto");
    // On the long body even the outermost string keeps the full 0.88.
    EXPECT_NEAR(geometryOf(koto->childNode("zither.string.0")).height, 0.88, 1e-5);
}

TEST(Stage3DTraditionalStrings, KotoBridgesKeepTheirStepAndRunPastTheBodyWithManyStrings)
{
    Stage3DModels kit;
    const auto twenty = buildTraditional(kit, "koto", 20);
    // The bridges are 0.015 apart from -0.14 on, whatever the count: number 19 is at -0.14 + 0.285
    // = 0.145 and number 95 at 1.285. Fitting the step to the count would move both.
    EXPECT_NEAR(twenty->childNode("zither.bridge.19")->position.x(), 0.145, 1e-6);
    const auto many = buildTraditional(kit, "koto", 96);
    EXPECT_NEAR(many->childNode("zither.bridge.95")->position.x(), 1.285, 1e-5);
    EXPECT_EQ(geometryOf(many->childNode("zither.bridge.0")).shape, Scene3DShape::cone);
}

// Both variants share the body part. The pedal steel's is raised by 0.7 and gains legs and pedals.
TEST(Stage3DTraditionalStrings, PedalSteelStandsOnLegsWithPedalsAndLapSteelLiesFlat)
{
    Stage3DModels kit;
    const auto lap = buildTraditional(kit, "lap-steel");
    EXPECT_FLOAT_EQ(lap->childNode("steel-guitar.body")->position.y(), 0.08f);
    EXPECT_EQ(indexedCount(*lap, "steel-guitar.pedal."), 0);
    const auto pedal = buildTraditional(kit, "pedal-steel");
    EXPECT_FLOAT_EQ(pedal->childNode("steel-guitar.body")->position.y(), 0.78f);
    EXPECT_EQ(indexedCount(*pedal, "steel-guitar.pedal."), 3);
    const auto legs = cylindersOfRadius(*pedal, 0.019f);
    EXPECT_EQ(legs.size(), 4);
    const auto frets = boxesOfSize(*pedal, 0.004f, 0.004f, 0.28f);
    EXPECT_EQ(frets.size(), 14);
}

// The repeated parts here are those of the default six strings, with one tuning peg for each.
TEST(Stage3DTraditionalStrings, HurdyGurdyHasItsKeysPegsWheelAndCrank)
{
    Stage3DModels kit;
    const auto n = buildTraditional(kit, "hurdy-gurdy");
    EXPECT_EQ(indexedCount(*n, "hurdy-gurdy.key."), 12);
    EXPECT_EQ(indexedCount(*n, "hurdy-gurdy.tuning-peg."), 6);
    // Both soundholes carry the same name without an index, so they are counted by the full name.
    EXPECT_EQ(countNamed(*n, "hurdy-gurdy.soundhole"), 2);
    for (const char* part : {"hurdy-gurdy.keybox", "hurdy-gurdy.short-pegbox", "hurdy-gurdy.rosined-wheel",
                             "hurdy-gurdy.wheel-cover", "hurdy-gurdy.bridge", "hurdy-gurdy.crank-shaft",
                             "hurdy-gurdy.crank-arm", "hurdy-gurdy.crank-handle"})
        EXPECT_EQ(countNamed(*n, part), 1) << part;
    EXPECT_TRUE(near3(n->childNode("hurdy-gurdy.tuning-peg.5")->position, {-0.41f, 0.205f, 0.065f}));
    // The flat soundbox lies on the floor: its outline's y runs towards -z.
    const Scene3DNode* box = n->childNode("hurdy-gurdy.soundbox");
    // The outline is drawn in x and y, so the box has to be turned about x to lie flat. Turning it
    // the other way would send y to +z and mirror the outline.
    EXPECT_TRUE(near3(box->orientation.rotatedVector({0, 1, 0}), {0, 0, -1}));
    const auto dulcimer = buildTraditional(kit, "mountain-dulcimer");
    EXPECT_EQ(countNamed(*dulcimer, "dulcimer.soundhole"), 4);
    EXPECT_EQ(boxesOfSize(*dulcimer, 0.003f, 0.004f, 0.09f).size(), 16);
}

// One row per combination of body, neck and extras, so a change to one variant that leaks into
// another shows up here.
TEST(Stage3DTraditionalStrings, LuteVariantsSetBodyNeckAndExtras)
{
    struct Case {
        const char* variant;
        float depth;    // body extrusion depth (0: the banjo drum)
        float neck;     // neck length
        float hole;     // soundhole radius, 0 for none
        int rosettes;   // black discs of radius 0.037
        int frets;      // pipa frets
        int sidePegs;   // sitar side pegs
        bool coneCover; // resonator
    };
    // "Oud" with a capital gets the plain lute values, so these comparisons keep letter case.
    // "resonator-banjo" shows that the cone cover is added independently of the body: it has the
    // banjo drum and the cover together.
    const Case cases[] = {
        {"", 0.15f, 0.6f, 0.068f, 0, 0, 0, false},
        {"mandolin", 0.15f, 0.6f, 0.068f, 0, 0, 0, false},
        {"oud", 0.28f, 0.43f, 0.068f, 2, 0, 0, false},
        {"Oud", 0.15f, 0.6f, 0.068f, 0, 0, 0, false},
        {"sitar", 0.15f, 0.79f, 0.068f, 0, 0, 10, false},
        {"pipa", 0.15f, 0.43f, 0, 0, 14, 0, false},
        {"guitarron", 0.28f, 0.32f, 0.068f, 0, 0, 0, false},
        {"balalaika", 0.15f, 0.6f, 0.055f, 0, 0, 0, false},
        {"shamisen", 0.15f, 0.79f, 0, 0, 0, 0, false},
        {"banjo", 0, 0.6f, 0, 0, 0, 0, false},
        {"resonator-guitar", 0.15f, 0.6f, 0.068f, 0, 0, 0, true},
        {"dobro", 0.15f, 0.6f, 0.068f, 0, 0, 0, true},
        {"resonator-banjo", 0, 0.6f, 0, 0, 0, 0, true},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildTraditional(kit, c.variant);
        const Scene3DNode* body = n->childNode("traditional.resonant-body");
        if (c.depth > 0) {
            ASSERT_NE(body, nullptr) << c.variant;
            // An extrusion keeps its depth in the geometry's length.
            EXPECT_FLOAT_EQ(geometryOf(body).length, c.depth) << c.variant;
            EXPECT_EQ(colourOf(body),
                      QLatin1String(c.variant) == QLatin1String("shamisen") ? kit.ivory : kit.wood);
            EXPECT_EQ(countNamed(*n, "banjo.membrane"), 0);
        } else {
            // The banjo has no extruded body at all. Its drum is recognised by the membrane and by
            // sixteen thin cylinders of radius 0.008.
            EXPECT_EQ(body, nullptr) << c.variant;
            EXPECT_EQ(countNamed(*n, "banjo.membrane"), 1) << c.variant;
            EXPECT_EQ(cylindersOfRadius(*n, 0.008f).size(), 16);
        }
        EXPECT_FLOAT_EQ(geometryOf(n->childNode("traditional.neck")).height, c.neck) << c.variant;
        const Scene3DNode* hole = n->childNode("traditional.soundhole");
        // The soundhole must be missing, not just have radius zero, when the table says 0.
        EXPECT_EQ(hole != nullptr, c.hole > 0) << c.variant;
        if (hole) {
            EXPECT_FLOAT_EQ(geometryOf(hole).radius, c.hole) << c.variant;
        }
        EXPECT_EQ(cylindersOfRadius(*n, 0.037f).size(), c.rosettes) << c.variant;
        EXPECT_EQ(boxesOfSize(*n, 0.18f, 0.018f, 0.018f).size(), c.frets) << c.variant;
        EXPECT_EQ(boxesOfSize(*n, 0.045f, 0.015f, 0.025f).size(), c.sidePegs) << c.variant;
        EXPECT_EQ(countNamed(*n, "resonator.cone-cover"), c.coneCover ? 1 : 0) << c.variant;
        // The front face lies half the depth plus 0.01 from the centre: 0.085 for a depth of 0.15
        // and 0.15 for the oud's 0.28. The banjo has no depth of its own and uses 0.15, so its
        // bridge is at 0.1 like that of the plain lute.
        const float front = (c.depth > 0 ? c.depth : 0.15f) / 2 + 0.01f;
        EXPECT_NEAR(n->childNode("traditional.bridge")->position.z(), front + 0.015f, 1e-6) << c.variant;
    }
}

// The profiles ask for 3 and 7 strings to show that these two models keep their fixed parts
// whatever the count.
TEST(Stage3DTraditionalStrings, KoraAndErhuHaveTheirFixedParts)
{
    Stage3DModels kit;
    const auto kora = buildTraditional(kit, "kora", 3);
    EXPECT_EQ(countNamed(*kora, "kora.handle"), 2);
    // The gourd is flattened to 0.6 along z by the node's scale, not by its geometry.
    EXPECT_EQ(kora->childNode("kora.gourd")->scale, QVector3D(1, 1, 0.6f));
    // The fan rises from the bridge to the neck, shortest string first.
    EXPECT_LT(geometryOf(kora->childNode("kora.string.0")).height,
              geometryOf(kora->childNode("kora.string.20")).height);
    // The last string runs from the bridge up to the neck, about 0.97 long.
    const auto [low, high] = rodEnds(kora->childNode("kora.string.20"));
    EXPECT_TRUE(near3(low, {0.12f, 0.33f, 0.26f}));
    EXPECT_TRUE(near3(high, {0.15f, 1.27f, 0.025f}));

    const auto erhu = buildTraditional(kit, "erhu", 7);
    for (const char* part : {"erhu.resonator", "erhu.neck", "erhu.bow"})
        EXPECT_EQ(countNamed(*erhu, part), 1) << part;
    const auto pegs = cylindersOfRadius(*erhu, 0.017f);
    ASSERT_EQ(pegs.size(), 2);
    // The pegs come back in the order they were added, the lower one first and the other 0.09
    // above it.
    EXPECT_FLOAT_EQ(pegs[0]->position.y(), 1.0f);
    EXPECT_FLOAT_EQ(pegs[1]->position.y(), 1.09f);
}

} // namespace
} // namespace rivora
