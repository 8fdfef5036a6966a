#include "PackageFixtures.h"

#include <RivoraDocument/PackageLock.h>
#include <RivoraDocument/RivoraDocument.h>
#include <TarveloTestSupport/PackageLockFixtures.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

using namespace rivora;
using namespace rivora::testing;
using tarvelo::testing::endedProcessID;
using tarvelo::testing::RunningProcess;
using tarvelo::testing::writePackageLock;

namespace {

QString ownProgram()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QStringList filesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

} // namespace

TEST(PackageLock, LivesBesideThePackageAndGoesWithTheLock)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage(sampleSnapshot(), package);
    EXPECT_EQ(PackageLock::lockFilePath(package), dir.filePath(QStringLiteral(".Show.tarvelo.lock")));
    {
        PackageLock lock(package);
        ASSERT_EQ(lock.tryAcquire(), PackageLock::Outcome::acquired);
        EXPECT_TRUE(lock.isHeld());
        EXPECT_TRUE(QFileInfo::exists(PackageLock::lockFilePath(package)));
        const std::optional<PackageLockHolder> holder = PackageLock::readHolder(package);
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->processID, QCoreApplication::applicationPid());
        EXPECT_EQ(holder->applicationName, ownProgram());
        EXPECT_FALSE(holder->userName.isEmpty());

        // Saving replaces the package folder; the lock beside it stays, and
        // the package holds nothing of it.
        DocumentPackage::writePackage(sampleSnapshot(), package);
        EXPECT_TRUE(lock.isHeld());
        EXPECT_TRUE(QFileInfo::exists(PackageLock::lockFilePath(package)));
        EXPECT_FALSE(filesBelow(package).join(u' ').contains(QStringLiteral("lock")))
            << filesBelow(package).join(u' ').toStdString();

        // A second lock of this same program is refused too.
        PackageLock second(package);
        EXPECT_EQ(second.tryAcquire(), PackageLock::Outcome::heldElsewhere);
    }
    EXPECT_FALSE(QFileInfo::exists(PackageLock::lockFilePath(package)));
}

TEST(PackageLock, OtherProgramsLocks)
{
    RunningProcess running;
    ASSERT_GT(running.id(), 0);
    struct Case {
        const char* name;
        std::function<bool(const QString& package)> write;
        PackageLock::Outcome outcome;
    };
    const Case cases[] = {
        {"a running program of this machine",
         [&](const QString& p) { return writePackageLock(p, running.id(), RunningProcess::program()); },
         PackageLock::Outcome::heldElsewhere},
        {"a program of another machine",
         [&](const QString& p) {
             return writePackageLock(p, running.id(), RunningProcess::program(),
                                     QStringLiteral("stage-laptop"));
         },
         PackageLock::Outcome::heldElsewhere},
        {"an ended program",
         [&](const QString& p) { return writePackageLock(p, endedProcessID(), ownProgram()); },
         PackageLock::Outcome::acquired},
        {"a number now used by another program",
         [&](const QString& p) { return writePackageLock(p, running.id(), QStringLiteral("tarvelo")); },
         PackageLock::Outcome::acquired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
        DocumentPackage::writePackage(sampleSnapshot(), package);
        ASSERT_TRUE(c.write(package));
        PackageLock lock(package);
        EXPECT_EQ(lock.tryAcquire(), c.outcome);
        if (c.outcome == PackageLock::Outcome::heldElsewhere) {
            ASSERT_TRUE(lock.holder());
            EXPECT_EQ(lock.holder()->processID, running.id());
            EXPECT_TRUE(lock.holder()->since.isValid());
            EXPECT_FALSE(lock.isHeld());
            // Still the other program's.
            EXPECT_EQ(PackageLock::readHolder(package)->processID, running.id());
        } else {
            EXPECT_TRUE(lock.isHeld());
            EXPECT_EQ(PackageLock::readHolder(package)->processID, QCoreApplication::applicationPid());
        }
    }
}

TEST(PackageLock, AFolderThatKeepsNoLock)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage(sampleSnapshot(), package);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    PackageLock lock(package);
    EXPECT_EQ(lock.tryAcquire(), PackageLock::Outcome::unavailable);
    EXPECT_FALSE(lock.isHeld());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
}

TEST(PackageStamp, TellsTheWritesOfOthersFromOwnOnes)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    EXPECT_FALSE(DocumentPackage::readStamp(package));

    const RivoraDocumentSnapshot snapshot = sampleSnapshot();
    const PackageStamp written = DocumentPackage::writePackage(snapshot, package);
    EXPECT_GT(written.projectSize, 0);
    EXPECT_EQ(written.projectDigest.size(), 32);
    EXPECT_EQ(DocumentPackage::readStamp(package), written);
    PackageStamp read;
    DocumentPackage::readPackage(package, &read);
    EXPECT_EQ(read, written);

    // The same bytes written again: another time, the same content.
    const PackageStamp again = DocumentPackage::writePackage(snapshot, package);
    EXPECT_TRUE(again.sameContentAs(written));

    RivoraDocumentSnapshot changed = snapshot;
    changed.project.metadata.title = QStringLiteral("Spring Tour / Side Stage");
    const PackageStamp other = DocumentPackage::writePackage(changed, package);
    EXPECT_FALSE(other.sameContentAs(written));

    // A package without its project file is not the package that was written.
    ASSERT_TRUE(QFile::remove(QDir(package).filePath(QStringLiteral("project.json"))));
    const std::optional<PackageStamp> broken = DocumentPackage::readStamp(package);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->sameContentAs(other));
}

TEST(PackageStamp, TheDocumentNoticesAnotherWriter)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage(sampleSnapshot(), package);
    const std::unique_ptr<RivoraDocument> document = RivoraDocument::open(package);
    ASSERT_TRUE(document->knownPackage());
    EXPECT_EQ(document->knownPackage()->path, package);
    EXPECT_FALSE(document->packageChangedElsewhere(package));

    // Its own saves are not another writer.
    document->save(package);
    document->save(package);
    EXPECT_FALSE(document->packageChangedElsewhere(package));

    RivoraDocumentSnapshot theirs = sampleSnapshot();
    theirs.project.metadata.title = QStringLiteral("Their version");
    DocumentPackage::writePackage(theirs, package);
    EXPECT_TRUE(document->packageChangedElsewhere(package));
    // Another place is not the package it knows.
    EXPECT_FALSE(document->packageChangedElsewhere(dir.filePath(QStringLiteral("Other.tarvelo"))));

    // Gone altogether: saved again where it was, without a question.
    ASSERT_TRUE(QDir(package).removeRecursively());
    EXPECT_FALSE(document->packageChangedElsewhere(package));

    // A document made in memory knows no package.
    RivoraDocument fresh(RivoraProject::newDocument(), {}, false);
    EXPECT_FALSE(fresh.knownPackage());
    EXPECT_FALSE(fresh.packageChangedElsewhere(package));
}
