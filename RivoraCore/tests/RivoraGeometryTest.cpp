/*
 * Checks how items are aligned and spread out, which items may be selected or edited, which layer
 * counts as active, and what command grouping produces. The layout tests build small item lists
 * with box, run RivoraGeometry::applying and pull out the moved coordinates with xs or ys, in
 * input order. The grouping tests start from groupingProject, ask groupingCommand for a command,
 * then inspect its parts or run it with a fixed clock and compare the projects. Coordinates are
 * compared exactly, without a tolerance, so expected values that are not whole numbers must be
 * computed with the same floating-point steps as the code under test.
 */
#include "TestSupport.h"

#include <RivoraCore/RivoraGeometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace rivora;
using testsupport::at;
using testsupport::uuid;

namespace {

// The layer that box puts its items on. The item lists at namespace scope are built in declaration
// order and read this value, so it has to stay above them. Layer and item identifiers come from
// the same uuid function: uuid(1) is both this layer and item 1, told apart only by the field that
// holds it.
const QUuid layer = uuid(1);

// x and y are the centre of the item, not a corner: x = 0 with width 200 spans -100 to 100.
PlotItem box(uint id, double x, double y, double width, double height)
{
    PlotItem item = testsupport::item(id, layer, x, y, width, height, QStringLiteral("Item %1").arg(id));
    return item;
}

QList<double> xs(const QList<PlotItem>& items)
{
    QList<double> result;
    for (const PlotItem& item : items)
        result.append(item.position.x);
    return result;
}

QList<double> ys(const QList<PlotItem>& items)
{
    QList<double> result;
    for (const PlotItem& item : items)
        result.append(item.position.y);
    return result;
}

// Decides whether a case is judged by x or by y. An alignment not listed here counts as vertical,
// so a new horizontal one has to be added to the list.
bool isHorizontal(ItemAlignment alignment)
{
    switch (alignment) {
    case ItemAlignment::left:
    case ItemAlignment::horizontalCenter:
    case ItemAlignment::right:
    case ItemAlignment::distributeHorizontally:
        return true;
    default:
        return false;
    }
}

// ---- ItemAlignment ----------------------------------------------------------

TEST(ItemAlignmentValues, RawValuesAreExactAndListedInOrder)
{
    // These strings are the stored spelling of the alignments, so the test fails when one is
    // renamed or when allCases lists them in another order.
    const QStringList expected{"left",
                               "horizontalCenter",
                               "right",
                               "top",
                               "verticalCenter",
                               "bottom",
                               "distributeHorizontally",
                               "distributeVertically"};
    QStringList raw;
    for (ItemAlignment alignment : allCases<ItemAlignment>())
        raw.append(rawValue(alignment));
    EXPECT_EQ(raw, expected);
    // The way back must give the same text, which catches two spellings that map to one value.
    for (const QString& text : expected)
        EXPECT_EQ(rawValue(*fromRawValue<ItemAlignment>(text)), text);
    // Matching is case-sensitive and takes whole names only; unknown text gives no value instead
    // of a default.
    EXPECT_EQ(fromRawValue<ItemAlignment>(QStringLiteral("Left")), std::nullopt);
    EXPECT_EQ(fromRawValue<ItemAlignment>(QStringLiteral("center")), std::nullopt);
    EXPECT_EQ(fromRawValue<ItemAlignment>(QString()), std::nullopt);
}

// ---- Alignment ---------------------------------------------------------------

struct AlignmentCase {
    // Also becomes the last part of the generated test name, so it must be unique in the suite and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    ItemAlignment alignment;
    QList<PlotItem> items;
    QList<double> expected; // x for the horizontal cases, y for the vertical ones
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const AlignmentCase& c, std::ostream* out)
{
    *out << c.name;
}

// A 200 mm item at x = 0 and a 1000 mm item at x = 1000: left edges at -100
// and 500, right edges at 100 and 1500. Vertically the same with heights.
const QList<PlotItem> pairAcross{box(1, 0, 0, 200, 50), box(2, 1000, 40, 1000, 300)};
// The x values differ as well (0 and 40), so a vertical alignment that also moved x would be
// noticed.
const QList<PlotItem> pairDown{box(1, 0, 0, 50, 200), box(2, 40, 1000, 300, 1000)};
// Three sizes, the widest in the middle of the input.
const QList<PlotItem> threeAcross{box(1, -300, 0, 100, 10), box(2, 200, 0, 600, 10), box(3, 50, 0, 20, 10)};

// An aligned centre is the shared edge plus or minus half the item's own size. For pairAcross the
// right edge is 1500, so the centres become 1500 - 100 = 1400 and 1500 - 500 = 1000. Centring uses
// the middle of the common bounds, (-100 + 1500) / 2 = 700, not the mean of the two centres, which
// would be 500.
std::vector<AlignmentCase> alignmentCases()
{
    return {
        {"leftPair", ItemAlignment::left, pairAcross, {0, 400}},
        {"rightPair", ItemAlignment::right, pairAcross, {1400, 1000}},
        {"horizontalCenterPair", ItemAlignment::horizontalCenter, pairAcross, {700, 700}},
        {"topPair", ItemAlignment::top, pairDown, {0, 400}},
        {"bottomPair", ItemAlignment::bottom, pairDown, {1400, 1000}},
        {"verticalCenterPair", ItemAlignment::verticalCenter, pairDown, {700, 700}},
        // L = -350 (item 1), R = 500 (item 2)
        {"leftThree", ItemAlignment::left, threeAcross, {-300, -50, -340}},
        {"rightThree", ItemAlignment::right, threeAcross, {450, 200, 490}},
        {"horizontalCenterThree", ItemAlignment::horizontalCenter, threeAcross, {75, 75, 75}},
        // Items already sharing an edge stay where they are.
        {"leftAlreadyAligned",
         ItemAlignment::left,
         {box(1, 50, 0, 100, 10), box(2, 100, 0, 200, 10)},
         {50, 100}},
    };
}

class Alignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(Alignment, MovesOnlyTheAlignedCoordinate)
{
    const AlignmentCase& c = GetParam();
    const QList<PlotItem> result = RivoraGeometry::applying(c.alignment, c.items);
    // Stops the test here on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(result.size(), c.items.size());
    const bool horizontal = isHorizontal(c.alignment);
    EXPECT_EQ(horizontal ? xs(result) : ys(result), c.expected);
    // Puts the original aligned coordinate back into a copy of the result and compares whole
    // items, so a change to another compared field shows up without naming the fields one by one.
    for (qsizetype i = 0; i < result.size(); ++i) {
        // Everything but the aligned coordinate is copied unchanged.
        PlotItem restored = result[i];
        (horizontal ? restored.position.x : restored.position.y) =
            horizontal ? c.items[i].position.x : c.items[i].position.y;
        EXPECT_EQ(restored, c.items[i]) << "item " << i;
    }
}

// The lambda makes the names readable, for example
// RivoraGeometry/Alignment.MovesOnlyTheAlignedCoordinate/leftPair.
INSTANTIATE_TEST_SUITE_P(RivoraGeometry, Alignment, ::testing::ValuesIn(alignmentCases()),
                         [](const ::testing::TestParamInfo<AlignmentCase>& info) { return info.param.name; });

TEST(AlignmentRules, RotationAndFlipsAreIgnored)
{
    QList<PlotItem> items = pairAcross;
    // Turned by 90 degrees, the 1000 x 300 item would be 300 wide and its centre would land at
    // -100 + 150 = 50. The expected 400 shows that the unrotated width is used.
    items[1].rotationDegrees = 90;
    items[1].isFlippedHorizontally = true;
    EXPECT_EQ(xs(RivoraGeometry::applying(ItemAlignment::left, items)), (QList<double>{0, 400}));
}

TEST(AlignmentRules, FewerThanTwoItemsComeBackUnchangedForEveryCase)
{
    const QList<PlotItem> one{box(1, 10, 20, 30, 40)};
    // Runs over the distributing cases too, so an empty list and a single item must pass through
    // all eight without a division by a zero count or an access to a missing element.
    for (ItemAlignment alignment : allCases<ItemAlignment>()) {
        EXPECT_TRUE(RivoraGeometry::applying(alignment, {}).isEmpty()) << rawValue(alignment).toStdString();
        EXPECT_EQ(RivoraGeometry::applying(alignment, one), one) << rawValue(alignment).toStdString();
    }
}

// ---- Distribution ------------------------------------------------------------

TEST(Distribution, TwoItemsComeBackUnchanged)
{
    // With two items both are end points, which distribution leaves in place, so there is nothing
    // between them to move.
    const QList<PlotItem> two{box(1, 0, 0, 10, 10), box(2, 300, 700, 10, 10)};
    EXPECT_EQ(RivoraGeometry::applying(ItemAlignment::distributeHorizontally, two), two);
    EXPECT_EQ(RivoraGeometry::applying(ItemAlignment::distributeVertically, two), two);
}

TEST(Distribution, MiddleItemMovesToTheMiddleWhateverTheInputOrder)
{
    // Mixed sizes: only centres count.
    QList<PlotItem> items{box(1, 0, 5, 100, 10), box(2, 100, 5, 900, 10), box(3, 1000, 5, 20, 10)};
    // next_permutation runs through all orders only when it starts from the sorted one. It must
    // use the same comparison as this sort; the loop then covers all 6 orders of the three items.
    std::sort(items.begin(), items.end(), [](const PlotItem& a, const PlotItem& b) { return a.id < b.id; });
    do {
        const QList<PlotItem> result = RivoraGeometry::applying(ItemAlignment::distributeHorizontally, items);
        ASSERT_EQ(result.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            EXPECT_EQ(result[i].id, items[i].id) << "input order is kept";
            EXPECT_EQ(result[i].position.y, 5);
            // The middle slot is (0 + 1000) / 2 = 500. Equal gaps between the edges would give 520
            // instead: 40 mm are free between 50 and 990, so item 2 would start at 70 and have its
            // centre 450 further on.
            const double expected = items[i].id == uuid(2) ? 500 : items[i].position.x;
            EXPECT_EQ(result[i].position.x, expected);
        }
    } while (std::next_permutation(items.begin(), items.end(),
                                   [](const PlotItem& a, const PlotItem& b) { return a.id < b.id; }));
}

TEST(Distribution, EqualCentresTakeTheSlotsInInputOrder)
{
    const PlotItem a = box(1, 0, 0, 10, 10);
    // Its left edge at -250 lies before a's at -5, yet a comes first in the first call below. Ties
    // are settled by input order, not by edge or size.
    const PlotItem b = box(2, 0, 0, 500, 10);
    const PlotItem c = box(3, 900, 0, 10, 10);
    EXPECT_EQ(xs(RivoraGeometry::applying(ItemAlignment::distributeHorizontally, {a, b, c})),
              (QList<double>{0, 450, 900}));
    // Item b now precedes a, so b takes slot 0 and a takes 450. The results are still listed in
    // input order, which is why c's 900 comes first.
    EXPECT_EQ(xs(RivoraGeometry::applying(ItemAlignment::distributeHorizontally, {c, b, a})),
              (QList<double>{900, 0, 450}));
    EXPECT_EQ(xs(RivoraGeometry::applying(ItemAlignment::distributeHorizontally, {b, c, a})),
              (QList<double>{0, 900, 450}));
}

TEST(Distribution, ManyEqualCentresTakeTheSlotsInInputOrder)
{
    // Enough items that an unstable sort would reorder equal centres.
    QList<PlotItem> items;
    // The centres cycle through 0, 500 and 1000, with 20 items on each, so every value is a long
    // run of ties.
    for (uint i = 0; i < 60; ++i)
        items.append(box(i + 1, double((i * 7) % 3) * 500, 0, 10 + i, 10));
    const QList<PlotItem> result = RivoraGeometry::applying(ItemAlignment::distributeHorizontally, items);
    ASSERT_EQ(result.size(), items.size());
    // 60 items leave 59 gaps between the first centre 0 and the last centre 1000.
    const double step = 1000.0 / 59;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Rank: items with a smaller centre, plus equal ones earlier in the input.
        qsizetype rank = 0;
        // Counts the rank directly instead of sorting, so the expected value does not depend on a
        // sort. For i = 1 (centre 500) the 20 items at 0 come first and no equal one is earlier:
        // rank 20, about 338.98.
        for (qsizetype k = 0; k < items.size(); ++k)
            if (items[k].position.x < items[i].position.x ||
                (items[k].position.x == items[i].position.x && k < i))
                ++rank;
        EXPECT_EQ(result[i].position.x, 0 + step * double(rank)) << "item " << i;
    }
}

TEST(Distribution, AllCentresEqualLeavesThemInPlace)
{
    // First and last centre are both 250, so the step is 0 and each slot is 250 again.
    const QList<PlotItem> items{box(1, 250, 0, 10, 10), box(2, 250, 0, 80, 10), box(3, 250, 0, 30, 10)};
    EXPECT_EQ(RivoraGeometry::applying(ItemAlignment::distributeHorizontally, items), items);
}

TEST(Distribution, VerticalSpacesCentresAlongY)
{
    const QList<PlotItem> items{box(1, 7, 300, 10, 50), box(2, 8, -300, 10, 400), box(3, 9, -300, 10, 20),
                                box(4, 10, 0, 10, 10), box(5, 11, 900, 10, 10)};
    // The span from -300 to 900 has 4 gaps. Item 1 has sorted index 3 and moves to -300 + 3 * 300
    // = 600; items 2 and 3 tie at -300 and keep their input order.
    const QList<PlotItem> result = RivoraGeometry::applying(ItemAlignment::distributeVertically, items);
    // Sorted: 2 (-300), 3 (-300), 4 (0), 1 (300), 5 (900); step 300.
    EXPECT_EQ(ys(result), (QList<double>{600, -300, 0, 300, 900}));
    EXPECT_EQ(xs(result), xs(items));
}

TEST(Distribution, SlotsAreFirstPlusStepTimesIndex)
{
    // (1 - 0) / 3 is not exact; each slot is computed from the first centre,
    // not by adding the step repeatedly.
    const QList<PlotItem> items{box(1, 0, 0, 1, 1), box(2, 0.2, 0, 1, 1), box(3, 0.9, 0, 1, 1),
                                box(4, 1, 0, 1, 1)};
    // Has to be written as the same expression as the slot formula, since the comparison allows no
    // rounding difference.
    const double step = (1.0 - 0.0) / 3;
    EXPECT_EQ(xs(RivoraGeometry::applying(ItemAlignment::distributeHorizontally, items)),
              (QList<double>{0, 0 + step * 1, 0 + step * 2, 1}));
}

TEST(Distribution, ItemsSharingAnIdentifierEachComeBackOnce)
{
    PlotItem a = box(1, 0, 0, 10, 10);
    PlotItem b = box(1, 800, 0, 10, 10); // same identifier as a
    PlotItem c = box(2, 100, 0, 10, 10);
    // The centres sort as a, c, b and get 0, 400 and 800. Matching results to items by identifier
    // would mix up a and b, so the move has to follow the position in the input.
    const QList<PlotItem> result = RivoraGeometry::applying(ItemAlignment::distributeHorizontally, {a, b, c});
    EXPECT_EQ(xs(result), (QList<double>{0, 800, 400}));
}

TEST(Distribution, NotANumberKeepsEveryItemInInputOrder)
{
    // Not a valid project, but sorting must stay well-defined: every item
    // comes back once, in input order.
    const double nan = std::nan("");
    // Comparisons with NaN are false, so a plain less-than on centres is no valid ordering for
    // std::sort or std::stable_sort, and their behaviour would be undefined. Every third of the 40
    // items has such a centre.
    QList<PlotItem> items;
    for (uint id = 1; id <= 40; ++id)
        items.append(box(id, id % 3 == 0 ? nan : (id * 37) % 11, 0, 10, 10));
    const QList<PlotItem> result = RivoraGeometry::applying(ItemAlignment::distributeHorizontally, items);
    ASSERT_EQ(result.size(), items.size());
    // Only identifiers are compared; the test makes no promise about the coordinates.
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(result[i].id, items[i].id);
}

// ---- Selection rules -----------------------------------------------------------

struct SelectionCase {
    const char* name;
    bool layerExists;
    bool layerVisible;
    bool layerLocked;
    bool itemLocked;
    // The expected answers. Selecting needs an existing, visible and unlocked layer; editing needs
    // the item itself to be unlocked as well.
    bool canSelect;
    bool canEdit;
};

void PrintTo(const SelectionCase& c, std::ostream* out)
{
    *out << c.name;
}

class SelectionRules : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionRules, FollowTheLayerAndTheItemLock)
{
    const SelectionCase& c = GetParam();
    RivoraProject project;
    // The item's layer is not the first one, so a lookup by position would fail.
    project.layers.append(PlotLayer{uuid(100), QStringLiteral("Other"), true, false, 0});
    // Without this layer the project still has the visible, unlocked "Other", so falling back to
    // another layer would wrongly allow the selection.
    if (c.layerExists)
        project.layers.append(PlotLayer{layer, QStringLiteral("Band"), c.layerVisible, c.layerLocked, 5});
    PlotItem item = box(1, 0, 0, 10, 10);
    item.isLocked = c.itemLocked;

    EXPECT_EQ(canSelectItem(project, item), c.canSelect);
    EXPECT_EQ(canEditItem(project, item), c.canEdit);
}

// In the missingLayer row the layer flags have no effect, because the layer is never added.
INSTANTIATE_TEST_SUITE_P(
    RivoraProject, SelectionRules,
    ::testing::Values(SelectionCase{"visibleUnlocked", true, true, false, false, true, true},
                      SelectionCase{"lockedItem", true, true, false, true, true, false},
                      SelectionCase{"hiddenLayer", true, false, false, false, false, false},
                      SelectionCase{"lockedLayer", true, true, true, false, false, false},
                      SelectionCase{"missingLayer", false, true, false, false, false, false},
                      SelectionCase{"lockedItemOnHiddenLayer", true, false, false, true, false, false}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(SelectionRulesWithoutLayers, NothingCanBeSelected)
{
    // The item still names a layer, but the project has none, so the lookup finds nothing and both
    // answers are false.
    const RivoraProject project;
    EXPECT_FALSE(canSelectItem(project, box(1, 0, 0, 10, 10)));
    EXPECT_FALSE(canEditItem(project, box(1, 0, 0, 10, 10)));
}

// ---- Active layer ------------------------------------------------------------

TEST(ActiveLayer, ChosenLayerWinsWhenItExistsElseTheFirstListed)
{
    RivoraProject project;
    // Without layers there is nothing to fall back to, so even a chosen identifier gives no value.
    EXPECT_EQ(resolvedActiveLayerID(project, uuid(5)), std::nullopt);
    EXPECT_EQ(resolvedActiveLayerID(project, std::nullopt), std::nullopt);

    // The first listed layer has the highest zIndex; the hidden, locked one is chosen.
    project.layers = {PlotLayer{uuid(5), QStringLiteral("Top"), true, false, 9},
                      PlotLayer{uuid(6), QStringLiteral("Bottom"), true, false, 0},
                      PlotLayer{uuid(7), QStringLiteral("Hidden"), false, true, 4}};
    EXPECT_EQ(resolvedActiveLayerID(project, uuid(7)), uuid(7));
    EXPECT_EQ(resolvedActiveLayerID(project, uuid(6)), uuid(6));
    // An identifier that names no layer is treated like no choice at all and gives the first in
    // the list.
    EXPECT_EQ(resolvedActiveLayerID(project, uuid(99)), uuid(5));
    EXPECT_EQ(resolvedActiveLayerID(project, std::nullopt), uuid(5));
}

// ---- Grouping ------------------------------------------------------------------

const QUuid hiddenLayer = uuid(2);
const QUuid lockedLayer = uuid(3);

// The shared starting point: only items 1, 2 and 3 can be edited, and items 4 to 7 are each ruled
// out for a different reason. Item n sits at index n - 1, which the tests rely on when they index
// items directly.
RivoraProject groupingProject()
{
    RivoraProject project;
    project.metadata.modifiedAt = at(0);
    project.layers = {PlotLayer{layer, QStringLiteral("Stage"), true, false, 0},
                      PlotLayer{hiddenLayer, QStringLiteral("Hidden"), false, false, 1},
                      PlotLayer{lockedLayer, QStringLiteral("Locked"), true, true, 2}};
    for (uint id = 1; id <= 6; ++id)
        project.items.append(box(id, id * 100.0, 0, 50, 50));
    project.items[3].layerID = hiddenLayer; // item 4
    project.items[4].layerID = lockedLayer; // item 5
    project.items[5].isLocked = true;       // item 6
    project.items.append(box(7, 700, 0, 50, 50));
    project.items.last().layerID = uuid(404); // item 7: its layer is missing
    return project;
}

// Takes the project by value, so the caller's copy stays as it was and can be compared with the
// result. The clock returns at(1), later than the fixture's at(0).
RivoraProject applied(RivoraProject project, const DocumentCommand& command)
{
    command.apply(project, [] { return at(1); });
    return project;
}

QSet<QUuid> ids(std::initializer_list<uint> list)
{
    QSet<QUuid> result;
    for (uint n : list)
        result.insert(uuid(n));
    return result;
}

// Lets tests compare members without regard to order. A set hides duplicates, so the size of the
// list needs its own check where that matters.
QSet<QUuid> asSet(const QList<QUuid>& list)
{
    return QSet<QUuid>(list.cbegin(), list.cend());
}

TEST(Grouping, NeedsTwoEditableItems)
{
    const RivoraProject project = groupingProject();
    // In each refused case item 1 at most is left after filtering, one short of the two a group
    // needs.
    EXPECT_EQ(groupingCommand(project, ids({1, 6})), std::nullopt) << "item 6 is locked";
    EXPECT_EQ(groupingCommand(project, ids({1, 4, 5, 7})), std::nullopt) << "hidden, locked, missing layers";
    EXPECT_EQ(groupingCommand(project, ids({1, 99})), std::nullopt) << "99 names no item";
    EXPECT_EQ(groupingCommand(project, ids({})), std::nullopt);
    EXPECT_NE(groupingCommand(project, ids({1, 2})), std::nullopt);
}

TEST(Grouping, BuildsReplaceItemsThenReplaceGroups)
{
    const RivoraProject project = groupingProject();
    // 4 is on a hidden layer, 6 is locked, 99 names no item.
    const std::optional<DocumentCommand> grouping = groupingCommand(project, ids({3, 1, 4, 6, 99}));
    ASSERT_TRUE(grouping);
    const auto* compound = grouping->as<DocumentCommand::Compound>();
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->commands.size(), 2u);
    const auto* items = compound->commands[0].as<DocumentCommand::ReplaceItems>();
    const auto* groups = compound->commands[1].as<DocumentCommand::ReplaceGroups>();
    // Both pointers are checked before use, since as gives null when the command holds another
    // kind. This also fixes the order of the two parts.
    ASSERT_NE(items, nullptr);
    ASSERT_NE(groups, nullptr);

    // The command carries only the two items that change, not all seven of the project.
    ASSERT_EQ(items->items.size(), 2);
    // The selection is an unordered set, so the order here can only come from the project's item
    // list.
    EXPECT_EQ(items->items[0].id, uuid(1)) << "project order";
    EXPECT_EQ(items->items[1].id, uuid(3));
    ASSERT_EQ(groups->groups.size(), 1);
    const PlotGroup& group = groups->groups[0];
    EXPECT_EQ(group.name, QStringLiteral("Group 1"));
    EXPECT_FALSE(group.id.isNull());
    EXPECT_EQ(group.itemIDs.size(), 2);
    EXPECT_EQ(asSet(group.itemIDs), ids({1, 3}));
    for (const PlotItem& item : items->items) {
        EXPECT_EQ(item.groupID, group.id);
        // Items 1 and 3 sit at indexes 0 and 2 of the fixture.
        PlotItem original = project.items[item.id == uuid(1) ? 0 : 2];
        original.groupID = group.id;
        EXPECT_EQ(item, original) << "only groupID changes";
    }
}

TEST(Grouping, NameCountsTheGroupsBeforeTheCommand)
{
    RivoraProject project = groupingProject();
    project.groups = {PlotGroup{uuid(50), QStringLiteral("Group 3"), {uuid(4)}},
                      PlotGroup{uuid(51), QStringLiteral("Horns"), {uuid(5)}}};
    // Dereferencing the optional is valid here because the selection holds three editable items.
    const RivoraProject result = applied(project, *groupingCommand(project, ids({1, 2, 3})));
    ASSERT_EQ(result.groups.size(), 3);
    // The number is the count of existing groups plus one, 2 + 1 = 3; names already in use are not
    // looked at.
    EXPECT_EQ(result.groups.last().name, QStringLiteral("Group 3")) << "may repeat an existing name";
    EXPECT_EQ(asSet(result.groups.last().itemIDs), ids({1, 2, 3}));
    EXPECT_EQ(result.groups.first(), project.groups.first());
}

TEST(Grouping, EmptiedGroupIsDroppedButStillCounted)
{
    RivoraProject project = groupingProject();
    const QUuid oldGroup = uuid(50);
    project.groups = {PlotGroup{oldGroup, QStringLiteral("Pair"), {uuid(1), uuid(2)}}};
    project.items[0].groupID = oldGroup;
    project.items[1].groupID = oldGroup;

    // Taking items 1 and 2 empties "Pair", which is removed. The name is still "Group 2", because
    // the one old group was counted before the removal.
    const RivoraProject result = applied(project, *groupingCommand(project, ids({1, 2, 3})));
    ASSERT_EQ(result.groups.size(), 1);
    const PlotGroup& group = result.groups.first();
    EXPECT_EQ(group.name, QStringLiteral("Group 2"));
    EXPECT_NE(group.id, oldGroup);
    for (uint n : {1, 2, 3})
        EXPECT_EQ(result.items[n - 1].groupID, group.id) << "item " << n;
    EXPECT_EQ(result.items[3].groupID, std::nullopt) << "items outside the selection are untouched";
}

TEST(Grouping, GroupWithOtherMembersKeepsThemInOrder)
{
    RivoraProject project = groupingProject();
    // The items' own groupID stays unset here, so the members to remove have to be found through
    // itemIDs. Taking 1 and 2 out of 4, 1, 5, 2 leaves 4, 5.
    project.groups = {PlotGroup{uuid(50), QStringLiteral("Band"), {uuid(4), uuid(1), uuid(5), uuid(2)}},
                      PlotGroup{uuid(51), QStringLiteral("Spare"), {}}};

    const RivoraProject result = applied(project, *groupingCommand(project, ids({1, 2})));
    ASSERT_EQ(result.groups.size(), 3);
    EXPECT_EQ(result.groups[0].id, uuid(50));
    EXPECT_EQ(result.groups[0].itemIDs, (QList<QUuid>{uuid(4), uuid(5)}));
    EXPECT_EQ(result.groups[1], project.groups[1]) << "a group this grouping did not empty stays";
    EXPECT_EQ(result.groups[2].name, QStringLiteral("Group 3"));
}

TEST(Grouping, IsUndoneByItsInverse)
{
    RivoraProject project = groupingProject();
    project.groups = {PlotGroup{uuid(50), QStringLiteral("Pair"), {uuid(1), uuid(2)}}};
    project.items[0].groupID = uuid(50);
    project.items[1].groupID = uuid(50);
    // Copied before the command runs, because apply changes project in place.
    const RivoraProject original = project;

    // Item 2 leaves "Pair" while item 1 stays, so the inverse must restore the old member list and
    // item 2's groupID, and also remove the new group.
    const CommandResult done = groupingCommand(project, ids({2, 3}))->apply(project, [] { return at(1); });
    done.inverse.apply(project, [] { return at(2); });
    RivoraProject expected = original;
    // Undoing is itself a change and stamps its own time, so modifiedAt is the one field that does
    // not return to its old value.
    expected.metadata.modifiedAt = at(2);
    EXPECT_EQ(project, expected);
}

} // namespace
