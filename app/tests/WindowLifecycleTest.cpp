// The program's windows over a run: the welcome window comes back when the
// last document closes, quitting asks before anything closes, every window
// opens inside the screen, and a failed open is reported where it is seen.
#include "ProgramTestSupport.h"

#include "editor/EditorCanvas.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/PackageFileDialog.h"
#include "shell/SettingsView.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <TarveloTestSupport/CanvasJobGate.h>
#include <TarveloTestSupport/ImageFixtures.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>

using namespace tarvelo;
using rivora::testing::differingPixels;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::CanvasJobGate;
using tarvelo::testing::onNextModal;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// Starts the program on the given settings and returns once the welcome view has handled the
// startup, documents named in paths included. The wait counts only signals that arrive while it
// runs, so this helper relies on startupHandled coming from the event loop after start() has
// returned.
std::unique_ptr<TarveloApp> startProgram(const TemporarySettings& settings, const QStringList& paths = {})
{
    auto app = std::make_unique<TarveloApp>(settings.makeAnswered());
    QSignalSpy handled(&app->welcomeWindow().view(), &WelcomeView::startupHandled);
    app->start(paths);
    EXPECT_TRUE(handled.wait(60000));
    return app;
}

// Puts one symbol into the project by way of the window's own undo stack. That leaves the stack
// not clean, and the tests below count on this to make a close or a quit ask its question.
void edit(DocumentWindow& window)
{
    const rivora::RivoraProject& project = window.document().project();
    rivora::PlotItem drums;
    drums.id = QUuid::createUuid();
    drums.kind = rivora::PlotItemKind::instrument;
    drums.assetID = QStringLiteral("tvl.instrument.drums.v1");
    drums.size = {1800, 1500};
    // constFirst() needs a non-empty list, so the project must have at least one layer.
    drums.layerID = project.layers.constFirst().id;
    window.document().perform(rivora::DocumentCommand::insertItems({drums}), QStringLiteral("Add Symbol"),
                              &window.undoStack());
}

// A key as the keyboard sends it to the window in front.
void pressInWindow(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    // A key goes to the widget that has the focus, and a widget only gets the focus in the active
    // window, so the wait has to come first. A failed ASSERT leaves this helper only; the calling
    // test goes on.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget the window itself takes the key, so a shortcut can still be tried.
    QTest::keyClick(focus ? focus : &window, Qt::Key(key), modifiers);
}

// Inside the screen's available area, as far as the window's smallest size
// allows (the test screen is smaller than some fixed-size windows).
::testing::AssertionResult insideScreen(const QWidget& window)
{
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // The minimum size leaves out the title bar and borders, so the difference between frame and
    // window is added. With a minimum of 600x400, a window of 640x480 and a frame of 648x512, the
    // smallest frame is 608x432.
    const QSize smallest = window.minimumSize() + (frame.size() - window.size());
    // The left edge must be on the screen in every case. The right edge may stick out only if the
    // frame is no wider than its smallest: on a screen 800 wide, a frame 908 wide passes when its
    // smallest width is 908 and fails when it is 608.
    const bool fitsAcross = frame.left() >= available.left() &&
                            (frame.right() <= available.right() || frame.width() <= smallest.width());
    // The same rule for the height: the top edge, where the title bar is, gets no exception.
    const bool fitsDown = frame.top() >= available.top() &&
                          (frame.bottom() <= available.bottom() || frame.height() <= smallest.height());
    if (fitsAcross && fitsDown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << window.objectName().toStdString() << " at " << frame.x() << "," << frame.y() << " "
           << frame.width() << "x" << frame.height() << " (smallest " << smallest.width() << "x"
           << smallest.height() << ") on " << available.x() << "," << available.y() << " "
           << available.width() << "x" << available.height();
}

TEST(WindowLifecycle, ClosingTheLastDocumentBringsTheWelcomeWindowBack)
{
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = startProgram(settings);
    // Watched from the start, so a quit asked for too early, when the document closes, is seen as
    // well.
    QSignalSpy quitting(app.get(), &TarveloApp::quitRequested);
    // Qt's own rule would end the program with its last window; here the program decides that
    // itself.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

    QTest::mouseClick(app->welcomeWindow().findChild<QWidget*>(QStringLiteral("exploreExampleButton")),
                      Qt::LeftButton);
    ASSERT_EQ(app->documents().windows().size(), 1);
    // A QPointer turns null when the window is deleted, so the wait further down is for the window
    // being gone and not merely hidden.
    QPointer<DocumentWindow> window = app->documents().windows().constFirst();
    EXPECT_FALSE(app->welcomeWindow().isVisible());

    // Ctrl+W closes it; with an edit in it, the question comes first.
    edit(*window);
    // The answer is set up before the key is pressed, because a modal question runs its own event
    // loop and the code after the press would not be reached until it is answered.
    onNextModal([](QWidget* question) { buttonWithText(question, QStringLiteral("Don’t Save"))->click(); });
    pressInWindow(*window, Qt::Key_W);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->welcomeWindow().isVisible(); }, 60000));
    EXPECT_TRUE(insideScreen(app->welcomeWindow()));
    // Closing the last document must lead back to the welcome window and not to a quit.
    EXPECT_TRUE(quitting.isEmpty());
    saveScreenshot(app->welcomeWindow(), QStringLiteral("window-lifecycle-welcome-back"));

    // Closing the welcome window with no document open ends the program.
    app->welcomeWindow().close();
    EXPECT_TRUE(quitting.wait(60000));
}

// The found canvas is dereferenced without a check, so the window must contain an EditorCanvas.
rivora::StageCanvasView& canvasOf(DocumentWindow& window)
{
    return window.findChild<EditorCanvas*>()->view();
}

TEST(WindowLifecycle, ClosingAWindowWhileItsFrameIsDrawnNeitherWaitsForItNorStopsTheOthers)
{
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = startProgram(settings);
    // Every frame's job is held as it begins, until the test opens the gate.
    CanvasJobGate frames(CanvasJobGate::Job::frame);
    const rivora::RivoraProject dense = rivora::fixtures::denseProject(2000);
    QPointer<DocumentWindow> closing = app->documents().newDocument(dense);
    QPointer<DocumentWindow> staying = app->documents().newDocument(dense);
    ASSERT_TRUE(closing && staying);
    // Both windows' jobs have to be held at the same time. With only one held, the close below
    // might meet a window whose frame had not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.held() == 2; }, 300000));
    // Until its frame is in, the staying window shows the stage without symbols.
    const QImage before = canvasOf(*staying).grab().toImage().convertToFormat(QImage::Format_ARGB32);

    // Marked as clean so that Ctrl+W closes the window without a question, which nothing here
    // would answer.
    closing->undoStack().setClean();
    pressInWindow(*closing, Qt::Key_W);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 300000));
    // The window went while both frames were still held.
    EXPECT_FALSE(frames.gaveWay());
    // The closed window's job is still among the held ones: it outlives its window and is not
    // waited for.
    EXPECT_EQ(frames.held(), 2);
    EXPECT_EQ(app->documents().windows().size(), 1);

    // The other window's frame comes once its job goes on.
    frames.open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Brought to the same format as the first picture so the two can be compared pixel by
            // pixel. A difference of 1000 pixels or fewer is not taken for the drawn frame.
            const QImage now = canvasOf(*staying).grab().toImage().convertToFormat(QImage::Format_ARGB32);
            return differingPixels(now, before) > 1000;
        },
        300000));
    saveScreenshot(*staying, QStringLiteral("window-lifecycle-other-window-drawn-after-a-close"));
    // Two is the least: the closed window's job passes the gate as well, and the staying window
    // may draw more than once.
    EXPECT_GE(frames.passed(), 2);
    staying->undoStack().setClean();
    pressInWindow(*staying, Qt::Key_W);
    // The last window is gone before the locals are destroyed, which happens in reverse order: the
    // gate first, then the program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return staying.isNull(); }, 300000));
}

TEST(WindowLifecycle, CancelInTheQuitQuestionLeavesEveryWindowOpen)
{
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = startProgram(settings);
    QSignalSpy quitting(app.get(), &TarveloApp::quitRequested);
    // A clean window first, then an edited one: the order in which a quit
    // used to close them.
    QPointer<DocumentWindow> clean = app->documents().newDocument(rivora::RivoraProject::newDocument());
    QPointer<DocumentWindow> edited = app->documents().newDocument(rivora::RivoraProject::newDocument());
    edit(*edited);

    QStringList asked;
    onNextModal([&](QWidget* question) {
        asked.append(question->windowTitle());
        saveScreenshot(*question, QStringLiteral("window-lifecycle-quit-question"));
        buttonWithText(question, QStringLiteral("Cancel"))->click();
    });
    // The quit is sent to the clean window on purpose: the question has to come for an edited
    // window that is not in front.
    pressInWindow(*clean, Qt::Key_Q);
    // One title means one question: the clean window raised none. The list can be read at once
    // because the question was answered during the key press.
    EXPECT_EQ(asked, QStringList{edited->displayName()});
    // Lets events posted by the quit run, so that a window closing late would show in the checks
    // below.
    QCoreApplication::processEvents();
    ASSERT_FALSE(clean.isNull());
    ASSERT_FALSE(edited.isNull());
    EXPECT_TRUE(clean->isVisible());
    EXPECT_TRUE(edited->isVisible());
    EXPECT_EQ(app->documents().windows().size(), 2);
    EXPECT_TRUE(quitting.isEmpty());

    // Don't Save lets everything close.
    onNextModal([](QWidget* question) { buttonWithText(question, QStringLiteral("Don’t Save"))->click(); });
    pressInWindow(*edited, Qt::Key_Q);
    // The spy has watched since the start, so a count of one also shows that the cancelled quit
    // sent nothing.
    EXPECT_EQ(quitting.size(), 1);
    EXPECT_TRUE(app->documents().windows().isEmpty());
}

TEST(WindowLifecycle, EveryWindowOpensInsideTheScreen)
{
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = startProgram(settings);
    EXPECT_TRUE(insideScreen(app->welcomeWindow()));
    QList<QPointer<DocumentWindow>> windows;
    // Three windows in a row, so that a placement which drifts from one window to the next is
    // tested too.
    for (int i = 0; i < 3; ++i) {
        windows.append(app->documents().newDocument(rivora::RivoraProject::newDocument()));
        // The frame's place and size are read only once the window is on the screen; before that
        // its borders may not be known.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.constLast(), 60000));
        EXPECT_TRUE(insideScreen(*windows.constLast()))
            << i << ": " << windows.constLast()->frameGeometry().width() << "x"
            << windows.constLast()->frameGeometry().height();
    }
    app->showSettings();
    ASSERT_NE(app->settingsWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->settingsWindow(), 60000));
    EXPECT_TRUE(insideScreen(*app->settingsWindow()));
}

TEST(WindowLifecycle, AFailedOpenNamesTheFileAndStaysInFront)
{
    TemporarySettings settings;
    // Declared before the program, so the folder and the project in it are removed only after the
    // program is gone.
    QTemporaryDir folder;
    // The last project reopens at start, after the failed one was reported.
    const QString last = folder.filePath(QStringLiteral("Last Show.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, last);
    // Written before the program starts, since the list of recent projects decides what reopens.
    // The path is made canonical because a temporary folder may be reached through a link.
    settings.make()->setValue(Preferences::recentProjectsKey, QStringList{canonicalPackagePath(last)});
    const QString missing = folder.filePath(QStringLiteral("Paradiso Amsterdam.tarvelo"));

    std::unique_ptr<TarveloApp> app = startProgram(settings, {missing});
    // Only the last project has a window; the missing file opened none.
    ASSERT_EQ(app->documents().windows().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->welcomeWindow().view().errorAlert() != nullptr; }, 60000));
    QMessageBox* alert = app->welcomeWindow().view().errorAlert();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 60000));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->isWindow());
    // The document window opens after the failure was reported and would otherwise cover the
    // alert.
    EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn’t Open Project"));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("“Paradiso Amsterdam.tarvelo”")));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("missing")));
    // Wide enough for its title and the file name on a line.
    EXPECT_GE(alert->width(), WelcomeView::openFailureAlertWidth);
    EXPECT_TRUE(insideScreen(*alert));
    saveScreenshot(*alert, QStringLiteral("window-lifecycle-open-failure"));
    buttonWithText(alert, QStringLiteral("OK"))->click();
    // After OK the view gives up its alert, so the alert pointer must not be used from here on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->welcomeWindow().view().errorAlert() == nullptr; }, 60000));
    app->documents().windows().constFirst()->undoStack().setClean();
}

TEST(WindowLifecycle, SavePanelsStartInTheProjectsFolderWithItsTitle)
{
    TemporarySettings settings;
    QTemporaryDir folder;
    std::unique_ptr<TarveloApp> app = startProgram(settings);
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    // The colon is there for the proposed name, which has a hyphen in its place, since not every
    // system allows a colon in a file name.
    project.metadata.title = QStringLiteral("Festival: Main Stage");
    DocumentWindow* first = app->documents().newDocument(project);

    QString proposedName;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PackageFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The last part after a slash is the bare file name, so the check does not depend on the
        // folder the panel started in.
        proposedName = dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1);
        dialog->setDirectory(folder.path());
        dialog->selectFile(folder.filePath(QStringLiteral("Festival.tarvelo")));
        dialog->accept();
    });
    pressInWindow(*first, Qt::Key_S);
    EXPECT_EQ(proposedName, QStringLiteral("Festival- Main Stage.tarvelo"));
    // The save is finished when the key press returns, so the path can be checked without a wait.
    ASSERT_TRUE(first->filePath().has_value());

    // The next new project's panel starts in the folder saved to last.
    DocumentWindow* second = app->documents().newDocument(rivora::RivoraProject::newDocument());
    QString startFolder;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PackageFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        startFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    pressInWindow(*second, Qt::Key_S);
    // Both sides are made canonical, because the same temporary folder can have two spellings: on
    // macOS /var is a link to /private/var.
    EXPECT_EQ(QDir(startFolder).canonicalPath(), QDir(folder.path()).canonicalPath());
}

} // namespace
