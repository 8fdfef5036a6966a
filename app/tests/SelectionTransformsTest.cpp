/*
 * Exercises lock toggling, rotation and flipping of selected symbols. Each test builds a project
 * from a list of items, hands it to a transform together with a set of ids, and compares the items
 * that come back. The selection is a plain set of ids, so the layers built by project() and the
 * locks on the items decide which symbols take part. Results are compared by position in the list,
 * so they must keep the project's item order.
 */
#include "ProgramTestSupport.h"

#include "editing/SelectionTransforms.h"

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::item;
using programtest::layer;
using programtest::uuid;

namespace {

// These ids must match the numbers given to layer() in project(), because items refer to their
// layer by id.
const QUuid open = uuid(1);
const QUuid hidden = uuid(2);
const QUuid lockedLayer = uuid(3);

RivoraProject project(QList<PlotItem> items)
{
    RivoraProject p = programtest::emptyProject();
    // Symbols on the second and third layers are expected to stay out of every transform, whatever
    // their own lock says.
    p.layers = {layer(1, "Open", 0), layer(2, "Hidden", 1, false), layer(3, "Locked", 2, true, true)};
    p.items = std::move(items);
    return p;
}

// Takes the item by value, so the lock is set on a copy and the caller's item stays as it was.
PlotItem locked(PlotItem i)
{
    i.isLocked = true;
    return i;
}

// Keeps the list's order, so comparing the result checks the order of the items as well as which
// ones are there.
QList<QUuid> ids(const QList<PlotItem>& items)
{
    QList<QUuid> result;
    for (const PlotItem& i : items)
        result.append(i.id);
    return result;
}

TEST(SelectionTransforms, LockToggleLocksAMixedSelectionAndUnlocksAnAllLockedOne)
{
    struct Case {
        QList<bool> locks;
        bool newState;
    };
    // One unlocked symbol is enough to lock the whole selection: {true, true, false} gives true. A
    // selection unlocks when all its symbols are locked.
    const QList<Case> cases = {
        {{true, true, false}, true},
        {{true, true, true}, false},
        {{false, false}, true},
        {{false}, true},
        {{true}, false},
    };
    for (const Case& c : cases) {
        QList<PlotItem> items;
        QSet<QUuid> selection;
        for (int i = 0; i < c.locks.size(); ++i) {
            PlotItem it = item(10 + i, open, i * 100, 0);
            it.isLocked = c.locks[i];
            items.append(it);
            selection.insert(it.id);
        }
        const auto toggle = lockToggledSelection(selection, project(items));
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->isLocked, c.newState);
        // Symbols already in the new state are returned too: the first case gives three items
        // although one changes.
        ASSERT_EQ(toggle->items.size(), items.size());
        for (const PlotItem& it : toggle->items)
            EXPECT_EQ(it.isLocked, c.newState);
    }
}

TEST(SelectionTransforms, OnlySelectableSymbolsTakePartAndRotationAndFlipSkipLockedOnes)
{
    // One item for each reason to be left out: 10 lies on the hidden layer, 11 on the locked
    // layer, 12 is locked itself, and 14 is eligible but not selected. That leaves 13 for every
    // transform, while 12 still counts for the lock toggle, which could not unlock anything
    // otherwise.
    const RivoraProject p =
        project({item(10, hidden, 0, 0), item(11, lockedLayer, 0, 0), locked(item(12, open, 0, 0)),
                 item(13, open, 0, 0), item(14, open, 0, 0)});
    const QSet<QUuid> selection{uuid(10), uuid(11), uuid(12), uuid(13)};

    const auto toggle = lockToggledSelection(selection, p);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(ids(toggle->items), (QList<QUuid>{uuid(12), uuid(13)}));
    EXPECT_EQ(ids(rotatedSelection(selection, 90, p)), QList<QUuid>{uuid(13)});
    EXPECT_EQ(ids(flippedSelection(selection, true, p)), QList<QUuid>{uuid(13)});

    // Nothing selectable: no toggle; only locked symbols: empty rotation and flip.
    EXPECT_FALSE(lockToggledSelection({uuid(10), uuid(11)}, p));
    EXPECT_FALSE(lockToggledSelection({}, p));
    EXPECT_TRUE(rotatedSelection({uuid(12)}, 90, p).isEmpty());
    EXPECT_TRUE(flippedSelection({uuid(12)}, false, p).isEmpty());
}

TEST(SelectionTransforms, RotationAnglesComeOutInTheHalfOpenRange)
{
    struct Case {
        double start;
        double by;
        double expected;
    };
    // Results lie above -180 and up to 180, so -180 itself comes out as 180. For example, 170 + 90
    // = 260 becomes 260 - 360 = -100, and 0 + 540 becomes 180. Starting angles outside the range
    // are brought in even by a turn of 0: -1000 becomes 80.
    const QList<Case> cases = {
        {170, 90, -100}, {-90, 90, 0},      {90, 90, 180},          {180, 0, 180},    {-180, 0, 180},
        {0, -180, 180},  {0, 540, 180},     {10, -370, 0},          {-170, -90, 100}, {359, 90, 89},
        {0, 0, 0},       {45.5, 90, 135.5}, {-1000, 0, -280 + 360},
    };
    for (const Case& c : cases) {
        // The position is away from the origin, so a turn about the origin instead of the symbol's
        // own centre would show.
        PlotItem it = item(10, open, 250, -400);
        it.rotationDegrees = c.start;
        const QList<PlotItem> rotated = rotatedSelection({it.id}, c.by, project({it}));
        ASSERT_EQ(rotated.size(), 1);
        EXPECT_DOUBLE_EQ(rotated[0].rotationDegrees, c.expected) << c.start << " by " << c.by;
        // One symbol turns in place.
        EXPECT_EQ(rotated[0].position, it.position);
        EXPECT_EQ(rotated[0].size, it.size);
    }
}

TEST(SelectionTransforms, SeveralSymbolsTurnAboutTheCentreOfTheirBox)
{
    const RivoraProject pair = project({item(10, open, -1000, 0), item(11, open, 1000, 0)});
    const QList<PlotItem> turned = rotatedSelection({uuid(10), uuid(11)}, 90, pair);
    ASSERT_EQ(turned.size(), 2);
    // A quarter turn takes an offset (dx, dy) from the centre to (-dy, dx). Here the centre is (0,
    // 0), so (-1000, 0) goes to (0, -1000). The tolerance allows for rounding in the trigonometry.
    EXPECT_NEAR(turned[0].position.x, 0, 1e-9);
    EXPECT_NEAR(turned[0].position.y, -1000, 1e-9);
    EXPECT_NEAR(turned[1].position.x, 0, 1e-9);
    EXPECT_NEAR(turned[1].position.y, 1000, 1e-9);
    EXPECT_EQ(turned[0].rotationDegrees, 90);

    // The box uses unrotated extents and ignores a locked symbol in the selection.
    PlotItem wide = item(12, open, 0, 0, 2000, 200);
    // With its turned extents this symbol would reach from -100 to 100 in x, and the centre of the
    // box would be 1500 instead of 1050.
    wide.rotationDegrees = 90;
    const RivoraProject mixed =
        project({wide, item(13, open, 3000, 0, 200, 200), locked(item(14, open, -9000, -9000))});
    const QList<PlotItem> result = rotatedSelection({uuid(12), uuid(13), uuid(14)}, 90, mixed);
    ASSERT_EQ(result.size(), 2);
    // Box x from −1000 to 3100, y from −100 to 100: centre (1050, 0).
    EXPECT_NEAR(result[0].position.x, 1050, 1e-9);
    // The offsets from the centre are (-1050, 0) and (1950, 0); turned, they become (0, -1050) and
    // (0, 1950).
    EXPECT_NEAR(result[0].position.y, -1050, 1e-9);
    EXPECT_NEAR(result[1].position.x, 1050, 1e-9);
    EXPECT_NEAR(result[1].position.y, 1950, 1e-9);
    EXPECT_EQ(result[0].rotationDegrees, 180);
    // Width and height are not swapped; the turn is held in rotationDegrees alone.
    EXPECT_EQ(result[0].size, wide.size);
}

TEST(SelectionTransforms, FlipsToggleOneFlagInPlaceAndTwiceGiveTheStartBack)
{
    PlotItem a = item(10, open, -500, 0);
    // One symbol starts flipped and the other does not, so setting the flag instead of toggling it
    // would fail for one of them.
    a.isFlippedHorizontally = true;
    const PlotItem b = item(11, open, 700, 300);
    const RivoraProject p = project({a, b});
    const QSet<QUuid> both{a.id, b.id};

    for (const bool horizontally : {true, false}) {
        const QList<PlotItem> once = flippedSelection(both, horizontally, p);
        ASSERT_EQ(once.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const PlotItem& before = p.items[i];
            EXPECT_EQ(once[i].position, before.position);
            EXPECT_EQ(once[i].isFlippedHorizontally,
                      horizontally ? !before.isFlippedHorizontally : before.isFlippedHorizontally);
            EXPECT_EQ(once[i].isFlippedVertically,
                      horizontally ? before.isFlippedVertically : !before.isFlippedVertically);
        }
        // The second flip has to see the result of the first, so that result replaces the items of
        // a copied project.
        RivoraProject flipped = p;
        flipped.items = once;
        EXPECT_EQ(flippedSelection(both, horizontally, flipped), p.items);
    }
}

} // namespace
