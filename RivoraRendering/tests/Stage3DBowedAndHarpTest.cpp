// The violin family with its bow, and the pedal and lever harps.

#include "InstrumentModelFixtures.h"
#include "InstrumentPartsFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// A failed build is recorded but does not stop the test; the node is returned either way.
std::unique_ptr<Scene3DNode> buildBowed(Stage3DModels& kit, const QString& variant, int strings)
{
    auto n = modelNode();
    EXPECT_TRUE(kit.addBowedStringsModel(n.get(), variant, strings));
    return n;
}

// Strings are spread evenly from x -0.023 to 0.023, so string i of n lies at -0.023 + 0.046 * i /
// (n - 1). With four strings the step is 0.0153333, which puts string 1 at -0.0076667. A single
// string has no step to divide by and stays at the left end; zero and negative counts draw
// nothing.
TEST(Stage3DBowedStrings, StringsSpanTheFingerboardAndStopAtEight)
{
    struct Case {
        int strings;
        QList<float> xs; // every drawn string, in order
    };
    const Case cases[] = {
        {4, {-0.023f, -0.0076667f, 0.0076667f, 0.023f}},
        {5, {-0.023f, -0.0115f, 0, 0.0115f, 0.023f}},
        {1, {-0.023f}},
        {0, {}},
        {-7, {}},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildBowed(kit, "violin", c.strings);
        // Stops here on a wrong count, because the loop below looks up each expected string by its
        // index and takes its ends.
        ASSERT_EQ(indexedCount(*n, "bowed.string."), c.xs.size()) << c.strings;
        for (qsizetype i = 0; i < c.xs.size(); ++i) {
            const auto [bottom, top] = rodEnds(n->childNode(QStringLiteral("bowed.string.%1").arg(i)));
            EXPECT_NEAR(bottom.x(), c.xs[i], 1e-6) << c.strings << " string " << i;
            EXPECT_NEAR(bottom.y(), 0.14, 1e-6);
            EXPECT_NEAR(top.y(), 1.01, 1e-6);
        }
    }
    // The largest int is included so that a count must be limited before it drives a loop or any
    // arithmetic.
    for (const int many : {8, 9, 40, std::numeric_limits<int>::max()}) {
        const auto n = buildBowed(kit, "cello", many);
        EXPECT_EQ(indexedCount(*n, "bowed.string."), 8) << many;
        // The step has to come from the eight strings drawn, not the number asked for: with 40
        // asked for, a step of 0.046 / 39 would leave string 7 at about -0.0147 instead of at the
        // right end.
        EXPECT_NEAR(rodEnds(n->childNode("bowed.string.7")).first.x(), 0.023, 1e-6);
    }
}

// Variant matching is case-sensitive: the capitalised names fall back to the plain acoustic body
// without frets. The electric choice and the endpin are independent of each other, as the electric
// cello has both. An empty variant still builds a complete instrument.
TEST(Stage3DBowedStrings, VariantsSwapTheBodyAddFretsAndTheEndpin)
{
    struct Case {
        const char* variant;
        bool electric;
        bool frets;
        bool endpin;
    };
    const Case cases[] = {
        {"violin", false, false, false},
        {"viola-da-gamba", false, true, false},
        {"viola-da-gamba-7", false, false, false}, // the fret test is exact
        {"Viola-da-gamba", false, false, false},
        {"cello", false, false, true},
        {"double-bass", false, false, true},
        {"electric-violin", true, false, false},
        {"electric-cello", true, false, true},
        {"Electric-violin", false, false, false},
        {"", false, false, false},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildBowed(kit, c.variant, 4);
        EXPECT_EQ(countNamed(*n, "bowed.resonant-body"), c.electric ? 0 : 1) << c.variant;
        EXPECT_EQ(countNamed(*n, "bowed.f-hole"), c.electric ? 0 : 2) << c.variant;
        EXPECT_EQ(countNamed(*n, "bowed.open-frame"), c.electric ? 2 : 0) << c.variant;
        EXPECT_EQ(countNamed(*n, "bowed.electric-core"), c.electric ? 1 : 0) << c.variant;
        // Found by radius and not by name, so another cylinder of radius 0.022 in the model would
        // upset this count. The same holds for the pegs at 0.019 below.
        const auto frame = cylindersOfRadius(*n, 0.022f);
        EXPECT_EQ(frame.size(), c.electric ? 8 : 0) << c.variant;
        EXPECT_EQ(indexedCount(*n, "gamba.tied-fret."), c.frets ? 7 : 0) << c.variant;
        EXPECT_EQ(countNamed(*n, "bowed.endpin"), c.endpin ? 1 : 0) << c.variant;
        // Every variant keeps the bow, scroll, bridge and four pegs.
        for (const char* part : {"bowed.bow-stick", "bowed.bow-hair", "bowed.scroll", "bowed.bridge",
                                 "bowed.fingerboard", "bowed.tailpiece"})
            EXPECT_EQ(countNamed(*n, part), 1) << c.variant << " " << part;
        const auto pegs = cylindersOfRadius(*n, 0.019f);
        EXPECT_EQ(pegs.size(), 4) << c.variant;
    }
}

TEST(Stage3DBowedStrings, TheEndpinReachesBelowTheBodyAndTheScrollStandsUpright)
{
    Stage3DModels kit;
    const auto cello = buildBowed(kit, "cello", 4);
    // The lower end comes first in the pair, as it does for the strings; swapping the two would
    // make both checks fail.
    const auto [tip, top] = rodEnds(cello->childNode("bowed.endpin"));
    EXPECT_NEAR(tip.y(), -0.08, 1e-6);
    EXPECT_NEAR(top.y(), 0.1, 1e-6);
    const Scene3DNode* scroll = cello->childNode("bowed.scroll");
    EXPECT_EQ(geometryOf(scroll).shape, Scene3DShape::torus);
    EXPECT_EQ(geometryOf(scroll).radialSegments, 32);
    EXPECT_EQ(geometryOf(scroll).pipeSegments, 6);
    // The torus is turned so that its local y axis points along z, which stands the ring up
    // instead of leaving it flat.
    EXPECT_TRUE(near3(scroll->orientation.rotatedVector({0, 1, 0}), {0, 0, 1}));
    const auto gamba = buildBowed(kit, "viola-da-gamba", 6);
    // Frets are numbered from 0, so number 6 is the last of the seven.
    EXPECT_FLOAT_EQ(geometryOf(gamba->childNode("gamba.tied-fret.6")).chamferRadius, 0);
}

TEST(Stage3DHarp, PedalAndLeverHarpsShareBaseAndStrings)
{
    Stage3DModels kit;
    for (const bool lever : {false, true}) {
        auto n = modelNode();
        EXPECT_TRUE(kit.addHarpModel(n.get(), lever));
        EXPECT_EQ(countNamed(*n, "harp.pedal-base"), 1);
        EXPECT_EQ(indexedCount(*n, "harp.string."), 32);
        // Every seventh string from 0 on has the shell colour. Among 32 strings these are 0, 7,
        // 14, 21 and 28, which accounts for all five parts, so no other part of either harp may
        // use that colour.
        EXPECT_EQ(partsWhere(*n, [&kit](const Scene3DNode& p) { return colourOf(&p) == kit.shell; }).size(),
                  5);
        for (const int i : {0, 7, 14, 21, 28})
            EXPECT_EQ(colourOf(n->childNode(QStringLiteral("harp.string.%1").arg(i))), kit.shell) << i;
        EXPECT_EQ(colourOf(n->childNode("harp.string.1")), kit.ivory);
        // The longest string first, about 1.49, the shortest last.
        EXPECT_NEAR(geometryOf(n->childNode("harp.string.0")).height, 1.49, 0.01);
        EXPECT_NEAR(geometryOf(n->childNode("harp.string.31")).height, 0.06, 0.01);
        EXPECT_EQ(indexedCount(*n, "harp.pedal."), lever ? 0 : 7);
        EXPECT_EQ(indexedCount(*n, "harp.sharping-lever."), lever ? 18 : 0);
        // Looks up the highest index, 17 of 18 levers or 6 of 7 pedals, so the numbering must
        // start at 0 and have no gaps.
        EXPECT_EQ(countNamed(*n, lever ? "harp.sharping-lever.17" : "harp.pedal.6"), 1);
    }
    // The loop has already checked the return values and counts, so the builds from here on only
    // serve to read positions. The first and last pedals mirror each other about x = 0 at the same
    // height and depth.
    auto pedal = modelNode();
    kit.addHarpModel(pedal.get(), false);
    EXPECT_TRUE(near3(pedal->childNode("harp.pedal.0")->position, {-0.27f, 0.055f, 0.33f}));
    EXPECT_TRUE(near3(pedal->childNode("harp.pedal.6")->position, {0.27f, 0.055f, 0.33f}));
    auto lever = modelNode();
    kit.addHarpModel(lever.get(), true);
    EXPECT_TRUE(near3(lever->childNode("harp.sharping-lever.17")->position, {0.33f, 1.23f, 0.04f}));
}

} // namespace
} // namespace rivora
