/*
 * Drives the document controller, its windows and the package dialog against real packages written
 * into a temporary folder. ControllerFixture supplies the settings, the controller and the folder;
 * a test opens a package through openAndWait or the asynchronous calls, edits it with addSymbol
 * and compares the window's state with what is read back from disk. Modal questions block the call
 * that raises them, so a test registers its answer with onNextModal before it makes that call.
 * Results of threaded reads arrive only while the event loop runs.
 */
#include "OpenAndWait.h"
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/PackageFileDialog.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/PackageLock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>

using namespace tarvelo;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::drumsOn;
using tarvelo::testing::onNextModal;
using tarvelo::testing::openAndWait;
using tarvelo::testing::TemporarySettings;

namespace {

// Goes through perform with the window's own undo stack, so the edit can be undone and counts as
// an unsaved change. Written packages start without items, so one call takes the count from 0 to
// 1.
void addSymbol(DocumentWindow& window)
{
    const rivora::PlotItem item = drumsOn(window.document().project());
    window.document().perform(rivora::DocumentCommand::insertItems({item}), QStringLiteral("Add Symbol"),
                              &window.undoStack());
}

// Member order matters: the preferences are made from the settings and the controller is built on
// the preferences, so each has to outlive what is built on it. Members are destroyed in reverse,
// which removes the folder before the controller goes.
struct ControllerFixture {
    TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    DocumentController documents{*preferences};
    QTemporaryDir folder;

    // Runs before any member is destroyed, so the windows close while the folder still exists.
    // markSaved comes first because closing a changed document raises a question that nobody would
    // answer here.
    ~ControllerFixture()
    {
        for (DocumentWindow* window : documents.windows()) {
            window->markSaved();
            window->close();
        }
    }

    // Writes past the controller, so the package is neither open nor among the recent projects
    // when a test starts. The returned path is the plain one; where a test compares it with a path
    // from the controller it goes through canonicalPackagePath.
    QString writePackage(const QString& name, const QString& title = QStringLiteral("Saved Plot"))
    {
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = title;
        const QString path = folder.filePath(name);
        rivora::DocumentPackage::writePackage({project, {}}, path);
        return path;
    }
    // A package whose project.json holds `projectJson`.
    QString writeDamagedPackage(const QString& name, const QByteArray& projectJson)
    {
        // Starts from a whole package and replaces only project.json, so the reader's failure can
        // come from that text alone. The file closes when the function returns, before a caller
        // can open the package.
        const QString path = writePackage(name);
        QFile file(path + QStringLiteral("/project.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(projectJson);
        return path;
    }
};

TEST(DocumentController, OpensAPackageOnceAndBringsItsWindowForwardAgain)
{
    ControllerFixture f;
    const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
    const DocumentController::OpenResult first = openAndWait(f.documents, path);
    ASSERT_NE(first.window, nullptr) << first.errorMessage.toStdString();
    EXPECT_EQ(first.window->document().project().metadata.title, QStringLiteral("Saved Plot"));
    EXPECT_EQ(first.window->displayName(), QStringLiteral("Show"));
    EXPECT_FALSE(first.window->isWindowModified());
    // The same package by another spelling of its path.
    const DocumentController::OpenResult second =
        openAndWait(f.documents, f.folder.path() + QStringLiteral("/./Show.tarvelo/"));
    EXPECT_EQ(second.window, first.window);
    EXPECT_EQ(f.documents.windows().size(), 1);
    EXPECT_EQ(f.documents.recentPaths(), QStringList{canonicalPackagePath(path)});
}

// A package is read on a thread of its own: its window comes through the
// event loop. Asked for twice meanwhile it is read once and both asks get its
// window; whoever asked and went meanwhile is not called. A controller that
// goes while it reads (the program quitting) leaves the package unlocked.
TEST(DocumentController, OpensAPackageThroughTheEventLoopOnceHoweverOftenItIsAskedForMeanwhile)
{
    ControllerFixture f;
    const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
    QList<DocumentController::OpenResult> results;
    const auto note = [&results](const DocumentController::OpenResult& result) { results.append(result); };
    QSignalSpy opened(&f.documents, &DocumentController::windowOpened);
    f.documents.openDocument(path, &f.documents, note);
    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    // The second argument ties the callback to an object's life. gone is destroyed below before
    // the event loop has run, so its callback must be dropped although the read itself goes on for
    // the other two.
    f.documents.openDocument(path, gone.get(), [&goneCalled](const auto&) { goneCalled = true; });
    f.documents.openDocument(f.folder.path() + QStringLiteral("/./Show.tarvelo/"), &f.documents, note);
    // Nothing has run the event loop yet, so no result can have arrived. The lock file is there
    // already, which shows that openDocument takes the lock before it returns rather than when the
    // window appears.
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(f.documents.isOpening());
    EXPECT_TRUE(f.documents.windows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(rivora::PackageLock::lockFilePath(canonicalPackagePath(path))));
    gone.reset();
    // Three asks but two results, as one asker is gone. The 60000 milliseconds are a ceiling for
    // slow machines; the wait ends as soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 60000));
    EXPECT_FALSE(f.documents.isOpening());
    EXPECT_FALSE(goneCalled);
    EXPECT_EQ(opened.size(), 1);
    ASSERT_NE(results[0].window, nullptr) << results[0].errorMessage.toStdString();
    EXPECT_EQ(results[1].window, results[0].window);
    EXPECT_EQ(f.documents.windows(), QList<DocumentWindow*>{results[0].window});
    EXPECT_EQ(results[0].window->document().project().metadata.title, QStringLiteral("Saved Plot"));
    EXPECT_TRUE(results[0].window->packageLock()->isHeld());

    const QString other = f.writePackage(QStringLiteral("Other.tarvelo"));
    bool called = false;
    {
        DocumentController quitting(*f.preferences);
        // The asking object, f.documents, outlives this controller, so only the controller's own
        // end can keep the callback from being called.
        quitting.openDocument(other, &f.documents, [&called](const auto&) { called = true; });
        EXPECT_TRUE(quitting.isOpening());
        EXPECT_TRUE(QFileInfo::exists(rivora::PackageLock::lockFilePath(canonicalPackagePath(other))));
    }
    // Gives a late result the chance to be delivered; without it a queued callback could not have
    // run and the check after it would prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_FALSE(QFileInfo::exists(rivora::PackageLock::lockFilePath(canonicalPackagePath(other))));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

struct OpenFailureCase {
    const char* name;
    const char* projectJson; // nullptr: no project.json at all
    const char* message;
};

class OpenFailures : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailures, ReportTheReadersMessageAndOpenNoWindow)
{
    ControllerFixture f;
    QString path;
    if (GetParam().projectJson) {
        path = f.writeDamagedPackage(QStringLiteral("Broken.tarvelo"), QByteArray(GetParam().projectJson));
    } else {
        path = f.writePackage(QStringLiteral("Empty.tarvelo"));
        QFile::remove(path + QStringLiteral("/project.json"));
    }
    const DocumentController::OpenResult result = openAndWait(f.documents, path);
    EXPECT_EQ(result.window, nullptr);
    // The reader's message, after the name of the package.
    EXPECT_EQ(result.errorMessage,
              QStringLiteral("The project “%1” could not be opened. %2")
                  .arg(QFileInfo(path).fileName(), QString::fromUtf8(GetParam().message)));
    EXPECT_TRUE(f.documents.windows().isEmpty());
    EXPECT_TRUE(f.documents.recentPaths().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Packages, OpenFailures,
    ::testing::Values(OpenFailureCase{"missing", nullptr, "The document does not contain project.json."},
                      OpenFailureCase{"notJson", "{ this is not json",
                                      "The data couldn’t be read because it isn’t in the correct format."},
                      OpenFailureCase{"newer", R"({"minimumReaderVersion": 7, "schemaVersion": 7})",
                                      "This document needs a newer version of Tarvelo (schema 7)."}));

// A package is a folder, so a plain file fails even with the right extension. The file is closed
// before the open so that its bytes are on disk by then.
TEST(DocumentController, OpeningSomethingThatIsNotAPackageFails)
{
    ControllerFixture f;
    QFile plain(f.folder.filePath(QStringLiteral("Plain.tarvelo")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a package");
    plain.close();
    const DocumentController::OpenResult result = openAndWait(f.documents, plain.fileName());
    EXPECT_EQ(result.window, nullptr);
    EXPECT_EQ(result.errorMessage,
              QStringLiteral(
                  "The project “Plain.tarvelo” could not be opened. This is not a valid Tarvelo document."));
}

// Differs from the missing project.json above: here the package itself is not there, so the
// message also gives the folder it was expected in.
TEST(DocumentController, AMissingPackageIsNamedAndCalledMissing)
{
    ControllerFixture f;
    const QString path = f.folder.filePath(QStringLiteral("Nowhere.tarvelo"));
    const DocumentController::OpenResult result = openAndWait(f.documents, path);
    EXPECT_EQ(result.window, nullptr);
    EXPECT_EQ(result.errorMessage,
              QStringLiteral("The project “Nowhere.tarvelo” is missing from “%1”. It may have been moved, "
                             "renamed or deleted.")
                  .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    EXPECT_TRUE(f.documents.recentPaths().isEmpty());
}

TEST(DocumentController, EditsMarkTheWindowAndSavingClearsTheMark)
{
    ControllerFixture f;
    const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.documents, path).window;
    ASSERT_NE(window, nullptr);
    addSymbol(*window);
    EXPECT_TRUE(window->isWindowModified());
    // Qt shows its modified mark in place of [*] in a title. windowTitle returns the text with the
    // placeholder still in it, and without the placeholder setWindowModified would have nothing to
    // show there.
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("[*]")));
    EXPECT_TRUE(f.documents.save(*window));
    EXPECT_FALSE(window->isWindowModified());
    const rivora::RivoraDocumentSnapshot stored = rivora::DocumentPackage::readPackage(path);
    EXPECT_EQ(stored.project.items.size(), 1);
    // Undoing the saved edit makes the window differ from its package again.
    window->undoStack().undo();
    EXPECT_TRUE(window->isWindowModified());
}

TEST(DocumentController, SavingAnUntitledDocumentAsksWhereAndAddsTheExtension)
{
    ControllerFixture f;
    DocumentWindow* window = f.documents.newDocument(rivora::RivoraProject::newDocument());
    EXPECT_EQ(window->displayName(), QStringLiteral("Untitled"));
    DocumentWindow* second = f.documents.newDocument(rivora::RivoraProject::newDocument());
    EXPECT_EQ(second->displayName(), QStringLiteral("Untitled 2"));
    addSymbol(*window);
    const QString target = f.folder.filePath(QStringLiteral("Festival"));
    // Registered before save, which does not return until the dialog has closed. An ASSERT inside
    // the lambda leaves only the lambda, so after a wrong kind of modal this handler answers
    // nothing.
    onNextModal([target](QWidget* modal) {
        auto* dialog = qobject_cast<PackageFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // fileNameEdit is the object name Qt gives the line edit of its own file dialog. The typed
        // path has no extension; the saved package gets .tarvelo.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
        dialog->accept();
    });
    ASSERT_TRUE(f.documents.save(*window));
    const QString package = target + QStringLiteral(".tarvelo");
    EXPECT_EQ(window->filePath(), canonicalPackagePath(package));
    EXPECT_EQ(window->displayName(), QStringLiteral("Festival"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(rivora::DocumentPackage::readPackage(package).project.items.size(), 1);
    EXPECT_EQ(f.documents.recentPaths().constFirst(), canonicalPackagePath(package));
    EXPECT_EQ(f.documents.windowForPath(package), window);
}

TEST(DocumentController, RefusesToSaveOverAPackageOpenInAnotherWindow)
{
    ControllerFixture f;
    const QString path = f.writePackage(QStringLiteral("Show.tarvelo"), QStringLiteral("Original"));
    DocumentWindow* owner = openAndWait(f.documents, path).window;
    DocumentWindow* other = f.documents.newDocument(rivora::RivoraProject::newDocument());
    QString alertText;
    onNextModal([&alertText](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        alertText = box->informativeText();
        box->accept();
    });
    // A refusal must leave no trace: the package keeps its title Original and the other document
    // stays without a path, so it is still an untitled document afterwards.
    EXPECT_FALSE(f.documents.saveTo(*other, path));
    EXPECT_TRUE(alertText.contains(QStringLiteral("open in another window")));
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.metadata.title, QStringLiteral("Original"));
    EXPECT_FALSE(other->filePath().has_value());
    EXPECT_NE(owner, nullptr);
}

struct CloseCase {
    const char* button;
    bool closes;
    bool saved;
};

class ClosePrompt : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosePrompt, AsksAboutUnsavedChanges)
{
    ControllerFixture f;
    const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.documents, path).window;
    ASSERT_NE(window, nullptr);
    QPointer<DocumentWindow> guard(window);
    addSymbol(*window);
    QString question;
    const QString button = QString::fromUtf8(GetParam().button);
    onNextModal([&question, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        tarvelo::testing::saveScreenshot(*box, QStringLiteral("save-changes-question"));
        buttonWithText(box, button)->click();
    });
    window->close();
    // A deferred deletion waits for the event loop. This delivers it at once, so the guard below
    // reflects the outcome of the close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(question, QStringLiteral("Do you want to save the changes made to the document “Show”?"));
    EXPECT_EQ(guard.isNull(), GetParam().closes);
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.items.size(), GetParam().saved ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosePrompt,
                         ::testing::Values(CloseCase{"Cancel", false, false},
                                           CloseCase{"Don’t Save", true, false},
                                           CloseCase{"Save", true, true}));

// No answer is registered with onNextModal, so the test relies on no question coming up. The
// example project was never saved to a package, yet it counts as unchanged because nothing was
// edited.
TEST(DocumentController, AnUnchangedDocumentClosesWithoutAsking)
{
    ControllerFixture f;
    QPointer<DocumentWindow> window = f.documents.newDocument(rivora::RivoraProject::example());
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST(DocumentController, RevertReadsThePackageThroughTheEventLoopAndForgetsTheEdits)
{
    ControllerFixture f;
    const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.documents, path).window;
    ASSERT_NE(window, nullptr);
    addSymbol(*window);
    // Collects every callback, so a check against a list of one value also shows that the callback
    // came exactly once.
    QList<bool> ends;
    const auto note = [&ends](bool reverted) { ends.append(reverted); };

    // Declined: told at once, nothing read.
    onNextModal([](QWidget* modal) { buttonWithText(modal, QStringLiteral("Cancel"))->click(); });
    f.documents.revert(*window, &f.documents, note);
    EXPECT_EQ(ends, QList<bool>{false});
    EXPECT_FALSE(f.documents.isReverting(*window));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->document().project().items.size(), 1);

    ends.clear();
    onNextModal([](QWidget* modal) { buttonWithText(modal, QStringLiteral("Revert"))->click(); });
    f.documents.revert(*window, &f.documents, note);
    // Read on a thread of its own: the edits are still there until the event loop brings the result.
    EXPECT_TRUE(ends.isEmpty());
    EXPECT_TRUE(f.documents.isReverting(*window));
    EXPECT_FALSE(window->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(window->document().project().items.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&ends] { return !ends.isEmpty(); }, 60000));
    EXPECT_EQ(ends, QList<bool>{true});
    EXPECT_FALSE(f.documents.isReverting(*window));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->document().project().items.isEmpty());
    EXPECT_FALSE(window->isWindowModified());
    // The undo steps describe changes to the project that was just replaced, so none may remain
    // after a revert.
    EXPECT_FALSE(window->undoStack().canUndo());
}

// Notes paths that are never created, so the list does not depend on packages being there. After
// the loop P24 is newest; noting P3 again puts it first with P24 behind it, and the count of 1
// rules out a second P3 further down. The size check needs recentProjectsKept to be no more than
// 25.
TEST(DocumentController, KeepsTheMostRecentProjectsFirstAndBounded)
{
    ControllerFixture f;
    for (int i = 0; i < 25; ++i)
        f.documents.noteRecentProject(f.folder.filePath(QStringLiteral("P%1.tarvelo").arg(i)));
    f.documents.noteRecentProject(f.folder.filePath(QStringLiteral("P3.tarvelo")));
    const QStringList recent = f.documents.recentPaths();
    EXPECT_EQ(recent.size(), DocumentController::recentProjectsKept);
    EXPECT_EQ(recent.constFirst(), canonicalPackagePath(f.folder.filePath(QStringLiteral("P3.tarvelo"))));
    EXPECT_EQ(recent.count(recent.constFirst()), 1);
    EXPECT_EQ(recent.at(1), canonicalPackagePath(f.folder.filePath(QStringLiteral("P24.tarvelo"))));
}

TEST(DocumentController, ALaunchPlaceholderGetsNoWindow)
{
    ControllerFixture f;
    QSignalSpy dismissed(&f.documents, &DocumentController::launchPlaceholderDismissed);
    // The last argument, true, marks the document as the launch placeholder. The caller gets null
    // instead of a window and has to allow for that, while one signal tells that the placeholder
    // was dismissed.
    DocumentWindow* window = f.documents.showDocument(std::make_unique<rivora::RivoraDocument>(
        rivora::RivoraProject::newDocument(), rivora::EmbeddedAssetFiles{}, true));
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(f.documents.windows().isEmpty());
}

TEST(PackageFileDialog, TreatsAPackageAsOneDocument)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Show.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Plain"))));

    PackageFileDialog open(PackageFileDialog::Mode::open, nullptr, folder.path());
    // Entering a package (a double click) chooses it.
    Q_EMIT open.directoryEntered(package);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.result() == QDialog::Accepted; }, 60000));
    EXPECT_EQ(open.chosenPath(), package);

    PackageFileDialog plain(PackageFileDialog::Mode::open, nullptr, folder.path());
    plain.selectFile(folder.filePath(QStringLiteral("Plain")));
    plain.accept(); // a plain folder is opened, not chosen
    EXPECT_FALSE(plain.chosenPath().has_value());

    // Only the package's own extension counts, in any letter case: Show.TARVELO stays as typed,
    // while .v2 is taken as part of the name and .tarvelo goes after it.
    EXPECT_EQ(PackageFileDialog::withPackageExtension(QStringLiteral("/a/Show")),
              QStringLiteral("/a/Show.tarvelo"));
    EXPECT_EQ(PackageFileDialog::withPackageExtension(QStringLiteral("/a/Show.TARVELO")),
              QStringLiteral("/a/Show.TARVELO"));
    EXPECT_EQ(PackageFileDialog::withPackageExtension(QStringLiteral("/a/Show.v2")),
              QStringLiteral("/a/Show.v2.tarvelo"));
}

TEST(PackageFileDialog, AsksBeforeReplacingAPackage)
{
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("Show.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
    for (const bool replace : {false, true}) {
        PackageFileDialog save(PackageFileDialog::Mode::save, nullptr, folder.path());
        // The name has no extension, yet the question must come up: the dialog has to check for
        // Show.tarvelo, the path it would really choose, and not for Show.
        save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Show"));
        onNextModal([replace](QWidget* modal) {
            buttonWithText(modal, replace ? QStringLiteral("Replace") : QStringLiteral("Cancel"))->click();
        });
        save.accept();
        // The path is empty after Cancel and names the package after Replace, so a caller can take
        // a chosen path as consent to overwrite.
        EXPECT_EQ(save.chosenPath().has_value(), replace);
        if (replace) {
            EXPECT_EQ(*save.chosenPath(), package);
        }
    }
}

} // namespace
