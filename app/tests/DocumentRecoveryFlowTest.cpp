// Unsaved changes survive a crash: the copy each window keeps, and the offer
// to restore copies at start-up.
#include "OpenAndWait.h"
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/PackageFileDialog.h"
#include "shell/RecoveryOffer.h"
#include "shell/TarveloApp.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/DocumentRecovery.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvelo;
using tarvelo::testing::buttonWithText;
using tarvelo::testing::onNextModal;
using tarvelo::testing::openAndWait;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// Makes a real edit through the window's undo stack, so the document counts as changed and one
// undo takes it back. A fresh id for each call lets a test add many symbols without two items
// sharing one.
void addSymbol(DocumentWindow& window, double x = 1000)
{
    rivora::PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = rivora::PlotItemKind::custom;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.position = {x, 1000};
    item.size = {1200, 1200};
    // constFirst needs a non-empty list, so the helper relies on the project having at least one
    // layer.
    item.layerID = window.document().project().layers.constFirst().id;
    item.label = QStringLiteral("Drums");
    window.document().perform(rivora::DocumentCommand::insertItems({item}), QStringLiteral("Add Symbol"),
                              &window.undoStack());
}

// Three files of the user's, in a folder that is not a project.
QString userFolder(const QTemporaryDir& dir)
{
    // The names and the text "keep me" are what a later check compares with, so a change here has
    // to be carried over there.
    const QString folder = dir.filePath(QStringLiteral("Mine"));
    QDir().mkpath(folder);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(folder + u'/' + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write("keep me");
    }
    return folder;
}

// The order of the members matters: they are built from top to bottom, the preferences come from
// the settings, the controller holds on to the preferences, and the recovery path lies in the
// temporary folder. The destructor's body runs before any member goes, so windows are closed while
// that folder still exists.
struct RecoveryFixture {
    TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    DocumentController documents{*preferences};
    QTemporaryDir folder;
    QString recovery = folder.filePath(QStringLiteral("Recovery"));

    // Set before a test can open a window, so that copies land in the temporary folder. The folder
    // itself is not created here; leaveCopy does that for the tests that need it beforehand.
    RecoveryFixture() { documents.setRecoveryFolder(recovery); }

    ~RecoveryFixture()
    {
        for (DocumentWindow* window : documents.windows()) {
            // A changed window asks on closing whether to discard, and nobody would answer that
            // question here. Marking it saved first lets it close without one.
            window->markSaved();
            window->close();
        }
    }

    // Returns the canonical form of the path, taken once the package is on disk, because a test
    // compares it with the path the window reports. A temporary folder reached through a link
    // would otherwise give two spellings of one place.
    QString writePackage(const QString& name, const QString& title)
    {
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = title;
        const QString path = folder.filePath(name);
        rivora::DocumentPackage::writePackage({project, {}}, path);
        return canonicalPackagePath(path);
    }

    // What a program that was killed leaves in the recovery folder.
    void leaveCopy(const QString& stem, const rivora::RivoraProject& project,
                   const std::optional<QString>& documentPath, bool withPackage = true)
    {
        EXPECT_TRUE(QDir().mkpath(recovery));
        // Without a package the copy is just an empty folder with the right name. That is enough
        // for an offer that lists and discards, and much cheaper when thousands are needed.
        if (withPackage)
            rivora::DocumentPackage::writePackage({project, {}},
                                                  recovery + u'/' + stem + QStringLiteral(".tarvelo"));
        else
            QDir().mkpath(recovery + u'/' + stem + QStringLiteral(".tarvelo"));
        // Package and description belong together by their shared stem: "Tour-0123456789ab" gives
        // "Tour-0123456789ab.tarvelo" and "Tour-0123456789ab.json".
        QFile description(recovery + u'/' + stem + QStringLiteral(".json"));
        EXPECT_TRUE(description.open(QIODevice::WriteOnly));
        QJsonObject text{{QStringLiteral("title"), project.metadata.title}};
        // The key is left out altogether, not written empty, for a document that never had a
        // package of its own.
        if (documentPath) text.insert(QStringLiteral("documentPath"), *documentPath);
        description.write(QJsonDocument(text).toJson());
    }

    // Runs the offer as the program does at start-up, answers it with `act`
    // once it is on screen and waits until the answer has been carried out.
    int offer(std::function<void(RecoveryOfferDialog&)> act)
    {
        RecoveryOffer offer(documents, recovery);
        // The spy and the connection are in place before start, so that neither signal can pass
        // unseen. The spy's wait counts only signals that arrive while it runs, so the finish has
        // to come through the event loop after start has returned.
        QSignalSpy finished(&offer, &RecoveryOffer::finished);
        QObject::connect(&offer, &RecoveryOffer::shown, &offer, [&offer, act] { act(*offer.dialog()); });
        offer.start();
        EXPECT_TRUE(finished.wait(60000));
        // The signal's first argument is the number of documents restored: 1 after a good restore,
        // 0 after Later, Discard Changes or a damaged copy. A result of -1 means that the offer
        // never finished, which keeps a timeout apart from a plain 0.
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }

    // Makes one edit and reports whether it led to a copy on disk. The timing and the spy are set
    // up before the edit, because the write may follow at once.
    bool copyWritten(DocumentWindow& window)
    {
        window.recoveryWriter()->setTiming(0, 0);
        QSignalSpy written(window.recoveryWriter(), &rivora::DocumentRecoveryWriter::written);
        addSymbol(window);
        // The count is looked at first because wait sees only new signals and would sit out its 30
        // seconds if the write had already been reported. The signal alone is not enough; the
        // package must also exist.
        return (written.count() > 0 || written.wait(30000)) &&
               QFileInfo::exists(window.recoveryWriter()->packagePath());
    }
};

// Finds the button by object name, not by its text. A missing button ends only this function,
// since ASSERT returns from the function it stands in; the calling test goes on, and an unanswered
// offer then runs into its timeout.
void click(QWidget& dialog, const char* button)
{
    QAbstractButton* found = dialog.findChild<QAbstractButton*>(QString::fromLatin1(button));
    ASSERT_NE(found, nullptr) << button;
    QTest::mouseClick(found, Qt::LeftButton);
}

TEST(DocumentRecoveryFlow, TheCopyGoesWhenTheChangesAreSavedRevertedOrDropped)
{
    enum class End { save, revert, dontSave, undo };
    for (const End end : {End::save, End::revert, End::dontSave, End::undo}) {
        // A failure is reported with the number of the case: 0 is save, 1 revert, 2 dontSave and 3
        // undo.
        SCOPED_TRACE(int(end));
        RecoveryFixture f;
        const QString path = f.writePackage(QStringLiteral("Show.tarvelo"), QStringLiteral("Show"));
        DocumentWindow* window = openAndWait(f.documents, path).window;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(f.copyWritten(*window));
        // The path is fetched while the window is open, since one of the cases closes it and the
        // check at the end must not depend on the window any more.
        const QString copy = window->recoveryWriter()->packagePath();
        switch (end) {
        case End::save:
            ASSERT_TRUE(f.documents.save(*window));
            break;
        case End::revert: {
            // The answer is arranged before revert is called, because the question may be on
            // screen before the call returns.
            onNextModal([](QWidget* modal) { buttonWithText(modal, QStringLiteral("Revert"))->click(); });
            // An empty value means that the callback has not run yet, which differs from false, a
            // revert that did not happen. The wait ends on either answer and the next check tells
            // them apart.
            std::optional<bool> reverted;
            f.documents.revert(*window, &f.documents, [&reverted](bool done) { reverted = done; });
            ASSERT_TRUE(QTest::qWaitFor([&reverted] { return reverted.has_value(); }, 60000));
            ASSERT_TRUE(*reverted);
            break;
        }
        case End::dontSave:
            onNextModal([](QWidget* modal) {
                modal->findChild<QAbstractButton*>(QStringLiteral("discardButton"))->click();
            });
            // close returns true only if the window accepted it, so this also shows that the
            // discard answer was taken.
            ASSERT_TRUE(window->close());
            break;
        case End::undo:
            // Undoing the single edit brings the document back to what its package holds, so there
            // is nothing left to recover although nothing was saved.
            window->undoStack().undo();
            break;
        }
        // There is no waiting here: the copy has to be gone by the time each of the four ways has
        // completed.
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
}

TEST(DocumentRecoveryFlow, RestoredChangesOpenEditedUnderTheirPackageAndSavingRemovesTheCopy)
{
    RecoveryFixture f;
    const QString path = f.writePackage(QStringLiteral("Festival.tarvelo"), QStringLiteral("Festival"));
    // The edited project starts from the package just written and differs only in its venue, so
    // the venue alone tells later whether the package holds the old or the restored state.
    rivora::RivoraProject edited = rivora::DocumentPackage::readPackage(path).project;
    edited.metadata.venue = QStringLiteral("Paradiso Amsterdam");
    f.leaveCopy(QStringLiteral("Festival-0123456789ab"), edited, path);

    ASSERT_EQ(f.offer([](RecoveryOfferDialog& dialog) {
        saveScreenshot(dialog, QStringLiteral("recovery-offer"));
        const QListWidget* list = dialog.findChild<QListWidget*>(QStringLiteral("recoveryList"));
        EXPECT_EQ(list->count(), 1);
        EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("Festival")));
        click(dialog, "restoreButton");
    }),
              1);
    ASSERT_EQ(f.documents.windows().size(), 1);
    DocumentWindow& window = *f.documents.windows().constFirst();
    EXPECT_TRUE(window.isModified());
    EXPECT_EQ(window.filePath(), std::optional<QString>(path));
    // Compares the whole project, so anything lost on the way through the copy shows up, not just
    // the venue.
    EXPECT_EQ(window.document().project(), edited);
    // Nothing was written to the user's package yet.
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.metadata.venue, QString());

    // No dialog is answered here: the restored window knows its package, so Save writes there
    // directly.
    ASSERT_TRUE(f.documents.save(window));
    EXPECT_EQ(rivora::DocumentPackage::readPackage(path).project.metadata.venue,
              QStringLiteral("Paradiso Amsterdam"));
    // Both halves of the copy must go. A description left behind without its package would fail
    // this check too.
    EXPECT_TRUE(
        QDir(f.recovery).entryList({QStringLiteral("*.tarvelo"), QStringLiteral("*.json")}).isEmpty());
}

// The description is data: a remembered package path that names a file, a
// folder of other things or a link to one is not used; the restored changes
// open untitled, their first Save proposes the remembered name and asks
// where, and nothing of the user's is replaced.
TEST(DocumentRecoveryFlow, ARememberedPathThatIsNotAPackageIsNeverSavedOver)
{
    RecoveryFixture f;
    const QString mine = userFolder(f.folder);
    // The name has a package's suffix but the thing is a plain file, so a check of the suffix
    // alone would let it through.
    const QString notes = f.folder.filePath(QStringLiteral("notes.tarvelo"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("my notes");
    }
    const QString link = f.folder.filePath(QStringLiteral("Linked.tarvelo"));
    // The link also looks like a package by name, and leads to a folder, as a package is one. Only
    // a look at what the folder holds tells them apart.
    ASSERT_TRUE(QFile::link(mine, link));
    // The proposed name is the remembered one without folder and last suffix: "Linked.tarvelo"
    // gives "Linked", and "/etc/passwd", having no suffix, gives "passwd".
    const struct {
        QString remembered;
        QString proposed;
    } cases[] = {
        {notes, QStringLiteral("notes")},
        {link, QStringLiteral("Linked")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = QStringLiteral("Restored");
        // The stem differs for each case, so a copy from an earlier round cannot be mistaken for
        // the present one.
        f.leaveCopy(QStringLiteral("Restored-%1").arg(c.proposed), project, c.remembered);
        ASSERT_EQ(f.offer([](RecoveryOfferDialog& dialog) { click(dialog, "restoreButton"); }), 1);
        // Holds in later rounds because the window of the round before is closed at the end of the
        // loop.
        ASSERT_EQ(f.documents.windows().size(), 1);
        DocumentWindow& window = *f.documents.windows().constFirst();
        EXPECT_EQ(window.filePath(), std::nullopt);
        EXPECT_TRUE(window.isModified());
        // Save asks where, proposing the remembered name; cancelled here.
        QString proposed;
        onNextModal([&proposed](QWidget* modal) {
            auto* dialog = qobject_cast<PackageFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // value(0) gives an empty string when nothing is selected, so a missing proposal fails
            // the comparison below instead of stopping the program.
            proposed = QFileInfo(dialog->selectedFiles().value(0)).completeBaseName();
            dialog->reject();
        });
        EXPECT_FALSE(f.documents.save(window));
        EXPECT_EQ(proposed, c.proposed);
        // The cancelled Save left the window changed, so it is marked saved to close without a
        // question.
        window.markSaved();
        window.close();
    }
    // Saving there on purpose is refused too: only a package is replaced.
    DocumentWindow* window = f.documents.newDocument(rivora::RivoraProject::newDocument());
    for (const QString& target : {notes, link}) {
        QString alert;
        onNextModal([&alert](QWidget* modal) {
            alert = qobject_cast<QMessageBox*>(modal)->informativeText();
            qobject_cast<QMessageBox*>(modal)->accept();
        });
        EXPECT_FALSE(f.documents.saveTo(*window, target));
        EXPECT_TRUE(alert.contains(QStringLiteral("is not a Tarvelo project"))) << alert.toStdString();
    }
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "my notes");
    // The folder is read directly, not through the link, and must list its three files and no
    // others after the refused saves.
    EXPECT_EQ(QDir(mine).entryList(QDir::Files, QDir::Name), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// Nothing is deleted without the user's answer: "Later" keeps the copies for
// the next start, "Discard Changes" removes them, and a copy that cannot be
// read is named and kept aside.
TEST(DocumentRecoveryFlow, LaterKeepsDiscardRemovesAndADamagedCopyIsKeptAside)
{
    RecoveryFixture f;
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Untitled Plot");
    f.leaveCopy(QStringLiteral("untitled-0123456789ab"), project, std::nullopt);

    // Escape stands for "Later". The copy it leaves is the one offered next, so the second offer
    // also shows that it could still be used.
    EXPECT_EQ(f.offer([](RecoveryOfferDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }), 0);
    EXPECT_EQ(QDir(f.recovery).entryList({QStringLiteral("*.tarvelo")}).size(), 1);

    EXPECT_EQ(f.offer([](RecoveryOfferDialog& dialog) { click(dialog, "discardButton"); }), 0);
    EXPECT_TRUE(
        QDir(f.recovery).entryList({QStringLiteral("*.tarvelo"), QStringLiteral("*.json")}).isEmpty());

    f.leaveCopy(QStringLiteral("Broken-0123456789ab"), project, std::nullopt);
    QFile damaged(f.recovery + QStringLiteral("/Broken-0123456789ab.tarvelo/project.json"));
    // Only the project inside the package is spoilt. The description beside it stays readable,
    // which is how the alert can still name "Untitled Plot".
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{ not json");
    // Closed before the offer starts, so that the broken text is on disk when the copy is read.
    damaged.close();
    QString alertText;
    EXPECT_EQ(f.offer([&alertText](RecoveryOfferDialog& dialog) {
        // The alert appears while the restore is being carried out, after the click, so its answer
        // has to be arranged before the button is pressed.
        onNextModal([&alertText](QWidget* alert) {
            alertText = qobject_cast<QMessageBox*>(alert)->informativeText();
            saveScreenshot(*alert, QStringLiteral("recovery-failure"));
            qobject_cast<QMessageBox*>(alert)->accept();
        });
        click(dialog, "restoreButton");
    }),
              0);
    EXPECT_TRUE(alertText.contains(QStringLiteral("Untitled Plot"))) << alertText.toStdString();
    EXPECT_TRUE(alertText.contains(QStringLiteral("Damaged"))) << alertText.toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(f.recovery + QStringLiteral("/Damaged/Broken-0123456789ab.tarvelo/project.json")));
}

// A named pipe where a copy's lock should be goes aside alone, unread: the
// good copy beside it is still offered and restored, and the offer names
// what was moved and where.
TEST(DocumentRecoveryFlow, ALockThatIsNotAFileGoesAsideAloneAndItsCopyIsStillOffered)
{
    RecoveryFixture f;
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Tour Plot");
    f.leaveCopy(QStringLiteral("Tour-0123456789ab"), project, std::nullopt);
    const QString lock = f.recovery + QStringLiteral("/Tour-0123456789ab.lock");
    const QString kept = f.recovery + QStringLiteral("/Damaged/Tour-0123456789ab.lock");
    // Opening a named pipe for reading normally blocks until someone opens it for writing. A
    // start-up that simply opened the lock would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);

    QString unusable;
    // Stays at -1 if the dialog has no list, which sets that case apart from an empty list.
    int listed = -1;
    const int restored = f.offer([&](RecoveryOfferDialog& dialog) {
        if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("recoveryUnusable")))
            unusable = label->text();
        if (auto* list = dialog.findChild<QListWidget*>(QStringLiteral("recoveryList")))
            listed = list->count();
        saveScreenshot(dialog, QStringLiteral("recovery-offer-lock-set-aside"));
        click(dialog, "restoreButton");
    });
    // A reading of the folder that wrongly waits on the pipe gets a writer
    // and goes on, so that a fault fails the test instead of holding it.
    for (const QString& pipe : {lock, kept})
        if (const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            writer >= 0)
            ::close(writer);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(
        unusable.contains(QStringLiteral("• “Tour-0123456789ab.lock”: it is a named pipe, not a regular "
                                         "file. Moved to “%1”.")
                              .arg(kept)))
        << unusable.toStdString();
    // The package's suffix must not appear anywhere in the notice, which shows that the copy
    // itself was not moved along with its lock.
    EXPECT_FALSE(unusable.contains(QStringLiteral(".tarvelo"))) << unusable.toStdString();
    ASSERT_EQ(f.documents.windows().size(), 1);
    EXPECT_EQ(f.documents.windows().constFirst()->document().project().metadata.title,
              QStringLiteral("Tour Plot"));
    // lstat looks at the entry without opening it, so the check cannot block. The type shows that
    // the pipe itself was moved and not replaced by a regular file.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// 5,000 copies and a title of a megabyte of markup: the offer fits on the
// screen with its buttons in reach, shows plain text only, counts what it
// does not list, and discards them all.
TEST(DocumentRecoveryFlow, TheOfferStaysOnScreenWithManyCopiesAndHugeTitles)
{
    RecoveryFixture f;
    QByteArray markup;
    while (markup.size() < 1'000'000)
        markup += "<h1>Big</h1><img src=\"file:///etc/hosts\"><a href=\"https://example.com\">link</a> ";
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.metadata.title = QString::fromUtf8(markup);
    f.leaveCopy(QStringLiteral("Markup-000000000000"), project, std::nullopt);
    project.metadata.title = QStringLiteral("Show");
    // Runs from 1 to 4999, which with the markup copy makes 5,000. The number is padded to twelve
    // digits, so 1 becomes "Show-000000000001", and no two stems collide.
    for (int i = 1; i < 5000; ++i)
        f.leaveCopy(QStringLiteral("Show-%1").arg(i, 12, 10, QLatin1Char('0')), project, std::nullopt, false);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(f.offer([&screen](RecoveryOfferDialog& dialog) {
        saveScreenshot(dialog, QStringLiteral("recovery-offer-many"));
        EXPECT_LE(dialog.width(), screen.width());
        EXPECT_LE(dialog.height(), screen.height());
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("recoveryHeadline"))
                        ->text()
                        .contains(QStringLiteral("5,000")));
        const QListWidget* list = dialog.findChild<QListWidget*>(QStringLiteral("recoveryList"));
        // 5,000 copies less the "4,950 more" expected below leaves 50 rows, so a change of
        // maximumListed needs that text changed as well.
        EXPECT_EQ(list->count(), RecoveryOfferDialog::maximumListed);
        // The limit also covers a row made from the title of a million characters, so titles have
        // to be shortened before they are listed.
        for (int row = 0; row < list->count(); ++row)
            EXPECT_LT(list->item(row)->text().size(), 400);
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("recoveryMore"))->text(),
                  QStringLiteral("and 4,950 more"));
        // Goes through the labels at any depth. With automatic format detection a label could take
        // a title for rich text and render its markup.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        click(dialog, "discardButton");
    }),
              0);
    EXPECT_TRUE(
        QDir(f.recovery).entryList({QStringLiteral("*.tarvelo"), QStringLiteral("*.json")}).isEmpty());
}

// A recovery write that fails is told once in the document's window with
// the system's reason, and a good write clears it.
TEST(DocumentRecoveryFlow, AFailedRecoveryWriteIsShownInTheWindowUntilAWriteSucceeds)
{
    RecoveryFixture f;
    rivora::RivoraProject big = rivora::RivoraProject::newDocument();
    DocumentWindow* window = f.documents.newDocument(big);
    ASSERT_NE(window, nullptr);
    // Sixty symbols, at x from 100 to 690, make the project large enough to run into the file size
    // limit set below.
    for (int i = 0; i < 60; ++i)
        addSymbol(*window, 100 + i * 10);
    window->recoveryWriter()->setTiming(0, 50);
    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write fails with EFBIG instead, which the program can report.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered, to 4 × 1024 = 4096 bytes. The hard limit stays as it was, so
    // the old value can be put back without special rights.
    rlimit small = previous;
    small.rlim_cur = 4 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QSignalSpy failures(window->recoveryWriter(), &rivora::DocumentRecoveryWriter::failureChanged);
    addSymbol(*window);
    // The result is kept and not asserted at once. The limit and the signal handling apply to the
    // whole process, and leaving the test here would pass them on to the tests that follow.
    const bool failed = failures.count() > 0 || failures.wait(30000);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_TRUE(failed);
    const QLabel* notice = window->findChild<QLabel*>(QStringLiteral("recoveryFailureNotice"));
    ASSERT_NE(notice, nullptr);
    // isVisibleTo asks whether the notice would show if the window did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(notice->isVisibleTo(window));
    EXPECT_TRUE(notice->text().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << notice->text().toStdString();
    saveScreenshot(*window, QStringLiteral("recovery-write-failed"));
    // No further edit is made. With the limit lifted, the writer has to try again by itself and
    // clear its failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->recoveryWriter()->failure().isEmpty(); }, 30000));
    EXPECT_FALSE(notice->isVisibleTo(window));
}

// The program offers recovered changes from its own data folder, however
// its settings were given: the program on a folder with a copy offers it.
TEST(DocumentRecoveryFlow, TheProgramOffersWhatItsDataFolderHolds)
{
    TemporarySettings settings;
    QTemporaryDir data;
    // Both rounds do the same; they differ in whether the data folder is named in a setup or left
    // to the program. Each discards its copy at the end.
    for (const bool setupGiven : {true, false}) {
        SCOPED_TRACE(setupGiven ? "a program setup" : "settings alone");
        std::unique_ptr<TarveloApp> app;
        if (setupGiven) {
            ProgramSetup setup;
            setup.preferences = settings.makeAnswered();
            setup.dataFolder = data.path();
            // The setup owns the preferences through a unique pointer, so it has to be moved into
            // the program.
            app = std::make_unique<TarveloApp>(std::move(setup));
        } else {
            app = std::make_unique<TarveloApp>(settings.makeAnswered());
        }
        // Checks that neither way of starting leads to the data folder an ordinary run would use,
        // since the test puts copies there and discards them.
        EXPECT_NE(app->dataFolder(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // The place is asked for and not spelled out, so the copy lies where the program itself
        // will look. It has to be there before start.
        const QString recovery = rivora::DocumentRecovery::folderIn(app->dataFolder());
        QDir().mkpath(recovery);
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        project.metadata.title = QStringLiteral("Left Behind");
        rivora::DocumentPackage::writePackage({project, {}},
                                              recovery + QStringLiteral("/Left-0123456789ab.tarvelo"));
        QFile description(recovery + QStringLiteral("/Left-0123456789ab.json"));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write(R"({"title": "Left Behind"})");
        description.close();
        app->start();
        ASSERT_NE(app->recoveryOffer(), nullptr);
        // The spy is made after start, because the offer does not exist earlier. This works as
        // long as the dialog is shown from the event loop and not within start.
        QSignalSpy shown(app->recoveryOffer(), &RecoveryOffer::shown);
        ASSERT_TRUE(shown.wait(60000));
        RecoveryOfferDialog* dialog = app->recoveryOffer()->dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(
            dialog->findChild<QListWidget*>()->item(0)->text().contains(QStringLiteral("Left Behind")));
        // Watches before the click, so the end of the discard is not missed. Waiting for it lets
        // the removal finish before the program quits.
        QSignalSpy finished(app->recoveryOffer(), &RecoveryOffer::finished);
        click(*dialog, "discardButton");
        ASSERT_TRUE(finished.wait(60000));
        app->quit();
    }
}

} // namespace
