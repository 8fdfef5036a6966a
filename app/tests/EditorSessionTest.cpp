/*
 * Checks the editing rules of EditorSession without any window, then the plain arithmetic that
 * lays out columns and the production pane. The fixture hands its document to the session, which
 * puts edits on the undo stack; tests call the session and then read the document, the stack's
 * texts and the selection. Some setups change the document directly, to reach a state before the
 * session call under test. The layout tests need no fixture and work on values alone.
 */
#include "editing/EditorLayout.h"
#include "session/EditorSession.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rivora;
using namespace tarvelo;

namespace {

// Builds an instrument symbol of fixed size with a fresh id, so symbols stay distinct even when
// all else is equal.
PlotItem symbol(const QUuid& layer, double x, double y, const QString& label = {})
{
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = PlotItemKind::instrument;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.position = {x, y};
    item.size = {1000, 1000};
    item.layerID = layer;
    item.label = label;
    return item;
}

// A document with two layers and three symbols, and the window's undo stack.
struct EditorFixture : ::testing::Test {
    EditorFixture()
    {
        RivoraProject project = RivoraProject::newDocument();
        stageLayer = project.layers.first().id;
        PlotLayer back{QUuid::createUuid(), QStringLiteral("Back"), true, false, 1};
        backLayer = back.id;
        project.layers.append(back);
        project.items = {symbol(stageLayer, -2000, 0, QStringLiteral("A")),
                         symbol(stageLayer, 0, 0, QStringLiteral("B")),
                         symbol(backLayer, 2000, 500, QStringLiteral("C"))};
        auto owned = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
        // The plain pointer is taken before ownership moves to the session, as the unique_ptr is
        // empty afterwards.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
    }

    // Looks the symbol up in the current document, so an index shifts after a deletion: once A is
    // gone, id(0) is B.
    QUuid id(int index) const { return document->project().items.at(index).id; }
    QList<PlotLayer>& layersOf(RivoraProject& p) { return p.layers; }

    // Declared before the session and therefore destroyed after it, because the session is given a
    // pointer to this stack.
    QUndoStack undo;
    // Not owned here; it is usable only as long as the session keeps the document.
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
    QUuid stageLayer;
    QUuid backLayer;
};

} // namespace

TEST_F(EditorFixture, EachEditIsOneNamedUndoStep)
{
    session->moveItems({id(0), id(1)}, {100, 50});
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Move Symbols"));
    // A started at (-2000, 0), and the move by (100, 50) puts it at (-1900, 50).
    EXPECT_EQ(document->project().items.at(0).position, (StagePoint{-1900, 50}));

    session->deleteItems({id(2)});
    EXPECT_EQ(undo.undoText(), QStringLiteral("Delete Symbol"));
    session->setSelection({id(0), id(1)});
    session->deleteItems({id(0), id(1)});
    EXPECT_EQ(undo.undoText(), QStringLiteral("Delete Symbols"));
    EXPECT_TRUE(session->selection().isEmpty());

    // Undoes only the last deletion, so A and B return while C, deleted in the step before, stays
    // away.
    undo.undo();
    EXPECT_EQ(document->project().items.size(), 2);
    EXPECT_EQ(undo.redoText(), QStringLiteral("Delete Symbols"));
}

TEST_F(EditorFixture, ARefusedCommandChangesNothing)
{
    session->setSelection({id(0)});
    const RivoraProject before = document->project();
    QSignalSpy failures(session.get(), &EditorSession::failed);

    PlotItem broken = before.items.at(0);
    // NaN is not a usable size, so the whole command is refused and reported through the failed
    // signal.
    broken.size = {std::numeric_limits<double>::quiet_NaN(), 10};
    session->replaceItems({broken});

    ASSERT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(document->project(), before);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(session->selection(), QSet<QUuid>{id(0)});
}

TEST_F(EditorFixture, NothingToDoAddsNoUndoStep)
{
    session->moveItems({id(0)}, {0, 0});
    // A fresh id matches no symbol, so there is nothing to move.
    session->moveItems({QUuid::createUuid()}, {10, 10});
    session->deleteItems({});
    session->setSelection({id(0)});
    session->alignSelection(ItemAlignment::left); // one symbol never moves
    session->ungroupSelection();                  // no group
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(EditorFixture, LockedSymbolsAndLockedLayersAreNeverChanged)
{
    RivoraProject project = document->project();
    project.items[0].isLocked = true;
    project.layers[1].isLocked = true; // holds symbol C
    document->perform(DocumentCommand::replaceProject(project), QStringLiteral("Setup"), nullptr);

    // A mixed request is not refused as a whole. Only B moves, from 0 to 10; A is held by its own
    // lock and C by the lock on its layer.
    session->moveItems({id(0), id(1), id(2)}, {10, 0});
    EXPECT_EQ(document->project().items.at(0).position.x, -2000);
    EXPECT_EQ(document->project().items.at(1).position.x, 10);
    EXPECT_EQ(document->project().items.at(2).position.x, 2000);
}

TEST_F(EditorFixture, SelectionFollowsLayersAndSymbols)
{
    session->setSelection({id(0), id(2)});
    RivoraProject project = document->project();
    project.layers[1].isVisible = false;
    // Hiding the layer takes C out of the selection, since a symbol that can't be seen doesn't
    // stay selected.
    session->perform(DocumentCommand::replaceLayers(project.layers), QStringLiteral("Hide Layer"));
    EXPECT_EQ(session->selection(), QSet<QUuid>{id(0)});

    session->deleteItems({id(0)});
    EXPECT_TRUE(session->selection().isEmpty());

    // Deleting the chosen layer makes the first layer active.
    session->setActiveLayerID(backLayer);
    QList<PlotLayer> layers = document->project().layers;
    layers.removeLast();
    QList<PlotItem> items = document->project().items;
    items.removeLast();
    std::vector<DocumentCommand> steps;
    // A is already deleted, so id(1) is now C, the one symbol on the layer being removed. It goes
    // first, so that no symbol is left naming a layer that no longer exists. The compound makes
    // both steps one edit.
    steps.push_back(DocumentCommand::deleteItems({id(1)}));
    steps.push_back(DocumentCommand::replaceLayers(layers));
    session->perform(DocumentCommand::compound(std::move(steps)), QStringLiteral("Delete Layer"));
    EXPECT_EQ(session->activeLayerID(), std::optional<QUuid>(stageLayer));
}

TEST_F(EditorFixture, UngroupSelectsAllMembersAndRefusalKeepsSelection)
{
    session->setSelection({id(0), id(1)});
    session->groupSelection();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Group Symbols"));
    ASSERT_TRUE(document->project().items.at(0).groupID);

    // Only A is selected, yet ungrouping works on its whole group and leaves both members
    // selected.
    session->setSelection({id(0)});
    session->ungroupSelection();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Ungroup Symbols"));
    EXPECT_EQ(session->selection(), (QSet<QUuid>{id(0), id(1)}));
    EXPECT_TRUE(document->project().groups.isEmpty());
    EXPECT_FALSE(document->project().items.at(1).groupID);
}

TEST_F(EditorFixture, UngroupClearsExactlyTheSymbolsOfTheRemovedGroups)
{
    // The groups' member lists disagree with the symbols: A and B name group
    // G, whose list holds A and C; C names group H, which survives.
    RivoraProject project = document->project();
    const QUuid g = QUuid::createUuid();
    const QUuid h = QUuid::createUuid();
    project.items[0].groupID = g;
    project.items[1].groupID = g;
    project.items[2].groupID = h;
    project.groups = {PlotGroup{g, QStringLiteral("G"), {id(0), id(2)}},
                      PlotGroup{h, QStringLiteral("H"), {id(2)}}};
    document->perform(DocumentCommand::replaceProject(project), QStringLiteral("Setup"), nullptr);

    session->setSelection({id(0)});
    // Which symbols are cleared depends on the groupID each symbol carries, not on the group's
    // member list. Going by the list would miss B and wrongly clear C.
    session->ungroupSelection();
    ASSERT_EQ(undo.undoText(), QStringLiteral("Ungroup Symbols"));
    const RivoraProject& result = document->project();
    struct Case {
        int index;
        std::optional<QUuid> group;
    };
    const Case cases[] = {
        {0, std::nullopt}, // named and listed
        {1, std::nullopt}, // named, not listed: no dangling group left behind
        {2, h},            // listed by the removed group, yet a member of the surviving one
    };
    for (const Case& c : cases)
        EXPECT_EQ(result.items.at(c.index).groupID, c.group) << "symbol " << c.index;
    ASSERT_EQ(result.groups.size(), 1);
    EXPECT_EQ(result.groups.first().id, h);
    // The new selection follows the same rule: it holds the symbols that were cleared, so C is
    // left out although G listed it.
    EXPECT_EQ(session->selection(), (QSet<QUuid>{id(0), id(1)}));
}

TEST_F(EditorFixture, MovingToAHiddenLayerEmptiesTheSelection)
{
    RivoraProject project = document->project();
    project.layers[1].isVisible = false;
    document->perform(DocumentCommand::replaceLayers(project.layers), QStringLiteral("Setup"), nullptr);
    session->setSelection({id(0), id(1)});
    // The move itself succeeds, but its target is hidden, so the moved symbols drop out of the
    // selection.
    session->moveSelectionToLayer(backLayer);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Move to Layer"));
    EXPECT_EQ(document->project().items.at(0).layerID, backLayer);
    EXPECT_TRUE(session->selection().isEmpty());
}

TEST_F(EditorFixture, StageEditsAreNamedByWhatChanged)
{
    StageDefinition stage = document->project().stage;
    stage.size.width += 1000;
    session->replaceStage(stage);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Stage"));
    // The local copy already has the new width, so this second call differs from the document only
    // in the audience side and gets that name.
    stage.audienceEdge = AudienceEdge::left;
    session->replaceStage(stage);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Change Audience Side"));
    EXPECT_EQ(undo.count(), 2);
}

TEST_F(EditorFixture, ZoomIsClampedAndPreflightFollowsTheProject)
{
    struct Case {
        qreal in;
        qreal out;
    };
    // Values outside 0.25 to 4 go to the nearer end, so 0.1 becomes 0.25 and 5 becomes 4. NaN and
    // infinity give 1. The case before them sets 2, which shows that they reset the zoom rather
    // than keep the old one.
    for (const Case& c : {Case{0.1, 0.25}, Case{5, 4}, Case{2, 2}, Case{std::nan(""), 1},
                          Case{std::numeric_limits<qreal>::infinity(), 1}}) {
        session->setZoom(c.in);
        EXPECT_EQ(session->zoom(), c.out) << c.in;
    }
    const int before = int(session->preflightIssues().size());
    PlotItem outside = document->project().items.at(0);
    // Far off the stage, so the number of preflight issues has to change if they are worked out
    // again after the edit.
    outside.position = {1e6, 1e6};
    session->replaceItems({outside});
    EXPECT_NE(int(session->preflightIssues().size()), before);
}

TEST(EditorLayoutTest, WidthClassesAtTheirEdges)
{
    // Each limit belongs to the wider class: 980 is already regular and 1120 already expansive.
    EXPECT_EQ(widthClassFor(979.9), EditorWidthClass::compact);
    EXPECT_EQ(widthClassFor(980), EditorWidthClass::regular);
    EXPECT_EQ(widthClassFor(1119.9), EditorWidthClass::regular);
    EXPECT_EQ(widthClassFor(1120), EditorWidthClass::expansive);

    EditorColumnState state;
    // Widths that are zero, negative or not finite are turned down, and the state must remain
    // exactly the default one.
    for (qreal bad : {0.0, -5.0, std::nan(""), std::numeric_limits<qreal>::infinity()})
        EXPECT_FALSE(state.applyWidth(bad));
    EXPECT_EQ(state, EditorColumnState{});
}

TEST(EditorLayoutTest, NarrowingRemembersAndWideningRestores)
{
    EditorColumnState state;
    // Going from 1200 to 1000 drops the inspector and going to 900 drops the sidebar as well.
    // Returning to 1200 restores both and empties the remembered set, so an old choice can't come
    // back later.
    state.applyWidth(1200);
    state.applyWidth(1000);
    EXPECT_EQ(state.panels, (EditorPanels{true, false}));
    state.applyWidth(900);
    EXPECT_EQ(state.panels, (EditorPanels{false, false}));
    state.applyWidth(1200);
    EXPECT_EQ(state.panels, (EditorPanels{true, true}));
    EXPECT_FALSE(state.panelsBeforeCompact);

    // A choice made in a narrow window is what comes back.
    state.applyWidth(1000);
    state.setSidebarVisible(false);
    state.applyWidth(1200);
    // The sidebar stays hidden because the user hid it at 1000, while the inspector, which only
    // the narrowing had hidden, returns.
    EXPECT_EQ(state.panels, (EditorPanels{false, true}));

    EditorColumnState narrow;
    // The first width is already compact, so the remembered set comes from the default state with
    // both panels shown.
    narrow.applyWidth(900);
    EXPECT_EQ(narrow.panels, (EditorPanels{false, false}));
    narrow.setSidebarVisible(true);
    narrow.applyWidth(1300);
    EXPECT_EQ(narrow.panels, (EditorPanels{true, true}));
}

TEST(EditorLayoutTest, ToggleInspectorMakesRoomInNarrowWindows)
{
    EditorColumnState compact;
    compact.applyWidth(900);
    EXPECT_TRUE(compact.toggleInspector()); // also collapses the pane
    EXPECT_EQ(compact.panels, (EditorPanels{false, true}));
    // The choice is also written to the remembered set, so the inspector is still there once the
    // window widens.
    EXPECT_TRUE(compact.panelsBeforeCompact->inspectorVisible);

    EditorColumnState regular;
    regular.applyWidth(1000);
    // At a regular width there is room for one column, so opening the inspector closes the
    // sidebar; the pane may stay, hence false.
    EXPECT_FALSE(regular.toggleInspector());
    EXPECT_EQ(regular.panels, (EditorPanels{false, true}));

    EditorColumnState wide;
    // No width has been applied, so both panels are shown, and the toggle just hides the
    // inspector.
    EXPECT_FALSE(wide.toggleInspector());
    EXPECT_EQ(wide.panels, (EditorPanels{true, false}));
}

TEST(EditorLayoutTest, ProductionPaneHeights)
{
    using namespace ProductionPane;
    struct Case {
        qreal available;
        qreal requested;
        qreal shown;
    };
    // The shown height never falls below 180, and its upper limit depends on the space available.
    // With 900 available, 2000 is cut to 550; with 500, even 240 shrinks to 180. A NaN space also
    // gives the minimum.
    for (const Case& c : {Case{900, 240, 240}, Case{500, 240, 180}, Case{900, 100, 180}, Case{900, 2000, 550},
                          Case{std::nan(""), 400, 180}})
        EXPECT_EQ(displayedHeight(c.available, c.requested), c.shown) << c.available << " " << c.requested;

    // A negative distance makes the pane taller: 240 dragged by -100 gives 340. The same limits
    // hold, so 400 ends at 180 and -1000 at 550.
    EXPECT_EQ(draggedHeight(900, 240, -100), 340);
    EXPECT_EQ(draggedHeight(900, 240, 400), 180);
    EXPECT_EQ(draggedHeight(900, 240, -1000), 550);
    // One step is 40, again within the limits: 200 less 40 would be 160 and becomes 180, and 540
    // plus 40 would be 580 and becomes 550.
    EXPECT_EQ(steppedHeight(900, 240, true), 280);
    EXPECT_EQ(steppedHeight(900, 200, false), 180);
    EXPECT_EQ(steppedHeight(900, 540, true), 550);
    // Navigation raises a low pane to 300 but leaves a taller one as it is.
    EXPECT_EQ(heightForNavigation(240), 300);
    EXPECT_EQ(heightForNavigation(450), 450);
}
