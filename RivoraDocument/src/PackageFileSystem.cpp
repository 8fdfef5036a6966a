#include "PackageFileSystem.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace rivora {

namespace detail {

namespace {
std::atomic<PackageWriteFailureHook> failureHook{nullptr};
std::atomic<bool> exchangeDisabled{false};
} // namespace

void setPackageWriteFailureHook(PackageWriteFailureHook hook)
{
    failureHook.store(hook);
}

void setPackageExchangeDisabled(bool disabled)
{
    exchangeDisabled.store(disabled);
}

int openRetrying(int directory, const char* name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(directory, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString fileKindText(mode_t mode)
{
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISREG(mode)) return QStringLiteral("a file");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

} // namespace detail

namespace {

using detail::PackageWriteStep;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

using detail::openRetrying;

// ---- Reading --------------------------------------------------------------

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

QByteArray sha256(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

enum class EntryKind { missing, regularFile, directory, other };

struct Entry {
    EntryKind kind = EntryKind::missing;
    struct stat status {};
};

// What a directory entry is, without following a symbolic link.
Entry inspect(int directory, const char* name)
{
    Entry entry;
    if (::fstatat(directory, name, &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) throw RivoraDocumentError::readFailed(systemReason(errno));
        return entry;
    }
    if (S_ISREG(entry.status.st_mode))
        entry.kind = EntryKind::regularFile;
    else if (S_ISDIR(entry.status.st_mode))
        entry.kind = EntryKind::directory;
    else
        entry.kind = EntryKind::other;
    return entry;
}

// Large images are read into memory that the kernel may back with huge
// pages: filling a fresh buffer page by page costs more than the copy itself.
void adviseLargePages(QByteArray& buffer)
{
    constexpr quintptr hugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<quintptr>(buffer.data());
    const quintptr first = (begin + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (begin + static_cast<quintptr>(buffer.size())) & ~(hugePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Reads a regular file that inspect() has seen, refusing anything that was
// swapped for another kind of entry in between. The size was checked by the
// caller; a file that has grown past `limit` since gives `tooLarge`.
template <class TooLarge>
QByteArray readRegularFile(int directory, const char* name, const Entry& seen, qint64 limit,
                           TooLarge tooLarge)
{
    // O_NONBLOCK: should a FIFO have taken the file's place, opening it
    // returns at once instead of waiting for a writer.
    FileDescriptor fd(openRetrying(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ELOOP || errno == ENOENT || errno == ENXIO)
            throw RivoraDocumentError::malformedPackage();
        throw RivoraDocumentError::readFailed(systemReason(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throw RivoraDocumentError::readFailed(systemReason(errno));
    if (!S_ISREG(status.st_mode) || status.st_dev != seen.status.st_dev ||
        status.st_ino != seen.status.st_ino)
        throw RivoraDocumentError::malformedPackage();
    if (status.st_size > limit) tooLarge();

    // One byte more than announced, to notice a file that grew meanwhile
    // without growing the buffer.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);
    adviseLargePages(bytes);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit) tooLarge();
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, limit + 1));
        }
        const ssize_t count =
            ::read(fd.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw RivoraDocumentError::readFailed(systemReason(errno));
        }
        if (count == 0) break;
        filled += count;
    }
    bytes.resize(filled);
    if (bytes.size() > limit) tooLarge();
    return bytes;
}

EmbeddedAssetFiles readAssets(int package)
{
    EmbeddedAssetFiles assets;
    const QByteArray assetsName = QFile::encodeName(DocumentPackage::assetsDirectoryName);
    const Entry entry = inspect(package, assetsName.constData());
    // A file named "Assets", or none, means no images; a link or a special
    // file in its place is not a package this system wrote.
    if (entry.kind == EntryKind::missing || entry.kind == EntryKind::regularFile) return assets;
    if (entry.kind != EntryKind::directory) throw RivoraDocumentError::malformedPackage();

    FileDescriptor directory(
        openRetrying(package, assetsName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!directory.valid()) throw RivoraDocumentError::malformedPackage();
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0 || status.st_ino != entry.status.st_ino ||
        status.st_dev != entry.status.st_dev)
        throw RivoraDocumentError::malformedPackage();

    // The listing gets its own descriptor; closedir() closes it.
    const int listingFd = ::fcntl(directory.get(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!listing) {
        const int error = errno;
        if (listingFd >= 0) ::close(listingFd);
        throw RivoraDocumentError::readFailed(systemReason(error));
    }
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{listing};

    // Names and kinds first, so that every name is checked before any file
    // is read.
    QList<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(listing);
        if (!item) {
            if (errno != 0) throw RivoraDocumentError::readFailed(systemReason(errno));
            break;
        }
        const QByteArray name(item->d_name);
        if (name == "." || name == "..") continue;
        // A name that is not valid UTF-8 has no text of its own: two such
        // names could come out as one, and one image would be lost.
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) != name || !DocumentPackage::isSafeFileName(decoded))
            throw RivoraDocumentError::malformedPackage();
        names.append(name);
    }

    qint64 total = 0;
    for (const QByteArray& name : names) {
        const Entry file = inspect(directory.get(), name.constData());
        if (file.kind == EntryKind::directory || file.kind == EntryKind::missing)
            continue; // sub-folders are ignored
        if (file.kind != EntryKind::regularFile) throw RivoraDocumentError::malformedPackage();
        const QString fileName = QFile::decodeName(name);
        const auto assetTooLarge = [&] { throw RivoraDocumentError::assetTooLarge(fileName); };
        if (file.status.st_size > DocumentPackage::maximumAssetBytes) assetTooLarge();
        // Checked before reading, so that the images together cannot make
        // reading allocate more than the limit allows.
        if (total + file.status.st_size > DocumentPackage::maximumAggregateAssetBytes)
            throw RivoraDocumentError::packageTooLarge();
        const QByteArray bytes = readRegularFile(directory.get(), name.constData(), file,
                                                 DocumentPackage::maximumAssetBytes, assetTooLarge);
        total += bytes.size();
        if (total > DocumentPackage::maximumAggregateAssetBytes) throw RivoraDocumentError::packageTooLarge();
        assets.insert(fileName, bytes);
    }
    return assets;
}

// ---- Writing --------------------------------------------------------------

void failIfInjected(PackageWriteStep step)
{
    const detail::PackageWriteFailureHook hook = detail::failureHook.load();
    if (hook && hook(step)) throw RivoraDocumentError::writeFailed(QStringLiteral("injected failure"));
}

[[noreturn]] void throwWriteFailed(int error)
{
    throw RivoraDocumentError::writeFailed(systemReason(error));
}

void syncDescriptor(int fd)
{
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) throwWriteFailed(errno);
}

// Files written but not yet known to be on disk. Their write-back is started
// as each is written and waited for together, which lets the disk work on
// several at once; a bounded number stays open.
class PendingFiles {
public:
    static constexpr std::size_t maximumOpen = 32;

    void add(FileDescriptor fd)
    {
        ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        m_files.push_back(std::move(fd));
        if (m_files.size() >= maximumOpen) syncAll();
    }

    void syncAll()
    {
        for (FileDescriptor& fd : m_files) {
            syncDescriptor(fd.get());
            if (::close(fd.release()) != 0) throwWriteFailed(errno);
        }
        m_files.clear();
    }

private:
    std::vector<FileDescriptor> m_files;
};

// Returns the file's modification time once everything is written.
timespec writeFile(int directory, const QString& name, const QByteArray& bytes, PendingFiles& pending)
{
    const QByteArray encoded = QFile::encodeName(name);
    FileDescriptor fd(openRetrying(directory, encoded.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0644));
    if (!fd.valid()) throwWriteFailed(errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(fd.get(), bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) continue;
            throwWriteFailed(errno);
        }
        written += count;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) throwWriteFailed(errno);
    pending.add(std::move(fd));
    return status.st_mtim;
}

// Removes an entry and, for a directory, everything below it, following no
// symbolic link. Best effort: what cannot be removed stays.
void removeTree(int directory, const char* name, int depth = 0)
{
    struct stat status {};
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(status.st_mode)) {
        ::unlinkat(directory, name, 0);
        return;
    }
    if (depth < 64) {
        const int fd = openRetrying(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd >= 0) {
            if (DIR* listing = ::fdopendir(fd)) {
                QList<QByteArray> children;
                while (const dirent* item = ::readdir(listing)) {
                    const QByteArray child(item->d_name);
                    if (child != "." && child != "..") children.append(child);
                }
                for (const QByteArray& child : children)
                    removeTree(::dirfd(listing), child.constData(), depth + 1);
                ::closedir(listing);
            } else {
                ::close(fd);
            }
        }
    }
    ::unlinkat(directory, name, AT_REMOVEDIR);
}

// Longest part of the package's name that side names repeat.
constexpr qsizetype sideNameStemLength = 150;

// A fresh, unused name beside the package: hidden, and recognisable as ours.
QByteArray sideName(const QByteArray& packageName, const char* purpose)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    return "." + packageName.left(sideNameStemLength) + "." + purpose + "-" + QByteArray::number(random, 36);
}

// Renames within one folder unless something already has the new name.
bool renameWithoutReplacing(int directory, const char* from, const char* to)
{
    if (::syscall(SYS_renameat2, directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // No such rename on this file system: check first, then rename.
    struct stat existing {};
    if (::fstatat(directory, to, &existing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    return ::renameat(directory, from, directory, to) == 0;
}

// A save that moves the previous package aside and is interrupted before it
// moves the new one in leaves nothing at the package's path and the previous
// package under its hidden "old" name beside it. Puts the most recently moved
// copy back and says whether it did. Names longer than the side names' stem
// are left alone, as their side names might belong to another package.
bool restoreMovedAsidePackage(const QString& cleanPath)
{
    const QFileInfo info(cleanPath);
    const QByteArray target = QFile::encodeName(info.fileName());
    if (target.isEmpty() || target == "." || target == ".." || target.size() > sideNameStemLength)
        return false;
    FileDescriptor parent(
        openRetrying(AT_FDCWD, QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
    if (!parent.valid()) return false;
    const int listingFd = ::dup(parent.get());
    if (listingFd < 0) return false;
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return false;
    }
    const QByteArray prefix = "." + target + ".old-";
    QByteArray newest;
    timespec newestChange{};
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() == prefix.size()) continue;
        const QByteArray suffix = name.mid(prefix.size());
        if (!std::all_of(suffix.cbegin(), suffix.cend(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            continue;
        struct stat status {};
        if (::fstatat(parent.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode))
            continue;
        // Moving a folder aside sets its change time.
        const timespec changed = status.st_ctim;
        if (newest.isEmpty() || changed.tv_sec > newestChange.tv_sec ||
            (changed.tv_sec == newestChange.tv_sec && changed.tv_nsec > newestChange.tv_nsec)) {
            newest = name;
            newestChange = changed;
        }
    }
    ::closedir(listing);
    if (newest.isEmpty()) return false;
    if (!renameWithoutReplacing(parent.get(), newest.constData(), target.constData())) return false;
    ::fsync(parent.get());
    return true;
}

// A side folder still being written, or being removed, is locked by the save
// that owns it: the lock goes with the process, so one left by a save that was
// killed is free.
bool lockExclusively(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Side folders younger than this are left alone even when nobody holds their
// lock: a save takes its lock just after it creates its folder.
constexpr std::time_t sideFolderGraceSeconds = 60;

bool isSideFolderName(const QByteArray& name, const QByteArray& packageName)
{
    const QByteArray prefix = "." + packageName.left(150) + ".";
    if (!name.startsWith(prefix)) return false;
    QByteArray rest = name.mid(prefix.size());
    if (rest.startsWith("saving-"))
        rest = rest.mid(7);
    else if (rest.startsWith("old-"))
        rest = rest.mid(4);
    else
        return false;
    return !rest.isEmpty() && rest.size() <= 13 && std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// Removes the side folders that saves of this package left behind when they
// were stopped: only folders of our own names, old enough, and locked by no
// running save. Best effort: a failure leaves the folder.
void removeStaleSideFolders(int parent, const QByteArray& packageName)
{
    const int listingFd = openRetrying(parent, ".", O_RDONLY | O_DIRECTORY);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!listing) {
        if (listingFd >= 0) ::close(listingFd);
        return;
    }
    QList<QByteArray> candidates;
    while (const dirent* item = ::readdir(listing)) {
        const QByteArray name(item->d_name);
        if (isSideFolderName(name, packageName)) candidates.append(name);
    }
    ::closedir(listing);

    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const QByteArray& name : candidates) {
        FileDescriptor folder(openRetrying(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!folder.valid() || !lockExclusively(folder.get())) continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(folder.get(), &opened) != 0 || !S_ISDIR(opened.st_mode)) continue;
        if (now.tv_sec - opened.st_mtim.tv_sec < sideFolderGraceSeconds) continue;
        // Still the folder that was locked.
        if (::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)
            continue;
        removeTree(parent, name.constData());
    }
}

[[noreturn]] void refuseSymbolicLink()
{
    // Replacing the link would leave the package it points to unsaved.
    throw RivoraDocumentError::writeFailed(QStringLiteral("the location is a symbolic link"));
}

bool exchange(int directory, const char* first, const char* second)
{
    if (detail::exchangeDisabled.load()) {
        errno = EINVAL;
        return false;
    }
    return ::syscall(SYS_renameat2, directory, first, directory, second, RENAME_EXCHANGE) == 0;
}

// Puts the complete package at `temporary` in the place of `target`.
void swapIn(int parent, const QByteArray& temporary, const QByteArray& target)
{
    failIfInjected(PackageWriteStep::swapIn);
    struct stat existing {};
    if (::fstatat(parent, target.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) throwWriteFailed(errno);
        // Nothing to replace; never replace something that appeared meanwhile.
        if (::renameat(parent, temporary.constData(), parent, target.constData()) != 0)
            throwWriteFailed(errno);
        return;
    }
    if (S_ISLNK(existing.st_mode)) refuseSymbolicLink();
    // The old package stays locked while it is moved aside and removed, so
    // that no other save takes it for a stale side folder.
    FileDescriptor oldPackage(openRetrying(parent, target.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (oldPackage.valid()) lockExclusively(oldPackage.get());
    if (exchange(parent, temporary.constData(), target.constData())) {
        // The old package now has the temporary name.
        removeTree(parent, temporary.constData());
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP)
        throwWriteFailed(errno);

    // No exchange on this file system: move the old package aside, move the
    // new one in, and put the old one back should the second step fail.
    const QByteArray aside = sideName(target, "old");
    if (::renameat(parent, target.constData(), parent, aside.constData()) != 0) throwWriteFailed(errno);
    try {
        failIfInjected(PackageWriteStep::moveNewIn);
    } catch (...) {
        ::renameat(parent, aside.constData(), parent, target.constData());
        throw;
    }
    if (::renameat(parent, temporary.constData(), parent, target.constData()) != 0) {
        const int error = errno;
        ::renameat(parent, aside.constData(), parent, target.constData());
        throwWriteFailed(error);
    }
    removeTree(parent, aside.constData());
}

// Returns the stamp of the project file written.
PackageStamp writeInto(int directory, const DocumentPackage::PackageFiles& files)
{
    PendingFiles pending;
    failIfInjected(PackageWriteStep::writeManifest);
    writeFile(directory, DocumentPackage::manifestFileName, files.manifest, pending);
    failIfInjected(PackageWriteStep::writeProject);
    const timespec projectWritten =
        writeFile(directory, DocumentPackage::projectFileName, files.project, pending);
    failIfInjected(PackageWriteStep::writePreview);
    writeFile(directory, DocumentPackage::previewFileName, files.preview, pending);

    failIfInjected(PackageWriteStep::createAssetsDirectory);
    const QByteArray assetsName = QFile::encodeName(DocumentPackage::assetsDirectoryName);
    if (::mkdirat(directory, assetsName.constData(), 0755) != 0) throwWriteFailed(errno);
    FileDescriptor assets(
        openRetrying(directory, assetsName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!assets.valid()) throwWriteFailed(errno);
    for (auto it = files.assets.constBegin(); it != files.assets.constEnd(); ++it) {
        failIfInjected(PackageWriteStep::writeAsset);
        writeFile(assets.get(), it.key(), it.value(), pending);
    }
    // Everything is on disk before the package can be swapped in.
    failIfInjected(PackageWriteStep::syncTemporaryDirectory);
    pending.syncAll();
    syncDescriptor(assets.get());
    syncDescriptor(directory);
    return PackageStamp{files.project.size(), nanoseconds(projectWritten), sha256(files.project)};
}

} // namespace

namespace DocumentPackage {

RivoraDocumentSnapshot readPackage(const QString& path, PackageStamp* stamp)
{
    // Without a trailing slash, which would make the last link be followed.
    const QString cleanPath = QDir::cleanPath(path);
    const QByteArray encodedPath = QFile::encodeName(cleanPath);
    FileDescriptor package(
        openRetrying(AT_FDCWD, encodedPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!package.valid() && errno == ENOENT && restoreMovedAsidePackage(cleanPath))
        package = FileDescriptor(
            openRetrying(AT_FDCWD, encodedPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!package.valid()) {
        if (errno == EACCES || errno == EIO) throw RivoraDocumentError::readFailed(systemReason(errno));
        throw RivoraDocumentError::malformedPackage();
    }

    const QByteArray projectName = QFile::encodeName(projectFileName);
    const Entry project = inspect(package.get(), projectName.constData());
    if (project.kind != EntryKind::regularFile) throw RivoraDocumentError::missingProject();
    if (project.status.st_size > maximumProjectBytes) throw RivoraDocumentError::projectTooLarge();
    const QByteArray projectJson =
        readRegularFile(package.get(), projectName.constData(), project, maximumProjectBytes,
                        [] { throw RivoraDocumentError::projectTooLarge(); });

    RivoraDocumentSnapshot snapshot;
    snapshot.project = decodeProjectData(projectJson);
    if (stamp)
        *stamp = PackageStamp{projectJson.size(), nanoseconds(project.status.st_mtim), sha256(projectJson)};
    snapshot.assets = readAssets(package.get());
    validateAssets(snapshot.assets, snapshot.project);

    // What stopped saves of this package left beside it goes now.
    const QFileInfo info(QDir::cleanPath(path));
    FileDescriptor parent(
        openRetrying(AT_FDCWD, QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
    if (parent.valid()) removeStaleSideFolders(parent.get(), QFile::encodeName(info.fileName()));
    return snapshot;
}

std::optional<PackageStamp> readStamp(const QString& path)
{
    const QByteArray encodedPath = QFile::encodeName(QDir::cleanPath(path));
    FileDescriptor package(
        openRetrying(AT_FDCWD, encodedPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!package.valid() && errno == ENOENT) return std::nullopt;
    // Anything else at the path, or a package that cannot be read, is not
    // the package that was read or written.
    PackageStamp unreadable;
    if (!package.valid()) return unreadable;
    const QByteArray projectName = QFile::encodeName(projectFileName);
    try {
        const Entry project = inspect(package.get(), projectName.constData());
        if (project.kind != EntryKind::regularFile) return unreadable;
        const auto tooLarge = [] { throw RivoraDocumentError::projectTooLarge(); };
        if (project.status.st_size > maximumProjectBytes) tooLarge();
        const QByteArray bytes =
            readRegularFile(package.get(), projectName.constData(), project, maximumProjectBytes, tooLarge);
        return PackageStamp{bytes.size(), nanoseconds(project.status.st_mtim), sha256(bytes)};
    } catch (const RivoraError&) {
        return unreadable;
    }
}

PackageStamp writePackage(const RivoraDocumentSnapshot& snapshot, const QString& path)
{
    const PackageFiles files = makePackage(snapshot);

    const QFileInfo info(QDir::cleanPath(path));
    const QByteArray target = QFile::encodeName(info.fileName());
    if (target.isEmpty() || target == "." || target == "..")
        throw RivoraDocumentError::writeFailed(QStringLiteral("no file name"));
    FileDescriptor parent(
        openRetrying(AT_FDCWD, QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
    if (!parent.valid()) throwWriteFailed(errno);
    struct stat existing {};
    if (::fstatat(parent.get(), target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(existing.st_mode))
        refuseSymbolicLink();

    failIfInjected(PackageWriteStep::createTemporaryDirectory);
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = sideName(target, "saving");
        if (::mkdirat(parent.get(), temporary.constData(), 0755) == 0) break;
        if (errno != EEXIST || attempt == 16) throwWriteFailed(errno);
    }
    PackageStamp stamp;
    // Held until the save is over, so that other saves see the folder as live.
    FileDescriptor directory(
        openRetrying(parent.get(), temporary.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    try {
        if (!directory.valid()) throwWriteFailed(errno);
        lockExclusively(directory.get());
        stamp = writeInto(directory.get(), files);
        swapIn(parent.get(), temporary, target);
    } catch (...) {
        removeTree(parent.get(), temporary.constData());
        throw;
    }
    // The package is in place; a failure to flush the directory entry does
    // not undo that.
    ::fsync(parent.get());
    removeStaleSideFolders(parent.get(), target);
    return stamp;
}

bool isPackageOrAbsent(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(QDir::cleanPath(path));
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0) return errno == ENOENT;
    if (!S_ISDIR(status.st_mode)) return false;
    const FileDescriptor project(
        openRetrying(AT_FDCWD, (encoded + '/' + QFile::encodeName(projectFileName)).constData(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat projectStatus {};
    return project.valid() && ::fstat(project.get(), &projectStatus) == 0 && S_ISREG(projectStatus.st_mode);
}

} // namespace DocumentPackage

namespace detail {

void removeEntryTree(int directory, const char* name)
{
    removeTree(directory, name);
}

bool renameEntryWithoutReplacing(int directory, const char* from, const char* to)
{
    return renameWithoutReplacing(directory, from, to);
}

bool isPackageSideFolderName(const QByteArray& name, const QByteArray& packageName)
{
    return isSideFolderName(name, packageName);
}

} // namespace detail

} // namespace rivora
