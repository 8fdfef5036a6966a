/*
 * Tests how unsaved edits survive a program's end as copies in a recovery folder. A
 * DocumentRecoveryWriter follows one document: noteEdited() tells it of a change, and it answers
 * through its written and failureChanged signals, so the tests set up a spy first, then edit, then
 * run the event loop. DocumentRecovery::readFolder is the other side and sorts a folder into
 * copies on offer, unusable entries and an error. A copy is a package folder with a .json
 * description and a .lock file that share its stem, and the lock decides who may touch it. Several
 * tests lay out these entries by hand to stand for a program that was killed; one really kills a
 * child process.
 */
#include <RivoraDocument/DocumentRecovery.h>
#include <RivoraDocument/RivoraDocument.h>
#include <TarveloTestSupport/GuardedChild.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rivora;

namespace {

// The symbol goes on the project's first layer, so the project needs at least one. Each call makes
// a new id, so a document can take several of these; the tests vary only x.
PlotItem microphone(const RivoraProject& project, double x)
{
    return PlotItem{QUuid::createUuid(),
                    PlotItemKind::microphone,
                    QStringLiteral("tvl.audio.microphone.v1"),
                    StagePoint{x, 200},
                    StageSize{500, 900},
                    0,
                    false,
                    false,
                    project.layers[0].id,
                    std::nullopt,
                    false,
                    QStringLiteral("Vocal"),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    PlotItemStyle{std::nullopt, true, 1}};
}

// A document with a symbol, an input row and an embedded image, as a user
// leaves it after some work.
void makeEdits(RivoraDocument& document)
{
    document.perform(DocumentCommand::insertItems({microphone(document.project(), 1000)}),
                     QStringLiteral("Add Symbol"), nullptr);
    // Taken after the symbol was inserted, because performSnapshot below puts this whole state
    // back into the document. A snapshot from before the command would lose the symbol.
    RivoraDocumentSnapshot snapshot = document.snapshot();
    InputChannel input;
    input.id = QUuid::createUuid();
    input.channel = 1;
    input.source = QStringLiteral("Lead Vocal");
    snapshot.project.inputs.append(input);
    const QByteArray png = rivora::testing::pngImage(8, 4, Qt::red);
    // The image is named by the SHA-256 of its bytes. The same name, digest plus .png, stands in
    // the manifest entry and is the key in assets, which ties the two together.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    snapshot.project.assetManifest.append(
        AssetManifestEntry{digest, digest + QStringLiteral(".png"), QStringLiteral("image/png"), png.size()});
    snapshot.assets.insert(digest + QStringLiteral(".png"), png);
    document.performSnapshot(snapshot, QStringLiteral("Edit"), nullptr);
}

// Hidden entries count too, since the offer lock and the side folders of unfinished writes start
// with a dot. The list is sorted by name, so it can be compared with a literal one.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// wait() returns only for a signal emitted after it starts, so one that has already arrived is
// looked for first; without that check a fast write would cost the full 30 seconds and fail. The
// tests use it for failureChanged spies as well.
bool waitForWrite(QSignalSpy& spy)
{
    return spy.count() > 0 || spy.wait(30000);
}

// Each test keeps its writers in local variables, so they are gone before the document they follow
// and the folder they write to are destroyed.
class DocumentRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Both waits are set to zero so that an edit is written without the usual delay. The tests
    // about timing and retries call setTiming again with values of their own.
    std::unique_ptr<DocumentRecoveryWriter> writer(const QString& title = QStringLiteral("Show"))
    {
        auto made = std::make_unique<DocumentRecoveryWriter>(document, dir.path(), title);
        made->setTiming(0, 0);
        return made;
    }

    QTemporaryDir dir;
    RivoraDocument document{RivoraProject::newDocument(), {}, false};
};

TEST_F(DocumentRecoveryTest, NothingIsWrittenWhileNothingIsUnsaved)
{
    auto keeper = writer();
    // With zero waits, a write nobody asked for would have its chance in this pass of the event
    // loop and the 50 ms after it. The folder must then be quite empty, so a new writer leaves no
    // lock file either.
    QCoreApplication::processEvents();
    QTest::qWait(50);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(u' ').toStdString();
    EXPECT_TRUE(DocumentRecovery::readFolder(dir.path()).copies.isEmpty());
}

TEST_F(DocumentRecoveryTest, AnEditWritesACopyWithTheDocumentsPath)
{
    auto keeper = writer();
    keeper->setDocumentPath(QStringLiteral("/shows/Festival.tarvelo"));
    QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
    makeEdits(document);
    keeper->noteEdited();
    ASSERT_TRUE(waitForWrite(written));
    // An empty first argument means the write succeeded. A failed attempt emits written too, so
    // the signal alone proves nothing.
    EXPECT_EQ(written.first().first().toString(), QString());
    EXPECT_TRUE(QFileInfo(keeper->packagePath()).fileName().startsWith(QStringLiteral("Show-")));
    // The copy is compared with an ordinary save of the same document. Both sides are read back
    // from a package, so values that change form when stored, such as dates, do not make them
    // differ.
    QTemporaryDir saved;
    document.save(saved.filePath(QStringLiteral("Show.tarvelo")));
    EXPECT_EQ(DocumentPackage::readPackage(keeper->packagePath()),
              DocumentPackage::readPackage(saved.filePath(QStringLiteral("Show.tarvelo"))));
    // The program that writes a copy owns it: it is not offered elsewhere.
    EXPECT_TRUE(DocumentRecovery::readFolder(dir.path()).copies.isEmpty());
}

TEST_F(DocumentRecoveryTest, AnUntitledDocumentsCopyIsNamedUntitled)
{
    auto keeper = writer(QString());
    QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
    makeEdits(document);
    keeper->noteEdited();
    ASSERT_TRUE(waitForWrite(written));
    EXPECT_TRUE(QFileInfo(keeper->packagePath()).fileName().startsWith(QStringLiteral("untitled-")));
}

// Saving, reverting or closing discards the copy, also while it is being
// written, and a document closed by the program itself leaves nothing.
TEST_F(DocumentRecoveryTest, DiscardRemovesTheCopyAfterOrDuringItsWrite)
{
    // Both rounds use the same document, but each makes its own writer, which goes away at the end
    // of the round.
    for (const bool duringWrite : {false, true}) {
        SCOPED_TRACE(duringWrite ? "during the write" : "after the write");
        auto keeper = writer();
        QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
        makeEdits(document);
        keeper->noteEdited();
        if (duringWrite) {
            // A quick write may be over before this poll ever sees isWriting(), so a finished one
            // is accepted too; the round then tests the same as the other one.
            ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->isWriting() || written.count() > 0; }, 30000));
            keeper->discard();
            // Discarding during a write does not suppress the signal. The checks below have to
            // wait for it, or they would look at the folder while the write is still going on.
            ASSERT_TRUE(waitForWrite(written));
        } else {
            ASSERT_TRUE(waitForWrite(written));
            ASSERT_TRUE(QFileInfo::exists(keeper->packagePath()));
            keeper->discard();
        }
        EXPECT_FALSE(QFileInfo::exists(keeper->packagePath()));
        // The description has to go together with the package. The writer is still alive here, so
        // other entries are not judged; that the folder ends up empty is checked below, once the
        // last writer is gone.
        EXPECT_EQ(folderEntries(dir.path()).filter(QStringLiteral(".json")), QStringList());
    }
    auto closed = writer();
    QSignalSpy written(closed.get(), &DocumentRecoveryWriter::written);
    closed->noteEdited();
    ASSERT_TRUE(waitForWrite(written));
    // Asked for now, because after reset() there is no writer left to name its copy.
    const QString path = closed->packagePath();
    closed.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(u' ').toStdString();
}

// A copy left by a program that ended without closing its documents is
// offered by one program at a time: the one that holds the folder's offer
// lock; a restored copy can be taken over, and then belongs to that program.
TEST_F(DocumentRecoveryTest, ACopyIsOfferedToOneProgramAtATime)
{
    // What a killed program leaves: a copy and a lock file nobody holds.
    makeEdits(document);
    // The package, the description and the lock all get this stem; that is how they are found to
    // belong together.
    const QString stem = dir.filePath(QStringLiteral("Show-0123456789ab"));
    DocumentPackage::writePackage(document.snapshot(), stem + QStringLiteral(".tarvelo"));
    {
        QFile description(stem + QStringLiteral(".json"));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write(R"({"title": "Show", "documentPath": "/shows/Show.tarvelo",
                              "writtenAt": "2026-12-14T10:00:00.000Z"})");
        // The lock file names this machine as its holder's host, yet no process holds it. Its mere
        // presence must not keep the copy from being offered.
        QFile lock(stem + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("2147480000\nTarveloTests\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }

    // Held until it is reset near the end of the test. A second request is refused even within the
    // same process, which lets one test play both programs.
    std::unique_ptr<DocumentRecovery::CopyLock> offering = DocumentRecovery::lockForOffer(dir.path());
    ASSERT_NE(offering, nullptr);
    EXPECT_EQ(DocumentRecovery::lockForOffer(dir.path()), nullptr);
    QList<DocumentRecovery::Entry> offered = DocumentRecovery::readFolder(dir.path()).copies;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].title(), QStringLiteral("Show"));
    EXPECT_EQ(offered[0].documentPath(), std::optional<QString>(QStringLiteral("/shows/Show.tarvelo")));
    EXPECT_EQ(offered[0].writtenAt(), QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC));

    // The restored document takes the copy over and keeps it up to date.
    RivoraDocument restored{document.project(), document.embeddedAssets(), false};
    {
        // Made from the offered entry instead of a folder and a title, so the writer goes on under
        // the existing stem and does not start a second copy beside the first.
        DocumentRecoveryWriter adopted(restored, offered[0]);
        adopted.setTiming(0, 0);
        QSignalSpy written(&adopted, &DocumentRecoveryWriter::written);
        restored.perform(DocumentCommand::insertItems({microphone(restored.project(), 3000)}),
                         QStringLiteral("Add Symbol"), nullptr);
        adopted.noteEdited();
        ASSERT_TRUE(waitForWrite(written));
        EXPECT_EQ(adopted.packagePath(), stem + QStringLiteral(".tarvelo"));
        // Two symbols: the one from makeEdits, which came with the restored project, and the one
        // inserted just above. A count of 1 would mean that the old copy was still there.
        EXPECT_EQ(DocumentPackage::readPackage(adopted.packagePath()).project.items.size(), 2);
        // Owned by a running program now: not offered, not discarded.
        EXPECT_TRUE(DocumentRecovery::readFolder(dir.path()).copies.isEmpty());
        // A non-empty answer is the reason for a refusal. The entry was read before the writer
        // took the copy over, so discard must look at the lock as it is now, not as it was when
        // the folder was read.
        EXPECT_FALSE(DocumentRecovery::discard(offered[0]).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(adopted.packagePath()));
    }
    // Closed by the program, the restored document leaves nothing behind.
    offering.reset();
    // The end of the block above destroyed the writer and with it the package, its description and
    // its lock. Giving up the offer lock releases it but leaves its file, so that one name is
    // expected.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral(".offer.lock")});
}

TEST_F(DocumentRecoveryTest, AnUnreadableCopyIsSetAsideNotDeleted)
{
    // A package is a folder with project.json inside. This one can be found as a copy, but its
    // project cannot be parsed.
    const QString package = dir.filePath(QStringLiteral("Broken-0123456789ab.tarvelo"));
    ASSERT_TRUE(QDir().mkpath(package));
    {
        QFile project(package + QStringLiteral("/project.json"));
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.write("{ not json");
        QFile description(dir.filePath(QStringLiteral("Broken-0123456789ab.json")));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write("{}");
    }
    const QList<DocumentRecovery::Entry> offered = DocumentRecovery::readFolder(dir.path()).copies;
    // Reading the folder does not judge the project's contents: the damaged copy is offered, and
    // the damage shows only when it is opened.
    ASSERT_EQ(offered.size(), 1);
    // The description {} has no title, so the package's name without .tarvelo takes its place.
    EXPECT_EQ(offered[0].title(), QStringLiteral("Broken-0123456789ab"));
    EXPECT_ANY_THROW(RivoraDocument::open(offered[0].packagePath()));
    const QString keptAt = DocumentRecovery::setAside(offered[0]);
    EXPECT_EQ(keptAt, dir.filePath(QStringLiteral("Damaged/Broken-0123456789ab.tarvelo")));
    EXPECT_TRUE(QFileInfo::exists(keptAt + QStringLiteral("/project.json")));
    // Set aside, it is not offered again.
    EXPECT_TRUE(DocumentRecovery::readFolder(dir.path()).copies.isEmpty());
}

// ---- When copies are written ---------------------------------------------

// The project as a package holds it (dates as the package stores them).
RivoraProject asSaved(const RivoraDocument& document)
{
    // Writing and reading back gives the project the same stored form as a recovery copy, so the
    // two can be compared with ==. The temporary folder goes when the function returns, after the
    // project has been read.
    QTemporaryDir dir;
    DocumentPackage::writePackage(document.snapshot(), dir.filePath(QStringLiteral("Saved.tarvelo")));
    return DocumentPackage::readPackage(dir.filePath(QStringLiteral("Saved.tarvelo"))).project;
}

// An edit that settles after a write is written once it settles, not after
// a long gap; edits made during a write are written right after it; edits
// that never pause are written within the longest wait.
TEST_F(DocumentRecoveryTest, CopiesFollowSettledEditsAndNeverLagFarBehind)
{
    {
        SCOPED_TRACE("a settled edit after a write");
        auto keeper = writer();
        // The first value is how long edits must rest, the second the longest wait while they go
        // on. The second is far beyond the 30 seconds allowed below, so a second write in time can
        // only come from the short first one.
        keeper->setTiming(50, 600'000);
        QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
        makeEdits(document);
        keeper->noteEdited();
        ASSERT_TRUE(waitForWrite(written));
        document.perform(DocumentCommand::insertItems({microphone(document.project(), 2000)}),
                         QStringLiteral("Add Symbol"), nullptr);
        keeper->noteEdited();
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.count() == 2; }, 30000));
        EXPECT_EQ(DocumentPackage::readPackage(keeper->packagePath()).project, asSaved(document));
    }
    {
        SCOPED_TRACE("an edit during a write");
        auto keeper = writer();
        keeper->setTiming(0, 600'000);
        QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
        // Telling the writer of an edit is enough to start a write; the document itself need not
        // have changed since the last block.
        keeper->noteEdited();
        ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->isWriting() || written.count() > 0; }, 30000));
        document.perform(DocumentCommand::insertItems({microphone(document.project(), 4000)}),
                         QStringLiteral("Add Symbol"), nullptr);
        keeper->noteEdited();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The contents are compared instead of counting signals, because the number of
                // writes depends on whether the first was still running when the edit came. The
                // order of the conditions matters: a package is read only when no write is under
                // way and it exists, since reading a missing one would fail.
                return !keeper->isWriting() && QFileInfo::exists(keeper->packagePath()) &&
                       DocumentPackage::readPackage(keeper->packagePath()).project == asSaved(document);
            },
            30000));
    }
    {
        SCOPED_TRACE("edits without a pause");
        auto keeper = writer();
        // The other way round: an edit every 10 ms keeps the first wait from running out, and it
        // is longer than the test allows anyway. Only the longest wait of 100 can bring about the
        // write.
        keeper->setTiming(600'000, 100);
        QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
        QTimer editing;
        // The writer is the context object of the connection, so the timer cannot call it once it
        // is destroyed.
        QObject::connect(&editing, &QTimer::timeout, keeper.get(), [&] { keeper->noteEdited(); });
        editing.start(10);
        keeper->noteEdited();
        EXPECT_TRUE(waitForWrite(written));
    }
}

// ---- The folder is data ----------------------------------------------------

QByteArray native(const QString& path)
{
    // The POSIX calls in these tests take a name as bytes in the file system's encoding, not as a
    // QString.
    return QFile::encodeName(path);
}

// A copy as a killed program leaves it, without a lock file.
void leaveCopy(const QString& folder, const QByteArray& stem, const QByteArray& title = "Show")
{
    // ASSERT macros leave by a plain return, so a helper that uses them must return void. A
    // failure here ends the helper only; the test that called it goes on.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stemPath = folder + u'/' + QFile::decodeName(stem);
    const QByteArray nativeStem = native(folder) + '/' + stem;
    // Written under a plain name and moved, so that any bytes can name it.
    DocumentPackage::writePackage({RivoraProject::newDocument(), {}},
                                  folder + QStringLiteral("/plain.tarvelo"));
    ASSERT_EQ(::rename(native(folder + QStringLiteral("/plain.tarvelo")).constData(),
                       (nativeStem + ".tarvelo").constData()),
              0);
    // The title is put into the JSON text as it is, so it must not hold quotes, backslashes or
    // anything else that needs escaping.
    const QByteArray text = R"({"title": ")" + title + R"(", "writtenAt": "2026-12-14T10:00:00.000Z"})";
    // Opened by its bytes and not through QFile, because a stem that is not valid UTF-8 would not
    // survive the way through a QString.
    FILE* description = std::fopen((nativeStem + ".json").constData(), "wb");
    ASSERT_NE(description, nullptr);
    std::fwrite(text.constData(), 1, size_t(text.size()), description);
    std::fclose(description);
    Q_UNUSED(stemPath);
}

// Three files of the user's in a folder outside the recovery folder.
QString userFolder(const QTemporaryDir& dir)
{
    const QString folder = dir.filePath(QStringLiteral("Mine"));
    QDir().mkpath(folder);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(folder + u'/' + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write("keep me");
    }
    return folder;
}

// Any file removed from or added to the user's folder makes this list differ from a.txt, b.txt,
// c.txt.
QStringList userFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Copies and descriptions that are not what they should be are set aside
// as they are: a link is moved, never followed, and nothing it points to is
// touched.
TEST_F(DocumentRecoveryTest, EntriesThatAreNotWhatACopyIsAreSetAsideWithoutFollowingThem)
{
    enum class Fixture { linkedCopy, linkedDescription, fileCopy };
    // Each case starts from a good copy and spoils one entry of it. The reason is only a part of
    // the expected message.
    const struct {
        Fixture fixture;
        const char* moved; // the entry named unusable, found in Damaged afterwards
        const char* reason;
    } cases[] = {
        {Fixture::linkedCopy, "Show-000000000001.tarvelo", "symbolic link"},
        {Fixture::linkedDescription, "Show-000000000001.json", "symbolic link"},
        {Fixture::fileCopy, "Show-000000000001.tarvelo", "a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Recovery"));
        const QString mine = userFolder(home);
        leaveCopy(folder, "Show-000000000001");
        const QByteArray stem = native(folder) + "/Show-000000000001";
        switch (c.fixture) {
        case Fixture::linkedCopy:
            // The package is a folder with contents, so it has to be removed whole before a link
            // can take its name.
            QDir(QFile::decodeName(stem + ".tarvelo")).removeRecursively();
            ASSERT_EQ(::symlink(native(mine).constData(), (stem + ".tarvelo").constData()), 0);
            break;
        case Fixture::linkedDescription:
            ASSERT_EQ(::unlink((stem + ".json").constData()), 0);
            ASSERT_EQ(
                ::symlink(native(mine + QStringLiteral("/a.txt")).constData(), (stem + ".json").constData()),
                0);
            break;
        case Fixture::fileCopy:
            QDir(QFile::decodeName(stem + ".tarvelo")).removeRecursively();
            // Opening the temporary QFile for writing creates an empty file, which is closed again
            // at the end of the statement.
            ASSERT_TRUE(QFile(QFile::decodeName(stem + ".tarvelo")).open(QIODevice::WriteOnly));
            break;
        }
        const DocumentRecovery::FolderContents contents = DocumentRecovery::readFolder(folder);
        EXPECT_TRUE(contents.copies.isEmpty());
        // Only the spoiled entry is named, although the copy consists of two. With its other half
        // intact, the copy is still not offered.
        ASSERT_EQ(contents.unusable.size(), 1);
        EXPECT_EQ(contents.unusable[0].name, QString::fromLatin1(c.moved));
        EXPECT_TRUE(contents.unusable[0].reason.contains(QLatin1String(c.reason)))
            << contents.unusable[0].reason.toStdString();
        EXPECT_EQ(contents.unusable[0].keptAt, folder + QStringLiteral("/Damaged/") + QLatin1String(c.moved));
        // lstat describes the link itself, where stat would answer for what it points to. This way
        // the check also holds for a link that was moved as a link.
        struct stat kept {};
        EXPECT_EQ(
            ::lstat(native(folder + QStringLiteral("/Damaged/") + QLatin1String(c.moved)).constData(), &kept),
            0);
        EXPECT_EQ(userFiles(mine), (QStringList{"a.txt", "b.txt", "c.txt"}));
        // The list of names would not show a file overwritten through a link, so the contents are
        // read too. a.txt is the file the linked description points to.
        QFile first(mine + QStringLiteral("/a.txt"));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        EXPECT_EQ(first.readAll(), "keep me");
        // Set aside, nothing of it is offered again.
        EXPECT_TRUE(DocumentRecovery::readFolder(folder).copies.isEmpty());
    }
}

// A lock that is not a regular file is never opened for reading (a named
// pipe would wait for ever) and goes aside alone: the good copy beside it
// takes a new lock and is still offered, and what was moved is named.
TEST_F(DocumentRecoveryTest, ALockThatIsNotAFileGoesAsideAloneAndItsCopyIsOffered)
{
    // Each maker puts something under the lock's name that a careless read would not get past:
    // opening a pipe without a writer blocks, and /dev/zero has no end. The makers are lambdas
    // without captures because they are stored as plain function pointers.
    const struct {
        const char* name;
        int (*make)(const char* path);
        const char* reason;
    } cases[] = {
        {"a named pipe", [](const char* p) { return ::mkfifo(p, 0600); }, "named pipe"},
        {"a folder", [](const char* p) { return ::mkdir(p, 0700); }, "a folder"},
        {"a link", [](const char* p) { return ::symlink("/dev/zero", p); }, "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Recovery"));
        leaveCopy(folder, "Show-000000000001");
        const QByteArray lock = native(folder) + "/Show-000000000001.lock";
        ASSERT_EQ(c.make(lock.constData()), 0);

        // Run in a child process so that a read that blocks fails this test and does not hang the
        // whole run. Only bytes come back, so the result is put into text: the number of copies on
        // the first line, then for each unusable item a line with name, reason and new place,
        // separated by tabs.
        const std::optional<QByteArray> answer = tarvelo::testing::runInGuardedChild([folder] {
            const DocumentRecovery::FolderContents contents = DocumentRecovery::readFolder(folder);
            QByteArray text = QByteArray::number(contents.copies.size()) + '\n';
            for (const DocumentRecovery::UnusableItem& item : contents.unusable)
                text += item.name.toUtf8() + '\t' + item.reason.toUtf8() + '\t' + item.keptAt.toUtf8() + '\n';
            return text;
        });
        ASSERT_TRUE(answer) << "reading the folder blocked or did not end";
        const QList<QByteArray> lines = answer->split('\n');
        // For one item the answer is "1", a newline, the item's line and another newline. Split at
        // newlines, that gives three parts, the last one empty, which is why exactly 3 below means
        // that only the lock was named.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], "1") << answer->toStdString();
        const QList<QByteArray> item = lines[1].split('\t');
        ASSERT_EQ(item.size(), 3) << answer->toStdString();
        EXPECT_EQ(item[0], "Show-000000000001.lock");
        EXPECT_TRUE(item[1].contains(c.reason)) << item[1].toStdString();
        EXPECT_EQ(QString::fromUtf8(item[2]), folder + QStringLiteral("/Damaged/Show-000000000001.lock"));
        EXPECT_EQ(lines.size(), 3) << "only the lock is named: " << answer->toStdString();

        // The unusable lock is kept as it was; the copy stays where it is.
        struct stat kept {};
        ASSERT_EQ(::lstat(QFile::encodeName(QString::fromUtf8(item[2])).constData(), &kept), 0);
        // Still a pipe, a folder or a link: it was moved, not replaced by a regular file.
        EXPECT_FALSE(S_ISREG(kept.st_mode));
        // QDir::System is needed for the pipe and for the link to a device, which Qt leaves out of
        // a listing otherwise.
        EXPECT_EQ(QDir(folder + QStringLiteral("/Damaged"))
                      .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Show-000000000001.lock")});
        // This read can run in the test's own process, as the entry that might have blocked it has
        // been moved away. It also shows that the first read left the folder in order: nothing
        // more is set aside, and the copy is offered again.
        const DocumentRecovery::FolderContents again = DocumentRecovery::readFolder(folder);
        ASSERT_EQ(again.copies.size(), 1);
        EXPECT_TRUE(again.unusable.isEmpty());
        EXPECT_EQ(again.copies[0].packagePath(), folder + QStringLiteral("/Show-000000000001.tarvelo"));
        EXPECT_EQ(again.copies[0].title(), QStringLiteral("Show"));
        EXPECT_NO_THROW(RivoraDocument::open(again.copies[0].packagePath()));
    }
}

// Discarding a copy removes its own entries: a copy that is a link goes as
// a link, and the folder it points to keeps its files.
TEST_F(DocumentRecoveryTest, DiscardRemovesALinkNotWhatItPointsTo)
{
    const QString mine = userFolder(dir);
    const QString folder = dir.filePath(QStringLiteral("Recovery"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString package = folder + QStringLiteral("/Show-000000000001.tarvelo");
    ASSERT_EQ(::symlink(native(mine).constData(), native(package).constData()), 0);
    // The entry is built by hand because readFolder would set a linked package aside instead of
    // offering it. It has no description or lock beside it, and discard must manage without them.
    EXPECT_EQ(
        DocumentRecovery::discard(DocumentRecovery::Entry(package, std::nullopt, QStringLiteral("Show"), {})),
        QString());
    struct stat status {};
    // lstat has to fail here, which means that the link itself is gone.
    EXPECT_NE(::lstat(native(package).constData(), &status), 0);
    EXPECT_EQ(userFiles(mine), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// A copy whose name is not UTF-8 is offered like any other and can be
// discarded; what a killed write left beside a copy nobody owns goes, while
// that of a copy a running program holds stays.
TEST_F(DocumentRecoveryTest, OddNamesAreOfferedAndLeftoversOfStoppedWritesRemoved)
{
    const QString folder = dir.filePath(QStringLiteral("Recovery"));
    // The bytes ff and fe occur in no valid UTF-8 text. The w that follows is not a hexadecimal
    // digit and so ends the escape; a letter from a to f in its place would be read as part of it.
    leaveCopy(folder, "Sho\xff\xfew-000000000001", "Odd");
    leaveCopy(folder, "Held-000000000002", "Held");
    for (const QByteArray& stem : {QByteArray("Gone-000000000003"), QByteArray("Held-000000000002")}) {
        // The side folder of a write that was cut short: a dot, the package's name and a suffix.
        // The file put inside makes sure that a folder with contents is removed, not just an empty
        // one.
        const QByteArray side = native(folder) + "/." + stem + ".tarvelo.saving-abc123";
        ASSERT_EQ(::mkdir(side.constData(), 0700), 0);
        FILE* part = std::fopen((side + "/project.json").constData(), "wb");
        ASSERT_NE(part, nullptr);
        std::fclose(part);
    }
    // Plays the running program that owns the second copy. It stays locked to the end of the test,
    // so both the reading and the last listing see it held.
    DocumentRecovery::CopyLock held(folder + QStringLiteral("/Held-000000000002.lock"));
    ASSERT_EQ(held.tryLock(), DocumentRecovery::CopyLock::Result::locked);

    const DocumentRecovery::FolderContents contents = DocumentRecovery::readFolder(folder);
    EXPECT_TRUE(contents.unusable.isEmpty());
    // Three stems, one offer: Held is locked, and of Gone there is only the leftover, no package.
    ASSERT_EQ(contents.copies.size(), 1);
    const DocumentRecovery::Entry& odd = contents.copies[0];
    EXPECT_EQ(odd.title(), QStringLiteral("Odd"));
    // The path has to lead back to the folder on disk even though its name cannot be decoded as
    // UTF-8.
    EXPECT_TRUE(QFileInfo(odd.packagePath()).isDir()) << odd.packagePath().toStdString();
    EXPECT_NO_THROW(RivoraDocument::open(odd.packagePath()));
    struct stat status {};
    EXPECT_NE(::lstat((native(folder) + "/.Gone-000000000003.tarvelo.saving-abc123").constData(), &status),
              0);
    EXPECT_EQ(::lstat((native(folder) + "/.Held-000000000002.tarvelo.saving-abc123").constData(), &status),
              0);

    EXPECT_EQ(DocumentRecovery::discard(odd), QString());
    QStringList left = folderEntries(folder);
    // Whether clearing up after Gone leaves a lock file behind is left open: the name is dropped
    // from the list if it is there.
    left.removeAll(QStringLiteral("Gone-000000000003.lock"));
    // Everything of the odd copy is gone, its description and lock included, while all four
    // entries of the held one remain.
    EXPECT_EQ(left, (QStringList{".Held-000000000002.tarvelo.saving-abc123", "Held-000000000002.json",
                                 "Held-000000000002.lock", "Held-000000000002.tarvelo"}));
}

// A folder that cannot be read says why, and a writer whose lock is
// refused says why it was refused.
TEST_F(DocumentRecoveryTest, RefusalsSayWhy)
{
    {
        SCOPED_TRACE("a file where the folder should be");
        QFile file(dir.filePath(QStringLiteral("Recovery")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_TRUE(
            DocumentRecovery::readFolder(file.fileName()).error.contains(QStringLiteral("not a folder")));
    }
    // Permission bits do not stop root, so the folder would be readable and the case would test
    // nothing.
    if (::geteuid() != 0) {
        SCOPED_TRACE("an unreadable folder");
        const QString folder = dir.filePath(QStringLiteral("Locked"));
        leaveCopy(folder, "Show-000000000001");
        ASSERT_EQ(::chmod(native(folder).constData(), 0), 0);
        // The permissions are given back directly after this read and before any check, because
        // otherwise the temporary folder could not be cleared away.
        const DocumentRecovery::FolderContents contents = DocumentRecovery::readFolder(folder);
        ::chmod(native(folder).constData(), 0700);
        EXPECT_TRUE(contents.error.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
            << contents.error.toStdString();
    }
    {
        SCOPED_TRACE("a lock held by another program");
        auto keeper = writer();
        // completeBaseName takes off only the last suffix, so the stem of the package plus .lock
        // is the name the writer will use. That the lock can still be taken here shows that a
        // writer does not lock its copy before it has something to write.
        DocumentRecovery::CopyLock other(QFileInfo(keeper->packagePath()).path() + u'/' +
                                         QFileInfo(keeper->packagePath()).completeBaseName() +
                                         QStringLiteral(".lock"));
        ASSERT_EQ(other.tryLock(), DocumentRecovery::CopyLock::Result::locked);
        QSignalSpy failed(keeper.get(), &DocumentRecoveryWriter::failureChanged);
        keeper->noteEdited();
        ASSERT_TRUE(failed.count() > 0 || failed.wait(30000));
        EXPECT_EQ(
            keeper->failure(),
            QStringLiteral("Tarvelo couldn’t keep a recovery copy of the unsaved changes. The recovery "
                           "copy is held by another running Tarvelo. Save the project to keep them safe."));
    }
}

// On a full disk the write fails, the writer says so once with the
// system's reason, tries again, and a later good write clears the message.
TEST_F(DocumentRecoveryTest, AFailedWriteIsReportedOnceAndClearedByTheNextGoodOne)
{
    // The symbols are there for their bulk: they must make a file of the package larger than the
    // 16 KiB limit set below, or the write would succeed and no failure could be seen.
    RivoraProject crowded = RivoraProject::newDocument();
    for (int i = 0; i < 337; ++i)
        crowded.items.append(microphone(crowded, i * 10));
    document.performSnapshot({crowded, {}}, QStringLiteral("Edit"), nullptr);
    auto keeper = writer();
    keeper->setTiming(0, 50);
    QSignalSpy failures(keeper.get(), &DocumentRecoveryWriter::failureChanged);
    QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
    // No file of this process may grow beyond 16 KiB meanwhile.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. The hard one keeps its value, so the process may raise the
    // soft limit again afterwards without special rights.
    rlimit small = previous;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The only edit the writer is told of in this test. The second failed attempt and the good one
    // at the end come from the writer trying again by itself.
    keeper->noteEdited();
    // Kept in a variable and asserted later: an ASSERT at this point could leave the test with the
    // limit still in force for the tests that follow.
    const bool failedTwice = QTest::qWaitFor([&] { return written.count() >= 2; }, 30000);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    ASSERT_TRUE(failedTwice);
    // At least two attempts have failed by now, but the signal follows a change of the message,
    // not each failure.
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(keeper->failure(),
              QStringLiteral("Tarvelo couldn’t keep a recovery copy of the unsaved changes. %1. Save the "
                             "project to keep them safe.")
                  .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->failure().isEmpty(); }, 30000));
    // The second signal is the one for the message being cleared.
    EXPECT_EQ(failures.count(), 2);
    EXPECT_EQ(DocumentPackage::readPackage(keeper->packagePath()).project.items.size(), 337);
}

// A project too large for a package even written compact cannot be saved
// either: the writer says so and what to do, and advises no save.
TEST_F(DocumentRecoveryTest, AProjectTooLargeToSaveIsToldWithoutAdvisingASave)
{
    RivoraProject project = RivoraProject::newDocument();
    // Each x takes one byte in the file, so the note's text alone fills the limit, and whatever
    // JSON surrounds it goes beyond. Leaving out white space cannot bring such a project under the
    // limit.
    project.notes = {ProjectNote{QUuid::createUuid(), QStringLiteral("Rider"),
                                 QString(DocumentPackage::maximumProjectBytes, QLatin1Char('x'))}};
    document.performSnapshot({project, {}}, QStringLiteral("Edit"), nullptr);
    auto keeper = writer();
    QSignalSpy failures(keeper.get(), &DocumentRecoveryWriter::failureChanged);
    keeper->noteEdited();
    ASSERT_TRUE(waitForWrite(failures));
    EXPECT_EQ(keeper->failure(),
              QStringLiteral("Tarvelo couldn’t keep a recovery copy of the unsaved changes, and the project "
                             "can’t be saved as it is. The document project exceeds the 10 MB limit. To save "
                             "it, remove some symbols or shorten long labels until the project is under the "
                             "limit."));
    EXPECT_TRUE(DocumentRecovery::readFolder(dir.path()).copies.isEmpty());
    keeper->discard();
}

// The package path a restored document may keep: a package or nothing,
// with links followed; anything else is not the user's project.
TEST_F(DocumentRecoveryTest, ARememberedPackagePathIsKeptOnlyWhenItIsAPackageOrNothing)
{
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage({RivoraProject::newDocument(), {}}, package);
    const QString mine = userFolder(dir);
    const QString notes = dir.filePath(QStringLiteral("notes.tarvelo"));
    QFile(notes).open(QIODevice::WriteOnly);
    ::symlink(native(mine).constData(),
              native(dir.filePath(QStringLiteral("LinkToMine.tarvelo"))).constData());
    ::symlink(native(package).constData(),
              native(dir.filePath(QStringLiteral("LinkToShow.tarvelo"))).constData());
    ::symlink("nowhere", native(dir.filePath(QStringLiteral("Dangling.tarvelo"))).constData());
    // An existing package is kept under its resolved path, and the temporary folder may itself be
    // reached through a link, so the expected path must be resolved as well.
    const QString canonicalPackage = QFileInfo(package).canonicalFilePath();
    // New.tarvelo does not exist and is kept as given, as there is nothing to resolve.
    // Dangling.tarvelo leads nowhere too but is refused, because the link itself is there. The
    // relative path is refused even though nothing need exist at it: what it means would depend on
    // the working directory.
    const struct {
        QString remembered;
        std::optional<QString> kept;
    } cases[] = {
        {package, canonicalPackage},
        {dir.filePath(QStringLiteral("New.tarvelo")), dir.filePath(QStringLiteral("New.tarvelo"))},
        {dir.filePath(QStringLiteral("LinkToShow.tarvelo")), canonicalPackage},
        {notes, std::nullopt},
        {mine, std::nullopt},
        {dir.filePath(QStringLiteral("LinkToMine.tarvelo")), std::nullopt},
        {dir.filePath(QStringLiteral("Dangling.tarvelo")), std::nullopt},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        {QStringLiteral("relative/Show.tarvelo"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        // No package is made at copy.tarvelo: the answer depends on the remembered path alone.
        const DocumentRecovery::Entry entry(dir.filePath(QStringLiteral("copy.tarvelo")), c.remembered,
                                            QStringLiteral("Show"), {});
        EXPECT_EQ(DocumentRecovery::usableDocumentPath(entry), c.kept);
    }
}

// The child half of the crash test: a program that edits a document, waits
// for the recovery write, tells its parent and waits to be killed.
TEST(DocumentRecoveryCrash, ChildEditsAndWaits)
{
    // This test is part of the same program as the others, so an ordinary run reaches it too.
    // Without the variable it must skip, or it would wait for ever in the loop at its end.
    const QString folder = qEnvironmentVariable("TARVELO_RECOVERY_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "started only by KilledProgramLeavesItsUnsavedChanges";
    RivoraDocument document{RivoraProject::newDocument(), {}, false};
    DocumentRecoveryWriter keeper(document, folder, QStringLiteral("Killed"));
    keeper.setDocumentPath(QStringLiteral("/shows/Killed.tarvelo"));
    QSignalSpy written(&keeper, &DocumentRecoveryWriter::written);
    makeEdits(document);
    keeper.noteEdited(); // the usual timing: written once the edits settle
    ASSERT_TRUE(written.wait(60000));
    ASSERT_EQ(written.first().first().toString(), QString());
    // What the parent compares the recovered document with.
    DocumentPackage::writePackage(document.snapshot(), folder + QStringLiteral("/../expected.tarvelo"));
    // Printed last, so that both the recovery copy and expected.tarvelo are complete when the
    // parent reads the word. The flush is needed because output to a pipe is buffered, and the
    // loop below would leave it there.
    std::printf("written\n");
    std::fflush(stdout);
    // Returning would destroy the writer, which removes its copy; the parent has to kill the
    // process while the writer is alive.
    for (;;)
        QThread::sleep(1);
}

TEST(DocumentRecoveryCrash, KilledProgramLeavesItsUnsavedChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only named here, not created: the child's writer has to make the folder.
    const QString folder = dir.filePath(QStringLiteral("Recovery"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVELO_RECOVERY_CHILD_FOLDER"), folder);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    // Starts this same test program again, with a filter that picks the child half only.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DocumentRecoveryCrash.ChildEditsAndWaits")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Also ends when the child stops early, so that its failure is reported at once from
            // its error output. The limit of 120 seconds is longer than the 60 the child allows
            // itself, so the child gives up first.
            return child.readAllStandardOutput().contains("written") || child.state() != QProcess::Running;
        },
        120000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.kill(); // SIGKILL: no destructor runs
    // The child must be gone before the folder is read; as long as it lives, it holds the lock and
    // the copy is not offered.
    ASSERT_TRUE(child.waitForFinished(30000));

    const QList<DocumentRecovery::Entry> offered = DocumentRecovery::readFolder(folder).copies;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].title(), QStringLiteral("Killed"));
    EXPECT_EQ(offered[0].documentPath(), std::optional<QString>(QStringLiteral("/shows/Killed.tarvelo")));
    const RivoraDocumentSnapshot expected = DocumentPackage::readPackage(dir.filePath("expected.tarvelo"));
    const RivoraDocumentSnapshot recovered = RivoraDocument::open(offered[0].packagePath())->snapshot();
    EXPECT_EQ(recovered, expected);
    // Equality alone would also hold for two empty documents. These counts make sure that the
    // symbol, the input row and the image from makeEdits really came through.
    EXPECT_EQ(recovered.project.items.size(), 1);
    EXPECT_EQ(recovered.project.inputs.size(), 1);
    EXPECT_EQ(recovered.assets.size(), 1);
}

} // namespace
