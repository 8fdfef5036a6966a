/*
 * Checks the rules that decide how catalogue symbols are found by search, turned towards the
 * audience and given a support height. Small helpers look up built-in symbols by name or build
 * custom ones, so a rule can be tried both on the real catalogue and on a chosen identifier and
 * shape. Searches run through the descriptor itself or, where aliases matter, through the
 * catalogue rules with a parsed query. The rotation tests build on each other: default rotations
 * per edge, then their differences, then those differences applied to plot items.
 */
#include <RivoraCatalog/SymbolCatalog.h>

#include "CatalogIndex.h"
#include "CatalogRules.h"

#include <gtest/gtest.h>

#include <QSet>

namespace rivora {
namespace {

// Returns the first symbol with exactly this name. A missing name records a non-fatal failure and
// yields the first symbol, so the calling test keeps running. The returned reference relies on the
// built-in list outliving the call.
const SymbolDescriptor& named(const QString& name)
{
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn())
        if (d.name == name) return d;
    ADD_FAILURE() << "no symbol named " << qPrintable(name);
    return SymbolCatalog::builtIn().first();
}

QSet<QString> namesMatching(const QString& search)
{
    QSet<QString> names;
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn())
        if (d.matches(search)) names.insert(d.name);
    return names;
}

// The name doubles as the default label. The default identifier and the speaker shape trigger no
// support height, so a test sees only the rule it sets up through its own arguments.
SymbolDescriptor custom(const QString& name, const QString& id = QStringLiteral("tvl.test.custom.v1"),
                        BuiltInSymbolShape shape = BuiltInSymbolShape::speaker)
{
    return SymbolDescriptor{id, name, SymbolCategory::utility, PlotItemKind::custom, shape, {500, 500}, name};
}

// Searches with an explicit alias list, which SymbolDescriptor::matches does not take.
bool matches(const SymbolDescriptor& d, const QString& search, const QStringList& aliases = {})
{
    return catalogrules::matches(d, catalogtext::SearchQuery(search), aliases);
}

// ---- Search ---------------------------------------------------------------------

TEST(SymbolSearchTest, CatalogueSearches)
{
    struct Case {
        QString search;
        QString name;
        bool expected;
    };
    const Case cases[] = {
        {"vocal mic", "Lead Vocal Mic", true},
        {"VOCAL", "Lead Vocal Mic", true},
        {"mic vocal", "Lead Vocal Mic", true},
        {"vocal zzz", "Lead Vocal Mic", false},
        // Short tokens must be whole words.
        {"di", "DI Box", true},
        {"di", "Passive DI", true},
        {"DI", "Audio Multicore", false},
        {"dis", "Clock Display", true},
        {"dj", "DJ Table", true},
        {"d", "DJ Table", false},
        {"2", "Drum Riser 2x2m", false},
        {"4x2", "Drum Riser 2.4x2.4m", true},
        {"4", "Drum Riser 2.4x2.4m", false},
        {"2", "Drum Riser 2.4x2.4m", true},
        {"x", "Drum Riser 2.4x2.4m", false},
        // Longer tokens may sit inside a word, or across words.
        {"ead voc", "Lead Vocal Mic", true},
        {"hi-hat", "Hi-Hat Mic", true},
        // The category title is part of what is searched.
        {"staging", "Stool", true},
        {"utility", "Stool", false},
        // Case and diacritics are ignored.
        {QStringLiteral("V\u00D3CAL"), "Lead Vocal Mic", true},
        {QStringLiteral("vo\u0301cal"), "Lead Vocal Mic", true},
        {QStringLiteral("D\u00CF"), "DI Box", true},
        {QStringLiteral("\u00D0J"), "DJ Table", false},
        // Any Unicode white space separates tokens.
        {QStringLiteral("vocal\u00A0mic"), "Lead Vocal Mic", true},
        {QStringLiteral("mic\u2003\u2028vocal\n"), "Lead Vocal Mic", true},
        {"", "Lead Vocal Mic", true},
        {" \t\n ", "Stool", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(named(c.name).matches(c.search), c.expected)
            << qPrintable(c.search) << " against " << qPrintable(c.name);
}

TEST(SymbolSearchTest, WholeCatalogueResults)
{
    // Comparing whole sets also catches unwanted extra hits, which checks on single symbols would
    // miss.
    EXPECT_EQ(namesMatching("iem rack"), (QSet<QString>{"Wireless IEM Rack", "IEM Rack"}));
    EXPECT_EQ(namesMatching("rack IEM"), namesMatching("iem rack"));
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn())
        EXPECT_TRUE(d.matches("   ")) << qPrintable(d.name);
    EXPECT_TRUE(namesMatching("vocal nothing-like-this").isEmpty());

    // Every symbol of the audio section is found through its title.
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn())
        if (d.category == SymbolCategory::audio) {
            EXPECT_TRUE(d.matches("audio")) << qPrintable(d.name);
        }
    // The title "Audio" itself contains "di". If short tokens could match inside words, this
    // search would return the whole audio section.
    const QSet<QString> di = namesMatching("di");
    EXPECT_TRUE(di.contains("DI Box"));
    EXPECT_TRUE(di.contains("Passive DI"));
    EXPECT_FALSE(di.contains("Audio Multicore"));
    EXPECT_FALSE(di.contains("Stereo Guitar Combo"));
}

TEST(SymbolSearchTest, DiacriticsAndCharactersOfOtherScripts)
{
    const SymbolDescriptor cafe = custom(QStringLiteral("Caf\u00E9 Cr\u00E8me Stand"));
    EXPECT_TRUE(matches(cafe, "cafe creme"));
    EXPECT_TRUE(matches(cafe, QStringLiteral("CAF\u00C9")));
    EXPECT_TRUE(matches(cafe, QStringLiteral("cafe\u0301")));
    // A name written with combining accents is found by composed text too.
    const SymbolDescriptor decomposed = custom(QStringLiteral("Cafe\u0301 Table \u00C9 Stand"));
    EXPECT_TRUE(matches(decomposed, QStringLiteral("caf\u00E9")));
    EXPECT_TRUE(matches(decomposed, QStringLiteral("\u00E9")));
    EXPECT_TRUE(matches(decomposed, "e"));
    EXPECT_FALSE(matches(decomposed, "f"));

    // A letter with a combining accent is one character: two of them make a
    // short token that must match a whole word.
    const SymbolDescriptor reflex = custom("Reflex Stand");
    // The token is three code units long but two characters. Counting code units would make it a
    // long token and find "ex" inside "Reflex". The next search folds to the four characters
    // "flex" and may match there.
    EXPECT_FALSE(matches(reflex, QStringLiteral("e\u0301x")));
    EXPECT_TRUE(matches(reflex, QStringLiteral("fle\u0301x")));
    const SymbolDescriptor ex = custom("Ex Stand");
    EXPECT_TRUE(matches(ex, QStringLiteral("E\u0301X")));

    // Letters that fold to several letters.
    const SymbolDescriptor street = custom(QStringLiteral("Stra\u00DFe Of\uFB01ce"));
    EXPECT_TRUE(matches(street, "STRASSE"));
    EXPECT_TRUE(matches(street, QStringLiteral("stra\u1E9Ee")));
    EXPECT_TRUE(matches(street, "office"));

    // Greek and Cyrillic fold their case as well.
    const SymbolDescriptor greek =
        custom(QStringLiteral("\u039C\u03B9\u03BA\u03C1\u03CC\u03C6\u03C9\u03BD\u03BF"));
    // The unaccented capital omicron in the search also has to match the accented small one in the
    // name.
    EXPECT_TRUE(matches(greek, QStringLiteral("\u03BC\u0399\u039A\u03A1\u039F")));
    const SymbolDescriptor cyrillic = custom(QStringLiteral("\u041F\u0443\u043B\u044C\u0442 \u041C\u0438"));
    EXPECT_TRUE(matches(cyrillic, QStringLiteral("\u043F\u0423\u041B")));
    // Two letters are a short token here too; it matches because it is the whole second word of
    // the name.
    EXPECT_TRUE(matches(cyrillic, QStringLiteral("\u043C\u0418")));
}

TEST(SymbolSearchTest, AliasesExtendWhatIsSearched)
{
    const SymbolDescriptor& kickMic = named("Kick In Mic");
    const SymbolDescriptor& wedge = named("Floor Wedge");
    EXPECT_FALSE(matches(wedge, "kick"));
    EXPECT_TRUE(matches(wedge, "kick", {"kick", "bd"}));
    EXPECT_TRUE(matches(wedge, "BD", {"kick", "bd"}));
    // Tokens may be satisfied from different sources: "wedge" comes from the name and "kick" from
    // the alias. In the next check no source supplies "snare", so the search fails.
    EXPECT_TRUE(matches(wedge, "wedge kick", {"kick"}));
    EXPECT_FALSE(matches(wedge, "wedge snare", {"kick"}));
    EXPECT_TRUE(matches(kickMic, "kick"));

    // Aliases come from the record of the symbol's identifier, new or not.
    StageSymbolProfile profile;
    profile.assetID = wedge.id;
    profile.isNew = false;
    profile.aliases = {"Monitorbox"};
    const StageProfileIndex index({profile});
    // The lookup result is dereferenced directly, which needs a record for this identifier; the
    // index was built from exactly that one.
    EXPECT_TRUE(matches(wedge, "monitorbox", index.find(wedge.id)->aliases));
}

// ---- Facing the audience ------------------------------------------------------------

constexpr AudienceEdge edges[] = {AudienceEdge::top, AudienceEdge::right, AudienceEdge::bottom,
                                  AudienceEdge::left};

TEST(SymbolFacingTest, DefaultRotationForEachAudienceEdge)
{
    struct Case {
        const char* name;
        double top, right, bottom, left;
    };
    // Unreversed symbols take 180, -90, 0 and 90 for top, right, bottom and left. Reversed artwork
    // adds 180 to each, giving 360, 90, 180 and 270. The sums are not reduced, so top is 360 and
    // not 0.
    const Case cases[] = {
        {"Floor Wedge", 180, -90, 0, 90},
        {"Performer", 180, -90, 0, 90},
        {"Lead Vocal Mic", 180, -90, 0, 90},
        {"Drum Kit", 360, 90, 180, 270},
        {"Grand Piano", 360, 90, 180, 270},
        {"Guitar Pedalboard", 360, 90, 180, 270},
        {"Clock Display", 360, 90, 180, 270},
        // Furniture and rigs turned by identifier.
        {"DJ Table", 360, 90, 180, 270},
        {"Laptop Stand", 360, 90, 180, 270},
        {"Tablet Stand", 360, 90, 180, 270},
        {"Instrument Workstation", 360, 90, 180, 270},
        // Keyboard stands share the riser shape with the laptop stand but face the plan.
        {"Keyboard Stand Single", 180, -90, 0, 90},
        // Symbols that do not turn.
        {"DI Box", 0, 0, 0, 0},
        {"Stool", 0, 0, 0, 0},
        {"IEM Pack", 0, 0, 0, 0},
        {"Small Table", 0, 0, 0, 0},
        {"Power Drop", 0, 0, 0, 0},
        {"Cable Ramp", 0, 0, 0, 0},
        {"Network Drop", 0, 0, 0, 0},
        {"Analog Stagebox", 0, 0, 0, 0},
        {"Drum Rug", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SymbolDescriptor& d = named(c.name);
        // The order must match the edges array, since both are read with the same index.
        const double expected[] = {c.top, c.right, c.bottom, c.left};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d.defaultRotation(edges[i]), expected[i])
                << c.name << " facing " << qPrintable(rawValue(edges[i]));
    }
}

TEST(SymbolFacingTest, FollowingAndCorrectionByShape)
{
    // Shapes that keep their rotation whichever edge the audience is on. A new shape counts as
    // following unless it is added here.
    const QSet<BuiltInSymbolShape> still{BuiltInSymbolShape::inEar,     BuiltInSymbolShape::diBox,
                                         BuiltInSymbolShape::stageBox,  BuiltInSymbolShape::powerDrop,
                                         BuiltInSymbolShape::cableRamp, BuiltInSymbolShape::networkNode,
                                         BuiltInSymbolShape::stool,     BuiltInSymbolShape::table};
    // Shapes whose artwork needs a half turn of correction.
    const QSet<BuiltInSymbolShape> reversed{
        BuiltInSymbolShape::drumKit,         BuiltInSymbolShape::jazzDrumKit,
        BuiltInSymbolShape::electronicDrums, BuiltInSymbolShape::percussion,
        BuiltInSymbolShape::keyboard,        BuiltInSymbolShape::grandPiano,
        BuiltInSymbolShape::uprightPiano,    BuiltInSymbolShape::organ,
        BuiltInSymbolShape::pedalboard,      BuiltInSymbolShape::display,
        BuiltInSymbolShape::musicStand};
    int following = 0;
    for (const BuiltInSymbolShape shape : allCases<BuiltInSymbolShape>()) {
        // The neutral identifier matches none of the identifier rules, so the results depend on
        // the shape alone.
        const SymbolDescriptor d = custom("Any", "tvl.test.any.v1", shape);
        EXPECT_EQ(d.followsAudienceOrientation(), !still.contains(shape)) << qPrintable(rawValue(shape));
        EXPECT_EQ(d.artworkFacingCorrectionDegrees(), reversed.contains(shape) ? 180 : 0)
            << qPrintable(rawValue(shape));
        following += d.followsAudienceOrientation() ? 1 : 0;
    }
    // The 63 shapes less the 8 still ones. The total also changes when a shape is added, which
    // prompts a decision on whether it follows.
    EXPECT_EQ(following, 55);

    // The identifier rules hold whatever the shape.
    const SymbolDescriptor djTable =
        custom("Any", "tvl.staging.furniture.dj-table.v1", BuiltInSymbolShape::stool);
    // The DJ table identifier overrides a shape that would stay still. The tablet stand identifier
    // below only adds the correction and leaves following to the shape.
    EXPECT_TRUE(djTable.followsAudienceOrientation());
    EXPECT_EQ(djTable.artworkFacingCorrectionDegrees(), 180);
    const SymbolDescriptor tablet =
        custom("Any", "tvl.backline.rig.tablet-stand.v1", BuiltInSymbolShape::diBox);
    EXPECT_FALSE(tablet.followsAudienceOrientation());
    EXPECT_EQ(tablet.artworkFacingCorrectionDegrees(), 180);
    // Following is decided first: with a shape that stays still the rotation is 0, although the
    // correction is 180.
    EXPECT_EQ(tablet.defaultRotation(AudienceEdge::top), 0);
}

TEST(SymbolFacingTest, RotationAdjustmentBetweenEveryPairOfEdges)
{
    // Rows: from; columns: to (top, right, bottom, left).
    const double following[4][4] = {
        {0, -270, -180, -90},
        {270, 0, 90, 180},
        {180, -90, 0, 90},
        {90, -180, -90, 0},
    };
    // An adjustment is the new default minus the old one. Top to right gives -90 - 180 = -270 for
    // the wedge and 90 - 360 = -270 for the drum kit. The correction cancels out, so one table
    // serves corrected and uncorrected symbols, and the result is not shortened to 90.
    for (const char* name : {"Floor Wedge", "Drum Kit", "DJ Table"}) {
        for (int from = 0; from < 4; ++from)
            for (int to = 0; to < 4; ++to) {
                const SymbolDescriptor& d = named(name);
                EXPECT_EQ(d.rotationAdjustment(edges[from], edges[to]), following[from][to])
                    << name << " " << from << "->" << to;
                // Turning by the adjustment lands on the new default rotation.
                EXPECT_EQ(d.defaultRotation(edges[from]) + d.rotationAdjustment(edges[from], edges[to]),
                          d.defaultRotation(edges[to]));
            }
    }
    for (const AudienceEdge from : edges)
        for (const AudienceEdge to : edges)
            EXPECT_EQ(named("Stool").rotationAdjustment(from, to), 0);
}

// Size and position get fixed non-zero values, so that comparing whole items would reveal a change
// to anything besides the rotation. Each call creates a fresh identifier, by which the tests
// recognise an item in the results.
PlotItem item(const QString& assetID, double rotation, const QString& label)
{
    PlotItem result;
    result.id = QUuid::createUuid();
    result.assetID = assetID;
    result.rotationDegrees = rotation;
    result.label = label;
    result.size = {900, 650};
    result.position = {120, -40};
    return result;
}

TEST(SymbolFacingTest, ReorientedItemsReturnsOnlyTheTurnedOnes)
{
    // Only the wedge, the drums and the DJ table can turn. The custom image and the unknown
    // version have no catalogue symbol, and the stool does not follow the audience, so these three
    // are left out of the result.
    const QList<PlotItem> items{
        item("tvl.audio.wedge.v1", 0, "Wedge"),
        item("3f79bb7b435b05321651daefd374cdc681dc06faa65e374e38337b88ca046dea", 10, "Custom image"),
        item("tvl.staging.stool.v1", 30, "Stool"),
        item("tvl.instrument.drums.v1", 350, "Drums"),
        item("tvl.audio.wedge.v2", 0, "Unknown version"),
        item("tvl.staging.furniture.dj-table.v1", 180, "DJ"),
    };
    for (const AudienceEdge edge : edges)
        EXPECT_TRUE(SymbolCatalog::reorientedItems(items, edge, edge).isEmpty());

    const QList<PlotItem> turned =
        SymbolCatalog::reorientedItems(items, AudienceEdge::bottom, AudienceEdge::left);
    // Bottom to left adds 90: the wedge goes from 0 to 90, the drums from 350 to 440 and the DJ
    // table from 180 to 270. Results keep the order of the input list.
    ASSERT_EQ(turned.size(), 3);
    PlotItem wedge = items[0];
    wedge.rotationDegrees = 90;
    EXPECT_EQ(turned[0], wedge);
    // Not reduced to a range.
    EXPECT_EQ(turned[1].id, items[3].id);
    EXPECT_EQ(turned[1].rotationDegrees, 440);
    EXPECT_EQ(turned[2].id, items[5].id);
    EXPECT_EQ(turned[2].rotationDegrees, 270);

    // The second turn starts from the already turned items. Left to top adds 180 - 90 = 90, so the
    // drums reach 530 and the angle keeps growing.
    const QList<PlotItem> back =
        SymbolCatalog::reorientedItems(turned, AudienceEdge::left, AudienceEdge::top);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].rotationDegrees, 180);
    EXPECT_EQ(back[1].rotationDegrees, 530);
    EXPECT_TRUE(SymbolCatalog::reorientedItems({}, AudienceEdge::top, AudienceEdge::bottom).isEmpty());
}

// ---- Support heights --------------------------------------------------------------------

TEST(SymbolSupportTest, BuiltInSupportHeights)
{
    const std::pair<const char*, double> supports[] = {
        {"Keyboard Stand Single", 0.88},
        {"Keyboard Stand Double", 1.18},
        {"Keyboard Stand Triple", 1.48},
        {"Laptop Stand", 1.17},
        {"Instrument Workstation", 0.925},
        {"Small Table", 0.79},
        {"Large Table", 0.79},
        {"DJ Table", 0.79},
        {"Road Case Table", 0.79},
        {"Prop Table", 0.79},
        {"Water Station", 0.79},
        {"Towel Station", 0.79},
        {"Instrument Table", 0.79},
        {"Laptop Table", 0.79},
        {"Production Desk", 0.79},
    };
    QSet<QString> supportNames;
    for (const auto& [name, height] : supports) {
        EXPECT_EQ(named(name).supportHeightMeters(), height) << name;
        supportNames.insert(name);
    }
    // Symbols outside the table must have no height at all, which is different from a height of
    // zero.
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn())
        if (!supportNames.contains(d.name)) {
            EXPECT_FALSE(d.supportHeightMeters()) << qPrintable(d.name);
        }
    // Named once more because the loop passes over a symbol that is absent from the catalogue,
    // whereas this lookup reports it.
    EXPECT_FALSE(named("Drum Rug").supportHeightMeters());
    EXPECT_FALSE(named("Tablet Stand").supportHeightMeters());
}

TEST(SymbolSupportTest, HeightsFromRecordsSlugsAndShapes)
{
    const SymbolDescriptor& smallTable = named("Small Table");
    StageSymbolProfile profile;
    profile.assetID = smallTable.id;
    profile.supportHeight = 0.6;
    // A height in the record wins over the built-in rule. A record without one, or no record at
    // all, falls back to the table height of 0.79.
    EXPECT_EQ(catalogrules::supportHeightMeters(smallTable, &profile), 0.6);
    profile.supportHeight.reset();
    EXPECT_EQ(catalogrules::supportHeightMeters(smallTable, &profile), 0.79);
    EXPECT_EQ(catalogrules::supportHeightMeters(smallTable, nullptr), 0.79);

    struct Case {
        const char* id;
        BuiltInSymbolShape shape;
        std::optional<double> height;
    };
    // The speaker shape has no height of its own, so heights in those rows come from the slug.
    // Empty components are skipped: "acme..laptop-stand..v7" leaves acme, laptop-stand and v7.
    // Without a version at the end the slug becomes "rig" and nothing matches, and a single
    // component gives no slug. Slugs are case-sensitive. For tables, "drum-rug" within a longer
    // slug is enough to remove the height.
    const Case cases[] = {
        // The slug is the second-to-last component, in any family.
        {"tvl.staging.furniture.keyboard-stand-double.v1", BuiltInSymbolShape::speaker, 1.18},
        {"acme..laptop-stand..v7", BuiltInSymbolShape::speaker, 1.17},
        {"keyboard-stand-single.x", BuiltInSymbolShape::speaker, 0.88},
        {"tvl.backline.rig.keyboard-stand-single", BuiltInSymbolShape::speaker, std::nullopt},
        {"laptop-stand", BuiltInSymbolShape::speaker, std::nullopt},
        {"tvl.backline.rig.Laptop-Stand.v1", BuiltInSymbolShape::speaker, std::nullopt},
        // Any table but a drum rug.
        {"tvl.test.any.v1", BuiltInSymbolShape::table, 0.79},
        {"tvl.test.big-drum-rug.v1", BuiltInSymbolShape::table, std::nullopt},
        {"", BuiltInSymbolShape::table, 0.79},
        {"", BuiltInSymbolShape::chair, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            catalogrules::supportHeightMeters(custom("Any", QString::fromLatin1(c.id), c.shape), nullptr),
            c.height)
            << c.id;
}

} // namespace
} // namespace rivora
