// The equipment dispatcher, the headphone stand it builds itself, the height
// rule every builder shares, and the soundness of every equipment model.

#include "EquipmentModelCases.h"
#include "Scene3DFixtures.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// These tests cover what all equipment builders share. A profile goes to addEquipmentModel, which
// picks a builder by the family name, adds one model node under the given parent and returns the
// model's height, or declines with nullopt. The first tests pin the clamping of heights and the
// choice by family, the next the headphone stand. The last two run sample and catalogue profiles
// through every height of a list, to show that no builder yields unusable sizes.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A finite value is clamped between the two limits, while a value that isn't finite, minus
// infinity included, gives the missing value, or the lower limit if none is given.
TEST(Stage3DEquipmentModels, BoundedMetresGivesThePinnedValueForMissingHeights)
{
    struct Case {
        double value, low, high;
        std::optional<double> missing;
        double expected;
    };
    // An infinite upper limit means no upper limit, yet an infinite value still counts as missing:
    // with a lower limit of 0.02 it gives 0.02. The last case shows that the missing value is not
    // used for a height that is merely too low: 0.05 is raised to 0.07, not to 0.16.
    const Case cases[] = {
        {0.5, 0.02, inf, {}, 0.5},     {0.01, 0.02, inf, {}, 0.02},    {-3, 0.02, inf, {}, 0.02},
        {nan, 0.02, inf, {}, 0.02},    {inf, 0.02, inf, {}, 0.02},     {-inf, 0.02, inf, {}, 0.02},
        {0.1, 0.055, 0.16, {}, 0.1},   {0.3, 0.055, 0.16, {}, 0.16},   {nan, 0.055, 0.16, {}, 0.055},
        {nan, 0.07, 0.16, 0.16, 0.16}, {inf, 0.045, 0.18, 0.18, 0.18}, {0.05, 0.07, 0.16, 0.16, 0.07},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Stage3DModels::boundedMetres(c.value, c.low, c.high, c.missing), c.expected)
            << c.value << " in " << c.low << " … " << c.high;
}

TEST(Stage3DEquipmentModels, ProfilesOfOtherFamiliesAreDeclinedWithoutANode)
{
    // The family must match exactly: other case, an empty name after the dot and a plural are all
    // declined.
    for (const QString family : {"instrument.bass", "", "Equipment.microphone", "equipment.Microphone",
                                 "equipment.", "equipment.spaceship", "equipment.microphones"}) {
        Stage3DModels kit;
        Scene3DNode parent;
        // The profile is a valid microphone before its family is replaced, so the family alone
        // causes the refusal.
        StageSymbolProfile profile = equipmentProfile("microphone", "dynamic", 100, 100, 0.1);
        profile.family = family;
        EXPECT_EQ(kit.addEquipmentModel(&parent, profile), std::nullopt) << qPrintable(family);
        EXPECT_TRUE(parent.children().empty()) << qPrintable(family);
        // Declining must come before any work: neither a node in the parent nor a material in the
        // kit's cache may be left behind.
        EXPECT_EQ(kit.cachedMaterialCount(), 0);
    }
}

TEST(Stage3DEquipmentModels, EveryFamilyAddsOneModelNodeNamedWithTheVariantAsStored)
{
    const QStringList families = Stage3DModels::equipmentFamilies();
    // The count and both ends of the list are pinned, so adding a family or changing the first or
    // last one means updating this test.
    ASSERT_EQ(families.size(), 19);
    EXPECT_EQ(families.first(), "equipment.microphone");
    EXPECT_EQ(families.last(), "equipment.staging");
    for (const QString& family : families) {
        Stage3DModels kit;
        Scene3DNode parent;
        // equipmentProfile puts "equipment." in front of the family by itself, so those 10
        // characters are cut off here.
        StageSymbolProfile profile =
            equipmentProfile(family.mid(10), QStringLiteral("Mixed-Case-Variant"), 300, 200, 0.4);
        const std::optional<double> height = kit.addEquipmentModel(&parent, profile);
        ASSERT_TRUE(height.has_value()) << qPrintable(family);
        EXPECT_GT(*height, 0) << qPrintable(family);
        ASSERT_EQ(parent.children().size(), 1u) << qPrintable(family);
        // The variant keeps its capitals in the node's name, even where a builder ignores case
        // when it looks for words in it.
        EXPECT_EQ(parent.children().front()->name, family + ".Mixed-Case-Variant");
    }
}

// Two family names lead to one builder. The models are compared by height and number of nodes, not
// by name, because the name of the model node contains the family.
TEST(Stage3DEquipmentModels, PlaybackAndDeviceFamiliesBuildTheSameModel)
{
    for (const QString variant : {"laptop", "audio-interface", "tablet"}) {
        Stage3DModels kit;
        Scene3DNode playback, device;
        const auto a =
            kit.addEquipmentModel(&playback, equipmentProfile("playback", variant, 300, 200, 0.2, 0, 0, 4));
        const auto b =
            kit.addEquipmentModel(&device, equipmentProfile("device", variant, 300, 200, 0.2, 0, 0, 4));
        EXPECT_EQ(a, b);
        EXPECT_EQ(playback.descendantCount(), device.descendantCount());
    }
}

// Counts the node itself and everything below it. Nodes that merely group others have no geometry
// and add nothing, so the result is the number of drawn parts.
int geometryCount(const Scene3DNode& node)
{
    int n = node.geometry ? 1 : 0;
    for (const auto& child : node.children())
        n += geometryCount(*child);
    return n;
}

// "stand" anywhere in the variant, in any case, turns headphones into a stand, so even "bystander"
// gives one. The height has a lower limit of 0.02 and no upper one in these cases.
TEST(Stage3DEquipmentModels, HeadphoneStandStandsAtTheProfileHeightAndDropsAnEmptyMast)
{
    struct Case {
        QString variant;
        double height, expected;
        int parts;
    };
    // The mast is 0.05 shorter than the stand. At a height of 0.05 nothing is left of it, so it is
    // dropped and two parts remain, as at every lower height.
    const Case cases[] = {
        {"desk-stand", 1.2, 1.2, 3},   {"Headphone-STAND", 0.5, 0.5, 3}, {"bystander", 0.3, 0.3, 3},
        {"desk-stand", 0.05, 0.05, 2}, {"desk-stand", 0, 0.02, 2},       {"desk-stand", -1, 0.02, 2},
        {"desk-stand", nan, 0.02, 2},  {"desk-stand", inf, 0.02, 2},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        Scene3DNode parent;
        const auto height =
            kit.addEquipmentModel(&parent, equipmentProfile("headphones", c.variant, 200, 200, c.height));
        ASSERT_TRUE(height.has_value());
        EXPECT_DOUBLE_EQ(*height, c.expected) << qPrintable(c.variant) << " " << c.height;
        const Scene3DNode& model = *parent.children().front();
        EXPECT_EQ(geometryCount(model), c.parts) << c.height;
        const Scene3DNode* cradle = model.childNode("headphone-stand.cradle");
        ASSERT_NE(cradle, nullptr);
        EXPECT_NEAR(cradle->position.y(), c.expected - 0.025, 1e-6);
        // The stand replaces the headphones and isn't added to them, so there must be no earcup.
        EXPECT_EQ(model.childNode("headphones.earcup.0"), nullptr);
        if (c.parts == 3) {
            // The mast is taken by its index, so it has to stay the model's second child. At a
            // height of 1.2 it is 1.15 long with its centre at 0.6, which leaves 0.025 free at
            // either end; its upper end meets the cradle's position.
            const Scene3DNode* mast = model.children()[1].get();
            EXPECT_NEAR(mast->geometry->height, c.expected - 0.05, 1e-6);
            EXPECT_NEAR(mast->position.y(), c.expected / 2, 1e-6);
        }
    }
}

// Every builder, at every height a profile might carry, draws nothing of a
// NaN, infinite or negative size and reports a finite height.
TEST(Stage3DEquipmentModels, EveryModelHasSoundSizesAtAnyProfileHeight)
{
    // The list goes below, between and above the limits that builders clamp to, because sizes
    // worked out by subtraction turn negative at small heights first.
    const double heights[] = {-1, -0.2, 0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, nan, inf};
    for (const EquipmentCase& sample : equipmentCases()) {
        for (const double height : heights) {
            for (const bool degenerateFootprint : {false, true}) {
                // The sample is used again for every height and footprint, so the changes are made
                // to a copy.
                StageSymbolProfile profile = sample.profile;
                profile.height = height;
                if (degenerateFootprint) {
                    profile.width = 0;
                    profile.depth = nan;
                    // A support height is replaced only where the profile has one. Setting it
                    // elsewhere would test a kind of profile that the sample doesn't represent.
                    if (profile.supportHeight) profile.supportHeight = height;
                }
                Stage3DModels kit;
                Scene3DNode parent;
                const QString context = QStringLiteral("%1 %2 at %3%4")
                                            .arg(profile.family, profile.variant)
                                            .arg(height)
                                            .arg(degenerateFootprint ? " on a degenerate footprint" : "");
                // The height returned and the parts drawn are checked separately, since a sound
                // total could hide a broken part and the other way round.
                const std::optional<double> result = kit.addEquipmentModel(&parent, profile);
                ASSERT_TRUE(result.has_value()) << qPrintable(context);
                EXPECT_TRUE(std::isfinite(*result) && *result > 0) << qPrintable(context) << " " << *result;
                expectSoundPrimitives(parent, context);
            }
        }
    }
}

// The catalogue's own profiles of the first equipment group: each model
// stands on the floor inside its footprint and stays sound at any height.
TEST(Stage3DEquipmentModels, CatalogueProfilesStandInTheirFootprint)
{
    const QStringList families = {
        "equipment.microphone", "equipment.di",   "equipment.patch",      "equipment.pedal",
        "equipment.processor",  "equipment.iem",  "equipment.headphones", "equipment.personal-monitor",
        "equipment.cable",      "equipment.power"};
    // Symbols without a profile or from other families are skipped, so the loop could pass without
    // testing anything. The count is checked at the end to rule that out.
    int profiles = 0;
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn()) {
        const std::optional<StageSymbolProfile> profile = StageCatalogExpansion::profile(d.id);
        if (!profile || !families.contains(profile->family)) continue;
        ++profiles;
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, *profile);
        ASSERT_TRUE(b.height) << qPrintable(d.id);
        const auto box = b.model->boundingBox();
        ASSERT_TRUE(box) << qPrintable(d.id);
        // A millimetre below the floor is allowed for rounding. At the top there is no such slack:
        // the reported height must cover the whole model.
        EXPECT_GE(box->first.y(), -0.001f) << qPrintable(d.id);
        EXPECT_LE(box->second.y(), *b.height) << qPrintable(d.id);
        // Width and depth are drawn in fractions of the footprint, so its edges are at 0.5
        // whatever the profile's size. Parts may stick out by 0.01.
        for (const float value : {box->first.x(), box->second.x(), box->first.z(), box->second.z()})
            EXPECT_LE(std::abs(value), 0.51f) << qPrintable(d.id);
        // Only the height is changed here and the footprint stays the catalogue's. The box isn't
        // measured again; the check is for a finite, positive height and sound parts.
        for (const double height : {-1.0, 0.0, 5.0, nan}) {
            StageSymbolProfile changed = *profile;
            changed.height = height;
            Stage3DModels other;
            const BuiltEquipment c = buildEquipment(other, changed);
            ASSERT_TRUE(c.height && std::isfinite(*c.height) && *c.height > 0) << qPrintable(d.id);
            expectSoundPrimitives(*c.model, d.id + QStringLiteral(" at %1").arg(height));
        }
    }
    EXPECT_GT(profiles, 0) << "the catalogue ships profiles of these families";
}

} // namespace
} // namespace rivora
