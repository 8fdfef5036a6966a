// Revert to Saved as a person meets it in a window of the running program:
// the package is read while the windows go on answering, the window being
// reverted takes no edits meanwhile, and closing it, quitting or a package
// that cannot be read leave nothing half done.
#include "AssembledEditor.h"
#include "OpenAndWait.h"
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"
#include "shell/WelcomeView.h"

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/PackageLock.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>

using namespace tarvelo;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::drumsOn;
using tarvelo::testing::onNextModal;
using tarvelo::testing::openAndWait;
using tarvelo::testing::QuestionWatch;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// The running program with the package "Show.tarvelo" open: a plot saved
// with one symbol.
struct RevertFixture {
    TemporarySettings settings;
    QTemporaryDir folder;
    std::unique_ptr<TarveloApp> app;
    QString package;
    QPointer<DocumentWindow> window;

    RevertFixture()
    {
        app = std::make_unique<TarveloApp>(settings.makeAnswered());
        QSignalSpy handled(&app->welcomeWindow().view(), &WelcomeView::startupHandled);
        app->start();
        EXPECT_TRUE(handled.wait(60000));
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = QStringLiteral("Saved Plot");
        project.items.append(drumsOn(project, {1800, 1500}));
        package = canonicalPackagePath(folder.filePath(QStringLiteral("Show.tarvelo")));
        rivora::DocumentPackage::writePackage({project, {}}, package);
        window = openAndWait(app->documents(), package).window;
        EXPECT_NE(window, nullptr);
    }

    ~RevertFixture()
    {
        if (!app) return;
        for (DocumentWindow* open : app->documents().windows()) {
            open->markSaved();
            open->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool reverting() const { return window && app->documents().isReverting(*window); }
    const rivora::RivoraProject& project() const { return window->document().project(); }

    // An unsaved edit made in the window: a second symbol.
    void edit()
    {
        window->document().perform(rivora::DocumentCommand::insertItems({drumsOn(project(), {1800, 1500})}),
                                   QStringLiteral("Add Symbol"), &window->undoStack());
    }

    // Opens the File menu from the window's menu bar and clicks Revert to
    // Saved; `answer` gets the question that comes up.
    void chooseRevertToSaved(std::function<void(QWidget*)> answer)
    {
        QMenuBar* bar = window->menuBar();
        auto* menu = bar->findChild<QMenu*>(QStringLiteral("fileMenu"));
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 60000));
        QAction* item = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName() == QStringLiteral("revertAction")) item = action;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        EXPECT_EQ(item->text(), QStringLiteral("Revert to Saved"));
        onNextModal(std::move(answer));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    void chooseRevertToSaved()
    {
        chooseRevertToSaved([](QWidget* question) {
            EXPECT_EQ(question->objectName(), QStringLiteral("revertQuestion"));
            QTest::mouseClick(buttonWithText(question, QStringLiteral("Revert")), Qt::LeftButton);
        });
    }
};

// A key as the keyboard sends it: to the widget with the focus, or to the
// window when none in it has.
void press(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &window, Qt::Key(key), modifiers);
}

TEST(RevertToSaved, TheWindowTakesNoEditsWhileThePackageIsReadAndTakesThemAgainAfter)
{
    RevertFixture f;
    ASSERT_NE(f.window, nullptr);
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
    // A click on empty stage gives the canvas the keyboard.
    rivora::StageCanvasView& canvas = programtest::canvasOf(f.window->editorView()).view();
    const auto stage = f.project().stage.size;
    QTest::mouseClick(
        &canvas, Qt::LeftButton, {},
        canvas.viewport().screenPoint({-stage.width / 2 + 150, -stage.height / 2 + 150}).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.hasFocus(); }, 60000));
    // The unsaved change: everything selected and deleted.
    press(*f.window, Qt::Key_A);
    press(*f.window, Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(f.project().items.isEmpty());
    ASSERT_TRUE(f.window->isWindowModified());

    f.chooseRevertToSaved();
    // The package is read on a thread of its own; its snapshot comes back
    // through the event loop, which has not run since.
    ASSERT_TRUE(f.reverting());
    EXPECT_FALSE(f.window->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    saveScreenshot(*f.window, QStringLiteral("revert-to-saved-while-reading"));
    // The window in front again once the question has gone, as the desktop
    // makes it, at once: the event loop, which would bring the read's end,
    // does not run.
    QApplication::setActiveWindow(f.window);
    ASSERT_EQ(QApplication::activeWindow(), f.window.data());
    ASSERT_TRUE(f.reverting());
    // An undo typed meanwhile would have been replaced by what is read
    // without a word: the window does not take it.
    press(*f.window, Qt::Key_Z);
    EXPECT_TRUE(f.project().items.isEmpty());
    EXPECT_EQ(f.window->undoStack().index(), 1);
    ASSERT_TRUE(f.reverting());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.reverting(); }, 60000));
    EXPECT_EQ(f.project().metadata.title, QStringLiteral("Saved Plot"));
    EXPECT_EQ(f.project().items.size(), 1);
    EXPECT_FALSE(f.window->isWindowModified());
    EXPECT_FALSE(f.window->undoStack().canUndo());
    EXPECT_TRUE(f.window->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    saveScreenshot(*f.window, QStringLiteral("revert-to-saved-read"));
    // The keyboard is where it was, and the window takes edits again.
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
    EXPECT_EQ(QApplication::focusWidget(), &canvas);
    press(*f.window, Qt::Key_A);
    press(*f.window, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(f.project().items.isEmpty());
    EXPECT_TRUE(f.window->isWindowModified());
}

// The user let the window's changes go when they chose Revert: closing the
// window or quitting while the package is read asks nothing more, and
// nothing is written to the package; what is read goes nowhere.
TEST(RevertToSaved, ClosingTheWindowOrQuittingWhileThePackageIsReadAsksNothingAndWritesNothing)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "window closed");
        RevertFixture f;
        ASSERT_NE(f.window, nullptr);
        // Quitting is chosen in another window: the one being reverted takes no input.
        QPointer<DocumentWindow> other = f.app->documents().newDocument(rivora::RivoraProject::newDocument());
        ASSERT_NE(other, nullptr);
        QSignalSpy quitting(f.app.get(), &TarveloApp::quitRequested);
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
        f.edit();
        f.chooseRevertToSaved();
        ASSERT_TRUE(f.reverting());
        {
            QuestionWatch watch;
            if (quit) {
                other->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(other));
                press(*other, Qt::Key_Q);
                EXPECT_EQ(quitting.size(), 1);
                EXPECT_TRUE(other.isNull() || !other->isVisible());
            } else {
                EXPECT_TRUE(f.window->close());
                EXPECT_TRUE(quitting.isEmpty());
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
        }
        EXPECT_TRUE(f.window.isNull());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(rivora::PackageLock::lockFilePath(f.package)));
        // The program ends, waiting for the read; then the event loop runs
        // what is left of it.
        f.app.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const rivora::RivoraProject saved = rivora::DocumentPackage::readPackage(f.package).project;
        EXPECT_EQ(saved.items.size(), 1);
        EXPECT_EQ(saved.metadata.title, QStringLiteral("Saved Plot"));
    }
}

TEST(RevertToSaved, APackageThatCannotBeReadIsToldAndTheEditsStay)
{
    RevertFixture f;
    ASSERT_NE(f.window, nullptr);
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window));
    f.edit();
    // Damaged by someone else since the window read it.
    QFile project(f.package + QStringLiteral("/project.json"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
    project.write("{ this is not json");
    project.close();

    QString title;
    QString text;
    QString detail;
    bool told = false;
    f.chooseRevertToSaved([&](QWidget* question) {
        // The alert comes up once the read has failed, after this question.
        onNextModal([&](QWidget* modal) {
            auto* alert = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(alert, nullptr);
            title = alert->windowTitle();
            text = alert->text();
            detail = alert->informativeText();
            saveScreenshot(*alert, QStringLiteral("revert-to-saved-unreadable"));
            QTest::mouseClick(buttonWithText(alert, QStringLiteral("OK")), Qt::LeftButton);
            told = true;
        });
        QTest::mouseClick(buttonWithText(question, QStringLiteral("Revert")), Qt::LeftButton);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return told && !f.reverting(); }, 60000));
    EXPECT_EQ(title, QStringLiteral("Couldn’t Open Project"));
    EXPECT_EQ(text, QStringLiteral("Couldn’t Open Project"));
    EXPECT_EQ(detail, QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    EXPECT_EQ(f.project().items.size(), 2);
    EXPECT_TRUE(f.window->isWindowModified());
    EXPECT_TRUE(f.window->undoStack().canUndo());
    EXPECT_TRUE(f.window->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
