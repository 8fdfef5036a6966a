/*
 * Tests the built-in symbol catalogue as a whole: what it holds, in which order, and how an
 * identifier leads to an entry. The first tests read the static list and check that fourteen
 * hand-written base symbols come before the generated family symbols. The later ones pass extra
 * descriptors to assemble(), build a separate SymbolCatalogIndex from the result and query that,
 * so the shared built-in list stays as it is. Together they fix two lookup rules: the first of
 * several equal identifiers wins, and canonically equivalent Unicode spellings count as equal.
 */
#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolCatalog.h>

#include "CatalogIndex.h"

#include <gtest/gtest.h>

namespace rivora {
namespace {

// The total of 376 is 14 base symbols plus 362 family symbols, so adding a symbol to either group
// means changing the totals here and in the repeated-identifier test.
TEST(SymbolCatalogTest, BuiltInIsBaseThenFamilies)
{
    // The shipped expansion adds no entries of its own.
    EXPECT_TRUE(StageCatalogExpansion::descriptors().isEmpty());
    const QList<SymbolDescriptor>& all = SymbolCatalog::builtIn();
    // Must be fatal, because the fixed indexes below would read outside a shorter list.
    ASSERT_EQ(all.size(), 376);
    // Equal totals show that no built-in identifier repeats, since repeats count once among the
    // known identifiers.
    EXPECT_EQ(SymbolCatalog::knownAssetIDs().size(), 376);
    EXPECT_EQ(all.first().id, QStringLiteral("tvl.audio.microphone.v1"));
    // Index 13 is the last base symbol and 14 the first family symbol, so this pair marks the seam
    // between the groups.
    EXPECT_EQ(all[13].id, QStringLiteral("tvl.staging.stool.v1"));
    EXPECT_EQ(all[14].id, QStringLiteral("tvl.audio.mic.lead-vocal-mic.v1"));
    EXPECT_EQ(all.last().id, QStringLiteral("tvl.utility.production.video-monitor.v1"));
    for (const SymbolDescriptor& d : all)
        EXPECT_TRUE(SymbolCatalog::knownAssetIDs().contains(d.id)) << qPrintable(d.id);
}

TEST(SymbolCatalogTest, BaseDescriptorsAsWrittenOut)
{
    using C = SymbolCategory;
    using K = PlotItemKind;
    using S = BuiltInSymbolShape;
    const QList<SymbolDescriptor> expected{
        {"tvl.audio.microphone.v1",
         "Microphone",
         C::audio,
         K::microphone,
         S::micStraight,
         {500, 900},
         "Vocal"},
        {"tvl.audio.wedge.v1", "Floor Wedge", C::audio, K::monitor, S::wedge, {900, 650}, "Mix"},
        {"tvl.audio.iem.v1", "IEM Pack", C::audio, K::monitor, S::inEar, {450, 550}, "IEM"},
        {"tvl.backline.guitar-amp.v1",
         "Guitar Amp",
         C::backline,
         K::amplifier,
         S::guitarAmp,
         {1000, 700},
         "Guitar Amp"},
        {"tvl.backline.bass-amp.v1",
         "Bass Amp",
         C::backline,
         K::amplifier,
         S::bassAmp,
         {1000, 850},
         "Bass Amp"},
        {"tvl.instrument.drums.v1",
         "Drum Kit",
         C::instruments,
         K::instrument,
         S::drumKit,
         {2200, 1800},
         "Drums"},
        {"tvl.instrument.keyboard.v1",
         "Keyboard",
         C::instruments,
         K::instrument,
         S::keyboard,
         {1500, 650},
         "Keys"},
        {"tvl.instrument.acoustic-guitar.v1",
         "Acoustic Guitar",
         C::instruments,
         K::instrument,
         S::acousticGuitar,
         {650, 1200},
         "Acoustic"},
        {"tvl.instrument.electric-guitar.v1",
         "Electric Guitar",
         C::instruments,
         K::instrument,
         S::electricGuitar,
         {600, 1200},
         "Electric"},
        {"tvl.people.performer.v1",
         "Performer",
         C::people,
         K::performer,
         S::performer,
         {700, 700},
         "Performer"},
        {"tvl.staging.riser.v1", "Riser", C::staging, K::riser, S::riser, {2000, 1000}, "Riser"},
        {"tvl.utility.di.v1", "DI Box", C::utility, K::power, S::diBox, {500, 350}, "DI"},
        {"tvl.utility.power.v1", "Power Drop", C::utility, K::power, S::powerDrop, {500, 500}, "Power"},
        {"tvl.staging.stool.v1", "Stool", C::staging, K::furniture, S::stool, {600, 600}, "Stool"},
    };
    // Compares whole descriptors in order, so a changed label or size fails just as a changed
    // identifier does.
    EXPECT_EQ(SymbolCatalog::builtIn().mid(0, 14), expected);
    EXPECT_TRUE(SymbolCatalog::descriptor(QStringLiteral("tvl.staging.riser.v1"))->usesTopDownRiserPlan());
}

TEST(SymbolCatalogTest, LookupIsExactAndCaseSensitive)
{
    const std::optional<SymbolDescriptor> wedge =
        SymbolCatalog::descriptor(QStringLiteral("tvl.audio.wedge.v1"));
    ASSERT_TRUE(wedge);
    EXPECT_EQ(wedge->name, QStringLiteral("Floor Wedge"));
    // Each string differs from a real identifier in one way, such as letter case, version or a
    // trailing space, or is no identifier at all; lookup must neither trim nor fold case.
    for (const char* unknown : {"TVL.audio.wedge.v1", "tvl.audio.wedge.v2", "tvl.audio.wedge.v1 ", "",
                                "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"})
        EXPECT_FALSE(SymbolCatalog::descriptor(QString::fromLatin1(unknown))) << unknown;
}

TEST(SymbolCatalogTest, LookupFindsTheFirstOfRepeatedIdentifiers)
{
    // Reuses the identifier of a base symbol with another name and size, so the name shows which
    // of the two entries a lookup returned.
    const SymbolDescriptor secondRiser{"tvl.staging.riser.v1",
                                       "Expansion Riser",
                                       SymbolCategory::staging,
                                       PlotItemKind::riser,
                                       BuiltInSymbolShape::riser,
                                       {3000, 3000},
                                       "Big"};
    const SymbolDescriptor fresh{"tvl.audio.extra.v1",
                                 "Extra",
                                 SymbolCategory::audio,
                                 PlotItemKind::custom,
                                 BuiltInSymbolShape::speaker,
                                 {100, 100},
                                 "Extra"};
    const SymbolDescriptor freshAgain{"tvl.audio.extra.v1",
                                      "Extra Again",
                                      SymbolCategory::audio,
                                      PlotItemKind::custom,
                                      BuiltInSymbolShape::speaker,
                                      {200, 200},
                                      "Again"};
    const SymbolCatalogIndex index(SymbolCatalog::assemble({secondRiser, fresh, freshAgain}));
    // All three extras stay in the list, 376 + 3 = 379, but only one brings a new identifier, 376
    // + 1 = 377.
    EXPECT_EQ(index.entries().size(), 379);
    EXPECT_EQ(index.knownAssetIDs().size(), 377);
    ASSERT_TRUE(index.find(QStringLiteral("tvl.staging.riser.v1")));
    EXPECT_EQ(index.find(QStringLiteral("tvl.staging.riser.v1"))->name, QStringLiteral("Riser"));
    EXPECT_EQ(index.find(QStringLiteral("tvl.audio.extra.v1"))->name, QStringLiteral("Extra"));
    // The same scan in order gives the same entries.
    for (const SymbolDescriptor& d : index.entries()) {
        const auto first = std::find_if(index.entries().begin(), index.entries().end(),
                                        [&](const SymbolDescriptor& e) { return e.id == d.id; });
        // Compares addresses, not values: find() must return a pointer into the index's own
        // entries, at the first position with that identifier.
        EXPECT_EQ(index.find(d.id), &*first);
    }
}

// One spelling uses the single character U+00E9, the other a plain e followed by the combining
// accent U+0301. QString's == treats them as different, so the index has to match them by
// equivalence.
TEST(SymbolCatalogTest, CanonicallyEquivalentIdentifiersAreEqual)
{
    const QString composed = QStringLiteral("tvl.audio.caf\u00e9.v1");
    const QString decomposed = QStringLiteral("tvl.audio.cafe\u0301.v1");
    const SymbolDescriptor cafe{
        decomposed, "Caf\u00e9", SymbolCategory::audio, PlotItemKind::custom, BuiltInSymbolShape::speaker,
        {100, 100}, "Caf\u00e9"};
    const SymbolCatalogIndex index(SymbolCatalog::assemble({cafe}));
    ASSERT_TRUE(index.find(composed));
    // The entry keeps the spelling it was registered with, even when found through the other one.
    EXPECT_EQ(index.find(composed)->id, decomposed);
    EXPECT_TRUE(index.find(decomposed));
}

} // namespace
} // namespace rivora
