#include "PackageFileSystem.h"
#include "PackageFixtures.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
