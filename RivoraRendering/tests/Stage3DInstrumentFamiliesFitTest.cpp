// Every model of the string, harp, wind, percussion, electronic and DJ
// families through the instrument dispatcher: named after its variant,
// fitted inside its footprint, standing on y 0 at the profile's height, and
// made only of primitives with finite, non-negative sizes.

#include "InstrumentModelFixtures.h"

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Builds instrument models from a table of family and variant pairs and checks the finished tree
// for its fit, its name and usable sizes. everyModel supplies the pairs, buildInstrument turns
// each into a fitted node tree, and badPrimitive walks that tree looking for a broken size. A
// second pass takes profiles from the catalogue instead of the table. The remaining tests pin down
// which names are refused, the limits on bowed strings and the cello's contact with the floor. A
// case asks for 0 items and 0 strings unless its row sets them.
struct FamilyCase {
    const char* family;
    const char* variant;
    qint64 count = 0;
    qint64 strings = 0;
};

QList<FamilyCase> everyModel()
{
    QList<FamilyCase> cases;
    const char* traditional[] = {"hurdy-gurdy",
                                 "mountain-dulcimer",
                                 "hammered-dulcimer",
                                 "dulcimer",
                                 "autoharp",
                                 "qanun",
                                 "koto",
                                 "guzheng",
                                 "kora",
                                 "erhu",
                                 "lap-steel",
                                 "pedal-steel",
                                 "",
                                 "oud",
                                 "sitar",
                                 "pipa",
                                 "guitarron",
                                 "balalaika",
                                 "shamisen",
                                 "banjo",
                                 "dobro",
                                 "bouzouki"};
    for (const char* v : traditional) {
        cases.append(FamilyCase{"instrument.traditional-strings", v});
        // Each traditional variant runs twice, once with strings left at 0 and once asking for 96,
        // so the 22 names give 44 cases. The fit and the size checks must hold for both, which
        // catches spacing or thickness that breaks down at a large number.
        cases.append(FamilyCase{"instrument.traditional-strings", v, 0, 96});
    }
    for (const char* v :
         {"violin", "cello", "double-bass", "electric-violin", "electric-cello", "viola-da-gamba"})
        cases.append(FamilyCase{"instrument.bowed", v, 0, 5});
    for (const char* v : {"lever-harp", "concert-harp", ""})
        cases.append(FamilyCase{"instrument.harp", v});
    for (const char* v :
         {"ewi-controller", "bassoon",       "sousaphone", "euphonium",  "baritone-horn", "tuba",
          "trombone",       "bass-trombone", "trumpet",    "cornet",     "flugelhorn",    "pan-flute",
          "contrabassoon",  "flute",         "alto-flute", "bass-flute", "tin-whistle",   "low-whistle",
          "quena",          "bansuri",       "shakuhachi", "duduk",      "zurna",         "english-horn"})
        cases.append(FamilyCase{"instrument.wind", v});
    for (const char* v : {"single-conga",
                          "quinto-conga",
                          "tumba-conga",
                          "atabaque",
                          "surdo",
                          "repinique",
                          "tamborim",
                          "alfaia",
                          "tantan",
                          "darbuka",
                          "dhol",
                          "mridangam",
                          "dunun-set",
                          "bodhran",
                          "bendir",
                          "riq",
                          "brazilian-pandeiro",
                          "udu",
                          "ghatam",
                          "berimbau",
                          "cylinder-shaker",
                          "rainstick",
                          "egg-shaker",
                          "maracas",
                          "claves",
                          "cabasa",
                          "cowbell",
                          "agogo",
                          "woodblock",
                          "jam-block",
                          "temple-blocks",
                          "guiro",
                          "reco-reco",
                          "triangle",
                          "castanets",
                          "mark-tree-chimes",
                          "vibraslap",
                          "washboard",
                          "flexatone",
                          "kalimba",
                          "mbira",
                          "steel-tongue-drum",
                          "mounted-percussion-rack",
                          "percussion-table-with-instruments"})
        cases.append(FamilyCase{"instrument.percussion", v});
    // These share their family with the keyboards, organs and pianos, whose variants are covered
    // in Stage3DKeyboardModelsTest.cpp.
    for (const char* v : {"theremin", "concertina", "bandoneon", "accordion", "desktop-synthesizer",
                          "modular-synthesizer-case", "drum-machine", "groovebox", "clip-launch-grid"})
        cases.append(FamilyCase{"instrument.keys", v});
    for (const char* v : {"media-player-cdj", "dj-mixer-2ch", "standalone-dj-system", "turntable-dj-rig",
                          "four-player-dj-rig", "two-player-dj-rig"})
        cases.append(FamilyCase{"instrument.dj", v, 4});
    return cases;
}

bool finiteAndNotNegative(float value)
{
    // Positive infinity satisfies value >= 0, so the comparison alone would let it through; NaN
    // fails both tests. Zero passes, so a size left at 0 is no error.
    return std::isfinite(value) && value >= 0;
}

// The first primitive below `node` with a NaN, infinite or negative size.
const Scene3DNode* badPrimitive(const Scene3DNode& node)
{
    // The walk is depth first and tests a child before that child's own children, so the result is
    // the first bad node in tree order. The geometry of the starting node itself is not looked at.
    // The returned pointer refers into the tree and is valid only as long as the tree lives.
    for (const auto& child : node.children()) {
        if (const auto& g = child->geometry) {
            // All eight sizes are tested whatever the shape is, so a builder must leave finite,
            // non-negative values even in the fields its shape does not use.
            for (const float size : {g->width, g->height, g->length, g->chamferRadius, g->radius,
                                     g->topRadius, g->bottomRadius, g->pipeRadius})
                if (!finiteAndNotNegative(size)) return child.get();
        }
        if (const Scene3DNode* bad = badPrimitive(*child)) return bad;
    }
    return nullptr;
}

TEST(Stage3DInstrumentFamilies, EveryModelIsFittedToItsFootprintAndStandsOnTheFloor)
{
    Stage3DModels kit;
    for (const FamilyCase& c : everyModel()) {
        // The string request is part of the label because traditional variants appear twice:
        // "instrument.traditional-strings / kora / 96" tells the second run from the first.
        const std::string what =
            std::string(c.family) + " / " + c.variant + " / " + std::to_string(c.strings);
        const double height = 1.3;
        const BuiltInstrument b =
            buildInstrument(kit, modelProfile(c.family, c.variant, height, c.count, c.strings));
        expectFitted(b, height, what);
        // The checks below dereference the model. Moving on to the next case, rather than
        // asserting, keeps one missing model from hiding the results of the others.
        if (!b.model) continue;
        EXPECT_EQ(b.model->name, QStringLiteral("instrument.") + QLatin1String(c.variant)) << what;
        const Scene3DNode* bad = badPrimitive(*b.model);
        EXPECT_EQ(bad, nullptr) << what << ": " << (bad ? bad->name.toStdString() : std::string());
    }
}

TEST(Stage3DInstrumentFamilies, TheCataloguesProfilesOfTheseFamiliesAllGetAFittedModel)
{
    // Families are compared whole, and instrument.keys is not listed, so the catalogue's keyboards
    // are passed over here.
    const QStringList families = {
        "instrument.traditional-strings", "instrument.bowed", "instrument.harp", "instrument.wind",
        "instrument.percussion",          "instrument.dj"};
    Stage3DModels kit;
    int built = 0;
    for (const StageSymbolProfile& profile : StageCatalogExpansion::profiles()) {
        if (!families.contains(profile.family)) continue;
        expectFitted(buildInstrument(kit, profile), profile.height, profile.assetID.toStdString());
        ++built;
    }
    // Without this the test would pass having checked nothing if the catalogue held no profile of
    // the listed families.
    EXPECT_GT(built, 0);
}

TEST(Stage3DInstrumentFamilies, ProfilesTheseFamiliesDoNotKnowAnswerNothing)
{
    // Names must match whole and in case: "Tuba" is not "tuba", "conga" is not "single-conga", and
    // "drum-machine-2" is not cut back to "drum-machine". The last two rows apply the same rule to
    // the family.
    const FamilyCase cases[] = {
        {"instrument.wind", ""},
        {"instrument.wind", "Tuba"},
        {"instrument.wind", "saxophone"},
        {"instrument.percussion", "conga"},
        {"instrument.percussion", "pandeiro"},
        {"instrument.percussion", "Surdo"},
        {"instrument.keys", "drum-machine-2"},
        {"instrument.keys", "Theremin"},
        {"instrument.Percussion", "surdo"},
        {"instrument.traditional", "kora"},
    };
    Stage3DModels kit;
    for (const FamilyCase& c : cases) {
        // A new parent for each case makes leftovers visible: a refusal must give a false result
        // and also leave no child behind.
        Scene3DNode parent(QStringLiteral("item"));
        EXPECT_FALSE(kit.addInstrumentModel(&parent, modelProfile(c.family, c.variant)))
            << c.family << c.variant;
        EXPECT_TRUE(parent.children().empty()) << c.family << " / " << c.variant;
    }
}

TEST(Stage3DInstrumentFamilies, BowedStringsGetAtLeastFourAndAtMostEightStrings)
{
    // Requests are clamped to the range 4 to 8, so 3 gives 4 and 9 gives 8. The largest qint64
    // guards the order of the steps: cut down to 32 bits before clamping it would become -1 and
    // draw 4 strings instead of 8.
    const std::pair<qint64, int> cases[] = {{0, 4}, {-9, 4}, {3, 4},
                                            {4, 4}, {5, 5},  {6, 6},
                                            {8, 8}, {9, 8},  {std::numeric_limits<qint64>::max(), 8}};
    Stage3DModels kit;
    for (const auto& [strings, drawn] : cases) {
        const BuiltInstrument b =
            buildInstrument(kit, modelProfile("instrument.bowed", "cello", 1.2, 0, strings));
        ASSERT_NE(b.model, nullptr) << strings;
        EXPECT_EQ(indexedCount(*b.model, "bowed.string."), drawn) << strings;
    }
}

TEST(Stage3DInstrumentFamilies, TheCelloStandsOnItsEndpin)
{
    Stage3DModels kit;
    const BuiltInstrument b = buildInstrument(kit, modelProfile("instrument.bowed", "cello", 1.2));
    ASSERT_NE(b.model, nullptr);
    const Scene3DNode* endpin = b.model->childNode("bowed.endpin");
    const auto box = endpin->boundingBox();
    ASSERT_TRUE(box);
    // The endpin's lowest point is the model's: after the fit it touches y 0.
    const QMatrix4x4 toParent = b.model->localTransform() * endpin->localTransform();
    // The product applies the endpin's transform first and the model's second, taking a corner
    // from the endpin's space to the parent's. Two opposite corners are enough to find the lowest
    // y as long as the rotations are quarter turns, which keep the box aligned with the axes;
    // taking the minimum covers a turn that swaps top and bottom.
    EXPECT_NEAR(std::min(toParent.map(box->first).y(), toParent.map(box->second).y()), 0, 2e-3);
}

} // namespace
} // namespace rivora
