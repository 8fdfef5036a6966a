#include "PackageFileSystem.h"
#include "PackageFixtures.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

using namespace rivora;
using namespace rivora::testing;
using detail::PackageWriteStep;

namespace {

PackageWriteStep failingStep;
int stepsSeen = 0;

bool failAtChosenStep(PackageWriteStep step)
{
    ++stepsSeen;
    return step == failingStep;
}

// Removes the failure hook and restores the exchange whatever the test does.
struct HookGuard {
    ~HookGuard()
    {
        detail::setPackageWriteFailureHook(nullptr);
        detail::setPackageExchangeDisabled(false);
    }
};

const PackageWriteStep allSteps[] = {
    PackageWriteStep::createTemporaryDirectory,
    PackageWriteStep::writeManifest,
    PackageWriteStep::writeProject,
    PackageWriteStep::writePreview,
    PackageWriteStep::createAssetsDirectory,
    PackageWriteStep::writeAsset,
    PackageWriteStep::syncTemporaryDirectory,
    PackageWriteStep::swapIn,
    PackageWriteStep::moveNewIn,
};

RivoraDocumentSnapshot changedSnapshot(const RivoraDocumentSnapshot& original)
{
    RivoraDocumentSnapshot changed = original;
    changed.project.metadata.title = QStringLiteral("Second draft");
    changed.project.items.removeLast();
    changed.assets.remove(QStringLiteral("unlisted.png"));
    changed.assets.insert(QStringLiteral("new.png"), pngImage(5, 5, Qt::yellow));
    return changed;
}

// The folder as a crash at the chosen step would leave it: copied aside by
// the failure hook before the writer cleans up after the injected failure.
QString crashedFolder;
QString crashCopy;

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& entry : listTree(from)) {
        const QFileInfo info(from + QLatin1Char('/') + entry);
        if (info.isDir())
            QDir().mkpath(to + QLatin1Char('/') + entry);
        else
            QFile::copy(info.filePath(), to + QLatin1Char('/') + entry);
    }
}

bool crashAtChosenStep(PackageWriteStep step)
{
    if (step != failingStep) return false;
    copyTree(crashedFolder, crashCopy);
    return true;
}

} // namespace

// A save that fails at any step leaves the previous package readable and
// unchanged, and leaves nothing else behind; with and without the one-step
// exchange of the two directories.
TEST(PackageWrite, FailureAtEachStepKeepsThePreviousPackage)
{
    HookGuard guard;
    const RivoraDocumentSnapshot original = sampleSnapshot();
    const RivoraDocumentSnapshot changed = changedSnapshot(original);
    for (const bool exchangeDisabled : {false, true}) {
        detail::setPackageExchangeDisabled(exchangeDisabled);
        for (const PackageWriteStep step : allSteps) {
            // Only the two-rename swap has a second half.
            if (step == PackageWriteStep::moveNewIn && !exchangeDisabled) continue;
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
            DocumentPackage::writePackage(original, path);
            const QStringList before = listTree(dir.path());

            failingStep = step;
            stepsSeen = 0;
            detail::setPackageWriteFailureHook(failAtChosenStep);
            try {
                DocumentPackage::writePackage(changed, path);
                ADD_FAILURE() << "no failure at step " << int(step);
            } catch (const RivoraDocumentError& error) {
                EXPECT_EQ(error.errorCase(), RivoraDocumentError::Case::writeFailed);
            }
            detail::setPackageWriteFailureHook(nullptr);

            const auto where = ::testing::Message()
                               << "step " << int(step) << ", exchange " << !exchangeDisabled;
            EXPECT_GT(stepsSeen, 0) << where;
            EXPECT_EQ(listTree(dir.path()), before) << where;
            EXPECT_EQ(DocumentPackage::readPackage(path), original) << where;

            // The next save goes through and leaves only the package.
            DocumentPackage::writePackage(changed, path);
            EXPECT_EQ(DocumentPackage::readPackage(path), changed) << where;
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("Show.tarvelo")})
                << where;
        }
    }
}

// A save without the one-step exchange that stops between its two renames
// leaves the previous package under a hidden name; opening the document puts
// it back, and only for the package it belongs to.
TEST(PackageWrite, OpeningAfterAnInterruptedSwapRestoresThePreviousPackage)
{
    HookGuard guard;
    detail::setPackageExchangeDisabled(true);
    QTemporaryDir dir;
    QTemporaryDir crashed;
    ASSERT_TRUE(dir.isValid() && crashed.isValid());
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    const RivoraDocumentSnapshot original = sampleSnapshot();
    DocumentPackage::writePackage(original, path);

    failingStep = PackageWriteStep::moveNewIn;
    crashedFolder = dir.path();
    crashCopy = crashed.filePath(QStringLiteral("folder"));
    detail::setPackageWriteFailureHook(crashAtChosenStep);
    EXPECT_THROW(DocumentPackage::writePackage(changedSnapshot(original), path), RivoraDocumentError);
    detail::setPackageWriteFailureHook(nullptr);

    // Nothing at the path; the previous package and the new one's folder hidden beside it.
    const QDir folder(crashCopy);
    const auto hidden = [&](const char* kind) {
        return folder.entryList({QStringLiteral(".Show.tarvelo.%1-*").arg(QLatin1String(kind))},
                                QDir::Dirs | QDir::Hidden);
    };
    ASSERT_EQ(hidden("old").size(), 1);
    ASSERT_EQ(hidden("saving").size(), 1);
    ASSERT_FALSE(folder.exists(QStringLiteral("Show.tarvelo")));

    // Other packages' hidden copies are not theirs to take.
    for (const char* other : {"Show", "Show.tarvelo.old", "Other.tarvelo"})
        EXPECT_THROW(DocumentPackage::readPackage(folder.filePath(QLatin1String(other))), RivoraDocumentError)
            << other;
    ASSERT_EQ(hidden("old").size(), 1);

    const std::unique_ptr<RivoraDocument> opened =
        RivoraDocument::open(folder.filePath(QStringLiteral("Show.tarvelo")));
    EXPECT_EQ(opened->snapshot(), original);
    EXPECT_TRUE(hidden("old").isEmpty());
    EXPECT_EQ(DocumentPackage::readPackage(folder.filePath(QStringLiteral("Show.tarvelo"))), original);
}

TEST(PackageWrite, FailureOfAFirstSaveCreatesNothing)
{
    HookGuard guard;
    for (const PackageWriteStep step : allSteps) {
        // With nothing to replace there is nothing to move aside.
        if (step == PackageWriteStep::moveNewIn) continue;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        failingStep = step;
        detail::setPackageWriteFailureHook(failAtChosenStep);
        EXPECT_THROW(
            DocumentPackage::writePackage(sampleSnapshot(), dir.filePath(QStringLiteral("New.tarvelo"))),
            RivoraDocumentError);
        detail::setPackageWriteFailureHook(nullptr);
        EXPECT_TRUE(listTree(dir.path()).isEmpty()) << int(step);
    }
}

TEST(PackageWrite, SavingOverAPackageReplacesItWhole)
{
    HookGuard guard;
    for (const bool exchangeDisabled : {false, true}) {
        detail::setPackageExchangeDisabled(exchangeDisabled);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
        const RivoraDocumentSnapshot original = sampleSnapshot();
        DocumentPackage::writePackage(original, path);
        writeBytes(path + QStringLiteral("/stray.txt"), "left by someone");

        const RivoraDocumentSnapshot changed = changedSnapshot(original);
        DocumentPackage::writePackage(changed, path);
        EXPECT_EQ(listTree(path), (QStringList{"Assets", "Assets/a.png", "Assets/new.png", "Assets/page.pdf",
                                               "manifest.json", "preview.png", "project.json"}));
        EXPECT_EQ(DocumentPackage::readPackage(path), changed);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Show.tarvelo")});
    }
}

// Makes a folder refuse new entries: by its permissions, or, for the
// superuser whom permissions do not bind, by the file system's immutable
// flag. Returns false where neither is possible.
bool setFolderWritable(const QString& path, bool writable)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(path, writable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    : QFile::ReadOwner | QFile::ExeOwner);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A save into a folder the file system refuses to write reports that and
// leaves the package there as it was.
TEST(PackageWrite, ReadOnlyFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    const RivoraDocumentSnapshot original = sampleSnapshot();
    DocumentPackage::writePackage(original, path);
    if (!setFolderWritable(dir.path(), false)) GTEST_SKIP() << "cannot make the folder read-only here";
    struct Restore {
        QString path;
        ~Restore() { setFolderWritable(path, true); }
    } restore{dir.path()};
    try {
        DocumentPackage::writePackage(changedSnapshot(original), path);
        ADD_FAILURE() << "saving into a read-only folder succeeded";
    } catch (const RivoraDocumentError& error) {
        EXPECT_EQ(error.errorCase(), RivoraDocumentError::Case::writeFailed);
        EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("The document could not be saved (")))
            << error.userMessage().toStdString();
    }
    EXPECT_EQ(DocumentPackage::readPackage(path), original);
    ASSERT_TRUE(setFolderWritable(dir.path(), true));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Show.tarvelo")});
}

TEST(PackageWrite, MissingFolderIsAWriteFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_THROW(
        DocumentPackage::writePackage(sampleSnapshot(), dir.filePath(QStringLiteral("no/such/A.tarvelo"))),
        RivoraDocumentError);
    EXPECT_TRUE(listTree(dir.path()).isEmpty());
}

namespace {

// Sets a folder's modification time an hour back, as if it had been left
// there long ago.
void ageByAnHour(const QString& path)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QStringList hiddenEntries(const QString& folder)
{
    QStringList hidden;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1Char('.'))) hidden.append(name);
    return hidden;
}

PackageWriteStep stopAt;

bool stopTheProcess(PackageWriteStep step)
{
    if (step == stopAt) ::_exit(0);
    return false;
}

// Runs a save in a child process that ends at the chosen step, as a save
// killed at that moment would.
void saveStoppedAt(PackageWriteStep step, const RivoraDocumentSnapshot& snapshot, const QString& path,
                   bool exchangeDisabled)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        stopAt = step;
        detail::setPackageExchangeDisabled(exchangeDisabled);
        detail::setPackageWriteFailureHook(stopTheProcess);
        try {
            DocumentPackage::writePackage(snapshot, path);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not stopped";
}

} // namespace

// A save stopped half-way leaves its hidden folders (the new package being
// written, or the old one moved aside); the next save removes them once they
// are clearly abandoned, and the next open does too.
TEST(PackageWrite, FoldersOfStoppedSavesAreRemovedLater)
{
    struct StopCase {
        const char* name;
        PackageWriteStep step;
        bool exchangeDisabled;
        bool packageSurvives;
    };
    const StopCase cases[] = {
        {"while writing images", PackageWriteStep::writeAsset, false, true},
        {"before the swap", PackageWriteStep::swapIn, false, true},
        {"between the two renames", PackageWriteStep::moveNewIn, true, false},
    };
    for (const StopCase& c : cases) {
        for (const bool reopen : {false, true}) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
            const RivoraDocumentSnapshot original = sampleSnapshot();
            DocumentPackage::writePackage(original, path);
            const RivoraDocumentSnapshot changed = changedSnapshot(original);
            saveStoppedAt(c.step, changed, path, c.exchangeDisabled);
            const QStringList left = hiddenEntries(dir.path());
            ASSERT_FALSE(left.isEmpty()) << c.name;
            EXPECT_EQ(QFileInfo::exists(path), c.packageSurvives) << c.name;

            // Just stopped: too young to be sure nobody is still at work.
            if (c.packageSurvives) {
                EXPECT_EQ(DocumentPackage::readPackage(path), original) << c.name;
            }
            EXPECT_EQ(hiddenEntries(dir.path()), left) << c.name;

            for (const QString& name : left)
                ageByAnHour(dir.filePath(name));
            if (reopen && c.packageSurvives) {
                EXPECT_EQ(DocumentPackage::readPackage(path), original) << c.name;
            } else {
                DocumentPackage::writePackage(changed, path);
                EXPECT_EQ(DocumentPackage::readPackage(path), changed) << c.name;
            }
            EXPECT_EQ(hiddenEntries(dir.path()), QStringList())
                << c.name << (reopen ? ", reopened" : ", saved");
        }
    }
}

// Folders that a running save holds, young ones, and ones that only look
// like ours are left alone.
TEST(PackageWrite, LiveAndForeignSideFoldersAreKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    const RivoraDocumentSnapshot original = sampleSnapshot();
    DocumentPackage::writePackage(original, path);

    const QStringList kept = {
        QStringLiteral(".Other.tarvelo.saving-abc"), QStringLiteral(".Show.tarvelo.copy-abc"),
        QStringLiteral(".Show.tarvelo.saving-ABC"),  QStringLiteral(".Show.tarvelo.saving-"),
        QStringLiteral(".Show.tarvelo.saving-live"), QStringLiteral(".Show.tarvelo.saving-young"),
        QStringLiteral(".Show.tarvelo.saving-x.y"),
    };
    for (const QString& name : kept) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        writeBytes(dir.filePath(name + QStringLiteral("/project.json")), "{}");
        if (!name.endsWith(QStringLiteral("young"))) ageByAnHour(dir.filePath(name));
    }
    // A link with a side folder's name, to a folder elsewhere.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral(".Show.tarvelo.old-link"))));
    // Another save is still writing this one: it holds its lock.
    const int live =
        ::open(QFile::encodeName(dir.filePath(QStringLiteral(".Show.tarvelo.saving-live"))).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    QStringList expected = kept;
    expected.append(QStringLiteral(".Show.tarvelo.old-link"));
    expected.sort();
    DocumentPackage::writePackage(changedSnapshot(original), path);
    EXPECT_EQ(hiddenEntries(dir.path()), expected);
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path()));

    // The other save has ended without cleaning up: its folder goes now.
    ::close(live);
    DocumentPackage::readPackage(path);
    expected.removeOne(QStringLiteral(".Show.tarvelo.saving-live"));
    EXPECT_EQ(hiddenEntries(dir.path()), expected);
}

// A package path that is a symbolic link is not replaced by a folder of its
// own: the save is refused and the package the link leads to stays as it was.
TEST(PackageWrite, ASymbolicLinkIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("Real.tarvelo"));
    const QString link = dir.filePath(QStringLiteral("Show.tarvelo"));
    const RivoraDocumentSnapshot original = sampleSnapshot();
    DocumentPackage::writePackage(original, real);
    ASSERT_TRUE(QFile::link(real, link));
    try {
        DocumentPackage::writePackage(changedSnapshot(original), link);
        ADD_FAILURE() << "saved over a symbolic link";
    } catch (const RivoraDocumentError& error) {
        EXPECT_EQ(error.errorCase(), RivoraDocumentError::Case::writeFailed);
        EXPECT_EQ(error.userMessage(),
                  QStringLiteral("The document could not be saved (the location is a symbolic link)."));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(DocumentPackage::readPackage(real), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Real.tarvelo"), QStringLiteral("Show.tarvelo")}));
    // A dangling link is refused the same way.
    const QString dangling = dir.filePath(QStringLiteral("Gone.tarvelo"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), dangling));
    EXPECT_THROW(DocumentPackage::writePackage(original, dangling), RivoraDocumentError);
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}
