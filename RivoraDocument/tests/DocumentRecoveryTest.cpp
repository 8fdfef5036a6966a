#include <RivoraDocument/DocumentRecovery.h>
#include <RivoraDocument/RivoraDocument.h>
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

using namespace rivora;

namespace {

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
    RivoraDocumentSnapshot snapshot = document.snapshot();
    InputChannel input;
    input.id = QUuid::createUuid();
    input.channel = 1;
    input.source = QStringLiteral("Lead Vocal");
    snapshot.project.inputs.append(input);
    const QByteArray png = rivora::testing::pngImage(8, 4, Qt::red);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    snapshot.project.assetManifest.append(
        AssetManifestEntry{digest, digest + QStringLiteral(".png"), QStringLiteral("image/png"), png.size()});
    snapshot.assets.insert(digest + QStringLiteral(".png"), png);
    document.performSnapshot(snapshot, QStringLiteral("Edit"), nullptr);
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool waitForWrite(QSignalSpy& spy)
{
    return spy.count() > 0 || spy.wait(30000);
}

class DocumentRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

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
    QCoreApplication::processEvents();
    QTest::qWait(50);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(u' ').toStdString();
    EXPECT_TRUE(DocumentRecovery::unownedCopies(dir.path()).isEmpty());
}

TEST_F(DocumentRecoveryTest, AnEditWritesACopyWithTheDocumentsPath)
{
    auto keeper = writer();
    keeper->setDocumentPath(QStringLiteral("/shows/Festival.tarvelo"));
    QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
    makeEdits(document);
    keeper->noteEdited();
    ASSERT_TRUE(waitForWrite(written));
    EXPECT_EQ(written.first().first().toString(), QString());
    EXPECT_TRUE(QFileInfo(keeper->packagePath()).fileName().startsWith(QStringLiteral("Show-")));
    QTemporaryDir saved;
    document.save(saved.filePath(QStringLiteral("Show.tarvelo")));
    EXPECT_EQ(DocumentPackage::readPackage(keeper->packagePath()),
              DocumentPackage::readPackage(saved.filePath(QStringLiteral("Show.tarvelo"))));
    // The program that writes a copy owns it: it is not offered elsewhere.
    EXPECT_TRUE(DocumentRecovery::unownedCopies(dir.path()).isEmpty());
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
    for (const bool duringWrite : {false, true}) {
        SCOPED_TRACE(duringWrite ? "during the write" : "after the write");
        auto keeper = writer();
        QSignalSpy written(keeper.get(), &DocumentRecoveryWriter::written);
        makeEdits(document);
        keeper->noteEdited();
        if (duringWrite) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->isWriting() || written.count() > 0; }, 30000));
            keeper->discard();
            ASSERT_TRUE(waitForWrite(written));
        } else {
            ASSERT_TRUE(waitForWrite(written));
            ASSERT_TRUE(QFileInfo::exists(keeper->packagePath()));
            keeper->discard();
        }
        EXPECT_FALSE(QFileInfo::exists(keeper->packagePath()));
        EXPECT_EQ(folderEntries(dir.path()).filter(QStringLiteral(".json")), QStringList());
    }
    auto closed = writer();
    QSignalSpy written(closed.get(), &DocumentRecoveryWriter::written);
    closed->noteEdited();
    ASSERT_TRUE(waitForWrite(written));
    const QString path = closed->packagePath();
    closed.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(u' ').toStdString();
}

// A copy left by a program that ended without closing its documents is
// offered once: the offer holds its lock, so a second program started
// meanwhile does not see it; a restored copy can be taken over.
TEST_F(DocumentRecoveryTest, ACopyIsOfferedToOneProgramAtATime)
{
    // What a killed program leaves: a copy and a lock file whose owner is gone.
    makeEdits(document);
    const QString stem = dir.filePath(QStringLiteral("Show-0123456789ab"));
    DocumentPackage::writePackage(document.snapshot(), stem + QStringLiteral(".tarvelo"));
    {
        QFile description(stem + QStringLiteral(".json"));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write(R"({"title": "Show", "documentPath": "/shows/Show.tarvelo",
                              "writtenAt": "2026-12-14T10:00:00.000Z"})");
    }
    {
        QFile lock(stem + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // No process has this number on this machine.
        lock.write("2147480000\nTarveloTests\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }

    QList<DocumentRecovery::Entry> offered = DocumentRecovery::unownedCopies(dir.path());
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].title(), QStringLiteral("Show"));
    EXPECT_EQ(offered[0].documentPath(), std::optional<QString>(QStringLiteral("/shows/Show.tarvelo")));
    EXPECT_EQ(offered[0].writtenAt(), QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC));
    EXPECT_TRUE(DocumentRecovery::unownedCopies(dir.path()).isEmpty());

    // The restored document takes the copy over and keeps it up to date.
    RivoraDocument restored{document.project(), document.embeddedAssets(), false};
    {
        DocumentRecoveryWriter adopted(restored, offered[0]);
        adopted.setTiming(0, 0);
        QSignalSpy written(&adopted, &DocumentRecoveryWriter::written);
        restored.perform(DocumentCommand::insertItems({microphone(restored.project(), 3000)}),
                         QStringLiteral("Add Symbol"), nullptr);
        adopted.noteEdited();
        ASSERT_TRUE(waitForWrite(written));
        EXPECT_EQ(adopted.packagePath(), stem + QStringLiteral(".tarvelo"));
        EXPECT_EQ(DocumentPackage::readPackage(adopted.packagePath()).project.items.size(), 2);
        EXPECT_TRUE(DocumentRecovery::unownedCopies(dir.path()).isEmpty());
    }
    // Closed by the program, the restored document leaves nothing behind
    // once the offer lets go of the lock too.
    offered.clear();
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(u' ').toStdString();
}

TEST_F(DocumentRecoveryTest, AnUnreadableCopyIsSetAsideNotDeleted)
{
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
    const QList<DocumentRecovery::Entry> offered = DocumentRecovery::unownedCopies(dir.path());
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].title(), QStringLiteral("Broken-0123456789ab"));
    EXPECT_ANY_THROW(RivoraDocument::open(offered[0].packagePath()));
    const QString keptAt = DocumentRecovery::setAside(offered[0]);
    EXPECT_EQ(keptAt, dir.filePath(QStringLiteral("Damaged/Broken-0123456789ab.tarvelo")));
    EXPECT_TRUE(QFileInfo::exists(keptAt + QStringLiteral("/project.json")));
    // Set aside, it is not offered again.
    EXPECT_TRUE(DocumentRecovery::unownedCopies(dir.path()).isEmpty());
}

// The child half of the crash test: a program that edits a document, waits
// for the recovery write, tells its parent and waits to be killed.
TEST(DocumentRecoveryCrash, ChildEditsAndWaits)
{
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
    std::printf("written\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

TEST(DocumentRecoveryCrash, KilledProgramLeavesItsUnsavedChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Recovery"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVELO_RECOVERY_CHILD_FOLDER"), folder);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DocumentRecoveryCrash.ChildEditsAndWaits")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return child.readAllStandardOutput().contains("written") || child.state() != QProcess::Running;
        },
        120000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.kill(); // SIGKILL: no destructor runs
    ASSERT_TRUE(child.waitForFinished(30000));

    const QList<DocumentRecovery::Entry> offered = DocumentRecovery::unownedCopies(folder);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].title(), QStringLiteral("Killed"));
    EXPECT_EQ(offered[0].documentPath(), std::optional<QString>(QStringLiteral("/shows/Killed.tarvelo")));
    const RivoraDocumentSnapshot expected = DocumentPackage::readPackage(dir.filePath("expected.tarvelo"));
    const RivoraDocumentSnapshot recovered = RivoraDocument::open(offered[0].packagePath())->snapshot();
    EXPECT_EQ(recovered, expected);
    EXPECT_EQ(recovered.project.items.size(), 1);
    EXPECT_EQ(recovered.project.inputs.size(), 1);
    EXPECT_EQ(recovered.assets.size(), 1);
}

} // namespace
