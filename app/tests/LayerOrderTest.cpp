/*
 * Checks, on small hand-built projects, how layers are stacked, renamed, deleted, moved and
 * dragged, how selected symbols change layer, and how record rows are reordered. The editing
 * functions return an optional command and leave the project alone; an empty result means that
 * nothing would change or that the request cannot be met. The tests look inside the command with
 * as<>, or run it through applied and read the stacking back. Two orders are kept apart: the
 * project's layer array, and the front-to-back list that orderedLayers derives from zIndex.
 */
#include "ProgramTestSupport.h"

#include "editing/LayerOrder.h"

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::item;
using programtest::layer;
using programtest::uuid;

namespace {

// Keeps the order of the list it is given: array order for a project's layers, front to back for
// the result of orderedLayers.
QList<QString> names(const QList<PlotLayer>& layers)
{
    QList<QString> result;
    for (const PlotLayer& l : layers)
        result.append(l.name);
    return result;
}

QList<QString> orderedNames(const RivoraProject& project)
{
    return names(orderedLayers(project.layers));
}

// Takes the project by value, so the caller's own stays as it was and can serve for the next
// command or comparison.
RivoraProject applied(const DocumentCommand& command, RivoraProject project)
{
    command.apply(project);
    return project;
}

// Front to back: C (2), B (1), A (0).
RivoraProject threeLayers()
{
    // The array runs back to front, the reverse of what orderedLayers returns, so mixing up the
    // two orders gives different names.
    RivoraProject project = programtest::emptyProject();
    project.layers = {layer(1, QStringLiteral("A"), 0), layer(2, QStringLiteral("B"), 1),
                      layer(3, QStringLiteral("C"), 2)};
    return project;
}

// Among equal zIndex values the layer later in the array is in front. With A 1, B 2, C 1, D 2 the
// pair at 2 gives D, B and the pair at 1 gives C, A; a stable descending sort alone would give B,
// D, A, C.
TEST(LayerOrder, ListsHighestFirstAndLaterArrayPlaceFirstOnTies)
{
    struct Case {
        QList<PlotLayer> layers;
        QList<QString> expected;
    };
    const QList<Case> cases = {
        {{}, {}},
        {{layer(1, "A", 0), layer(2, "B", 1), layer(3, "C", 1)}, {"C", "B", "A"}},
        {{layer(1, "A", 0), layer(2, "B", 0), layer(3, "C", 0)}, {"C", "B", "A"}},
        {{layer(1, "A", 5), layer(2, "B", -3), layer(3, "C", 2)}, {"A", "C", "B"}},
        {{layer(1, "A", 1), layer(2, "B", 2), layer(3, "C", 1), layer(4, "D", 2)}, {"D", "B", "C", "A"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(orderedLayers(c.layers)), c.expected);
}

// The deletion test below expects a deleted layer's symbols to land on this same neighbour.
TEST(LayerOrder, AdjacentLayerIsTheOneBehindElseTheOneInFront)
{
    const RivoraProject project = threeLayers();
    EXPECT_EQ(adjacentLayer(uuid(3), project)->name, "B"); // front → behind it
    EXPECT_EQ(adjacentLayer(uuid(2), project)->name, "A");
    EXPECT_EQ(adjacentLayer(uuid(1), project)->name, "B"); // back → in front of it
    EXPECT_FALSE(adjacentLayer(uuid(9), project));

    RivoraProject single = programtest::emptyProject();
    single.layers = {layer(1, "Only", 0)};
    EXPECT_FALSE(adjacentLayer(uuid(1), single));
}

TEST(LayerOrder, DeletingMovesSymbolsToTheNeighbourAndNeverTheOnlyLayer)
{
    RivoraProject project = threeLayers();
    project.layers[0].isLocked = true; // the neighbour's lock does not matter
    // A symbol's own lock must not hold it back: left behind, it would name a layer that no longer
    // exists.
    PlotItem onBack = item(10, uuid(1), 0, 0);
    onBack.isLocked = true;
    // The symbols of A stand at places 1 and 3, between those of other layers, so they have to be
    // found by layerID.
    project.items = {item(11, uuid(3), 100, 0), onBack, item(12, uuid(2), 0, 100), item(13, uuid(1), 5, 5)};

    // The back layer: its symbols go to the layer in front of it.
    const std::optional<DocumentCommand> deleteBack = deleteLayerCommand(uuid(1), project);
    ASSERT_TRUE(deleteBack);
    const auto* compound = deleteBack->as<DocumentCommand::Compound>();
    ASSERT_TRUE(compound);
    // The symbols move first and the layer goes second, so no symbol refers to a missing layer
    // between the two steps.
    ASSERT_EQ(compound->commands.size(), 2u);
    const auto* moved = compound->commands[0].as<DocumentCommand::ReplaceItems>();
    ASSERT_TRUE(moved);
    // Only the symbols of the deleted layer are in the command, in the order they have in the
    // project.
    ASSERT_EQ(moved->items.size(), 2);
    EXPECT_EQ(moved->items[0].id, uuid(10));
    EXPECT_EQ(moved->items[1].id, uuid(13));
    EXPECT_EQ(moved->items[0].layerID, uuid(2));
    EXPECT_TRUE(moved->items[0].isLocked);
    const auto* remaining = compound->commands[1].as<DocumentCommand::ReplaceLayers>();
    ASSERT_TRUE(remaining);
    EXPECT_EQ(names(remaining->layers), (QList<QString>{"B", "C"}));

    // Any other layer: its symbols go to the layer behind it.
    const RivoraProject afterFront = applied(*deleteLayerCommand(uuid(3), project), project);
    // Symbol 11 was on C and now sits on B, still at place 0 of the items.
    EXPECT_EQ(afterFront.items[0].layerID, uuid(2));
    EXPECT_EQ(names(afterFront.layers), (QList<QString>{"A", "B"}));

    // An empty layer: the layers alone.
    project.items.clear();
    const std::optional<DocumentCommand> deleteEmpty = deleteLayerCommand(uuid(2), project);
    ASSERT_TRUE(deleteEmpty);
    // With no symbols to move there is no compound, just the one layer replacement.
    ASSERT_TRUE(deleteEmpty->as<DocumentCommand::ReplaceLayers>());
    EXPECT_EQ(names(deleteEmpty->as<DocumentCommand::ReplaceLayers>()->layers), (QList<QString>{"A", "C"}));

    RivoraProject single = programtest::emptyProject();
    single.layers = {layer(1, "Only", 0)};
    EXPECT_FALSE(deleteLayerCommand(uuid(1), single));
    EXPECT_FALSE(deleteLayerCommand(uuid(9), project));
}

// A name is trimmed, then cut to 80 characters as a reader counts them, not 80 UTF-16 units. A
// name that is empty after trimming, or equal to the current one, gives no command.
TEST(LayerOrder, RenameTrimsCutsAndSkipsEqualNames)
{
    const QString eAcute = QStringLiteral("Caf\u00e9");      // precomposed
    const QString eCombining = QStringLiteral("Cafe\u0301"); // e + combining acute
    // Three surrogate pairs and two joiners make 8 UTF-16 units, so 80 of these take 640 units and
    // must still fit.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character

    struct Case {
        QString current;
        QString requested;
        std::optional<QString> stored; // none: no command
    };
    // The two spellings of the accented name count as equal, so switching between them is no
    // rename, while a change of case is one. In the fifth row 79 letters leave room for just the
    // C.
    const QList<Case> cases = {
        {"Stage", "  Backline \n", QStringLiteral("Backline")},
        {"Stage", QString(100, u'x'), QString(80, u'x')},
        {"Stage", QString(80, u'y'), QString(80, u'y')},
        {"Stage", family.repeated(81), family.repeated(80)},
        {"Stage", QString(79, u'a') + eCombining, QString(79, u'a') + QStringLiteral("C")},
        {"Stage", "   \t\n ", std::nullopt},
        {"Stage", "", std::nullopt},
        {"Stage", " Stage ", std::nullopt},
        {eAcute, eCombining, std::nullopt},
        {eCombining, eAcute, std::nullopt},
        {"Stage", "stage", QStringLiteral("stage")},
    };
    for (const Case& c : cases) {
        RivoraProject project = programtest::emptyProject();
        // The renamed layer is second, so the checks below also show that its neighbour and its
        // own zIndex are untouched.
        project.layers = {layer(1, "Other", 0), layer(2, c.current, 1)};
        const std::optional<DocumentCommand> command = renameLayerCommand(uuid(2), c.requested, project);
        SCOPED_TRACE(c.requested.toStdString());
        ASSERT_EQ(command.has_value(), c.stored.has_value());
        if (!command) continue;
        const auto* replace = command->as<DocumentCommand::ReplaceLayers>();
        ASSERT_TRUE(replace);
        ASSERT_EQ(replace->layers.size(), 2);
        EXPECT_EQ(replace->layers[0], project.layers[0]);
        EXPECT_EQ(replace->layers[1].name, *c.stored);
        EXPECT_EQ(replace->layers[1].zIndex, 1);
    }
    // The 80th character is an e with a combining accent: the accent belongs
    // to it and stays.
    const QString accented = QStringLiteral("e\u0301");
    // The request is 82 characters in 83 units; a cut after 80 units would keep the e and lose its
    // accent.
    RivoraProject project = programtest::emptyProject();
    project.layers = {layer(1, "Stage", 0)};
    const auto command = renameLayerCommand(uuid(1), QString(79, u'a') + accented + "zz", project);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->as<DocumentCommand::ReplaceLayers>()->layers[0].name, QString(79, u'a') + accented);
    EXPECT_FALSE(renameLayerCommand(uuid(9), "Name", project));
}

// A move swaps the layer with the next one in the front-to-back list, so an unknown layer or one
// already at that end gives no command.
TEST(LayerOrder, MovesRenumberEveryLayer)
{
    struct Case {
        int layer;
        bool up;
        std::optional<QList<QString>> order; // front to back after the move; none: no command
    };
    const QList<Case> cases = {
        {3, true, std::nullopt},  // front layer up
        {1, false, std::nullopt}, // back layer down
        {2, true, QList<QString>{"B", "C", "A"}},
        {2, false, QList<QString>{"C", "A", "B"}},
        {1, true, QList<QString>{"C", "A", "B"}},
        {9, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const RivoraProject project = threeLayers();
        const std::optional<DocumentCommand> command = moveLayerCommand(uuid(c.layer), c.up, project);
        ASSERT_EQ(command.has_value(), c.order.has_value()) << c.layer << c.up;
        if (!command) continue;
        const RivoraProject after = applied(*command, project);
        EXPECT_EQ(orderedNames(after), *c.order);
        EXPECT_EQ(names(after.layers), (QList<QString>{"A", "B", "C"})); // the array keeps its order
    }

    // All at zIndex 0 (listed C, B, A): moving B up renumbers all of them.
    RivoraProject flat = programtest::emptyProject();
    flat.layers = {layer(1, "A", 0), layer(2, "B", 0), layer(3, "C", 0)};
    const RivoraProject after = applied(*moveLayerCommand(uuid(2), true, flat), flat);
    EXPECT_EQ(orderedNames(after), (QList<QString>{"B", "C", "A"}));
    // Numbers count up from the back: A 0, C 1, B 2. The checks index the array, which still runs
    // A, B, C.
    EXPECT_EQ(after.layers[0].zIndex, 0);
    EXPECT_EQ(after.layers[1].zIndex, 2);
    EXPECT_EQ(after.layers[2].zIndex, 1);
}

TEST(LayerOrder, RenumberKeepsLayersMissingFromTheListAndSkipsNoChange)
{
    const RivoraProject project = threeLayers();
    // The list matches the current stacking and the numbers are already 2, 1, 0, so there is
    // nothing to change.
    EXPECT_FALSE(renumberedLayersCommand(orderedLayers(project.layers), project));
    // Two of three listed: the missing one keeps its zIndex.
    const auto command = renumberedLayersCommand({project.layers[0], project.layers[2]}, project);
    ASSERT_TRUE(command);
    const RivoraProject after = applied(*command, project);
    // The list is read front to back, so of two layers A gets 1 and C gets 0. B is not listed and
    // stays at 1, which leaves it tied with A.
    EXPECT_EQ(after.layers[0].zIndex, 1);
    EXPECT_EQ(after.layers[1].zIndex, 1);
    EXPECT_EQ(after.layers[2].zIndex, 0);
}

// The dragged layer ends at the index the target had in the front-to-back list. For C onto A, the
// list C, B, A has the target at 2; taking C out and putting it in at 2 gives B, A, C.
TEST(LayerOrder, DragPutsTheLayerWhereTheTargetStood)
{
    struct Case {
        int dragged;
        int target;
        std::optional<QList<QString>> order;
    };
    const QList<Case> cases = {
        {2, 2, std::nullopt},
        {3, 1, QList<QString>{"B", "A", "C"}}, // front onto back: becomes the back
        {1, 3, QList<QString>{"A", "C", "B"}}, // back onto front: becomes the front
        {3, 2, QList<QString>{"B", "C", "A"}}, // downward: just behind the target
        {1, 2, QList<QString>{"C", "A", "B"}}, // upward: just in front of the target
        {9, 2, std::nullopt},
        {2, 9, std::nullopt},
    };
    for (const Case& c : cases) {
        const RivoraProject project = threeLayers();
        const auto command = reorderLayerCommand(uuid(c.dragged), uuid(c.target), project);
        ASSERT_EQ(command.has_value(), c.order.has_value()) << c.dragged << " onto " << c.target;
        if (command) {
            EXPECT_EQ(orderedNames(applied(*command, project)), *c.order);
        }
    }
}

TEST(LayerOrder, MovingTheSelectionTakesOnlyEditableSymbolsOffTheTarget)
{
    RivoraProject project = threeLayers();
    project.layers[1].isVisible = false; // B hidden
    project.layers[2].isLocked = true;   // C locked: a target may be locked
    PlotItem locked = item(10, uuid(1), 0, 0);
    locked.isLocked = true;
    project.items = {locked, item(11, uuid(2), 0, 0), item(12, uuid(3), 0, 0), item(13, uuid(1), 0, 0),
                     item(14, uuid(1), 0, 0)};
    // Of these, 10 is locked itself, 11 is on a hidden layer and 12 is on a locked one, which
    // leaves 13. Symbol 14 could move but is not selected.
    const QSet<QUuid> selection{uuid(10), uuid(11), uuid(12), uuid(13)};

    const auto toLocked = moveSelectionToLayerCommand(selection, uuid(3), project);
    ASSERT_TRUE(toLocked);
    const auto* replace = toLocked->as<DocumentCommand::ReplaceItems>();
    ASSERT_TRUE(replace);
    ASSERT_EQ(replace->items.size(), 1);
    EXPECT_EQ(replace->items[0].id, uuid(13));
    EXPECT_EQ(replace->items[0].layerID, uuid(3));

    // Without 13 nothing in the selection can move, so there is no command rather than an empty
    // one.
    EXPECT_FALSE(moveSelectionToLayerCommand({uuid(10), uuid(11), uuid(12)}, uuid(3), project));
    EXPECT_FALSE(moveSelectionToLayerCommand(selection, uuid(9), project));
    // Symbols on a locked layer are not editable either.
    EXPECT_FALSE(moveSelectionToLayerCommand({uuid(12)}, uuid(1), project));
}

// The destination is a gap in the list as it stands before the rows are taken out, from 0 to the
// row count. Moving offset 0 to 2 puts row 1 before row 3, giving 2, 1, 3; gaps 0 and 1 both touch
// the row and change nothing.
TEST(LayerOrder, MovedRecordsFollowsTheStandardMoveOfOffsets)
{
    // The single cell holds the row's number, which ids reads back to show the order.
    const auto row = [](int n) { return ProductionRecord{uuid(n), {QString::number(n)}, std::nullopt}; };
    const QList<ProductionRecord> three{row(1), row(2), row(3)};
    const auto ids = [](const QList<ProductionRecord>& rows) {
        QList<int> result;
        for (const ProductionRecord& r : rows)
            result.append(r.cells[0].toInt());
        return result;
    };
    struct Case {
        QSet<qsizetype> offsets;
        qsizetype destination;
        std::optional<QList<int>> expected;
    };
    // Rows moved together keep their list order though the offsets are an unordered set: offsets 0
    // and 2 to gap 1 give 1, 3, 2. A destination or offset outside the list, or no offsets, gives
    // nothing.
    const QList<Case> cases = {
        {{0}, 2, QList<int>{2, 1, 3}},
        {{0}, 1, std::nullopt},
        {{0}, 0, std::nullopt},
        {{0}, 3, QList<int>{2, 3, 1}},
        {{2}, 0, QList<int>{3, 1, 2}},
        {{0, 2}, 1, QList<int>{1, 3, 2}},
        {{0, 2}, 3, QList<int>{2, 1, 3}},
        {{1, 2}, 0, QList<int>{2, 3, 1}},
        {{0}, 4, std::nullopt},
        {{0}, -1, std::nullopt},
        {{3}, 0, std::nullopt},
        {{-1}, 0, std::nullopt},
        {{}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto moved = movedRecords(three, c.offsets, c.destination);
        ASSERT_EQ(moved.has_value(), c.expected.has_value()) << c.destination;
        if (moved) {
            EXPECT_EQ(ids(*moved), *c.expected);
        }
    }
}

} // namespace
