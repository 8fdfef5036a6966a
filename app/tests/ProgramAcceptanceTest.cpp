// The program as a person meets it: started with fresh settings, driven
// through its windows, quit, and started again.
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/NewRivoraView.h"
#include "shell/PackageFileDialog.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

using namespace tarvelo;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::onNextModal;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// Starts the program as its entry does and waits for the start-up decision.
std::unique_ptr<TarveloApp> startProgram(const TemporarySettings& settings)
{
    // The settings object is owned by the test and has to outlive the program. Starting twice with
    // the same one is how a test imitates a restart.
    auto app = std::make_unique<TarveloApp>(settings.makeAnswered());
    // The spy is connected before start() so that the signal cannot be missed. wait() looks for an
    // emission that comes while it runs the event loop, so the decision has to arrive after
    // start() has returned.
    QSignalSpy handled(&app->welcomeWindow().view(), &WelcomeView::startupHandled);
    app->start();
    EXPECT_TRUE(handled.wait(60000));
    return app;
}

// Makes an unsaved change the way an edit does: through a document command and the window's own
// undo stack. The tests rely on this to mark the window as modified and to enable undo.
void addDrums(DocumentWindow& window)
{
    const rivora::RivoraProject& project = window.document().project();
    rivora::PlotItem drums;
    drums.id = QUuid::createUuid();
    drums.kind = rivora::PlotItemKind::custom;
    drums.assetID = QStringLiteral("tvl.instrument.drums.v1");
    drums.size = {1800, 1500};
    // An item has to lie on an existing layer, so the project must have at least one; constFirst()
    // may not be called on an empty list.
    drums.layerID = project.layers.constFirst().id;
    drums.label = QStringLiteral("Drums");
    window.document().perform(rivora::DocumentCommand::insertItems({drums}), QStringLiteral("Add Symbol"),
                              &window.undoStack());
}

TEST(Program, NewPlotSaveQuitAndReopenAtTheNextStart)
{
    // Settings and folder live outside the blocks below, while each block owns its program.
    // Leaving a block destroys that program, so the next start finds nothing but what was stored.
    TemporarySettings settings;
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Festival Set.tarvelo"));
    {
        std::unique_ptr<TarveloApp> app = startProgram(settings);
        WelcomeWindow& welcome = app->welcomeWindow();
        ASSERT_TRUE(welcome.isVisible());
        EXPECT_EQ(welcome.windowTitle(), QStringLiteral("Welcome to Tarvelo"));

        // New Stage Plot → the sheet.
        QTest::mouseClick(welcome.findChild<QWidget*>(QStringLiteral("newStagePlotCard")), Qt::LeftButton);
        auto* sheet = welcome.findChild<NewRivoraView*>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 60000));
        auto* title = sheet->findChild<QLineEdit*>(QStringLiteral("projectTitleField"));
        // The typed text replaces whatever the field already holds; without the selection it would
        // be added to it.
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Festival Set"));
        auto* width = sheet->findChild<QLineEdit*>(QStringLiteral("widthField"));
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("14"));
        saveScreenshot(*sheet, QStringLiteral("program-new-project-sheet"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("createButton")), Qt::LeftButton);

        // → the document window; the welcome window steps aside.
        ASSERT_EQ(app->documents().windows().size(), 1);
        DocumentWindow* window = app->documents().windows().constFirst();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
        EXPECT_FALSE(welcome.isVisible());
        EXPECT_EQ(window->document().project().metadata.title, QStringLiteral("Festival Set"));
        // The 14 typed into the width field is stored as 14000, so the project keeps lengths in a
        // unit a thousand times smaller than the one in the sheet.
        EXPECT_EQ(window->document().project().stage.size.width, 14000);

        addDrums(*window);
        EXPECT_TRUE(window->isWindowModified());
        TarveloCommands* commands = app->commandsFor(*window);
        ASSERT_NE(commands, nullptr);
        EXPECT_TRUE(commands->action(QStringLiteral("undoAction"))->isEnabled());
        saveScreenshot(*window, QStringLiteral("program-document-window"));

        // Save: the untitled document asks where.
        onNextModal([&folder](QWidget* modal) {
            auto* dialog = qobject_cast<PackageFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(folder.filePath(QStringLiteral("Festival Set")));
            dialog->accept();
        });
        commands->action(QStringLiteral("saveAction"))->trigger();
        EXPECT_FALSE(window->isWindowModified());
        // Both sides are compared in canonical form, since a temporary folder can be reached
        // through a symbolic link and then has two spellings.
        EXPECT_EQ(window->filePath(), canonicalPackagePath(package));
        // Reads the package back from disk, so the check does not lean on what the window has in
        // memory.
        EXPECT_EQ(rivora::DocumentPackage::readPackage(package).project.items.size(), 1);

        // Quit: nothing unsaved, so nothing is asked.
        EXPECT_TRUE(app->quit());
        EXPECT_TRUE(app->documents().windows().isEmpty());
    }
    {
        // Started again: the project reopens by itself.
        std::unique_ptr<TarveloApp> app = startProgram(settings);
        ASSERT_EQ(app->documents().windows().size(), 1);
        DocumentWindow* window = app->documents().windows().constFirst();
        EXPECT_EQ(window->filePath(), canonicalPackagePath(package));
        EXPECT_EQ(window->document().project().items.size(), 1);
        EXPECT_EQ(window->displayName(), QStringLiteral("Festival Set"));
        EXPECT_FALSE(app->welcomeWindow().isVisible());
        EXPECT_TRUE(app->quit());
    }
    {
        // With reopening switched off the welcome window stays.
        settings.make()->setReopenLastProject(false);
        std::unique_ptr<TarveloApp> app = startProgram(settings);
        EXPECT_TRUE(app->documents().windows().isEmpty());
        EXPECT_TRUE(app->welcomeWindow().isVisible());
        // Not reopening the project does not forget it: it is still listed, and just once although
        // it was saved in one run and reopened in another.
        ASSERT_EQ(app->welcomeWindow().view().recentRows().size(), 1);
        EXPECT_EQ(app->welcomeWindow().view().recentRows().constFirst()->projectName(),
                  QStringLiteral("Festival Set"));
    }
}

TEST(Program, ADamagedPackageOpenedByHandShowsTheReadersMessage)
{
    TemporarySettings settings;
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Broken.tarvelo"));
    // A complete package is written first and then just its project.json is cut short, so the
    // failure comes from reading the contents and not from a missing file or folder.
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
    QFile project(package + QStringLiteral("/project.json"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
    project.write("{\"schemaVersion\": ");
    // Closing flushes the text to disk, which has to happen before the program reads the package.
    project.close();

    std::unique_ptr<TarveloApp> app = startProgram(settings);
    WelcomeWindow& welcome = app->welcomeWindow();
    QTest::mouseClick(welcome.findChild<QWidget*>(QStringLiteral("openExistingCard")), Qt::LeftButton);
    // The dialog can be looked up right after the click, so it is open without blocking the test.
    // That is why no handler for a modal window is set up here.
    auto* dialog = welcome.findChild<PackageFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder.path());
    dialog->selectFile(package);
    dialog->accept();
    // The result of opening arrives later through the event loop, so the alert has to be waited
    // for. ASSERT stops the test before a null alert is used below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return welcome.view().errorAlert() != nullptr; }, 60000));
    QMessageBox* alert = welcome.view().errorAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn’t Open Project"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("The project “Broken.tarvelo” could not be opened. The data couldn’t be read "
                             "because it isn’t in the correct format."));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 60000));
    saveScreenshot(*alert, QStringLiteral("program-open-failure"));
    EXPECT_TRUE(app->documents().windows().isEmpty());
    EXPECT_TRUE(welcome.isVisible());
    buttonWithText(alert, QStringLiteral("OK"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return welcome.view().errorAlert() == nullptr; }, 60000));
}

TEST(Program, QuittingWithUnsavedChangesAsksAndCancelKeepsTheWindow)
{
    TemporarySettings settings;
    std::unique_ptr<TarveloApp> app = startProgram(settings);
    app->commandsFor(app->welcomeWindow())->action(QStringLiteral("newBlankProjectAction"))->trigger();
    ASSERT_EQ(app->documents().windows().size(), 1);
    // A QPointer turns null when its window is deleted, so the test can ask after the second quit
    // whether the window is really gone.
    QPointer<DocumentWindow> window = app->documents().windows().constFirst();
    addDrums(*window);

    QString question;
    // The handler runs inside quit(), which waits for the answer. It copies the text out so that
    // the wording can be compared after the box has closed.
    onNextModal([&question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        buttonWithText(box, QStringLiteral("Cancel"))->click();
    });
    EXPECT_FALSE(app->commandsFor(*window)->action(QStringLiteral("quitAction")) == nullptr);
    EXPECT_FALSE(app->quit());
    EXPECT_EQ(question, QStringLiteral("Do you want to save the changes made to the document “Untitled”?"));
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());

    // A handler answers one modal window, so the second question needs its own. The change is
    // still unsaved after the cancelled quit, and the question therefore comes again.
    onNextModal([](QWidget* modal) { buttonWithText(modal, QStringLiteral("Don’t Save"))->click(); });
    EXPECT_TRUE(app->quit());
    // Objects released with deleteLater() stay alive until their deferred delete event is handled.
    // No event loop runs here, so the events are sent by hand; otherwise the pointer could still
    // be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace

namespace {

// A project handed over by a later start that the program took just as its
// quit began: the start has ended believing it open. Taken before the quit
// (its turn in the opening queue not yet come) or while the quit asks about
// unsaved changes, which the user answers; or open already, handed over
// again to come forward.
struct HandedOverAsTheQuitBeginsCase {
    const char* name;
    // True hands the package over ahead of quit(), false from within the question. A case with
    // false therefore needs an answer, or the package would not be handed over at all.
    bool before;
    const char* answer; // none: nothing unsaved, nothing asked
    bool alreadyOpen;
    // The result expected from quit(). It also selects which checks follow: the package is left
    // for a later start, or it opens in this program.
    bool quits;
};

bool showsWindowOf(TarveloApp& app, const QString& name)
{
    const QList<DocumentWindow*> windows = app.documents().windows();
    return std::any_of(windows.cbegin(), windows.cend(), [&name](const DocumentWindow* window) {
        // Looks for the name as a part of the title, because a window title can hold more than the
        // project name.
        return window->windowTitle().contains(name);
    });
}

} // namespace

TEST(Program, AProjectHandedOverAsTheQuitBeginsIsNeverDropped)
{
    const HandedOverAsTheQuitBeginsCase cases[] = {
        {"during the question, cancelled", false, "Cancel", false, false},
        {"during the question, quit", false, "Don’t Save", false, true},
        {"just before, nothing asked", true, nullptr, false, true},
        {"just before, cancelled", true, "Cancel", false, false},
        {"just before, quit", true, "Don’t Save", false, true},
        {"open already, nothing asked", true, nullptr, true, true},
    };
    for (const HandedOverAsTheQuitBeginsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporarySettings settings;
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString package = folder.filePath(QStringLiteral("Encore.tarvelo"));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
        std::unique_ptr<TarveloApp> app = startProgram(settings);
        app->commandsFor(app->welcomeWindow())->action(QStringLiteral("newBlankProjectAction"))->trigger();
        ASSERT_EQ(app->documents().windows().size(), 1);
        // Changes are made exactly when an answer is given, so the question appears in those cases
        // and the others quit without one.
        if (c.answer) addDrums(*app->documents().windows().constFirst());
        if (c.alreadyOpen) {
            // This first hand-over is carried through until its window shows. The one below then
            // meets a project that is open already.
            app->openHandedOver({package});
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return showsWindowOf(*app, QStringLiteral("Encore")); }, 60000));
        }

        // Before: no event is handled between the hand-over and the quit, so
        // its turn to open has not come.
        if (c.before) app->openHandedOver({package});
        if (c.answer)
            onNextModal([&](QWidget* modal) {
                // Handed over before the button is clicked, while quit() is still waiting, so the
                // program does not yet know whether it will end.
                if (!c.before) app->openHandedOver({package});
                buttonWithText(modal, QString::fromUtf8(c.answer))->click();
            });
        EXPECT_EQ(app->quit(), c.quits);
        if (c.quits) {
            // Opened by a start of its own once this program has gone,
            // unless its window was shown already and the quit closed it.
            EXPECT_EQ(app->takeHandedOverDuringQuit(), c.alreadyOpen ? QStringList{} : QStringList{package});
            // Nothing of it is read or shown here.
            EXPECT_FALSE(app->documents().isOpening());
            EXPECT_FALSE(showsWindowOf(*app, QStringLiteral("Encore")));
        } else {
            // After a cancelled quit there is nothing to pass on, since this program keeps running
            // and opens the project itself. Listing it as well would open it twice.
            EXPECT_TRUE(app->takeHandedOverDuringQuit().isEmpty());
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return showsWindowOf(*app, QStringLiteral("Encore")); }, 60000));
            // The blank project still has its unsaved drums, so this quit asks once more. The
            // handed-over project is unchanged and brings no question of its own, which is why one
            // handler is enough.
            onNextModal([](QWidget* modal) { buttonWithText(modal, QStringLiteral("Don’t Save"))->click(); });
            EXPECT_TRUE(app->quit());
        }
        // Windows closed by the quit are deleted here, so that they do not linger into the next
        // case, which starts a program with its own settings and folder.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
