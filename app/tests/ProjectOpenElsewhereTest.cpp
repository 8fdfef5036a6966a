// A project open in two places: the lock on the open package, the question
// when another program holds it, and the question when another writer saved
// the package since this window read or wrote it.
#include "OpenAndWait.h"
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/PackageFileDialog.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"
#include "shell/WelcomeView.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/PackageLock.h>
#include <TarveloTestSupport/PackageLockFixtures.h>

#include <QAction>
#include <QCoreApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvelo;
using tarvelo::testing::endedProcessID;
using tarvelo::testing::onNextModal;
using tarvelo::testing::openAndWait;
using tarvelo::testing::QuestionWatch;
using tarvelo::testing::RunningProcess;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;
using tarvelo::testing::writePackageLock;
using tarvelo::testing::ZombieProcess;

namespace {

// Gives each test an app of its own with its own settings file and package folder. Members are
// destroyed in reverse order, so the app goes first, while the folders holding its settings and
// packages still exist.
struct ProgramFixture {
    TemporarySettings settings;
    QTemporaryDir folder;
    std::unique_ptr<TarveloApp> app;

    ProgramFixture()
    {
        // With the analytics question unanswered, a consent sheet could be the modal window that
        // onNextModal or QuestionWatch finds, and they would act on it instead of the question
        // under test.
        app = std::make_unique<TarveloApp>(settings.makeAnswered());
        // QSignalSpy::wait() counts only signals that arrive while it runs, so this relies on
        // startupHandled coming from the event loop after start() has returned.
        QSignalSpy handled(&app->welcomeWindow().view(), &WelcomeView::startupHandled);
        app->start();
        EXPECT_TRUE(handled.wait(30000));
    }

    ~ProgramFixture()
    {
        // Several tests end with unsaved changes on purpose. Marking the windows as saved first
        // leaves close() no changes to ask about, as nobody would be there to answer.
        for (DocumentWindow* window : app->documents().windows()) {
            window->markSaved();
            window->close();
        }
        // Objects passed to deleteLater() normally wait for an event loop. Sending these events
        // here finishes the deletions while the app still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Writes a project with the given title straight to disk, without a window or a lock. The
    // returned path is made canonical once more after the package exists, because tests compare it
    // directly with the window's filePath().
    QString writePackage(const QString& name, const QString& title = QStringLiteral("Our Plot"))
    {
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = title;
        const QString path = canonicalPackagePath(folder.filePath(name));
        rivora::DocumentPackage::writePackage({project, {}}, path);
        return canonicalPackagePath(path);
    }

    // Commands are kept per window, so the window decides which save or revert is triggered. Null
    // means the app has no commands for that window.
    QAction* menuItem(DocumentWindow& window, const QString& name)
    {
        TarveloCommands* commands = app->commandsFor(window);
        return commands ? commands->action(name) : nullptr;
    }
};

// Edits the project as a command on the window's undo stack, which leaves the window modified.
// Each call makes a new item identifier, so three calls add three separate symbols. The project
// must have at least one layer, because the item goes on the first.
void addDrums(DocumentWindow& window)
{
    const rivora::RivoraProject& project = window.document().project();
    rivora::PlotItem drums;
    drums.id = QUuid::createUuid();
    drums.kind = rivora::PlotItemKind::custom;
    drums.assetID = QStringLiteral("tvl.instrument.drums.v1");
    drums.size = {1800, 1500};
    drums.layerID = project.layers.constFirst().id;
    drums.label = QStringLiteral("Drums");
    window.document().perform(rivora::DocumentCommand::insertItems({drums}), QStringLiteral("Add Symbol"),
                              &window.undoStack());
}

// Another program's save of the package: a title of its own and no symbols.
void saveAsAnotherProgram(const QString& package)
{
    // Tests tell the writers apart by this content: “Their Plot” with no items is the other
    // program's save, while “Our Plot” with one item is the window's own after one addDrums().
    rivora::RivoraProject theirs = rivora::RivoraProject::newDocument();
    theirs.metadata.title = QStringLiteral("Their Plot");
    rivora::DocumentPackage::writePackage({theirs, {}}, package);
}

// Finds the button by its object name, not its label. A missing button fails the test, but the
// assertion returns only from this helper and the caller carries on.
void clickButton(QWidget* box, const char* name)
{
    auto* button = box->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Saves the window through its menu item, expects the question about
// another writer and cancels it: the package at `theirs` keeps that other
// program's save.
void saveAndCancelTheOtherWriterQuestion(ProgramFixture& f, DocumentWindow& window, const QString& theirs)
{
    QString question;
    // Armed before the save is triggered, because the question runs inside trigger() and only the
    // timer can answer it there. The lambda holds references to locals of this function, so it has
    // to run before the function returns.
    onNextModal([&](QWidget* modal) {
        question = modal->objectName();
        clickButton(modal, "cancelButton");
    });
    f.menuItem(window, QStringLiteral("saveAction"))->trigger();
    // Stays empty when no modal window came up, so this check also fails if the save went ahead
    // without asking.
    EXPECT_EQ(question, QStringLiteral("otherWriterQuestion"));
    EXPECT_EQ(rivora::DocumentPackage::readPackage(theirs).project.metadata.title,
              QStringLiteral("Their Plot"));
}

// Answers the file dialog of Save As with `path`, then hands what comes
// next to `then`. A package already there is replaced.
void answerSavePanel(const QString& path, std::function<void(QWidget*)> then = {})
{
    // The path and the follow-up are captured by value, because this runs from a timer after
    // answerSavePanel() has already returned.
    onNextModal([path, then](QWidget* modal) {
        auto* dialog = qobject_cast<PackageFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        // Looks for the name with the package extension added, so a path given without it still
        // finds the package that would be replaced. The answer to the replace question is armed
        // before accept(), since that question can come up while accept() is still running.
        if (QFileInfo::exists(PackageFileDialog::withPackageExtension(path)))
            onNextModal([](QWidget* question) {
                QTest::mouseClick(tarvelo::testing::buttonWithText(question, QStringLiteral("Replace")),
                                  Qt::LeftButton);
            });
        dialog->accept();
        // Armed only after accept() has returned. Any earlier and this timer could catch the
        // replace question that is meant for the handler above.
        if (then) onNextModal(then);
    });
}

// Lists files at any depth, relative to the folder. Hidden files are included because a lock's
// name starts with a dot, as in “.Show.tarvelo.lock”, and would otherwise be missed.
QStringList filesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    return names;
}

// Returns 0 when no holder can be read from the lock, a value that matches neither this program's
// process ID nor that of another running process.
qint64 lockHolderID(const QString& package)
{
    const std::optional<rivora::PackageLockHolder> holder = rivora::PackageLock::readHolder(package);
    return holder ? holder->processID : 0;
}

// One answer to the question about a package in use: the suffix of the test's name, the object
// name of the button to click, and whether a window is expected afterwards. GoogleTest accepts
// only letters, digits and underscores in the suffix.
struct LockAnswer {
    const char* name;
    const char* button;
    bool opens;
};

class LockQuestion : public ::testing::TestWithParam<LockAnswer> {};

TEST_P(LockQuestion, AskedWhenAnotherRunningProgramHoldsThePackage)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    // Has to stay alive through all checks below. Once its process has ended, the lock would count
    // as stale and be taken over without a question.
    RunningProcess other;
    ASSERT_TRUE(writePackageLock(package, other.id(), RunningProcess::program()));

    QString question;
    QString detail;
    // The handler is set up before the package is opened, because the question appears while
    // openAndWait() is still waiting for the result.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QStringLiteral("packageInUseQuestion"));
        question = box->text();
        detail = box->informativeText();
        saveScreenshot(*box, QStringLiteral("package-in-use-question"));
        clickButton(box, GetParam().button);
    });
    const DocumentController::OpenResult result = openAndWait(f.app->documents(), package);
    EXPECT_EQ(question, QStringLiteral("“Show” is open in another program."));
    // The details should tell the user which program holds the package and on which computer, so
    // both names are looked for in the text.
    EXPECT_TRUE(detail.contains(QStringLiteral("sleep"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QSysInfo::machineHostName())) << detail.toStdString();
    // Whatever the answer, the lock stays the other program's.
    EXPECT_EQ(lockHolderID(package), other.id());
    // Cancelling is the user's choice and not a failure: there is no window and no error message,
    // only the cancelled flag.
    if (!GetParam().opens) {
        EXPECT_EQ(result.window, nullptr);
        EXPECT_TRUE(result.cancelled);
        EXPECT_TRUE(result.errorMessage.isEmpty());
        EXPECT_TRUE(f.app->documents().windows().isEmpty());
        return;
    }
    ASSERT_NE(result.window, nullptr);
    DocumentWindow& window = *result.window;
    EXPECT_TRUE(window.isAlsoOpenElsewhere());
    auto* notice = window.findChild<QLabel*>(QStringLiteral("alsoOpenElsewhereNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("also open elsewhere")))
        << notice->text().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveScreenshot(window, QStringLiteral("package-also-open-elsewhere"));
    // Closing this window leaves the other program's lock alone.
    window.close();
    // Deletes the closed window now, so that a lock wrongly removed during its destruction would
    // show in the check that follows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lockHolderID(package), other.id());
}

INSTANTIATE_TEST_SUITE_P(Answers, LockQuestion,
                         ::testing::Values(LockAnswer{"OpenAnyway", "openAnywayButton", true},
                                           LockAnswer{"Cancel", "cancelButton", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackageLockInTheProgram, AnEndedProgramsLockIsTakenOverWithoutAQuestion)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    // The lock names a process that no longer runs, so nobody can still have the package open.
    ASSERT_TRUE(writePackageLock(package, endedProcessID(), QStringLiteral("tarvelo")));
    QuestionWatch watch;
    DocumentWindow* window = openAndWait(f.app->documents(), package).window;
    ASSERT_NE(window, nullptr);
    // QuestionWatch looks for a modal window every 10 ms. The extra wait gives it several chances
    // to notice a question that comes up just after the package has opened.
    QTest::qWait(100);
    EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
    EXPECT_FALSE(window->isAlsoOpenElsewhere());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("alsoOpenElsewhereNotice")), nullptr);
    EXPECT_EQ(lockHolderID(package), QCoreApplication::applicationPid());
    // Closed, the package is free again.
    window->close();
    // Checked right after close(), without handling deferred deletions first: the lock file has to
    // go when the window closes, not when it is deleted later.
    EXPECT_FALSE(QFileInfo::exists(rivora::PackageLock::lockFilePath(package)));
}

// Encodes a path as the bytes that the POSIX calls below expect for a file name.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens the named pipe for writing if the test is still waiting after a
// generous time: a program that wrongly waits on it to be written then goes
// on, and the test fails instead of hanging.
class PipeWriterOnTimeout {
public:
    explicit PipeWriterOnTimeout(QByteArray pipe)
        : m_thread([this, pipe = std::move(pipe)] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // Returns at once in the normal case, where the guard is destroyed long before two
              // minutes are over. The predicate also covers waking up early and a flag that was
              // set before the wait began.
              if (m_done.wait_for(lock, std::chrono::minutes(2), [this] { return m_finished; })) return;
              while (!m_finished) {
                  // Without O_NONBLOCK this open would itself hang until someone reads the pipe.
                  // With it, the call fails while there is no reader and the loop tries again 100
                  // ms later.
                  const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (writer >= 0) {
                      ::close(writer);
                      // Opening and closing the pipe once is enough: a reader stuck in open() gets
                      // through and then reads the end of the file.
                      return;
                  }
                  m_done.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_finished; });
              }
          })
    {
    }
    // The flag is set under the mutex, so the thread cannot check it, miss the notification and
    // then go to sleep. Joining before the members are destroyed keeps the thread from using a
    // dead mutex.
    ~PipeWriterOnTimeout()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last on purpose. Members are built in this order, and the thread uses the mutex,
    // the condition variable and the flag as soon as it starts.
    std::thread m_thread;
};

// A lock that cannot be used (not a regular file) is never read: the project
// opens without a lock and the window says so in plain words. Saves still
// ask when another program changed the package.
TEST(PackageLockInTheProgram, AProjectWhoseLockCannotBeUsedOpensWithoutOneAndSaysSo)
{
    // Each case creates something other than a regular file at the lock's path and gives the
    // reason that the window's notice should contain. The lambdas capture nothing, so they convert
    // to plain function pointers, which return 0 on success.
    const struct {
        const char* name;
        int (*make)(const char* path);
        const char* reason;
    } cases[] = {
        {"a named pipe", [](const char* p) { return ::mkfifo(p, 0644); },
         "is a named pipe, not a regular file"},
        {"a folder", [](const char* p) { return ::mkdir(p, 0755); }, "is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
        const QByteArray lock = native(rivora::PackageLock::lockFilePath(package));
        ASSERT_EQ(c.make(lock.constData()), 0);
        DocumentWindow* window = nullptr;
        {
            PipeWriterOnTimeout guard(lock);
            // This watch closes every modal window it sees, so its scope ends before the save
            // further down. Otherwise it would compete with the handler that cancels that
            // question.
            QuestionWatch watch;
            window = openAndWait(f.app->documents(), package).window;
            EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
        }
        ASSERT_NE(window, nullptr);
        // Open without a lock and also open elsewhere are separate states, each with a notice of
        // its own. Only the first may be set here.
        EXPECT_TRUE(window->isOpenWithoutLock());
        EXPECT_FALSE(window->isAlsoOpenElsewhere());
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("alsoOpenElsewhereNotice")), nullptr);
        auto* notice = window->findChild<QLabel*>(QStringLiteral("openWithoutLockNotice"));
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(notice->isVisible());
        // The lock's name is the package's name with a dot in front and “.lock” behind:
        // “Show.tarvelo” gives “.Show.tarvelo.lock”.
        EXPECT_TRUE(notice->text().startsWith(QStringLiteral("⚠ This project is open without a lock, because "
                                                             "its lock file “.Show.tarvelo.lock” ")))
            << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(QLatin1String(c.reason))) << notice->text().toStdString();
        // Compared as a QByteArray because == on two C strings would compare their addresses.
        if (QByteArray(c.name) == "a named pipe")
            saveScreenshot(*window, QStringLiteral("project-open-without-lock"));

        // Another program saves meanwhile: the save here still asks.
        addDrums(*window);
        saveAsAnotherProgram(package);
        saveAndCancelTheOtherWriterQuestion(f, *window, package);
        // The thing at the lock's name is left as it was.
        window->markSaved();
        window->close();
        struct stat status {};
        // lstat() looks at the entry itself without opening it, so checking a named pipe cannot
        // block. If the program had put a lock file of its own there, the entry would now be a
        // regular file.
        ASSERT_EQ(::lstat(lock.constData(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode));
    }
}

// A lock whose holder cannot be alive is taken over without a question:
// one that names nobody and was left a while ago (a crash while taking it),
// or one whose process has ended, a zombie that is not collected included.
TEST(PackageLockInTheProgram, StaleLocksAreTakenOverWithoutAQuestion)
{
    // A zombie has ended, but its process ID stays in use until its parent collects it. Merely
    // testing whether the ID exists would take it for a running program.
    ZombieProcess zombie;
    ASSERT_EQ(zombie.state(), 'Z');
    const struct {
        const char* name;
        QByteArray text; // null: the zombie's lock
    } cases[] = {
        {"empty", ""},
        {"garbage", "\x7f\x01 ### \xff"},
        {"a zombie's", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
        const QString lockPath = rivora::PackageLock::lockFilePath(package);
        // Null and empty differ here: the “empty” case holds "", which is empty but not null,
        // while {} gives a null array. With isEmpty() the empty lock would be mistaken for the
        // zombie's.
        if (c.text.isNull()) {
            ASSERT_TRUE(writePackageLock(package, zombie.id(), QStringLiteral("tarvelo")));
        } else {
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
            file.close();
            // Left a minute ago.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Writing updates the modification time, so the file is written and closed before it
            // is dated back. The 60 seconds set this empty lock apart from the fresh one in
            // ALockBeingTakenRightNowIsNamedAsSuch.
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                         QFileDevice::FileModificationTime));
        }
        QuestionWatch watch;
        DocumentWindow* window = openAndWait(f.app->documents(), package).window;
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
        EXPECT_FALSE(window->isAlsoOpenElsewhere());
        EXPECT_FALSE(window->isOpenWithoutLock());
        EXPECT_EQ(lockHolderID(package), QCoreApplication::applicationPid());
    }
}

// A lock file that names nobody yet, written a moment ago, is another
// program taking the lock right now: the question says that, and names no
// "other user on an unknown computer".
TEST(PackageLockInTheProgram, ALockBeingTakenRightNowIsNamedAsSuch)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    QFile file(rivora::PackageLock::lockFilePath(package));
    // Opening for writing is enough to create the file. It is as empty as the “empty” lock in the
    // stale cases, and only its recent modification time makes it count as a lock being taken.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString question;
    QString detail;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        detail = box->informativeText();
        saveScreenshot(*box, QStringLiteral("package-lock-being-taken-question"));
        clickButton(box, "cancelButton");
    });
    const DocumentController::OpenResult result = openAndWait(f.app->documents(), package);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(question, QStringLiteral("“Show” is open in another program."));
    EXPECT_TRUE(detail.contains(QStringLiteral("began opening it a moment ago"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("unknown computer"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("another user"))) << detail.toStdString();
}

TEST(PackageLockInTheProgram, NeitherASavedPackageNorItsCopyCarriesTheLock)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.app->documents(), package).window;
    ASSERT_NE(window, nullptr);
    addDrums(*window);
    f.menuItem(*window, QStringLiteral("saveAction"))->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(lockHolderID(package), QCoreApplication::applicationPid());
    // A lock kept inside the package would travel with every copy of the folder and make the copy
    // look as if it were in use.
    EXPECT_FALSE(filesBelow(package).join(u' ').contains(QStringLiteral("lock")))
        << filesBelow(package).join(u' ').toStdString();

    // Copied while open (as a file manager copies the folder): the copy
    // opens here without a question and gets a lock of its own.
    const QString copy = f.folder.filePath(QStringLiteral("Copy.tarvelo"));
    // The target must not exist yet, or cp -r would put the package inside it instead of creating
    // the copy under this name.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), package, copy}), 0);
    QuestionWatch watch;
    DocumentWindow* copied = openAndWait(f.app->documents(), copy).window;
    ASSERT_NE(copied, nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
    EXPECT_FALSE(copied->isAlsoOpenElsewhere());
    // The copy was made after the save, so it holds the one symbol added above.
    EXPECT_EQ(copied->document().project().items.size(), 1);
}

TEST(PackageLockInTheProgram, SaveAsMovesTheLock)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.app->documents(), package).window;
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(lockHolderID(package), QCoreApplication::applicationPid());

    // Not over a package that another running program has open.
    const QString taken = f.writePackage(QStringLiteral("Taken.tarvelo"), QStringLiteral("Theirs"));
    RunningProcess other;
    ASSERT_TRUE(writePackageLock(taken, other.id(), RunningProcess::program()));
    QString refusal;
    // Three windows follow one another here: the file dialog, the replace question because
    // “Taken.tarvelo” exists, and the refusal, which this handler reads and closes.
    answerSavePanel(taken, [&refusal](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        refusal = box->informativeText();
        saveScreenshot(*box, QStringLiteral("save-as-over-package-in-use"));
        QTest::mouseClick(tarvelo::testing::buttonWithText(box, QStringLiteral("OK")), Qt::LeftButton);
    });
    f.menuItem(*window, QStringLiteral("saveAsAction"))->trigger();
    EXPECT_TRUE(refusal.contains(QStringLiteral("open in another program"))) << refusal.toStdString();
    // A refused Save As changes nothing: the other package keeps its content and its lock, and the
    // window stays with its old path.
    EXPECT_EQ(rivora::DocumentPackage::readPackage(taken).project.metadata.title, QStringLiteral("Theirs"));
    EXPECT_EQ(lockHolderID(taken), other.id());
    EXPECT_EQ(window->filePath(), package);

    const QString moved = f.folder.filePath(QStringLiteral("Tour.tarvelo"));
    // Nothing exists at this path, so no replace question is expected and no follow-up is needed.
    answerSavePanel(moved);
    f.menuItem(*window, QStringLiteral("saveAsAction"))->trigger();
    EXPECT_EQ(window->filePath(), canonicalPackagePath(moved));
    EXPECT_EQ(lockHolderID(moved), QCoreApplication::applicationPid());
    // After the move only the new package is locked. A lock left at the old place would keep a
    // package marked as in use that no window has open.
    EXPECT_FALSE(QFileInfo::exists(rivora::PackageLock::lockFilePath(package)));
    EXPECT_EQ(window->packageLock()->packagePath(), canonicalPackagePath(moved));
}

// One answer to the question about another writer. The button's object name is clicked and also
// selects the outcome the test checks.
struct OtherWriterAnswer {
    const char* name;
    const char* button;
};

class OtherWriterQuestion : public ::testing::TestWithParam<OtherWriterAnswer> {};

TEST_P(OtherWriterQuestion, AskedBeforeReplacingAnotherWritersSave)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.app->documents(), package).window;
    ASSERT_NE(window, nullptr);
    addDrums(*window);
    // Saved after the window has read the package, so what is on disk is no longer what the window
    // knows.
    saveAsAnotherProgram(package);

    const QString elsewhere = f.folder.filePath(QStringLiteral("Ours.tarvelo"));
    const QString button = QString::fromLatin1(GetParam().button);
    QString question;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QStringLiteral("otherWriterQuestion"));
        question = box->text();
        saveScreenshot(*box, QStringLiteral("other-writer-question"));
        // Armed before the click, since the file dialog can open while the click is still being
        // handled. onNextModal remembers the question now showing and skips it, so the answer
        // waits for the file dialog.
        if (button == QStringLiteral("saveAsButton")) answerSavePanel(elsewhere);
        clickButton(box, GetParam().button);
    });
    f.menuItem(*window, QStringLiteral("saveAction"))->trigger();
    EXPECT_EQ(question, QStringLiteral("“Show” was changed by another program."));

    const rivora::RivoraProject atPackage = rivora::DocumentPackage::readPackage(package).project;
    if (button == QStringLiteral("saveAnywayButton")) {
        // This window's content replaced theirs.
        EXPECT_EQ(atPackage.metadata.title, QStringLiteral("Our Plot"));
        EXPECT_EQ(atPackage.items.size(), 1);
        EXPECT_FALSE(window->isWindowModified());
    } else if (button == QStringLiteral("saveAsButton")) {
        // Theirs stays as they saved it; ours went to the new place.
        EXPECT_EQ(atPackage.metadata.title, QStringLiteral("Their Plot"));
        EXPECT_EQ(window->filePath(), canonicalPackagePath(elsewhere));
        EXPECT_EQ(rivora::DocumentPackage::readPackage(elsewhere).project.items.size(), 1);
        EXPECT_FALSE(window->isWindowModified());
    } else {
        // Nothing written; the changes are still unsaved here.
        EXPECT_EQ(atPackage.metadata.title, QStringLiteral("Their Plot"));
        EXPECT_TRUE(atPackage.items.isEmpty());
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_EQ(window->filePath(), package);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OtherWriterQuestion,
                         ::testing::Values(OtherWriterAnswer{"SaveAnyway", "saveAnywayButton"},
                                           OtherWriterAnswer{"SaveAs", "saveAsButton"},
                                           OtherWriterAnswer{"Cancel", "cancelButton"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The question looks where the save writes, links resolved: a package moved
// while open with a link left at its old place, or replaced by a link to
// another package, is not replaced without asking.
TEST(OtherWriterQuestion, AskedWhereverThePackagesPathLeadsNow)
{
    // In the first case the opened package itself ends up at “Elsewhere.tarvelo”. In the second it
    // is deleted, and the link leads to a package the window has never read.
    const struct {
        const char* name;
        bool moved; // else replaced by a link to another package
    } cases[] = {{"moved behind a link", true}, {"replaced by a link", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
        DocumentWindow* window = openAndWait(f.app->documents(), package).window;
        ASSERT_NE(window, nullptr);
        addDrums(*window);
        const QString elsewhere = f.folder.filePath(QStringLiteral("Elsewhere.tarvelo"));
        if (c.moved) {
            ASSERT_TRUE(QDir().rename(package, elsewhere));
        } else {
            ASSERT_TRUE(QDir(package).removeRecursively());
        }
        // The first argument is the target, the second the place of the link. In the second case
        // the link points to nothing until the other program's save below creates the package.
        ASSERT_TRUE(QFile::link(elsewhere, package));
        saveAsAnotherProgram(elsewhere);

        saveAndCancelTheOtherWriterQuestion(f, *window, elsewhere);
        EXPECT_TRUE(window->isWindowModified());
    }
}

TEST(OtherWriterQuestionNotAsked, AfterTheWindowsOwnSavesOrARevert)
{
    ProgramFixture f;
    const QString package = f.writePackage(QStringLiteral("Show.tarvelo"));
    DocumentWindow* window = openAndWait(f.app->documents(), package).window;
    ASSERT_NE(window, nullptr);
    {
        // Limited to this block, because the watch would otherwise close the revert question
        // further down before it could be answered.
        QuestionWatch watch;
        // One save only shows that the package still matches what was read on opening. The second
        // and third show that each save also updates what the window remembers, so its own writing
        // is not taken for another program's.
        for (int save = 0; save < 3; ++save) {
            addDrums(*window);
            f.menuItem(*window, QStringLiteral("saveAction"))->trigger();
            EXPECT_FALSE(window->isWindowModified());
        }
        EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
    }
    EXPECT_EQ(rivora::DocumentPackage::readPackage(package).project.items.size(), 3);

    // Reverted to what another program saved, that version is the one this
    // window last read.
    saveAsAnotherProgram(package);
    addDrums(*window);
    onNextModal([](QWidget* modal) {
        auto* revert = tarvelo::testing::buttonWithText(modal, QStringLiteral("Revert"));
        ASSERT_NE(revert, nullptr);
        QTest::mouseClick(revert, Qt::LeftButton);
    });
    f.menuItem(*window, QStringLiteral("revertAction"))->trigger();
    // Reverting goes on after trigger() has returned, so the project is compared only once the
    // window is no longer being reverted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.app->documents().isReverting(*window); }, 60000));
    EXPECT_EQ(window->document().project().metadata.title, QStringLiteral("Their Plot"));
    QuestionWatch watch;
    // A new edit gives the save something to write. Without the revert in between, this save would
    // be the case where the question is asked.
    addDrums(*window);
    f.menuItem(*window, QStringLiteral("saveAction"))->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join(u' ').toStdString();
}

} // namespace
