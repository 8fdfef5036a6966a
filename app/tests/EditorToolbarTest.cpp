/*
 * Drives the toolbar, the workspace rules behind its buttons and the symbol picker, mostly through
 * a real document window. The fixture opens a project, and a test then clicks a button or calls
 * the workspace and reads the outcome from the workspace, the session and the button texts. Layout
 * and some focus changes arrive through the event loop, so several tests process events before
 * they look. The last test builds the picker without an editor and watches it through its
 * callbacks.
 */
#include "AssembledEditor.h"
#include "EditorWindowFixture.h"
#include "OpenAndWait.h"
#include "ProgramTestSupport.h"

#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "editor/SymbolPickerPopover.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include <RivoraCatalog/SymbolCatalog.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using tarvelo::testing::openAndWait;
namespace support = tarvelo::testing;

namespace {

// The editor with a sidebar and an inspector beside the canvas.
struct ToolbarFixture : programtest::EditorWindowFixture {
    // Hides the base method of the same name and calls it first, since that is what sets window
    // and editor. The empty widgets give the side columns something to show or hide. A window
    // taken over with adopt() does not get them.
    EditorRootView* open(const RivoraProject& project)
    {
        EditorWindowFixture::open(project);
        editor->setSidebar(new QWidget);
        editor->setInspector(new QWidget);
        return editor;
    }
};

// Three symbols of the catalogue, for a picker small enough to reason about.
QList<SymbolDescriptor> someSymbols()
{
    // Rows are compared with this list by position, so its order matters to the tests that use it.
    return SymbolCatalog::builtIn().mid(0, 3);
}

} // namespace

// Starts from a new document, then changes one thing at a time. Later expectations build on
// earlier clicks, so the order of the blocks counts.
TEST_F(ToolbarFixture, ShowsSevenControlsWithTheirTexts)
{
    open(RivoraProject::newDocument());
    EditorToolbar* bar = editor->toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), window.data());
    EXPECT_EQ(bar->preflightButton()->text(), QStringLiteral("Preflight Passed"));
    EXPECT_EQ(bar->preflightButton()->toolTip(),
              QStringLiteral("Preflight passed. Click to review the checks."));
    EXPECT_EQ(bar->addSymbolButton()->text(), QStringLiteral("Add Symbol"));
    EXPECT_EQ(bar->exportButton()->text(), QStringLiteral("Export"));
    EXPECT_EQ(bar->inspectorButton()->toolTip(), QStringLiteral("Hide inspector"));
    EXPECT_EQ(bar->quickStartButton()->text(), QStringLiteral("Quick Start 0/5"));
    EXPECT_EQ(bar->quickStartButton()->property("symbolName").toString(), QStringLiteral("checklist"));
    // The window offers the 3D preview.
    EXPECT_TRUE(bar->view3DButton()->isEnabled());

    bar->inspectorButton()->click();
    EXPECT_FALSE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);
    EXPECT_EQ(bar->inspectorButton()->toolTip(), QStringLiteral("Show inspector"));

    // The progress comes from a callable, and the button has to show the new value as soon as it
    // is set, without any event processing.
    bar->setQuickStartProgress([] { return 5; });
    EXPECT_EQ(bar->quickStartButton()->text(), QStringLiteral("Quick Start 5/5"));
    EXPECT_EQ(bar->quickStartButton()->property("symbolName").toString(),
              QStringLiteral("checkmark.circle.fill"));

    // The expected titles reflect the state reached so far: the click above hid the inspector, so
    // its entry now offers to show it. Separators carry no title and are skipped.
    QMenu* menu = bar->viewAndStatusMenu();
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Hide Symbol Library", "Show Production Data", "Show Inspector",
                                   "Preflight Passed"}));

    // A project with problems counts them in the title.
    RivoraProject broken = RivoraProject::example();
    // The channel has nothing but an id, which is enough to raise issues. Only the inputs of this
    // project are used: they replace those of the open document through an undoable command, and
    // the button must follow by itself.
    InputChannel input;
    input.id = QUuid::createUuid();
    broken.inputs.append(input);
    programtest::sessionOf(editor).perform(DocumentCommand::replaceInputs(broken.inputs),
                                           QStringLiteral("Edit Inputs"));
    // Only the start of the title is checked, so the test does not depend on how many issues these
    // inputs raise.
    EXPECT_TRUE(bar->preflightButton()->text().startsWith(QStringLiteral("Preflight: ")))
        << bar->preflightButton()->text().toStdString();
}

// At this width the inspector and the other two panels exclude each other: showing the inspector
// hides sidebar and pane, and showing either of those hides the inspector. The steps run in
// sequence on one window, so each starts from the state the last one left.
TEST_F(ToolbarFixture, CompactWidthShowingTheInspectorHidesSidebarAndPane)
{
    open(RivoraProject::example());
    window->show();
    window->resize(900, 800);
    // The width class follows the real layout, so the window must be exposed and its resize events
    // handled before the class is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(programtest::workspaceOf(editor).columns().widthClass, EditorWidthClass::compact);
    // Both panels are opened first, so that the click on the inspector button has something to
    // close. The inspector must be hidden at this point, or the click would hide it instead.
    programtest::workspaceOf(editor).setProductionDataVisible(true);
    programtest::workspaceOf(editor).setSidebarVisible(true);
    ASSERT_FALSE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);

    editor->toolbar()->inspectorButton()->click();
    EXPECT_TRUE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);
    EXPECT_FALSE(programtest::workspaceOf(editor).columns().panels.sidebarVisible);
    EXPECT_FALSE(programtest::workspaceOf(editor).isProductionDataVisible());

    // Showing the pane or the library again makes the inspector give way.
    programtest::workspaceOf(editor).toggleProductionData();
    EXPECT_TRUE(programtest::workspaceOf(editor).isProductionDataVisible());
    EXPECT_FALSE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);
    // Showing the inspector closes the pane again, and the sidebar is still hidden from the first
    // click, so toggling the library shows it.
    programtest::workspaceOf(editor).toggleInspector();
    programtest::workspaceOf(editor).toggleSymbolLibrary();
    EXPECT_TRUE(programtest::workspaceOf(editor).columns().panels.sidebarVisible);
    EXPECT_FALSE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);

    // Revealing preflight in a compact window shows the pane and hides the inspector.
    programtest::workspaceOf(editor).toggleInspector();
    ASSERT_FALSE(programtest::workspaceOf(editor).isProductionDataVisible());
    QSignalSpy requests(&programtest::sessionOf(editor), &EditorSession::preflightSectionRequested);
    programtest::workspaceOf(editor).revealPreflight();
    EXPECT_TRUE(programtest::workspaceOf(editor).isProductionDataVisible());
    EXPECT_FALSE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);
    EXPECT_GE(programtest::workspaceOf(editor).requestedProductionDataHeight(), 260);
    // The pane is already open now, yet a second request must still be sent. The two carry
    // different ids, which lets a receiver tell a repeated request from the one it has already
    // handled.
    programtest::workspaceOf(editor).revealPreflight();
    ASSERT_EQ(requests.count(), 2);
    EXPECT_NE(requests[0][0].toUuid(), requests[1][0].toUuid());
}

// Goes through three windows on one file. The fixture keeps the same preferences and document
// controller throughout, while every window gets a new editor, so the values read back cannot come
// from the old one.
TEST_F(ToolbarFixture, PaneVisibilityAndHeightSurviveReopening)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Show.tarvelo"));
    open(RivoraProject::example());
    // The document needs a file first, because it is opened again by its path.
    ASSERT_TRUE(documents->saveTo(*window, path));
    programtest::workspaceOf(editor).setProductionDataVisible(false);
    programtest::workspaceOf(editor).setRequestedProductionDataHeight(371);
    // Marks the undo stack clean and deletes the window, so the window and editor pointers are
    // null until adopt() sets them again.
    closeWindow();

    const DocumentController::OpenResult reopened = openAndWait(*documents, path);
    ASSERT_NE(reopened.window, nullptr);
    adopt(reopened.window);
    EXPECT_FALSE(programtest::workspaceOf(editor).isProductionDataVisible());
    EXPECT_EQ(programtest::workspaceOf(editor).requestedProductionDataHeight(), 371);

    // Revealing raises low panes only: 371 is above the floor of 260 and stays as it is.
    programtest::workspaceOf(editor).revealPreflight();
    EXPECT_TRUE(programtest::workspaceOf(editor).isProductionDataVisible());
    EXPECT_EQ(programtest::workspaceOf(editor).requestedProductionDataHeight(), 371);
    closeWindow();

    // The pane was last shown by revealing it, not by the setter, and that state must be kept as
    // well.
    adopt(openAndWait(*documents, path).window);
    EXPECT_TRUE(programtest::workspaceOf(editor).isProductionDataVisible());
    EXPECT_EQ(programtest::workspaceOf(editor).requestedProductionDataHeight(), 371);
}

// An issue can lead to three outcomes: a record in a list opens its row, otherwise a related
// symbol is selected, otherwise nothing happens. The spy's count tells the first from the other
// two.
TEST_F(ToolbarFixture, IssuesLeadToTheirRowOrSymbol)
{
    RivoraProject project = RivoraProject::example();
    open(project);
    const QUuid mixID = project.monitorMixes.first().id;
    QSignalSpy navigations(&programtest::sessionOf(editor), &EditorSession::productionNavigationRequested);

    programtest::workspaceOf(editor).setProductionDataVisible(false);
    programtest::workspaceOf(editor).navigateToIssue(PreflightIssue(
        PreflightRule::monitorWithoutOutput, PreflightSeverity::warning, "t", "d", std::nullopt, mixID));
    // Guards the access to the first signal below. Column 3 is the one for a mix without output.
    ASSERT_EQ(navigations.count(), 1);
    const auto navigation = navigations[0][0].value<ProductionNavigation>();
    EXPECT_EQ(navigation.kind, ProductionListKind::monitorMixes);
    EXPECT_EQ(navigation.recordID, mixID);
    EXPECT_EQ(navigation.column, 3);
    EXPECT_TRUE(programtest::workspaceOf(editor).isProductionDataVisible());
    EXPECT_GE(programtest::workspaceOf(editor).requestedProductionDataHeight(), 300);

    // No row carries the record: the related symbol is selected and the inspector focused.
    const QUuid itemID = project.items.first().id;
    // The inspector is hidden so that the test sees it being shown. The random record id is in no
    // list, which forces the way through the related symbol.
    programtest::workspaceOf(editor).setInspectorVisible(false);
    programtest::workspaceOf(editor).navigateToIssue(PreflightIssue(
        PreflightRule::missingItemLabel, PreflightSeverity::warning, "t", "d", itemID, QUuid::createUuid()));
    EXPECT_EQ(programtest::sessionOf(editor).selection(), QSet<QUuid>{itemID});
    EXPECT_TRUE(programtest::workspaceOf(editor).columns().panels.inspectorVisible);
    // The focus is deferred: it is still empty right after the call and appears once the event
    // loop has run.
    EXPECT_FALSE(programtest::sessionOf(editor).inspectorFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(programtest::sessionOf(editor).inspectorFocus(), QStringLiteral("Label"));

    // Neither a row nor a symbol: nothing changes.
    programtest::sessionOf(editor).setSelection({});
    programtest::workspaceOf(editor).navigateToIssue(PreflightIssue(
        PreflightRule::itemOutsideStage, PreflightSeverity::warning, "t", "d", std::nullopt, std::nullopt));
    EXPECT_TRUE(programtest::sessionOf(editor).selection().isEmpty());
    // Still the one navigation from the first issue, so neither of the later ones asked for a row.
    EXPECT_EQ(navigations.count(), 1);

    programtest::sessionOf(editor).selectRelated(std::nullopt);
    EXPECT_TRUE(programtest::sessionOf(editor).selection().isEmpty());
    programtest::sessionOf(editor).selectRelated(itemID);
    EXPECT_EQ(programtest::sessionOf(editor).selection(), QSet<QUuid>{itemID});

    QList<ProjectNote> notes = project.notes;
    notes.append(ProjectNote{QUuid::createUuid(), QStringLiteral("Load-in"), QStringLiteral("Side door")});
    // The change goes through the undo stack under its own name, so it can be undone like other
    // edits.
    programtest::sessionOf(editor).replaceNotes(notes);
    EXPECT_EQ(window->document().project().notes, notes);
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Edit Notes"));
}

// Follows the picker through opening, closing and picking. The session's flag and the popup's
// visibility must agree after each step, whichever of them was changed first.
TEST_F(ToolbarFixture, PickerFromTheAddSymbolButton)
{
    open(RivoraProject::newDocument());
    window->resize(1300, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    EditorToolbar* bar = editor->toolbar();
    const SymbolDescriptor favorite = SymbolCatalog::builtIn().at(2);
    // The favorite and the recent symbol are different entries of the catalogue, so the two
    // leading sections cannot be confused.
    bar->setSymbolPickerLibrary({[&] { return QSet<QString>{favorite.id}; },
                                 [] { return QStringList{SymbolCatalog::builtIn().at(5).id}; },
                                 {}});

    bar->addSymbolButton()->click();
    SymbolPickerPopover& picker = bar->symbolPicker();
    ASSERT_TRUE(picker.isVisible());
    EXPECT_TRUE(programtest::sessionOf(editor).isSymbolPickerPresented());
    // Favorites and Recent lead the list, with at least one more section after them. The first row
    // is therefore the favorite, and it starts out highlighted.
    ASSERT_GE(picker.sections().size(), 3);
    EXPECT_EQ(picker.sections()[0].title, QStringLiteral("Favorites"));
    EXPECT_EQ(picker.sections()[1].title, QStringLiteral("Recent"));
    EXPECT_TRUE(picker.rows().first()->isHighlighted());
    EXPECT_TRUE(picker.rows().first()->isFavorite());
    EXPECT_EQ(picker.size(), SymbolPickerPopover::popoverSize);
    QCoreApplication::processEvents();
    support::saveScreenshot(*window, QStringLiteral("EditorToolbar-Window"));
    support::saveScreenshot(picker, QStringLiteral("SymbolPicker-Open"));

    // The menu command leaves an open picker open; the button closes it.
    window->editorActions().showSymbolPicker();
    EXPECT_TRUE(picker.isVisible());
    bar->addSymbolButton()->click();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_FALSE(programtest::sessionOf(editor).isSymbolPickerPresented());

    // Picking closes the picker, then adds the symbol.
    programtest::sessionOf(editor).setSymbolPickerPresented(true);
    ASSERT_TRUE(picker.isVisible());
    QTest::keyClick(picker.searchField(), Qt::Key_Down);
    // Taken before Return is pressed, since this is the symbol the key has to pick.
    const auto chosen = picker.navigation().highlightedSymbol(picker.sections());
    ASSERT_TRUE(chosen);
    bool closedBeforeAdding = false;
    // Looks at the picker at the very moment the project changes. The flag stays false if the
    // picker is still open then, and also if the signal never comes.
    QObject::connect(&programtest::sessionOf(editor), &EditorSession::projectChanged, editor, [&] {
        closedBeforeAdding = !picker.isVisible() && !programtest::sessionOf(editor).isSymbolPickerPresented();
    });
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_TRUE(closedBeforeAdding);
    // A new document has no symbols, so the single item is the one just picked.
    ASSERT_EQ(window->document().project().items.size(), 1);
    EXPECT_EQ(window->document().project().items.first().assetID, chosen->id);
}

// The counters show that a key or click calls the right callback, once, and not the other. The
// search field takes the keys throughout.
TEST(SymbolPickerPopover, KeyboardAndPointer)
{
    int picks = 0, cancels = 0;
    QString picked;
    QSet<QString> favorites;
    // The picker asks for the favorites through a callable, so changing the set alone does nothing
    // visible until refresh() or setSymbols() rebuilds the rows.
    SymbolPickerPopover picker(
        {[&] { return favorites; }, [] { return QStringList(); }, {}},
        [&](const SymbolDescriptor& descriptor) {
            ++picks;
            picked = descriptor.id;
        },
        [&] { ++cancels; });
    picker.setSymbols(someSymbols());
    picker.popup(nullptr);
    QLineEdit* search = picker.searchField();
    ASSERT_EQ(picker.rows().size(), 3);

    // The arrows stop at both ends.
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(picker.navigation().highlightedIndex, 0);
    // Five presses on three rows: the highlight goes from 0 to 2 and stays there instead of
    // wrapping round.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(picker.navigation().highlightedIndex, 2);
    EXPECT_TRUE(picker.rows()[2]->isHighlighted());
    EXPECT_FALSE(picker.rows()[0]->isHighlighted());

    // The list shrinks under the highlight: it stays on an existing row.
    favorites = {someSymbols()[0].id};
    picker.refresh();
    // The favorite is listed a second time, so three symbols give four rows. The highlight is a
    // position and stays at 2.
    EXPECT_EQ(picker.rows().size(), 4);
    EXPECT_EQ(picker.navigation().highlightedIndex, 2);
    favorites.clear();
    picker.setSymbols(someSymbols().mid(0, 1));
    // With a single row left, position 2 no longer exists and falls back to 0.
    EXPECT_EQ(picker.navigation().highlightedIndex, 0);
    picker.setSymbols(someSymbols());

    // Typing puts the highlight back on the first row.
    QTest::keyClick(search, Qt::Key_Down);
    // The highlight has to be off the first row, or the reset by typing could not be seen.
    EXPECT_EQ(picker.navigation().highlightedIndex, 1);
    QTest::keyClicks(search, someSymbols()[1].name.left(3));
    EXPECT_EQ(picker.navigation().highlightedIndex, 0);

    // Nothing matches: the empty state shows, Return and the arrows do nothing.
    search->setText(QStringLiteral("zzzzqqq"));
    EXPECT_TRUE(picker.isShowingEmptyState());
    QTest::keyClick(search, Qt::Key_Down);
    // The index is 0 even without rows, so it does not prove that a row exists.
    EXPECT_EQ(picker.navigation().highlightedIndex, 0);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picks, 0);
    support::saveScreenshot(picker, QStringLiteral("SymbolPicker-NoMatches"));

    // Escape cancels and nothing else.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(picks, 0);

    // A click picks the row's symbol once.
    search->clear();
    // Clearing the search brings all three rows back; the check protects the access to the second
    // one.
    ASSERT_EQ(picker.rows().size(), 3);
    // Picks a row other than the first, so the result has to come from the click and not from a
    // highlight at the top.
    QTest::mouseClick(picker.rows()[1], Qt::LeftButton);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked, someSymbols()[1].id);
    EXPECT_EQ(cancels, 1);
}
