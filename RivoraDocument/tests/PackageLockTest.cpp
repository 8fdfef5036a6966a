#include "PackageFixtures.h"

#include <RivoraDocument/PackageLock.h>
#include <RivoraDocument/RivoraDocument.h>
#include <TarveloTestSupport/GuardedChild.h>
#include <TarveloTestSupport/PackageLockFixtures.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace rivora;
using namespace rivora::testing;
using tarvelo::testing::endedProcessID;
using tarvelo::testing::runInGuardedChild;
using tarvelo::testing::RunningProcess;
using tarvelo::testing::writePackageLock;
using tarvelo::testing::ZombieProcess;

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

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Sets a file's modification time `seconds` into the past, following no link.
bool makeOlder(const QString& path, int seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// What a try to take the package's lock gave, taken in a child process so
// that a try which blocks or spins fails the test instead of hanging it.
struct GuardedTry {
    bool finished = false;
    PackageLock::Outcome outcome = PackageLock::Outcome::unavailable;
    QString reason;
    qint64 holderID = -1; // -1: no holder
};

GuardedTry tryInChild(const QString& package)
{
    const std::optional<QByteArray> answer = runInGuardedChild([package] {
        PackageLock lock(package);
        const PackageLock::Outcome outcome = lock.tryAcquire();
        const QByteArray text = QByteArray::number(int(outcome)) + '\n' +
                                QByteArray::number(lock.holder() ? lock.holder()->processID : -1) + '\n' +
                                lock.unavailableReason().toUtf8();
        // The child ends without letting go: the lock file tells what it took.
        return text;
    });
    GuardedTry result;
    if (!answer) return result;
    const QList<QByteArray> lines = answer->split('\n');
    if (lines.size() < 3) return result;
    result.finished = true;
    result.outcome = PackageLock::Outcome(lines[0].toInt());
    result.holderID = lines[1].toLongLong();
    result.reason = QString::fromUtf8(answer->mid(lines[0].size() + lines[1].size() + 2));
    return result;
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

// Whatever else is at the lock's name is never read and never waited on:
// the package opens without a lock, and the reason says what is there. The
// thing itself stays as it is.
TEST(PackageLock, WhatIsNotALockFileIsNeitherReadNorWaitedOn)
{
    struct Case {
        const char* name;
        std::function<bool(const QByteArray& lockPath)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a named pipe", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0644) == 0; },
         "is a named pipe, not a regular file"},
        {"a link to an endless device",
         [](const QByteArray& p) { return ::symlink("/dev/zero", p.constData()) == 0; },
         "is a symbolic link"},
        {"a folder", [](const QByteArray& p) { return ::mkdir(p.constData(), 0755) == 0; },
         "is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
        DocumentPackage::writePackage(sampleSnapshot(), package);
        const QByteArray lockPath = native(PackageLock::lockFilePath(package));
        ASSERT_TRUE(c.make(lockPath));
        struct stat before {};
        ASSERT_EQ(::lstat(lockPath.constData(), &before), 0);

        const GuardedTry tried = tryInChild(package);
        ASSERT_TRUE(tried.finished) << "the try to take the lock blocked or did not end";
        EXPECT_EQ(tried.outcome, PackageLock::Outcome::unavailable);
        EXPECT_EQ(tried.holderID, -1);
        EXPECT_TRUE(tried.reason.contains(QLatin1String(c.reason))) << tried.reason.toStdString();
        EXPECT_TRUE(tried.reason.contains(QStringLiteral("“.Show.tarvelo.lock”")))
            << tried.reason.toStdString();
        struct stat after {};
        ASSERT_EQ(::lstat(lockPath.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_FALSE(PackageLock::readHolder(package));

        PackageLock lock(package);
        EXPECT_EQ(lock.tryAcquire(), PackageLock::Outcome::unavailable);
        EXPECT_FALSE(lock.isHeld());
        lock.release();
        EXPECT_EQ(::lstat(lockPath.constData(), &after), 0) << "released a lock it never held";
    }
}

TEST(PackageLock, AnUnreadableLockFileKeepsNoLock)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage(sampleSnapshot(), package);
    ASSERT_TRUE(writePackageLock(package, endedProcessID(), ownProgram()));
    ASSERT_EQ(::chmod(native(PackageLock::lockFilePath(package)).constData(), 0), 0);
    PackageLock lock(package);
    EXPECT_EQ(lock.tryAcquire(), PackageLock::Outcome::unavailable);
    EXPECT_TRUE(lock.unavailableReason().contains(QStringLiteral("could not be read")))
        << lock.unavailableReason().toStdString();
}

// A lock is stale when its holder cannot be alive: it names nobody and was
// written more than a few seconds ago (what a program that crashed while
// taking it leaves), or it names a process of this machine that has ended,
// a zombie included. A stale lock is taken over; one that names nobody yet
// but was written just now belongs to a program taking it at this moment.
TEST(PackageLock, StaleLocksAreTakenOverAndFreshOnesAreNot)
{
    ZombieProcess zombie;
    ASSERT_GT(zombie.id(), 0);
    ASSERT_EQ(zombie.state(), 'Z');
    struct Case {
        const char* name;
        QByteArray text; // empty: written by writePackageLock for the zombie
        int ageSeconds;
        PackageLock::Outcome outcome;
    };
    const Case cases[] = {
        {"empty, left a minute ago", "", 60, PackageLock::Outcome::acquired},
        {"garbage, left a minute ago", "\x01\xfe not a lock at all", 60, PackageLock::Outcome::acquired},
        {"a number alone, left a minute ago", "12345", 60, PackageLock::Outcome::acquired},
        {"empty, written just now", "", 0, PackageLock::Outcome::heldElsewhere},
        {"garbage, written just now", "\x01\xfe not a lock at all", 0, PackageLock::Outcome::heldElsewhere},
        {"a zombie's, written just now", {}, 0, PackageLock::Outcome::acquired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
        DocumentPackage::writePackage(sampleSnapshot(), package);
        const QString lockPath = PackageLock::lockFilePath(package);
        if (c.text.isNull()) {
            ASSERT_TRUE(writePackageLock(package, zombie.id(), ownProgram()));
        } else {
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.text), c.text.size());
        }
        if (c.ageSeconds > 0) {
            ASSERT_TRUE(makeOlder(lockPath, c.ageSeconds));
        }
        PackageLock lock(package);
        EXPECT_EQ(lock.tryAcquire(), c.outcome);
        if (c.outcome == PackageLock::Outcome::acquired) {
            EXPECT_TRUE(lock.isHeld());
            EXPECT_FALSE(lock.holder());
            ASSERT_TRUE(PackageLock::readHolder(package));
            EXPECT_EQ(PackageLock::readHolder(package)->processID, QCoreApplication::applicationPid());
        } else {
            // Named as what it is: a program taking the lock, not a program
            // of another user on an unknown computer.
            EXPECT_FALSE(lock.isHeld());
            ASSERT_TRUE(lock.holder());
            EXPECT_EQ(lock.holder()->processID, 0);
            EXPECT_TRUE(lock.holder()->since.isValid());
            EXPECT_FALSE(lock.holder()->userName.isEmpty());
            EXPECT_TRUE(lock.unavailableReason().isEmpty());
            // The other program's file stays.
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.text);
        }
    }
    EXPECT_EQ(zombie.state(), 'Z');
}

// Only the first few kilobytes of a lock file are read, however large it is.
TEST(PackageLock, AHugeLockFileIsReadOnlyInPart)
{
    RunningProcess running;
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    DocumentPackage::writePackage(sampleSnapshot(), package);
    QFile file(PackageLock::lockFilePath(package));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray head = QByteArray::number(running.id()) + '\n' + RunningProcess::program().toUtf8() +
                            '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    ASSERT_EQ(file.write(head), head.size());
    // A sparse tail of a gigabyte: reading it whole would take the memory.
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    PackageLock lock(package);
    EXPECT_EQ(lock.tryAcquire(), PackageLock::Outcome::heldElsewhere);
    ASSERT_TRUE(lock.holder());
    EXPECT_EQ(lock.holder()->processID, running.id());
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
    EXPECT_TRUE(lock.unavailableReason().contains(QStringLiteral("no lock file can be made")))
        << lock.unavailableReason().toStdString();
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

// The check looks where a save would write, links resolved, whatever
// happened to the path since the package was read: moved with a link left
// at its old place, replaced by a link to another package, or a link
// retargeted.
TEST(PackageStamp, AnotherWriterIsNoticedWhereverThePathLeadsNow)
{
    enum class Change { movedBehindLink, replacedByLink, linkRetargeted };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"moved, a link left at its old place", Change::movedBehindLink},
        {"replaced by a link to another package", Change::replacedByLink},
        {"moved behind a link that was then retargeted", Change::linkRetargeted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
        const QString elsewhere = dir.filePath(QStringLiteral("Moved.tarvelo"));
        const QString other = dir.filePath(QStringLiteral("Other.tarvelo"));
        DocumentPackage::writePackage(sampleSnapshot(), package);
        RivoraDocumentSnapshot theirs = sampleSnapshot();
        theirs.project.metadata.title = QStringLiteral("Their version");

        // The path a save goes to: the one the window shows.
        const QString savedTo = package;
        std::unique_ptr<RivoraDocument> document;
        switch (c.change) {
        case Change::movedBehindLink:
            document = RivoraDocument::open(package);
            ASSERT_TRUE(QDir().rename(package, elsewhere));
            ASSERT_EQ(::symlink(native(elsewhere).constData(), native(package).constData()), 0);
            DocumentPackage::writePackage(theirs, elsewhere);
            break;
        case Change::replacedByLink:
            document = RivoraDocument::open(package);
            DocumentPackage::writePackage(theirs, elsewhere);
            ASSERT_TRUE(QDir(package).removeRecursively());
            ASSERT_EQ(::symlink(native(elsewhere).constData(), native(package).constData()), 0);
            break;
        case Change::linkRetargeted:
            document = RivoraDocument::open(package);
            ASSERT_TRUE(QDir().rename(package, elsewhere));
            ASSERT_EQ(::symlink(native(elsewhere).constData(), native(package).constData()), 0);
            DocumentPackage::writePackage(theirs, other);
            ASSERT_TRUE(QFile::remove(package));
            ASSERT_EQ(::symlink(native(other).constData(), native(package).constData()), 0);
            break;
        }
        EXPECT_TRUE(document->packageChangedElsewhere(savedTo));
        EXPECT_TRUE(document->packageChangedElsewhere(QFileInfo(savedTo).canonicalFilePath()));
    }

    // Moved behind a link and unchanged: its own content, no other writer.
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Show.tarvelo"));
    const QString elsewhere = dir.filePath(QStringLiteral("Moved.tarvelo"));
    DocumentPackage::writePackage(sampleSnapshot(), package);
    const std::unique_ptr<RivoraDocument> document = RivoraDocument::open(package);
    ASSERT_TRUE(QDir().rename(package, elsewhere));
    ASSERT_EQ(::symlink(native(elsewhere).constData(), native(package).constData()), 0);
    EXPECT_FALSE(document->packageChangedElsewhere(package));
    EXPECT_FALSE(document->packageChangedElsewhere(elsewhere));
}
