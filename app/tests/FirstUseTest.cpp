// What a new user meets first, driven with the keys and clicks a person
// uses: Help > Quick Start, quitting from every window, the folders the file
// panels start in, and where new editor windows open.
#include "ProgramTestSupport.h"

#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "onboarding/ActivationViews.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/PackageFileDialog.h"
#include "shell/SettingsView.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileSystemModel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

using namespace tarvelo;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::onNextModal;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// Sets HOME for as long as it lives.
class HomeFolder {
public:
    // The initialiser list runs before the body, so the old value of HOME is read before qputenv()
    // overwrites it.
    explicit HomeFolder(const QString& path) : m_previous(qgetenv("HOME"))
    {
        qputenv("HOME", path.toLocal8Bit());
    }
    ~HomeFolder() { qputenv("HOME", m_previous); }
    // A copy would write the old HOME back a second time, at the end of its own life, possibly
    // while another HomeFolder is in force.
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray m_previous;
};

// The tests run against a whole program in this process. `settings` is declared before `app`, so
// it outlives the program that was started with it.
struct FirstUse : ::testing::Test {
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app;

    void SetUp() override { app = startProgram(settings); }
    void TearDown() override
    {
        // Each undo stack is marked clean before the program goes, so a test that left changes
        // behind does not end with an unsaved document. After quitFrom() the window list is empty
        // and the loop does nothing.
        if (app)
            for (DocumentWindow* window : app->documents().windows())
                window->undoStack().setClean();
        app.reset();
    }

    // Starts the program as its entry does and waits for the start-up decision.
    static std::unique_ptr<TarveloApp> startProgram(const TemporarySettings& settings)
    {
        // Static, because the placement test further down starts the program without this fixture.
        auto started = std::make_unique<TarveloApp>(settings.makeAnswered());
        // The spy is connected before start(), but wait() counts just the emissions that arrive
        // while it waits. The start-up decision therefore has to come from the event loop, after
        // start() has returned; a signal sent inside start() would leave wait() to time out.
        QSignalSpy handled(&started->welcomeWindow().view(), &WelcomeView::startupHandled);
        started->start();
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns something. The helpers below that return a window do the same.
        EXPECT_TRUE(handled.wait(60000));
        return started;
    }

    // The key as the keyboard sends it: to the focused widget of the window in front.
    static void press(QWidget& window, int key, Qt::KeyboardModifiers modifiers)
    {
        // The focus widget can be null or belong to another window. In both cases the key goes to
        // `window` itself, so a test never types into a window it did not name.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &window ? focus : &window, Qt::Key(key), modifiers);
    }

    // Ctrl+Shift+N in the window in front: a new blank project.
    DocumentWindow* newBlankProject(QWidget& from)
    {
        // The count is taken first so that the new window can be told from those already open:
        // with none open, `before` is 0 and the list must hold 1 after the key.
        const qsizetype before = app->documents().windows().size();
        from.activateWindow();
        // The shortcut is sent once the window is active, because Qt matches window shortcuts
        // against the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&from, 60000));
        press(from, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        // Checked without waiting: the project window has to be in the list by the time the key
        // press returns.
        EXPECT_EQ(app->documents().windows().size(), before + 1);
        // The EXPECT above records the failure but does not stop. Returning null lets the caller's
        // ASSERT_NE end the test before constLast() hands it an older window.
        if (app->documents().windows().size() != before + 1) return nullptr;
        DocumentWindow* window = app->documents().windows().constLast();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
        window->activateWindow();
        // The new window must be active on return, as callers go straight on to press() keys in
        // it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, 60000));
        return window;
    }

    // An unsaved change, so that quitting asks.
    static void addDrums(DocumentWindow& window)
    {
        rivora::PlotItem drums;
        drums.id = QUuid::createUuid();
        drums.kind = rivora::PlotItemKind::instrument;
        drums.assetID = QStringLiteral("tvl.instrument.drums.v1");
        drums.size = {1800, 1500};
        // constFirst() needs a non-empty list, so the document must already have a layer; a new
        // blank project is expected to bring one.
        drums.layerID = window.document().project().layers.constFirst().id;
        drums.label = QStringLiteral("Drums");
        // The change goes through the window's own undo stack, the one TearDown() later marks
        // clean, and not straight into the project.
        window.document().perform(rivora::DocumentCommand::insertItems({drums}), QStringLiteral("Add Symbol"),
                                  &window.undoStack());
    }

    // Opens a menu of the menu bar and clicks one of its items.
    static void chooseFromMenu(QMainWindow& window, const QString& menuName, const QString& title)
    {
        QMenuBar* bar = window.menuBar();
        auto* menu = bar->findChild<QMenu*>(menuName);
        // A failed ASSERT in this helper leaves the helper alone. The calling test carries on, so
        // it checks the effect of the menu item for itself.
        ASSERT_NE(menu, nullptr);
        // actionGeometry() is in the coordinates of the menu bar, which is also the widget
        // clicked, so its centre can be used as it is.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 60000));
        // Stays null when no title matches, which the ASSERT below reports with the title that was
        // sought. The match is on the exact text, so a title with an ellipsis must be passed with
        // it.
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title) item = action;
        ASSERT_NE(item, nullptr) << title.toStdString();
        ASSERT_TRUE(item->isEnabled()) << title.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // Waits until the menu has gone, so that a following click or key does not land in the
        // open popup.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 60000));
    }

    // Ctrl+Q in `window` with one unsaved document: the question comes,
    // "Don’t Save" answers it, and the program ends.
    void quitFrom(QWidget& window)
    {
        QSignalSpy quitting(app.get(), &TarveloApp::quitRequested);
        QString question;
        // The answer is arranged before the key is pressed: a modal question runs its own event
        // loop, so press() may not return until something has answered it.
        onNextModal([&question](QWidget* modal) {
            // `question` stays empty if the modal is not a message box, and the comparison of the
            // text below then fails.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) question = box->text();
            if (QAbstractButton* discard = buttonWithText(modal, QStringLiteral("Don’t Save")))
                discard->click();
        });
        press(window, Qt::Key_Q, Qt::ControlModifier);
        // Asks whether the spy holds anything, not whether something new arrives, so a
        // quitRequested sent during the key press counts as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !quitting.isEmpty(); }, 60000));
        EXPECT_EQ(question,
                  QStringLiteral("Do you want to save the changes made to the document “Untitled”?"));
        EXPECT_TRUE(app->documents().windows().isEmpty());
        EXPECT_FALSE(app->welcomeWindow().isVisible());
    }
};

TEST_F(FirstUse, HelpQuickStartOpensTheChecklistOfTheEditorInFront)
{
    // Without an editor in front the item waits for one.
    EXPECT_FALSE(
        app->commandsFor(app->welcomeWindow())->action(QStringLiteral("quickStartAction"))->isEnabled());
    DocumentWindow* window = newBlankProject(app->welcomeWindow());
    ASSERT_NE(window, nullptr);
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->toolbar()->isChecklistPresented());

    chooseFromMenu(*window, QStringLiteral("helpMenu"), QStringLiteral("Quick Start"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->toolbar()->isChecklistPresented(); }, 60000));
    // Top-level widgets are usually not children of the application object, so when this search
    // finds nothing each top-level widget is searched in turn. The assignment inside the `if` is
    // intended: it keeps the first match and ends the loop.
    auto* checklist = qApp->findChild<ActivationChecklistView*>();
    if (!checklist)
        for (QWidget* top : QApplication::topLevelWidgets())
            if ((checklist = top->findChild<ActivationChecklistView*>())) break;
    ASSERT_NE(checklist, nullptr);
    EXPECT_TRUE(checklist->isVisible());
    saveScreenshot(*checklist->window(), QStringLiteral("first-use-help-quick-start"));
    saveScreenshot(*window, QStringLiteral("first-use-help-quick-start-window"));

    // Chosen again it stays open: the menu shows the checklist, it does not toggle it.
    checklist->window()->hide();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    chooseFromMenu(*window, QStringLiteral("helpMenu"), QStringLiteral("Quick Start"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->toolbar()->isChecklistPresented(); }, 60000));
    // This choice is made while the checklist is already presented. An item that toggled would
    // take it away here.
    chooseFromMenu(*window, QStringLiteral("helpMenu"), QStringLiteral("Quick Start"));
    EXPECT_TRUE(editor->toolbar()->isChecklistPresented());
}

TEST_F(FirstUse, ControlQInTheSettingsWindowAsksAboutUnsavedDocumentsAndQuits)
{
    DocumentWindow* window = newBlankProject(app->welcomeWindow());
    ASSERT_NE(window, nullptr);
    addDrums(*window);
    press(*window, Qt::Key_Comma, Qt::ControlModifier);
    SettingsView* settingsWindow = app->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    // quitFrom() sends Ctrl+Q to the focus widget of this window, so the settings window has to be
    // in front first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow, 60000));
    saveScreenshot(*settingsWindow, QStringLiteral("first-use-quit-from-settings"));
    quitFrom(*settingsWindow);
}

TEST_F(FirstUse, ControlQInThe3DViewAsksAboutUnsavedDocumentsAndQuits)
{
    DocumentWindow* window = newBlankProject(app->welcomeWindow());
    ASSERT_NE(window, nullptr);
    addDrums(*window);
    press(*window, Qt::Key_3, Qt::ControlModifier);
    QDialog* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // DocumentWindow is a QMainWindow, so the cast gives null while the editor is still in
            // front and the wait goes on. The dialog that ends the wait stays in `preview` for the
            // lines below.
            preview = qobject_cast<QDialog*>(QApplication::activeWindow());
            return preview && preview != static_cast<QWidget*>(window);
        },
        60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, 60000));
    saveScreenshot(*preview, QStringLiteral("first-use-quit-from-3d-view"));
    quitFrom(*preview);
}

TEST_F(FirstUse, FilePanelsStartInTheHomeWithoutADocumentsFolderAndOpenListsProjects)
{
    QTemporaryDir home;
    // Declared after `home`, so it is destroyed first: HOME is put back before the temporary
    // folder is removed.
    const HomeFolder homeFolder(home.path());
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}},
                                          home.filePath(QStringLiteral("Show.tarvelo")));
    // A file of another kind, which the open panel must leave out of its list.
    QFile notes(home.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a project");
    notes.close();
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Tours")));
    // Guards the checks below: if the current folder were the home, a panel that merely started in
    // the current folder would pass too.
    ASSERT_NE(QDir::currentPath(), home.path());

    // "Open Existing" on the welcome window.
    WelcomeWindow& welcome = app->welcomeWindow();
    QTest::mouseClick(welcome.findChild<QWidget*>(QStringLiteral("openExistingCard")), Qt::LeftButton);
    auto* open = welcome.findChild<PackageFileDialog*>();
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open, 60000));
    EXPECT_EQ(open->directory().absolutePath(), QDir(home.path()).absolutePath());
    auto* list = open->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // Reads the rows the list view has under its root, thus what the panel offers after its
    // filter, not what lies on disk.
    const auto shown = [list] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            names.append(list->model()->index(row, 0, root).data().toString());
        // Sorted so that the comparison does not depend on the panel's order; "Show.tarvelo" comes
        // before "Tours".
        names.sort();
        return names;
    };
    // The file system model fills in the background, so the rows are polled until there are two.
    // The next check then says which two they are.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown().size() == 2; }, 60000))
        << shown().join(u',').toStdString();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Show.tarvelo"), QStringLiteral("Tours")}));
    open->resize(760, 480);
    saveScreenshot(*open, QStringLiteral("first-use-open-panel"));
    open->reject();

    // Saving a new project asks in the home too.
    DocumentWindow* window = newBlankProject(welcome);
    ASSERT_NE(window, nullptr);
    QString saveFolder;
    onNextModal([&saveFolder](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) saveFolder = dialog->directory().absolutePath();
        // A file dialog is a QDialog too, so it is cancelled here after its folder has been read,
        // and nothing is saved. If no file dialog comes, `saveFolder` stays empty and the check
        // below fails.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    press(*window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveFolder, QDir(home.path()).absolutePath());
}

// ---- Where new editor windows open ----

// Runs the placement checks in a program of their own on an off-screen
// desktop of the given size, whose windows have frames of 2 pixels.
void runOnScreen(const QSize& screen)
{
    // A process of its own is needed because Qt chooses the platform plugin and reads its
    // configuration when the application object is made, which in this process has already
    // happened.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "desktop", "x": 0, "y": 0,)"
                       R"( "width": %1, "height": %2, "logicalDpi": 96}]})")
            .arg(screen.width())
            .arg(screen.height())
            .toUtf8());
    // Closing flushes the text to disk before the child reads it.
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    // Serves as a switch and as the expected value: it tells the child test to run at all, and
    // which size, such as "1280x800", its screen must have.
    environment.insert(QStringLiteral("TARVELO_PLACEMENT_SCREEN"),
                       QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same test program runs again. The filter has to match the whole test name, so the
    // WindowPlacement tests that call this function are not selected and the child starts no
    // further child.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WindowPlacementOnOneScreen.*")});
    ASSERT_TRUE(child.waitForStarted(60000));
    // Ten minutes, as the child has many waits of up to one minute each.
    ASSERT_TRUE(child.waitForFinished(600000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a run whose test was skipped also ends with 0. The
    // summary line shows that one test really passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(WindowPlacement, NewEditorWindowsLieWhollyInsideA1280By800Screen)
{
    runOnScreen({1280, 800});
}

TEST(WindowPlacement, NewEditorWindowsLieWhollyInsideA1600By1000Screen)
{
    runOnScreen({1600, 1000});
}

// The part that runs on the screen the parent process made.
TEST(WindowPlacementOnOneScreen, FramesInsideTheScreenAndTheMaximisedStateKept)
{
    const QString expected = qEnvironmentVariable("TARVELO_PLACEMENT_SCREEN");
    // In an ordinary run of all tests the variable is not set, and this test steps aside.
    if (expected.isEmpty()) GTEST_SKIP() << "runs in a process of its own, on the screen its parent makes";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Makes sure the screen configuration was taken up; otherwise the placement would be checked
    // on a screen of another size.
    ASSERT_EQ(QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height()), expected);
    const QRect available = screen->availableGeometry();

    TemporarySettings settings;
    {
        // This program lives in an inner block, so it is gone before the second one starts from
        // the same settings.
        std::unique_ptr<TarveloApp> app = FirstUse::startProgram(settings);
        const auto inside = [&available](const QWidget& window) {
            const QRect frame = window.frameGeometry();
            // The desktop draws a frame around the window, and it is on screen too.
            EXPECT_GT(frame.height(), window.geometry().height());
            // contains() accepts edges that touch. With 800 pixels of available height from y = 0,
            // a frame 800 high passes at y = 0 and fails at y = 1.
            EXPECT_TRUE(available.contains(frame))
                << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        };
        // The return type is written out because one branch returns nullptr and the other a
        // window, from which the compiler could not deduce a single type.
        const auto newWindow = [&app](QWidget& from) -> DocumentWindow* {
            from.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&from, 60000));
            QTest::keyClick(&from, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            if (app->documents().windows().isEmpty()) return nullptr;
            DocumentWindow* window = app->documents().windows().constLast();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window, 60000));
            return window;
        };

        // The first window, from the welcome window, and two more, each
        // beside the one in front.
        DocumentWindow* first = newWindow(app->welcomeWindow());
        ASSERT_NE(first, nullptr);
        inside(*first);
        // The whole desktop, to see the window's place on it.
        screen->grabWindow(0).save(
            programtest::outputPath(QStringLiteral("first-use-window-on-%1.png").arg(expected)));
        DocumentWindow* second = newWindow(*first);
        ASSERT_NE(second, nullptr);
        inside(*second);
        DocumentWindow* third = newWindow(*second);
        ASSERT_NE(third, nullptr);
        inside(*third);

        // A maximised window: the next one opens maximised, also after the
        // last one has closed.
        third->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return third->isMaximized(); }, 60000));
        DocumentWindow* fourth = newWindow(*third);
        ASSERT_NE(fourth, nullptr);
        // Polled, since a window can be exposed before its maximised state is reported.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fourth->isMaximized(); }, 60000));
        inside(*fourth);
        for (DocumentWindow* window : app->documents().windows()) {
            window->activateWindow();
            // Each window is brought to the front first, so that Ctrl+W closes that one. None of
            // them has been edited, so no question about saving is expected.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
            QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        }
        // Objects handed to deleteLater() by the closing windows are deleted here, ahead of the
        // check that the list is empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->documents().windows().isEmpty(); }, 60000));
        // The welcome window comes back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->welcomeWindow().isVisible(); }, 60000));
        // No editor window is open now to copy the state from, so the maximised state must have
        // been remembered elsewhere.
        DocumentWindow* reopened = newWindow(app->welcomeWindow());
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reopened->isMaximized(); }, 60000));
        inside(*reopened);
        screen->grabWindow(0).save(
            programtest::outputPath(QStringLiteral("first-use-maximised-window-on-%1.png").arg(expected)));
        // Made normal again it lies inside the screen too.
        reopened->showNormal();
        // This window opened maximised, so its normal geometry has not been on screen yet and is
        // checked here for the first time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reopened->isMaximized(); }, 60000));
        inside(*reopened);
        // Maximised again so that this is the last state before quitting, which the next start is
        // checked against.
        reopened->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reopened->isMaximized(); }, 60000));
        EXPECT_TRUE(app->quit());
    }
    // The next start keeps it too.
    std::unique_ptr<TarveloApp> app = FirstUse::startProgram(settings);
    QTest::keyClick(&app->welcomeWindow(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // Exactly one: the new program starts without editor windows, and the key press adds the
    // first.
    ASSERT_EQ(app->documents().windows().size(), 1);
    DocumentWindow* window = app->documents().windows().constFirst();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 60000));
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    EXPECT_TRUE(app->quit());
}

} // namespace
