/*
 * Drives an assembled editor window and checks what a user would see or trigger: drawn pixels,
 * menu flags, alerts, column widths and symbol import. Edits go in through the window's session,
 * and their effect is read back from the document, the undo stack and the menu state. All tests
 * but the import test begin with open(), which takes the project to edit; the import test makes
 * its own window from the controller instead. Column checks read widths and visibility after the
 * window has been shown.
 */
#include "AssembledEditor.h"
#include "EditorWindowFixture.h"
#include "ProgramTestSupport.h"

#include "editor/EditorRootView.h"
#include "panels/CustomSymbolImport.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"

#include <RivoraCanvas/StageCanvas.h>

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
namespace support = tarvelo::testing;
using programtest::EditorWindowFixture;

namespace {

// Writes a small picture into the caller's temporary directory and returns its path. The file name
// matters, because the import test expects the new symbol to be labelled "Logo". The path is good
// only while the QTemporaryDir lives, since its destructor removes the files.
QString writePng(const QTemporaryDir& dir)
{
    QImage image(40, 20, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    image.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("Logo.png"));
    image.save(path);
    return path;
}

} // namespace

TEST_F(EditorWindowFixture, ShowsTheExampleProject)
{
    open(RivoraProject::example());
    window->resize(1440, 900);
    window->show();
    // Stops the test if the window never appears, as the visibility and pixel checks below depend
    // on a shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    EXPECT_EQ(programtest::canvasOf(editor).view().project(), window->document().project());
    // The example has production data: the pane is open below the canvas.
    EXPECT_TRUE(programtest::workspaceOf(editor).isProductionDataVisible());
    support::saveScreenshot(*window, QStringLiteral("EditorWindow-Example"));

    const QImage shot = window->grab().toImage();
    // The stage sheet is drawn: the middle of the canvas is not the window's plain background.
    const QPoint middle = programtest::canvasOf(editor).view().mapTo(
        window, programtest::canvasOf(editor).view().rect().center());
    // The reference pixel sits in the bottom left corner, two pixels in from the edge, where only
    // the window itself is painted.
    EXPECT_NE(shot.pixelColor(middle), shot.pixelColor(2, shot.height() - 2));
}

TEST_F(EditorWindowFixture, PaneStartsCollapsedWithoutProductionDataAndRemembersHeight)
{
    open(RivoraProject::newDocument());
    EXPECT_FALSE(programtest::workspaceOf(editor).isProductionDataVisible());
    programtest::workspaceOf(editor).setProductionDataVisible(true);
    programtest::workspaceOf(editor).setRequestedProductionDataHeight(333);
    // The fallback is false, so this passes only if showing the pane really stored the setting.
    EXPECT_TRUE(preferences->boolValue(EditorWorkspace::productionDataVisibleKey, false));
    EXPECT_EQ(preferences->value(EditorWorkspace::productionDataHeightKey).toDouble(), 333);
}

TEST_F(EditorWindowFixture, MenuFlagsFollowSelectionZoomAndContent)
{
    RivoraProject project = RivoraProject::example();
    open(project);
    // The flags are a snapshot taken at the call. The test fetches them again after each change,
    // because the old copy doesn't follow the session.
    EditorActions actions = window->editorActions();
    EXPECT_FALSE(actions.hasSelection);
    EXPECT_FALSE(actions.canUndo);
    EXPECT_TRUE(actions.canExportInputList);
    EXPECT_TRUE(actions.canExportProductionData);

    programtest::sessionOf(editor).setSelection({project.items.first().id});
    EXPECT_TRUE(window->editorActions().hasSelection);

    // The zoom range runs from 0.25 to 4, ends included. At 4.0 only zooming out is left and at
    // 0.25 only zooming in, while 3.99 and 0.26 still allow both.
    for (const auto& [zoom, in, out] : {std::tuple{4.0, false, true}, std::tuple{0.25, true, false},
                                        std::tuple{3.99, true, true}, std::tuple{0.26, true, true}}) {
        programtest::sessionOf(editor).setZoom(zoom);
        actions = window->editorActions();
        EXPECT_EQ(actions.canZoomIn, in) << zoom;
        EXPECT_EQ(actions.canZoomOut, out) << zoom;
    }

    programtest::sessionOf(editor).moveItems({project.items.first().id}, {100, 0});
    actions = window->editorActions();
    EXPECT_TRUE(actions.canUndo);
    // Undo is run through the menu action rather than the stack, so the action's wiring is tested
    // too.
    actions.undo();
    actions = window->editorActions();
    EXPECT_FALSE(actions.canUndo);
    EXPECT_TRUE(actions.canRedo);
}

TEST_F(EditorWindowFixture, ARefusedEditShowsTheAlertAndLeavesEverythingAlone)
{
    RivoraProject project = RivoraProject::example();
    open(project);
    programtest::sessionOf(editor).setSelection({project.items.first().id});
    const RivoraProject before = window->document().project();

    QString alertText;
    // The handler must be in place before the edit, because the alert comes up while replaceItems
    // is still running. It closes the alert so that the call can return.
    support::onNextModal([&](QWidget* modal) {
        // Title and text are joined with a bar, so the prefix compared below pins down the whole
        // title, not just its beginning. The label is found by the object name Qt gives to a
        // message box's text.
        alertText = modal->windowTitle() + u'|' +
                    modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        modal->close();
    });
    PlotItem broken = before.items.first();
    // A negative width is what gets the edit refused; everything else in the symbol stays as it
    // was.
    broken.size.width = -5;
    programtest::sessionOf(editor).replaceItems({broken});

    EXPECT_TRUE(alertText.startsWith(QStringLiteral("Operation Failed|"))) << alertText.toStdString();
    EXPECT_EQ(window->document().project(), before);
    EXPECT_EQ(window->undoStack().count(), 0);
    EXPECT_EQ(programtest::sessionOf(editor).selection(), QSet<QUuid>{project.items.first().id});
}

TEST_F(EditorWindowFixture, WidthClassesHideAndRestoreColumns)
{
    open(RivoraProject::example());
    // Empty widgets fill both columns, so only the width class decides whether a slot is visible.
    editor->setSidebar(new QWidget);
    editor->setInspector(new QWidget);
    window->show();
    window->resize(1300, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(programtest::workspaceOf(editor).columns().panels, (EditorPanels{true, true}));
    // From here the editor is resized directly while the window keeps its size. 1000 is a regular
    // width and drops the inspector, 900 is compact and drops the sidebar too, and 1300 brings
    // both back without any further call.
    editor->resize(1000, 900);
    EXPECT_EQ(programtest::workspaceOf(editor).columns().panels, (EditorPanels{true, false}));
    EXPECT_FALSE(editor->inspectorSlot()->isVisible());
    editor->resize(900, 900);
    EXPECT_FALSE(editor->sidebarSlot()->isVisible());
    editor->resize(1300, 900);
    EXPECT_TRUE(editor->sidebarSlot()->isVisible());
    EXPECT_TRUE(editor->inspectorSlot()->isVisible());
}

TEST_F(EditorWindowFixture, SidebarColumnMakesRoomForItsContent)
{
    open(RivoraProject::example());
    window->resize(1300, 900);
    // A sidebar content that cannot be narrower than 262 px widens the
    // column; one that fits keeps the usual width; the maximum still holds.
    const struct {
        int contentMinimum;
        int expected;
    } cases[] = {{100, 224}, {262, 262}, {400, 280}};
    // The column takes its content's minimum width, held between 224 and 280: 100 is raised to
    // 224, 262 is used as it is, and 400 is cut to 280.
    for (const auto& c : cases) {
        auto* sidebar = new QWidget;
        sidebar->setMinimumWidth(c.contentMinimum);
        editor->setSidebar(sidebar);
        window->show();
        // The width is settled only once the pending layout events have run, so they are processed
        // before it is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->sidebarSlot()->width(), c.expected) << c.contentMinimum;
        window->hide();
    }
}

TEST_F(EditorWindowFixture, CustomSymbolImport)
{
    QTemporaryDir dir;
    const QString png = writePng(dir);
    RivoraProject project = RivoraProject::newDocument();
    // The window's session without an editor, so that failures come as
    // signals, not as alerts.
    window = documents->newDocument(project);
    EditorSession& session = window->session();

    int asked = 0;
    // Builds a function that takes the place of the file dialog: it counts the call and returns a
    // fixed path. The answer is captured by value because the parameter is gone by the time the
    // inner function runs.
    const auto choose = [&](const QString& answer) {
        return [&asked, answer](QWidget*) {
            ++asked;
            return answer;
        };
    };

    // Cancelling is silent and changes nothing.
    QSignalSpy failures(&session, &EditorSession::failed);
    // An empty path stands for a cancelled dialog.
    EXPECT_FALSE(CustomSymbolImport::run(session, {0, 0}, window, choose({})));
    EXPECT_EQ(failures.size(), 0);

    // A file that is not a picture shows the importer's message.
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg'/>");
    // Closing flushes the buffered text to disk, so the importer reads the complete file.
    file.close();
    EXPECT_FALSE(CustomSymbolImport::run(session, {0, 0}, window, choose(fake)));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(window->undoStack().count(), 0);

    // A picture becomes one undoable symbol, selected, with its image embedded.
    EXPECT_TRUE(CustomSymbolImport::run(session, {250, -100}, window, choose(png)));
    // Stops here if the symbol is missing, because first() must not be called on an empty list.
    ASSERT_EQ(window->document().project().items.size(), 1);
    const PlotItem item = window->document().project().items.first();
    EXPECT_EQ(item.kind, PlotItemKind::custom);
    EXPECT_EQ(item.label, QStringLiteral("Logo"));
    EXPECT_EQ(item.position, (StagePoint{250, -100}));
    EXPECT_EQ(session.selection(), QSet<QUuid>{item.id});
    EXPECT_EQ(window->undoStack().undoText(), CustomSymbolImport::actionName);
    EXPECT_EQ(window->document().embeddedAssets().size(), 1);
    // A single undo takes away both the symbol and its embedded image, so no unused asset stays in
    // the document.
    window->undoStack().undo();
    EXPECT_TRUE(window->document().project().items.isEmpty());
    EXPECT_TRUE(window->document().embeddedAssets().isEmpty());

    // A locked active layer is refused before any dialog opens.
    RivoraProject locked = window->document().project();
    locked.layers.first().isLocked = true;
    window->document().perform(DocumentCommand::replaceProject(locked), QStringLiteral("Lock"), nullptr);
    // The earlier runs have already raised the counter, so it starts again from zero.
    asked = 0;
    EXPECT_FALSE(CustomSymbolImport::run(session, {0, 0}, window, choose(png)));
    EXPECT_EQ(asked, 0);
    // The spy still holds the failure from the fake picture, so the newest entry is the one to
    // compare.
    EXPECT_EQ(failures.last().at(0).toString(), CustomSymbolImport::lockedLayerMessage);
}
