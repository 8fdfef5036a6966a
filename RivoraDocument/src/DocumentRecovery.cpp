/*
 * Keeps copies of unsaved documents in a recovery folder, each copy being a package folder, a JSON
 * description and a lock file that share one stem. A writer object gathers edits behind a timer,
 * then sends a snapshot to a worker thread, which takes the lock, writes the package and then the
 * description; the outcome comes back through a future watcher. The lock tells whether a copy has
 * a living owner, so reading the folder takes each copy's lock in turn, skips those held
 * elsewhere, clears leftovers and lists the rest. A listed entry is not reserved: adopting,
 * discarding or setting it aside takes the lock again. Files are removed before the lock file that
 * guards them.
 */
#include <RivoraDocument/DocumentRecovery.h>

#include "PackageFileSystem.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Some headers lack this flag. The call itself goes through syscall(), so no library wrapper is
// needed either.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace rivora {

namespace {

// A stem plus one of the next three suffixes names a part of a copy: stem "Plan-ab" gives
// "Plan-ab.tarvelo", "Plan-ab.json" and "Plan-ab.lock".
const QByteArray packageSuffix = ".tarvelo";
const QByteArray descriptionSuffix = ".json";
const QByteArray lockSuffix = ".lock";
const QByteArray damagedFolderName = "Damaged";
const QByteArray offerLockName = ".offer.lock";
// A description is a few lines; anything much larger is not one of ours.
constexpr qint64 maximumDescriptionBytes = 16 * 1024 * 1024;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Milliseconds on a clock that only goes forward.
qint64 now()
{
    // Started by the first call, so values are milliseconds since then and mean nothing to another
    // process. They are compared only with each other and with 0.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

using detail::fileKindText;
using detail::openRetrying;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    // Two owners of one number would close it twice, and the second close could hit a descriptor
    // opened in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool valid() const { return fd >= 0; }
};

// The recovery folder, opened without following a link in its last part.
int openFolder(const QString& folder)
{
    // cleanPath() drops a trailing slash, which would make the system follow a link in the last
    // part in spite of O_NOFOLLOW.
    return openRetrying(AT_FDCWD, QFile::encodeName(QDir::cleanPath(folder)).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

QString displayName(const QByteArray& name)
{
    return QString::fromUtf8(name);
}

bool isUtf8(const QByteArray& bytes)
{
    // Decoding turns invalid bytes into U+FFFD, which encodes as other bytes. A lone 0xFF comes
    // back as EF BF BD, so the comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A random suffix that keeps the copies of windows and programs apart.
QString uniqueSuffix()
{
    // Id128 is 32 hexadecimal digits without braces or dashes; the first 12 are kept.
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The name of a copy, after its document's title.
QString copyStem(const QString& title)
{
    QString name;
    // Slashes and dots become "_", so a title can neither lead out of the folder nor make a hidden
    // name: "Plan: A/B" gives "Plan_ A_B". Forty UTF-16 units take at most 120 bytes in UTF-8;
    // with the dash, 12 digits and ".tarvelo" that is 141, within the 150 bytes of a package name
    // that side names repeat.
    for (const QChar c : title.left(40))
        name.append(c.isLetterOrNumber() || c == u'-' || c == u' ' ? c : u'_');
    name = name.trimmed();
    // Reached for an empty title or one of spaces alone; a title of punctuation gives underscores
    // instead.
    if (name.isEmpty()) name = QStringLiteral("untitled");
    return name + u'-' + uniqueSuffix();
}

QString stemOf(const QString& packagePath)
{
    // Cuts by length without looking, so the path must end in the package suffix.
    return packagePath.left(packagePath.size() - packageSuffix.size());
}

// Moves `name` of one open folder to `target` of another, never over
// something that is there.
bool moveWithoutReplacing(int from, const QByteArray& name, int to, const QByteArray& target)
{
    // The system checks and renames in one step here, so an entry that appears at the last moment
    // is not replaced.
    if (::syscall(SYS_renameat2, from, name.constData(), to, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean that the file system or the kernel does not know the flag; any other
    // error is the real answer and stays in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat existing {};
    // A lookup that fails for a reason other than absence counts as occupied too. EEXIST is set
    // because moveAside() takes it as the sign to try another name.
    if (::fstatat(to, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(from, name.constData(), to, target.constData()) == 0;
}

// Moves the entries into the folder's "Damaged" subfolder, as they are (a
// link stays a link). Returns the new path of the first one, or empty when
// it could not be moved.
QString moveAside(int folderFd, const QString& folder, const QList<QByteArray>& names)
{
    // An existing "Damaged" is expected after the first time. Should that name be a link or a
    // file, the open below fails and nothing is moved.
    if (::mkdirat(folderFd, damagedFolderName.constData(), 0700) != 0 && errno != EEXIST) return {};
    const Descriptor damaged(
        openRetrying(folderFd, damagedFolderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!damaged.valid()) return {};
    QString first;
    for (const QByteArray& name : names) {
        struct stat status {};
        // Callers may name a description without knowing whether there is one; an absent entry is
        // passed over.
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        QByteArray target = name;
        bool moved = false;
        // The first round tries the plain name, later ones "name-1", "name-2" and so on up to
        // "name-98" in round 99. An error other than a taken name ends the attempts, since a new
        // name would not help.
        for (int attempt = 1; attempt < 100; ++attempt) {
            if (moveWithoutReplacing(folderFd, name, damaged.fd, target)) {
                moved = true;
                break;
            }
            if (errno != EEXIST) break;
            target = name + '-' + QByteArray::number(attempt);
        }
        // The first entry that really moves gives the path, so callers list the one that matters
        // most first. With no package but a description, it is the description's path.
        if (moved && first.isEmpty())
            first = folder + u'/' + QString::fromLatin1(damagedFolderName) + u'/' + displayName(target);
    }
    return first;
}

// What the listing saw under one stem. It is gathered before any lock is held, so the package and
// the description are looked up again once the lock is taken.
struct CopyParts {
    std::optional<mode_t> package;
    std::optional<mode_t> description;
    std::optional<mode_t> lock;
    QList<QByteArray> sideEntries; // what stopped writes left behind
};

// Looks at a link itself, not at what it leads to. An empty result stands for any failed lookup,
// not just for absence.
std::optional<mode_t> kindOf(int folderFd, const QByteArray& name)
{
    struct stat status {};
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return status.st_mode;
}

// The side entry's copy name, when `name` is a folder or file that a write
// of a copy's package or description works in.
std::optional<QByteArray> sideEntryStem(const QByteArray& name)
{
    // For ".Plan-ab.tarvelo.saving-1z" the search finds ".tarvelo.saving-" at 8, so the target is
    // "Plan-ab.tarvelo" and the stem "Plan-ab". The name is then checked in full against that
    // target, including the 1 to 13 digits or small letters at its end.
    if (!name.startsWith('.')) return std::nullopt;
    for (const QByteArray& suffix : {packageSuffix, descriptionSuffix}) {
        for (const char* purpose : {".saving-", ".old-"}) {
            const qsizetype at = name.lastIndexOf(suffix + purpose);
            // -1 means not found, and 1 would leave an empty stem between the leading dot and the
            // suffix.
            if (at <= 1) continue;
            const QByteArray target = name.mid(1, at - 1 + suffix.size());
            if (detail::isPackageSideFolderName(name, target)) return name.mid(1, at - 1);
        }
    }
    return std::nullopt;
}

// Each field may stay unset; readFolder() then falls back to the package folder's time and to the
// stem as title.
struct Description {
    std::optional<QString> documentPath;
    QString title;
    QDateTime writtenAt;
};

// Failures give empty fields rather than an error, because a copy with an unreadable description
// is still worth offering.
Description readDescription(int folderFd, const QByteArray& name)
{
    Description description;
    // O_NONBLOCK lets the open return at once should the name be a pipe; the kind is then checked
    // on the open descriptor, so the file tested is the file read.
    const Descriptor fd(openRetrying(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > maximumDescriptionBytes)
        return description;
    // The buffer starts uninitialised, so it must be cut to the bytes really read, in case the
    // file shrank after its size was taken.
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t count = ::read(fd.fd, bytes.data() + got, size_t(bytes.size() - got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += count;
    }
    bytes.truncate(got);
    // Text that is not a JSON object gives an empty object, and each value below then comes out as
    // an empty string.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QString path = object.value(QStringLiteral("documentPath")).toString();
    if (!path.isEmpty()) description.documentPath = path;
    description.title =
        object.value(QStringLiteral("title")).toString().left(DocumentRecovery::maximumTitleLength);
    // A missing or malformed time gives an invalid QDateTime, which readFolder() tests for.
    description.writtenAt =
        QDateTime::fromString(object.value(QStringLiteral("writtenAt")).toString(), Qt::ISODateWithMs);
    return description;
}

// The caller must hold the copy's lock. The lock file itself stays, so a writer can go on using it
// for later copies.
void removeCopyFiles(const QString& packagePath)
{
    const QFileInfo info(packagePath);
    const Descriptor folder(openFolder(info.absolutePath()));
    if (!folder.valid()) return;
    const QByteArray package = QFile::encodeName(info.fileName());
    // The package goes first: if the program stops right after this, a description alone remains,
    // which readFolder() deletes. The other order would leave a package that is still offered,
    // without its title and path.
    detail::removeEntryTree(folder.fd, package.constData());
    const QByteArray description = package.chopped(packageSuffix.size()) + descriptionSuffix;
    ::unlinkat(folder.fd, description.constData(), 0);
}

// Writes the description beside the package: a new file moved in place.
QString writeDescription(int folderFd, const QByteArray& name, const QByteArray& bytes)
{
    // The name has the form that sideEntryStem() recognises, so a file left by a stopped write is
    // found and removed when the folder is next read.
    const QByteArray temporary =
        "." + name + ".saving-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // O_EXCL makes sure the file is new, and mode 0600 keeps it readable by its owner alone.
    const Descriptor fd(openRetrying(folderFd, temporary.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd.valid()) return systemReason(errno);
    qsizetype written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd.fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            error = errno;
            break;
        }
        written += count;
    }
    // Flushed before the rename; otherwise a power failure could leave the final name on a file
    // whose contents never reached the disk. EINVAL means the file cannot be synced at all, which
    // is accepted.
    if (error == 0 && ::fsync(fd.fd) != 0 && errno != EINVAL) error = errno;
    if (error == 0 && ::renameat(folderFd, temporary.constData(), folderFd, name.constData()) != 0)
        error = errno;
    // The previous description, if any, is untouched at this point, as the rename is the last step
    // that can fail. The error was saved earlier because unlinkat() may change errno.
    if (error != 0) {
        ::unlinkat(folderFd, temporary.constData(), 0);
        return systemReason(error);
    }
    return {};
}

using WriteOutcome = DocumentRecoveryWriter::WriteOutcome;

WriteOutcome storageFailure(const QString& reason)
{
    // An empty reason would read as success to those who listen.
    return {WriteOutcome::Failure::storage,
            reason.isEmpty() ? QStringLiteral("the copy could not be written") : reason};
}

// Writes the package and then its description, taking the copy's lock
// first.
WriteOutcome writeCopy(const RivoraDocumentSnapshot& snapshot, const QString& packagePath,
                       const std::shared_ptr<DocumentRecovery::CopyLock>& lock,
                       const std::optional<QString>& documentPath, const QString& title)
{
    // Runs on a worker thread for startWrite(), so it uses its arguments alone and reports through
    // its result. The shared pointer keeps the lock object alive during the write.
    const QFileInfo info(packagePath);
    const QString folder = info.absolutePath();
    // Parent folders get ordinary permissions; the recovery folder is made separately, for its
    // owner alone. A failure here shows up in the mkdir() that follows.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return storageFailure(systemReason(errno));
    // The first write takes the lock and the writer then keeps it, so later writes skip this. It
    // must come before the package: a reader that finds a free lock treats side folders as
    // leftovers and removes them.
    if (!lock->isLocked()) {
        switch (lock->tryLock()) {
        case DocumentRecovery::CopyLock::Result::locked:
            break;
        case DocumentRecovery::CopyLock::Result::heldElsewhere:
            return storageFailure(QStringLiteral("the recovery copy is held by another running Tarvelo"));
        default:
            return storageFailure(lock->errorString());
        }
    }
    try {
        // The package is built beside the old one and swapped in, so a failed build leaves the
        // previous copy in place.
        DocumentPackage::writePackage(snapshot, packagePath);
    } catch (const RivoraDocumentError& error) {
        // The split decides the advice in writeFinished(): after a storage failure saving
        // elsewhere may work, whereas a project that the package writer refuses would be refused
        // by a save too.
        switch (error.errorCase()) {
        case RivoraDocumentError::Case::writeFailed:
        case RivoraDocumentError::Case::readFailed:
            return storageFailure(error.detail());
        case RivoraDocumentError::Case::projectTooLarge:
            return {WriteOutcome::Failure::projectTooLarge, error.userMessage()};
        default:
            return {WriteOutcome::Failure::project, error.userMessage()};
        }
    } catch (const RivoraError& error) {
        // Validation and encoding refuse the project itself.
        return {WriteOutcome::Failure::project, error.userMessage()};
    } catch (const std::exception& error) {
        return storageFailure(QString::fromUtf8(error.what()));
    }
    // Written second, so a stop in between leaves a package with an older description or none, and
    // readFolder() copes with both.
    QJsonObject description{
        {QStringLiteral("title"), title},
        {QStringLiteral("writtenAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    // The key is left out for a document without a path, which reads back as no path.
    if (documentPath) description.insert(QStringLiteral("documentPath"), *documentPath);
    const Descriptor folderFd(openFolder(folder));
    if (!folderFd.valid()) return storageFailure(systemReason(errno));
    const QString failed = writeDescription(
        folderFd.fd, QFile::encodeName(QFileInfo(stemOf(packagePath)).fileName()) + descriptionSuffix,
        QJsonDocument(description).toJson());
    return failed.isEmpty() ? WriteOutcome{} : storageFailure(failed);
}

// A reason as a sentence of its own: a capital first letter and a full stop.
QString asSentence(QString reason)
{
    reason = reason.trimmed();
    if (reason.isEmpty()) return reason;
    reason[0] = reason[0].toUpper();
    if (!reason.endsWith(u'.') && !reason.endsWith(u'!') && !reason.endsWith(u'?')) reason.append(u'.');
    return reason;
}

} // namespace

namespace DocumentRecovery {

QString folderIn(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("Recovery"));
}

// The text path serves messages, the native bytes serve system calls. The second constructor takes
// both, for names whose bytes would not survive the conversion to text and back.
CopyLock::CopyLock(QString path) : m_path(std::move(path)), m_nativePath(QFile::encodeName(m_path)) {}

CopyLock::CopyLock(QString path, QByteArray nativePath)
    : m_path(std::move(path)), m_nativePath(std::move(nativePath))
{
}

CopyLock::~CopyLock()
{
    // Leaves the lock file on disk; removeAndUnlock() is the call that deletes it.
    unlock();
}

// Creates the lock file if needed and returns at once in each case. On a result other than locked,
// no descriptor is kept and errorString() has the reason. The lock belongs to this one opening of
// the file, so a second CopyLock on the same path gets heldElsewhere even within one program.
CopyLock::Result CopyLock::tryLock()
{
    if (m_fd >= 0) return Result::locked;
    m_error.clear();
    // Never waits: a named pipe opened without O_NONBLOCK would wait for a writer.
    int fd = openRetrying(AT_FDCWD, m_nativePath.constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        m_error =
            error == ELOOP
                ? QStringLiteral("the lock “%1” is a symbolic link").arg(m_path)
                : QStringLiteral("the lock “%1” could not be opened (%2)").arg(m_path, systemReason(error));
        // A symbolic link gives ELOOP and a socket ENXIO. The distinction matters to readFolder(),
        // which moves an obstacle aside but merely reports a plain failure.
        return error == ELOOP || error == ENXIO ? Result::notAFile : Result::failed;
    }
    struct stat status {};
    // A pipe opened for reading and writing does open, so the kind is checked again on the
    // descriptor.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        m_error = QStringLiteral("the lock “%1” is %2, not a regular file")
                      .arg(m_path, fileKindText(status.st_mode));
        ::close(fd);
        return Result::notAFile;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, as close() may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_error = QStringLiteral("another running Tarvelo holds “%1”").arg(m_path);
            return Result::heldElsewhere;
        }
        m_error = QStringLiteral("the lock “%1” could not be taken (%2)").arg(m_path, systemReason(error));
        return Result::failed;
    }
    // The open descriptor is the lock: the system drops it when the process ends, even by a crash,
    // and that is how an orphaned copy is told from one in use.
    m_fd = fd;
    return Result::locked;
}

// Does nothing unless the lock is held, so a file locked by another program is not deleted.
void CopyLock::removeAndUnlock()
{
    if (m_fd < 0) return;
    // Only the file that is locked: the name may meanwhile be something else.
    struct stat locked {};
    struct stat named {};
    if (::fstat(m_fd, &locked) == 0 && ::lstat(m_nativePath.constData(), &named) == 0 &&
        locked.st_ino == named.st_ino && locked.st_dev == named.st_dev)
        ::unlink(m_nativePath.constData());
    // Comes after the unlink: once released, the file could be locked by another program, and its
    // name would then be removed under that program.
    unlock();
}

void CopyLock::unlock()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

Entry::Entry(QString packagePath, std::optional<QString> documentPath, QString title, QDateTime writtenAt)
    : m_packagePath(std::move(packagePath)), m_documentPath(std::move(documentPath)),
      m_title(std::move(title)), m_writtenAt(std::move(writtenAt))
{
}

QString Entry::lockPath() const
{
    return stemOf(m_packagePath) + QString::fromLatin1(lockSuffix);
}

// Works in two passes, first grouping names by stem and then locking and sorting out each copy,
// because the second pass renames and deletes entries of the folder being listed. Each lock is
// released at the end of its round. Problems with single copies go to `unusable`; `error` is for
// the folder as a whole.
FolderContents readFolder(const QString& path)
{
    FolderContents contents;
    const QString folder = QDir::cleanPath(path);
    const Descriptor folderFd(openFolder(folder));
    if (!folderFd.valid()) {
        // No folder yet means no copies, which is not an error.
        if (errno == ENOENT) return contents;
        contents.error = errno == ELOOP || errno == ENOTDIR
                             ? QStringLiteral("“%1” is not a folder").arg(folder)
                             : QStringLiteral("“%1” could not be read (%2)").arg(folder, systemReason(errno));
        return contents;
    }
    // closedir() closes the descriptor it was given, and folderFd is still needed for the second
    // pass.
    const int listingFd = ::dup(folderFd.fd);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!listing) {
        contents.error = QStringLiteral("“%1” could not be read (%2)").arg(folder, systemReason(errno));
        if (listingFd >= 0) ::close(listingFd);
        return contents;
    }
    const QByteArray nativeFolder = QFile::encodeName(folder);
    QMap<QByteArray, CopyParts> copies;
    errno = 0;
    while (const dirent* item = ::readdir(listing)) {
        const QByteArray name(item->d_name);
        // The offer lock ends in ".lock" and would otherwise be taken for the lock of a copy that
        // has no package, and be deleted.
        if (name == "." || name == ".." || name == damagedFolderName || name == offerLockName) continue;
        if (const std::optional<QByteArray> stem = sideEntryStem(name)) {
            // Even a stem known only from a side entry gets a place in the map, so the second pass
            // locks it and clears the entry away.
            copies[*stem].sideEntries.append(name);
        } else if (name.endsWith(packageSuffix) && name.size() > packageSuffix.size()) {
            // The size test leaves out a name that is just the suffix, which would give an empty
            // stem.
            copies[name.chopped(packageSuffix.size())].package = kindOf(folderFd.fd, name);
        } else if (name.endsWith(descriptionSuffix) && name.size() > descriptionSuffix.size()) {
            copies[name.chopped(descriptionSuffix.size())].description = kindOf(folderFd.fd, name);
        } else if (name.endsWith(lockSuffix) && name.size() > lockSuffix.size()) {
            copies[name.chopped(lockSuffix.size())].lock = kindOf(folderFd.fd, name);
        }
    }
    ::closedir(listing);

    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        // A copy of the key, since a name that is not UTF-8 gets a new stem below; comparing it
        // with the key later tells whether that happened.
        QByteArray stem = it.key();
        const CopyParts& parts = it.value();
        const QByteArray packageName = stem + packageSuffix;
        const QByteArray lockName = stem + lockSuffix;
        if (parts.lock && !S_ISREG(*parts.lock)) {
            // Only the lock goes aside: the copy beside it takes a new one.
            const QString reason =
                QStringLiteral("it is %1, not a regular file").arg(fileKindText(*parts.lock));
            const QString keptAt = moveAside(folderFd.fd, folder, {lockName});
            contents.unusable.append({displayName(lockName), reason, keptAt});
            if (keptAt.isEmpty()) continue; // still in the way of a lock
        }
        std::optional<CopyLock> lock;
        // Built from the native bytes, as the displayed name may differ from the real one. Taking
        // the lock creates the file where there was none.
        lock.emplace(folder + u'/' + displayName(lockName), nativeFolder + '/' + lockName);
        CopyLock::Result result = lock->tryLock();
        if (result == CopyLock::Result::locked && !isUtf8(stem)) {
            // Only a name that reads back the same can be opened and removed
            // by its path: the copy takes a new one while it is locked.
            const QByteArray renamed = QFile::encodeName(
                copyStem(QString::fromUtf8(stem).replace(QChar::ReplacementCharacter, u'_')));
            int failure = 0;
            for (const QByteArray& suffix : {packageSuffix, descriptionSuffix, lockSuffix}) {
                // A copy need not have each of its three parts; an absent one is no failure.
                if (!kindOf(folderFd.fd, stem + suffix)) continue;
                if (!detail::renameEntryWithoutReplacing(folderFd.fd, (stem + suffix).constData(),
                                                         (renamed + suffix).constData()))
                    failure = errno;
            }
            // Parts that could be renamed keep their new names; the copy is reported and not
            // offered in this reading.
            if (failure != 0) {
                contents.unusable.append(
                    {displayName(packageName),
                     QStringLiteral("its name is not UTF-8 and could not be changed (%1)")
                         .arg(systemReason(failure)),
                     {}});
                continue;
            }
            // Side entries carry the old stem and would no longer be matched to the renamed copy,
            // so they go now.
            for (const QByteArray& side : parts.sideEntries)
                detail::removeEntryTree(folderFd.fd, side.constData());
            stem = renamed;
            // emplace() destroys the old lock object first. That is needed: with the old one still
            // open, locking the same file under its new name would report it as held elsewhere.
            lock.emplace(folder + u'/' + displayName(stem + lockSuffix),
                         nativeFolder + '/' + stem + lockSuffix);
            result = lock->tryLock();
        }
        if (result == CopyLock::Result::notAFile) {
            // It became something else since the folder was listed: it goes
            // aside alone, as above.
            const QByteArray currentLock = stem + lockSuffix;
            const QString keptAt = moveAside(folderFd.fd, folder, {currentLock});
            contents.unusable.append({displayName(currentLock), lock->errorString(), keptAt});
            if (keptAt.isEmpty()) continue;
            // With the obstacle gone, this creates a fresh lock file under the same name.
            result = lock->tryLock();
        }
        if (result == CopyLock::Result::heldElsewhere) continue; // a running program owns it
        if (result != CopyLock::Result::locked) {
            contents.unusable.append({displayName(packageName), lock->errorString(), {}});
            continue;
        }
        const QByteArray currentPackage = stem + packageSuffix;
        const QByteArray currentDescription = stem + descriptionSuffix;
        // Writes of a copy that nobody owns were stopped: what they left goes.
        if (stem == it.key())
            for (const QByteArray& side : parts.sideEntries)
                detail::removeEntryTree(folderFd.fd, side.constData());
        // Looked up only now that the lock is held: the owner may have written or discarded the
        // copy between the listing and the lock.
        const std::optional<mode_t> package = kindOf(folderFd.fd, currentPackage);
        const std::optional<mode_t> description = kindOf(folderFd.fd, currentDescription);
        if (!package) {
            // A description or lock without its copy: nothing to offer.
            if (description && S_ISREG(*description)) {
                ::unlinkat(folderFd.fd, currentDescription.constData(), 0);
            } else if (description) {
                contents.unusable.append(
                    {displayName(currentDescription),
                     QStringLiteral("it is %1, not a regular file").arg(fileKindText(*description)),
                     moveAside(folderFd.fd, folder, {currentDescription})});
            }
            // Also clears the lock file that tryLock() may just have created for a stem with no
            // package.
            lock->removeAndUnlock();
            continue;
        }
        if (!S_ISDIR(*package)) {
            // The package is named first so that the reported path is that of the entry at fault.
            // The description follows it, as it is of no use alone.
            const QString keptAt = moveAside(folderFd.fd, folder, {currentPackage, currentDescription});
            contents.unusable.append({displayName(currentPackage),
                                      QStringLiteral("it is %1, not a folder").arg(fileKindText(*package)),
                                      keptAt});
            lock->removeAndUnlock();
            continue;
        }
        if (description && !S_ISREG(*description)) {
            // The other way round here: the description is at fault, so its new path is the one
            // reported.
            const QString keptAt = moveAside(folderFd.fd, folder, {currentDescription, currentPackage});
            contents.unusable.append(
                {displayName(currentDescription),
                 QStringLiteral("it is %1, not a regular file").arg(fileKindText(*description)), keptAt});
            lock->removeAndUnlock();
            continue;
        }
        Description read = description ? readDescription(folderFd.fd, currentDescription) : Description{};
        // Without a usable time in the description, the package folder's own modification time
        // stands in, to the second.
        if (!read.writtenAt.isValid()) {
            struct stat status {};
            if (::fstatat(folderFd.fd, currentPackage.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                read.writtenAt = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec, Qt::UTC);
        }
        if (read.title.isEmpty()) read.title = displayName(stem);
        contents.copies.append(Entry(folder + u'/' + displayName(currentPackage), read.documentPath,
                                     read.title, read.writtenAt));
    }
    // Oldest first; copies with equal times keep the order of their stems in the map.
    std::stable_sort(contents.copies.begin(), contents.copies.end(),
                     [](const Entry& a, const Entry& b) { return a.writtenAt() < b.writtenAt(); });
    return contents;
}

// The lock lasts as long as the returned object. A null result covers both a lock held elsewhere
// and one that could not be taken.
std::unique_ptr<CopyLock> lockForOffer(const QString& folder)
{
    auto lock = std::make_unique<CopyLock>(QDir(folder).filePath(QString::fromLatin1(offerLockName)));
    // tryLock() creates the file but not the folder around it.
    QDir().mkpath(folder);
    if (lock->tryLock() != CopyLock::Result::locked) return nullptr;
    return lock;
}

// Returns an empty string once the removal was carried out, or the reason the lock was not taken.
// A copy that a writer holds is refused, even by the same program.
QString discard(const Entry& entry)
{
    CopyLock lock(entry.lockPath());
    if (lock.tryLock() != CopyLock::Result::locked) return lock.errorString();
    removeCopyFiles(entry.packagePath());
    lock.removeAndUnlock();
    return {};
}

QString setAside(const Entry& entry)
{
    CopyLock lock(entry.lockPath());
    if (lock.tryLock() != CopyLock::Result::locked) return {};
    const QFileInfo info(entry.packagePath());
    const Descriptor folderFd(openFolder(info.absolutePath()));
    if (!folderFd.valid()) return {};
    const QByteArray package = QFile::encodeName(info.fileName());
    const QString keptAt = moveAside(folderFd.fd, info.absolutePath(),
                                     {package, package.chopped(packageSuffix.size()) + descriptionSuffix});
    // The lock file goes even if nothing could be moved: a package still in place gets a new one
    // when the folder is next read.
    lock.removeAndUnlock();
    return keptAt;
}

std::optional<QString> usableDocumentPath(const Entry& entry)
{
    // A relative path would depend on the current folder of whichever program reads it, so it is
    // not used.
    if (!entry.documentPath() || !QDir::isAbsolutePath(*entry.documentPath())) return std::nullopt;
    const QString path = QDir::cleanPath(*entry.documentPath());
    const QFileInfo info(path);
    // exists() follows links, so it is also false for a link whose target is gone.
    if (!info.exists()) {
        // A link that leads nowhere is not nothing: saving would refuse it.
        if (info.isSymLink()) return std::nullopt;
        return path;
    }
    // Links are resolved because writePackage() refuses to save over one. The result is empty if
    // the entry vanished after the check above.
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty() || !DocumentPackage::isPackageOrAbsent(resolved)) return std::nullopt;
    return resolved;
}

} // namespace DocumentRecovery

DocumentRecoveryWriter::DocumentRecoveryWriter(const RivoraDocument& document, QString folder, QString title,
                                               QObject* parent)
    : QObject(parent), m_document(document), m_title(std::move(title))
{
    // The name is fixed here with a random part, so two windows with the same title do not share a
    // copy. Nothing is written or locked until the first write.
    const QString stem = QDir(folder).filePath(copyStem(m_title));
    m_packagePath = stem + QString::fromLatin1(packageSuffix);
    m_lock = std::make_shared<DocumentRecovery::CopyLock>(stem + QString::fromLatin1(lockSuffix));
    setUp();
}

DocumentRecoveryWriter::DocumentRecoveryWriter(const RivoraDocument& document,
                                               const DocumentRecovery::Entry& adopted, QObject* parent)
    : QObject(parent), m_document(document), m_packagePath(adopted.packagePath()),
      m_lock(std::make_shared<DocumentRecovery::CopyLock>(adopted.lockPath())),
      m_documentPath(adopted.documentPath()), m_title(adopted.title())
{
    // An adopted copy is locked at once, unlike a new one, because its files already exist and
    // another program could otherwise offer or remove them.
    if (m_lock->tryLock() != DocumentRecovery::CopyLock::Result::locked) {
        // Another program took the copy meanwhile: this document keeps its own.
        const QString stem = QDir(QFileInfo(m_packagePath).absolutePath()).filePath(copyStem(m_title));
        m_packagePath = stem + QString::fromLatin1(packageSuffix);
        m_lock = std::make_shared<DocumentRecovery::CopyLock>(stem + QString::fromLatin1(lockSuffix));
    }
    setUp();
}

// The single timer holds one due time, which each start replaces. While a write runs, the worker
// may change m_lock, so the other methods look at it only after the write has ended.
void DocumentRecoveryWriter::setUp()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentRecoveryWriter::startWrite);
    connect(&m_watcher, &QFutureWatcher<WriteOutcome>::finished, this,
            &DocumentRecoveryWriter::writeFinished);
}

DocumentRecoveryWriter::~DocumentRecoveryWriter()
{
    // A write in flight finishes first: it uses the folder and the lock.
    m_watcher.waitForFinished();
    // The program is still running its own code, so the document is being
    // closed on purpose (a crash or a kill never gets here): nothing is left
    // to recover.
    if (m_lock->isLocked()) {
        // A writer that never got the lock has written no files, so it must not remove any.
        removeCopyFiles(m_packagePath);
        m_lock->removeAndUnlock();
    }
}

// The longest wait also serves as the pause after a failed write. A timer that is already running
// keeps its old time until the next schedule().
void DocumentRecoveryWriter::setTiming(int settleMilliseconds, int longestWaitMilliseconds)
{
    m_settle = std::max(0, settleMilliseconds);
    m_longestWait = std::max(0, longestWaitMilliseconds);
}

void DocumentRecoveryWriter::setDocumentPath(const std::optional<QString>& path)
{
    // Goes into the next description written; it does not start a write by itself.
    m_documentPath = path;
}

void DocumentRecoveryWriter::setTitle(const QString& title)
{
    // Changes the title in the next description, not the file names, which were chosen at
    // construction.
    m_title = title;
}

void DocumentRecoveryWriter::noteEdited()
{
    // An edit after a discard needs a copy again, so the write still running is no longer to be
    // thrown away.
    m_discardPending = false;
    m_lastEdit = now();
    // m_pendingSince stays at the oldest unwritten edit while m_lastEdit moves on; schedule()
    // needs both.
    if (!m_pending) {
        m_pending = true;
        m_pendingSince = m_lastEdit;
    }
    schedule();
}

void DocumentRecoveryWriter::schedule()
{
    if (!m_pending || m_watcher.isRunning()) return; // the end of the running write schedules again
    // Say settle is 2000 and the longest wait 10000, with edits pending since 1000 and the last at
    // 9500. The edits would settle at 11500, but the limit is 11000, so at 9500 the timer gets
    // 1500. If a failure had set m_notBefore to 15000, it would get 5500.
    const qint64 t = now();
    // Once the edits settle, but no later than the longest wait after the
    // oldest unwritten edit; after a failure, not before the retry time.
    const qint64 due = std::max(std::min(m_lastEdit + m_settle, m_pendingSince + m_longestWait), m_notBefore);
    // An overdue write gets 0 and starts as soon as the event loop is reached.
    m_timer.start(int(std::clamp<qint64>(due - t, 0, qint64(m_longestWait) + m_settle)));
}

void DocumentRecoveryWriter::startWrite()
{
    if (!m_pending || m_watcher.isRunning()) return;
    // Cleared before the write starts, so that an edit made meanwhile sets it again and
    // writeFinished() schedules another write. The worker gets a snapshot and values taken here,
    // not the live members.
    m_pending = false;
    m_watcher.setFuture(
        QtConcurrent::run(writeCopy, m_document.snapshot(), m_packagePath, m_lock, m_documentPath, m_title));
}

void DocumentRecoveryWriter::writeFinished()
{
    const WriteOutcome outcome = m_watcher.result();
    const QString& reason = outcome.reason;
    if (m_discardPending) {
        // Saved, reverted or closed while the copy was being written.
        m_discardPending = false;
        // The lock stays held, so this writer can make a new copy after the next edit.
        if (m_lock->isLocked()) removeCopyFiles(m_packagePath);
        Q_EMIT written(reason);
        return;
    }
    // Saving is offered as the way out only where a save can work: a
    // project the package writer refuses is refused by a save too.
    QString failure;
    switch (outcome.failure) {
    case WriteOutcome::Failure::none:
        break;
    case WriteOutcome::Failure::storage:
        failure = tr("Tarvelo couldn’t keep a recovery copy of the unsaved changes. %1 Save the project to "
                     "keep them safe.")
                      .arg(asSentence(reason));
        break;
    case WriteOutcome::Failure::project:
        failure = tr("Tarvelo couldn’t keep a recovery copy of the unsaved changes, and the project can’t be "
                     "saved as it is. %1")
                      .arg(asSentence(reason));
        break;
    case WriteOutcome::Failure::projectTooLarge:
        failure = tr("Tarvelo couldn’t keep a recovery copy of the unsaved changes, and the project can’t be "
                     "saved as it is. %1 %2")
                      .arg(asSentence(reason), DocumentPackage::projectTooLargeAdvice());
        break;
    }
    // If an edit arrived during the failed write, m_pending is already set and its earlier time is
    // kept.
    if (outcome.failure != WriteOutcome::Failure::none) {
        // The copy misses these edits: try again after a pause.
        if (!m_pending) {
            m_pending = true;
            m_pendingSince = now();
        }
        // schedule() takes the later of this and the usual due time, so further edits cannot bring
        // the retry forward. With a wait of 10000, a failure at 20000 is retried no sooner than
        // 30000.
        m_notBefore = now() + m_longestWait;
    } else {
        m_notBefore = 0;
    }
    Q_EMIT written(reason);
    // written() is sent after each write, but this signal only when the text changes: repeated
    // equal failures are announced once, and a success after a failure sends an empty text.
    if (failure != m_failure) {
        m_failure = failure;
        Q_EMIT failureChanged(m_failure);
    }
    // Picks up edits made during the write as well as the retry, and does nothing if neither is
    // pending.
    schedule();
}

// Drops the copy and any write still waiting for the timer. Later edits start the cycle anew.
void DocumentRecoveryWriter::discard()
{
    m_timer.stop();
    m_pending = false;
    m_notBefore = 0;
    if (m_watcher.isRunning()) {
        // A running write cannot be stopped halfway, so writeFinished() removes the files when it
        // ends.
        m_discardPending = true;
        return;
    }
    if (m_lock->isLocked()) removeCopyFiles(m_packagePath);
    if (!m_failure.isEmpty()) {
        m_failure.clear();
        Q_EMIT failureChanged(m_failure);
    }
}

} // namespace rivora
