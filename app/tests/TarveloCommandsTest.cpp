/*
 * Tests the menu commands of the program's windows: which items are enabled, which shortcuts they
 * carry and what reaches the editor when one is triggered. A fixture starts the app on temporary
 * settings and opens document windows, and a fake editor supplies a set of actions that write down
 * their calls. A window gets this set from a provider function, and its menu items take their
 * state and their targets from it. When a test changes the fake while a window is open, it calls
 * invalidateEditorActions before it looks at the items again.
 */
#include "ProgramTestSupport.h"

#include "editing/LayerOrder.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

using namespace tarvelo;
using tarvelo::testing::TemporarySettings;

namespace {

// Editor items that a window without an editor, or an editor without a
// selection, must show disabled or enabled.
const QStringList editorItems{QStringLiteral("undoAction"),
                              QStringLiteral("redoAction"),
                              QStringLiteral("exportStagePlotPDFAction"),
                              QStringLiteral("exportInputListPDFAction"),
                              QStringLiteral("exportProductionPDFAction"),
                              QStringLiteral("exportInputCSVAction"),
                              QStringLiteral("exportMonitorCSVAction"),
                              QStringLiteral("printAction"),
                              QStringLiteral("addSymbolAction"),
                              QStringLiteral("duplicateAction"),
                              QStringLiteral("deleteAction"),
                              QStringLiteral("alignLeftAction"),
                              QStringLiteral("alignHorizontalCentersAction"),
                              QStringLiteral("alignRightAction"),
                              QStringLiteral("alignTopAction"),
                              QStringLiteral("alignVerticalCentersAction"),
                              QStringLiteral("alignBottomAction"),
                              QStringLiteral("distributeHorizontallyAction"),
                              QStringLiteral("distributeVerticallyAction"),
                              QStringLiteral("groupAction"),
                              QStringLiteral("ungroupAction"),
                              QStringLiteral("rotateAction"),
                              QStringLiteral("flipHorizontalAction"),
                              QStringLiteral("flipVerticalAction"),
                              QStringLiteral("lockAction"),
                              QStringLiteral("toggleInspectorAction"),
                              QStringLiteral("show3DViewAction"),
                              QStringLiteral("zoomInAction"),
                              QStringLiteral("zoomOutAction"),
                              QStringLiteral("zoomToFitAction"),
                              QStringLiteral("quickStartAction")};

// An editor that offers every action and records which one was called.
struct FakeEditor {
    // The provider set in openEditor returns a copy of this, so a later change here shows only
    // once the provider has been asked again.
    EditorActions actions;
    QStringList calls;

    // The callbacks capture this, so the object has to stay where it was built: those in a copy
    // would still write into the calls of the first one.
    FakeEditor()
    {
        // The callback keeps the pointer and not the text. That holds for the string literals
        // passed here, which live as long as the program.
        const auto record = [this](const char* name) {
            return [this, name] { calls.append(QString::fromLatin1(name)); };
        };
        actions.undo = record("undo");
        actions.redo = record("redo");
        actions.showSymbolPicker = record("showSymbolPicker");
        actions.duplicateSelection = record("duplicate");
        actions.deleteSelection = record("delete");
        // Callbacks with an argument write it into the record, so a test can check that the right
        // item was called and also with which value.
        actions.alignSelection = [this](rivora::ItemAlignment a) {
            calls.append(QStringLiteral("align %1").arg(int(a)));
        };
        actions.groupSelection = record("group");
        actions.ungroupSelection = record("ungroup");
        actions.rotateSelection = record("rotate");
        actions.flipSelection = [this](bool h) {
            calls.append(h ? QStringLiteral("flipH") : QStringLiteral("flipV"));
        };
        actions.toggleLockSelection = record("lock");
        // Recorded as the bare identifier, with no word in front, unlike the other entries with an
        // argument.
        actions.moveSelectionToLayer = [this](const QUuid& id) { calls.append(id.toString()); };
        actions.zoomIn = record("zoomIn");
        actions.zoomOut = record("zoomOut");
        actions.zoomToFit = record("zoomToFit");
        actions.show3DView = record("3d");
        actions.showQuickStart = record("quickStart");
        actions.exportRivoraPDF = record("pdf");
        actions.exportRivoraWithInputListPDF = record("pdfInputs");
        actions.exportFullProductionPDF = record("pdfAll");
        actions.exportPNG = [this](int dpi) { calls.append(QStringLiteral("png %1").arg(dpi)); };
        actions.exportJPEG = [this](int dpi) { calls.append(QStringLiteral("jpeg %1").arg(dpi)); };
        actions.exportInputCSV = record("csvInputs");
        actions.exportMonitorCSV = record("csvMonitors");
        actions.printDocument = record("print");
        actions.toggleInspector = record("inspector");
        // Zooming is possible from the start. The other flags, hasSelection among them, keep the
        // defaults of EditorActions until a test sets them.
        actions.canZoomIn = true;
        actions.canZoomOut = true;
    }
};

struct ProgramFixture {
    // Must stay ahead of app, which is initialised from it; being declared first, it is also
    // destroyed last.
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};

    DocumentWindow* openEditor(FakeEditor& editor)
    {
        DocumentWindow* window = app.documents().newDocument(rivora::RivoraProject::newDocument());
        // The provider refers to the caller's fake, which must exist as long as the window may ask
        // for its actions. A fake declared after the fixture is destroyed before the app, so the
        // tests close the window at their end while the fake is still there.
        window->setEditorActionsProvider([&editor] { return editor.actions; });
        return window;
    }
    // The result is dereferenced unchecked, so pass only a window for which the app has commands.
    TarveloCommands& commands(QWidget& window) { return *app.commandsFor(window); }
    bool enabled(QWidget& window, const QString& name)
    {
        QAction* action = commands(window).action(name);
        // An unknown name fails the test here but does not stop it. It then counts as disabled,
        // and without this check a misspelt item would pass wherever a disabled one is expected.
        EXPECT_NE(action, nullptr) << name.toStdString();
        return action && action->isEnabled();
    }
};

TEST(TarveloCommands, WithOnlyTheWelcomeWindowEveryEditorItemIsDisabled)
{
    ProgramFixture f;
    QWidget& welcome = f.app.welcomeWindow();
    for (const QString& name : editorItems)
        EXPECT_FALSE(f.enabled(welcome, name)) << name.toStdString();
    EXPECT_FALSE(f.commands(welcome).exportPNGMenu()->isEnabled());
    EXPECT_FALSE(f.commands(welcome).exportJPEGMenu()->isEnabled());
    EXPECT_FALSE(f.commands(welcome).moveToLayerMenu()->isEnabled());
    EXPECT_FALSE(f.enabled(welcome, QStringLiteral("saveAction")));
    // These need no document and stay usable when the welcome window is the only one.
    for (const char* name :
         {"newStagePlotAction", "newBlankProjectAction", "showWelcomeAction", "settingsAction", "quitAction"})
        EXPECT_TRUE(f.enabled(welcome, QString::fromLatin1(name))) << name;

    // This item follows a switch of the app and not an editor, so no window has to be told of the
    // change.
    f.app.setCanCheckForUpdates(false);
    EXPECT_FALSE(f.enabled(welcome, QStringLiteral("checkForUpdatesAction")));
    f.app.setCanCheckForUpdates(true);
    EXPECT_TRUE(f.enabled(welcome, QStringLiteral("checkForUpdatesAction")));
}

TEST(TarveloCommands, WithAnEditorAndNoSelectionOnlySelectionItemsAreDisabled)
{
    ProgramFixture f;
    FakeEditor editor;
    DocumentWindow* window = f.openEditor(editor);
    // Duplicate, delete, align, distribute and group stay enabled without a selection. The four
    // items below and the layer menu are the ones that wait for hasSelection.
    for (const char* name :
         {"duplicateAction", "deleteAction", "alignLeftAction", "alignHorizontalCentersAction",
          "alignRightAction", "alignTopAction", "alignVerticalCentersAction", "alignBottomAction",
          "distributeHorizontallyAction", "distributeVerticallyAction", "groupAction", "ungroupAction",
          "zoomToFitAction", "exportStagePlotPDFAction"})
        EXPECT_TRUE(f.enabled(*window, QString::fromLatin1(name))) << name;
    for (const char* name : {"rotateAction", "flipHorizontalAction", "flipVerticalAction", "lockAction"})
        EXPECT_FALSE(f.enabled(*window, QString::fromLatin1(name))) << name;
    EXPECT_FALSE(f.commands(*window).moveToLayerMenu()->isEnabled());

    // The fake does not notify the window, so the change is announced by hand before the items are
    // read again.
    editor.actions.hasSelection = true;
    window->invalidateEditorActions();
    for (const char* name : {"rotateAction", "flipHorizontalAction", "flipVerticalAction", "lockAction"})
        EXPECT_TRUE(f.enabled(*window, QString::fromLatin1(name))) << name;
    // The selection alone enables the menu: this test gives the fake no layers.
    EXPECT_TRUE(f.commands(*window).moveToLayerMenu()->isEnabled());
    window->close();
}

// Pairs a menu item with the flag that governs it. The flag is a pointer to a member, so a single
// test body can clear a different one for each case.
struct FlagCase {
    const char* item;
    bool EditorActions::*flag;
};

class EditorFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(EditorFlags, DisableTheirItem)
{
    ProgramFixture f;
    FakeEditor editor;
    // The flags used in the cases are all set before the window opens, the two for zooming by the
    // fake itself. The item is thus seen enabled first, and when it turns disabled the one cleared
    // flag is the cause.
    editor.actions.canUndo = editor.actions.canRedo = true;
    editor.actions.canExportInputList = editor.actions.canExportMonitorMixes = true;
    editor.actions.canExportProductionData = true;
    DocumentWindow* window = f.openEditor(editor);
    const QString item = QString::fromLatin1(GetParam().item);
    EXPECT_TRUE(f.enabled(*window, item));
    // The dot and the call bind tighter than the member pointer operator, so this clears the flag
    // that GetParam().flag points to within editor.actions.
    editor.actions.*GetParam().flag = false;
    window->invalidateEditorActions();
    EXPECT_FALSE(f.enabled(*window, item));
    window->close();
}

// canExportInputList appears twice because it governs both the PDF and the CSV export of the input
// list; each other flag here governs one item. A new flag needs just a line here, provided the
// test body sets it to true first.
INSTANTIATE_TEST_SUITE_P(
    Flags, EditorFlags,
    ::testing::Values(FlagCase{"undoAction", &EditorActions::canUndo},
                      FlagCase{"redoAction", &EditorActions::canRedo},
                      FlagCase{"zoomInAction", &EditorActions::canZoomIn},
                      FlagCase{"zoomOutAction", &EditorActions::canZoomOut},
                      FlagCase{"exportInputListPDFAction", &EditorActions::canExportInputList},
                      FlagCase{"exportInputCSVAction", &EditorActions::canExportInputList},
                      FlagCase{"exportProductionPDFAction", &EditorActions::canExportProductionData},
                      FlagCase{"exportMonitorCSVAction", &EditorActions::canExportMonitorMixes}));

TEST(TarveloCommands, ExportItemsFollowTheProjectsProductionData)
{
    ProgramFixture f;
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    // Opened before the note is added, so this window is expected to have nothing to export, while
    // the next one has the note.
    DocumentWindow* empty = f.app.documents().newDocument(project);
    project.notes.append(
        rivora::ProjectNote{QUuid::createUuid(), QStringLiteral("Load-in"), QStringLiteral("6 pm")});
    DocumentWindow* notesOnly = f.app.documents().newDocument(project);
    // The window without an editor tells the flags from the project itself.
    EXPECT_FALSE(empty->editorActions().canExportProductionData);
    // A single note is enough for the full production export, but it makes neither the input list
    // nor the monitor mix export possible.
    EXPECT_TRUE(notesOnly->editorActions().canExportProductionData);
    EXPECT_FALSE(notesOnly->editorActions().canExportInputList);
    EXPECT_FALSE(notesOnly->editorActions().canExportMonitorMixes);
    empty->close();
    notesOnly->close();
}

TEST(TarveloCommands, ItemsCallTheEditorWithTheirArguments)
{
    ProgramFixture f;
    FakeEditor editor;
    // The flip, rotate and layer items used below are disabled without a selection.
    editor.actions.hasSelection = true;
    // The last field is the z value, here 2 for the front layer and 0 for the back one.
    rivora::PlotLayer front{QUuid::createUuid(), QStringLiteral("Front Line"), true, false, 2};
    rivora::PlotLayer back{QUuid::createUuid(), QStringLiteral("Backline"), true, false, 0};
    editor.actions.layers = {front, back};
    DocumentWindow* window = f.openEditor(editor);
    TarveloCommands& commands = f.commands(*window);
    commands.action(QStringLiteral("alignBottomAction"))->trigger();
    commands.action(QStringLiteral("flipVerticalAction"))->trigger();
    commands.action(QStringLiteral("exportPNG150Action"))->trigger();
    commands.action(QStringLiteral("exportJPEG300Action"))->trigger();
    commands.action(QStringLiteral("rotateAction"))->trigger();
    const QList<QAction*> layers = commands.moveToLayerMenu()->actions();
    // Stops the test before the indexing below if the menu does not hold exactly the two layers.
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0]->text(), QStringLiteral("Front Line"));
    EXPECT_EQ(layers[1]->text(), QStringLiteral("Backline"));
    layers[1]->trigger();
    // One entry for each trigger, in the order of triggering. The resolution comes from the item,
    // so exportPNG150Action arrives as 150, and flipVerticalAction arrives as false, which the
    // fake writes as flipV. The last entry is the identifier of the layer chosen, not its name.
    EXPECT_EQ(editor.calls,
              (QStringList{QStringLiteral("align %1").arg(int(rivora::ItemAlignment::bottom)),
                           QStringLiteral("flipV"), QStringLiteral("png 150"), QStringLiteral("jpeg 300"),
                           QStringLiteral("rotate"), back.id.toString()}));
    window->close();
}

TEST(TarveloCommands, LayersAreListedFrontToBack)
{
    const auto layer = [](const char* name, qint64 z) {
        return rivora::PlotLayer{QUuid::createUuid(), QString::fromLatin1(name), true, false, z};
    };
    // A higher z value comes first, and of two equal ones the later in the input: a 0, b 1, c 1
    // and d -1 come out as c, b, a, d. A plain stable sort by falling z value would put b before
    // c.
    const QList<rivora::PlotLayer> ordered =
        orderedLayers({layer("a", 0), layer("b", 1), layer("c", 1), layer("d", -1)});
    QStringList names;
    for (const rivora::PlotLayer& l : ordered)
        names.append(l.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"),
                                  QStringLiteral("d")}));
}

struct ShortcutCase {
    const char* item;
    QKeySequence keys;
};

class Shortcuts : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(Shortcuts, UseControlForTheCommandKey)
{
    ProgramFixture f;
    // The welcome window is enough here, since its commands hold the editor items too, though
    // disabled, and a shortcut can be read from a disabled action.
    QAction* action = f.commands(f.app.welcomeWindow()).action(QString::fromLatin1(GetParam().item));
    ASSERT_NE(action, nullptr);
    // Searches all shortcuts of the action, so it may carry others besides the expected one.
    EXPECT_TRUE(action->shortcuts().contains(GetParam().keys))
        << GetParam().item << ": " << action->shortcut().toString().toStdString();
}

// In "Ctrl++" the second plus is the key itself, as the minus is in "Ctrl+-".
INSTANTIATE_TEST_SUITE_P(
    Keys, Shortcuts,
    ::testing::Values(ShortcutCase{"newStagePlotAction", QKeySequence(QStringLiteral("Ctrl+N"))},
                      ShortcutCase{"newBlankProjectAction", QKeySequence(QStringLiteral("Ctrl+Shift+N"))},
                      ShortcutCase{"saveAction", QKeySequence(QStringLiteral("Ctrl+S"))},
                      ShortcutCase{"undoAction", QKeySequence(QStringLiteral("Ctrl+Z"))},
                      ShortcutCase{"redoAction", QKeySequence(QStringLiteral("Ctrl+Shift+Z"))},
                      ShortcutCase{"exportStagePlotPDFAction", QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
                      ShortcutCase{"addSymbolAction", QKeySequence(QStringLiteral("Ctrl+Shift+A"))},
                      ShortcutCase{"duplicateAction", QKeySequence(QStringLiteral("Ctrl+D"))},
                      ShortcutCase{"deleteAction", QKeySequence(Qt::Key_Delete)},
                      ShortcutCase{"groupAction", QKeySequence(QStringLiteral("Ctrl+G"))},
                      ShortcutCase{"ungroupAction", QKeySequence(QStringLiteral("Ctrl+Shift+G"))},
                      ShortcutCase{"rotateAction", QKeySequence(QStringLiteral("Ctrl+R"))},
                      ShortcutCase{"lockAction", QKeySequence(QStringLiteral("Ctrl+L"))},
                      ShortcutCase{"printAction", QKeySequence(QStringLiteral("Ctrl+P"))},
                      ShortcutCase{"toggleInspectorAction", QKeySequence(QStringLiteral("Ctrl+Alt+I"))},
                      ShortcutCase{"show3DViewAction", QKeySequence(QStringLiteral("Ctrl+3"))},
                      ShortcutCase{"zoomInAction", QKeySequence(QStringLiteral("Ctrl++"))},
                      ShortcutCase{"zoomOutAction", QKeySequence(QStringLiteral("Ctrl+-"))},
                      ShortcutCase{"zoomToFitAction", QKeySequence(QStringLiteral("Ctrl+0"))},
                      ShortcutCase{"quitAction", QKeySequence(QStringLiteral("Ctrl+Q"))}));

TEST(TarveloCommands, BareDeleteStaysWithTextFieldsAndGrids)
{
    ProgramFixture f;
    FakeEditor editor;
    DocumentWindow* window = f.openEditor(editor);
    auto* panel = new QWidget;
    auto* field = new QLineEdit(QStringLiteral("Kick"), panel);
    auto* grid = new QTableWidget(2, 2, panel);
    grid->move(0, 40);
    auto* plain = new QWidget(panel);
    // Stands for a part of the editor that can have the focus but makes no use of the Delete key.
    plain->setFocusPolicy(Qt::StrongFocus);
    plain->move(0, 200);
    window->setEditorView(panel);
    window->activateWindow();
    // Qt gives a widget the focus and matches window shortcuts only in an active window, so
    // without this the key checks below would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    field->setFocus();
    // With the cursor in front of the K, Delete turns "Kick" into "ick", which shows that the
    // field handled the key itself.
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("ick"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    // Checked after both keys: neither the field nor the grid may let Delete through to the
    // editor, where it would remove the selected symbols while someone is editing text.
    EXPECT_TRUE(editor.calls.isEmpty()) << editor.calls.join(QLatin1Char(',')).toStdString();

    plain->setFocus();
    // The counterpart to the checks above, which would also pass with a shortcut that never fires:
    // here the key must reach the editor, exactly once.
    QTest::keyClick(plain, Qt::Key_Delete);
    EXPECT_EQ(editor.calls, QStringList{QStringLiteral("delete")});
    window->close();
}

} // namespace

namespace {

TEST(TarveloCommands, NewBlankProjectOpensAWindowEachTimeAndNewStagePlotShowsTheWelcome)
{
    ProgramFixture f;
    // Set before any project is created, since a new blank project takes its grid and paper size
    // from these preferences; both are checked on the second window.
    f.app.preferences().setShowGridByDefault(false);
    f.app.preferences().setDefaultPaperSize(QStringLiteral("letter"));
    f.app.showWelcome();
    QAction* blank = f.commands(f.app.welcomeWindow()).action(QStringLiteral("newBlankProjectAction"));
    blank->trigger();
    blank->trigger();
    // A list of its own, so closing the windows in the loop at the end does not alter the list
    // being walked.
    const QList<DocumentWindow*> windows = f.app.documents().windows();
    ASSERT_EQ(windows.size(), 2);
    // The first name carries no number; counting starts with 2 at the second window.
    EXPECT_EQ(windows[0]->displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(windows[1]->displayName(), QStringLiteral("Untitled 2"));
    EXPECT_FALSE(windows[1]->document().project().stage.showGrid);
    EXPECT_EQ(windows[1]->document().project().exportSettings.paperSize, rivora::PaperSize::letter);
    EXPECT_TRUE(f.app.welcomeWindow().isVisible()); // stays open

    // Closed first, so that being visible again proves the action showed it. The action is
    // triggered from a document window, where it has to work as well.
    f.app.welcomeWindow().close();
    f.commands(*windows[0]).action(QStringLiteral("newStagePlotAction"))->trigger();
    EXPECT_TRUE(f.app.welcomeWindow().isVisible());
    EXPECT_EQ(f.app.documents().windows().size(), 2); // nothing created by itself
    for (DocumentWindow* window : windows)
        window->close();
}

} // namespace
