#include <RivoraDocument/PackageLock.h>

#include "PackageFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rivora {

using detail::fileKindText;
using detail::openRetrying;

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString userNameOf(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// The file name of a process's executable, without the mark of a file that
// was replaced (an update) while it runs; empty when it cannot be seen.
QString executableName(const QString& processEntry)
{
    QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(processEntry));
    executable.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    return executable.isEmpty() ? QString() : QFileInfo(executable).fileName();
}

// The state letter of a process of this machine ('R', 'S', 'Z', …), or 0
// when it cannot be read.
char processState(pid_t process)
{
    const QByteArray path = "/proc/" + QByteArray::number(process) + "/stat";
    const int fd = openRetrying(AT_FDCWD, path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    std::array<char, 1024> buffer{};
    ssize_t count = 0;
    do {
        count = ::read(fd, buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0) return 0;
    // "pid (name) S …": the name may hold spaces and parentheses of its own.
    const QByteArray text(buffer.data(), count);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size()) return 0;
    return text.at(close + 2);
}

// Whether the program named in a lock can still be running. Only a program
// of this machine can be looked at; one that cannot be looked at (another
// user's) counts as running.
bool isRunning(const PackageLockHolder& holder)
{
    if (!holder.hostName.isEmpty() && holder.hostName != QSysInfo::machineHostName()) return true;
    if (holder.processID <= 0 || holder.processID > INT_MAX) return false;
    const auto process = pid_t(holder.processID);
    if (::kill(process, 0) != 0 && errno == ESRCH) return false;
    // A zombie has ended; only its parent has not collected it yet.
    if (const char state = processState(process); state == 'Z' || state == 'X') return false;
    // Its number now belongs to another program.
    const QString executable = executableName(QString::number(holder.processID));
    if (!executable.isEmpty() && executable != holder.applicationName) return false;
    return true;
}

// The holder a lock file's text names: its process number, program and
// machine, one a line. None for text that names nobody.
std::optional<PackageLockHolder> parseHolder(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3) return std::nullopt;
    bool ok = false;
    const qint64 process = lines[0].trimmed().toLongLong(&ok);
    if (!ok || process <= 0) return std::nullopt;
    PackageLockHolder holder;
    holder.processID = process;
    holder.applicationName = QString::fromUtf8(lines[1]).left(255);
    holder.hostName = QString::fromUtf8(lines[2]).left(255);
    return holder;
}

// What is at a lock file's name, read as data: opened without following a
// link and without waiting (a named pipe would wait for a writer), read only
// when it is a regular file, and only its first few kilobytes.
struct LockFileContent {
    enum class Kind { absent, regularFile, unusable };
    Kind kind = Kind::absent;
    QString reason; // why it cannot be used, for unusable
    QByteArray text;
    struct stat status {};

    std::optional<PackageLockHolder> holder() const
    {
        std::optional<PackageLockHolder> holder = parseHolder(text);
        if (holder) {
            holder->userName = userNameOf(status.st_uid);
            holder->since = modifiedAt();
        }
        return holder;
    }
    QDateTime modifiedAt() const
    {
        return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 +
                                              status.st_mtim.tv_nsec / 1'000'000);
    }
};

LockFileContent readLockFile(const QString& path)
{
    LockFileContent content;
    const QString shown = QFileInfo(path).fileName();
    const int fd = openRetrying(AT_FDCWD, QFile::encodeName(path).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return content;
        content.kind = LockFileContent::Kind::unusable;
        content.reason =
            error == ELOOP
                ? QStringLiteral("its lock file “%1” is a symbolic link").arg(shown)
                : QStringLiteral("its lock file “%1” could not be read (%2)").arg(shown, systemReason(error));
        return content;
    }
    if (::fstat(fd, &content.status) != 0 || !S_ISREG(content.status.st_mode)) {
        const int error = errno;
        content.kind = LockFileContent::Kind::unusable;
        content.reason =
            S_ISREG(content.status.st_mode) || content.status.st_mode == 0
                ? QStringLiteral("its lock file “%1” could not be read (%2)").arg(shown, systemReason(error))
                : QStringLiteral("its lock file “%1” is %2, not a regular file")
                      .arg(shown, fileKindText(content.status.st_mode));
        ::close(fd);
        return content;
    }
    content.kind = LockFileContent::Kind::regularFile;
    content.text.resize(PackageLock::maximumLockFileBytes);
    qsizetype got = 0;
    while (got < content.text.size()) {
        const ssize_t count = ::read(fd, content.text.data() + got, size_t(content.text.size() - got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            content.kind = LockFileContent::Kind::unusable;
            content.reason =
                QStringLiteral("its lock file “%1” could not be read (%2)").arg(shown, systemReason(errno));
            break;
        }
        if (count == 0) break;
        got += count;
    }
    content.text.truncate(got);
    ::close(fd);
    return content;
}

// Whether `status` still describes the file at `path` (not one that took
// its name meanwhile).
bool isSameFile(const QByteArray& path, const struct stat& status)
{
    struct stat now {};
    return ::lstat(path.constData(), &now) == 0 && now.st_dev == status.st_dev &&
           now.st_ino == status.st_ino && now.st_ctim.tv_sec == status.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == status.st_ctim.tv_nsec;
}

QByteArray ownLockText()
{
    QString program = executableName(QStringLiteral("self"));
    if (program.isEmpty()) program = QStringLiteral("tarvelo");
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += count;
    }
    return true;
}

} // namespace

PackageLock::PackageLock(QString packagePath) : m_packagePath(QDir::cleanPath(packagePath)) {}

PackageLock::~PackageLock()
{
    release();
}

QString PackageLock::lockFilePath(const QString& packagePath)
{
    const QFileInfo package(QDir::cleanPath(packagePath));
    return package.absolutePath() + QStringLiteral("/.") + package.fileName() + QStringLiteral(".lock");
}

std::optional<PackageLockHolder> PackageLock::readHolder(const QString& packagePath)
{
    const LockFileContent content = readLockFile(lockFilePath(packagePath));
    if (content.kind != LockFileContent::Kind::regularFile) return std::nullopt;
    return content.holder();
}

PackageLock::Outcome PackageLock::tryAcquire()
{
    if (isHeld()) return Outcome::acquired;
    m_holder.reset();
    m_unavailableReason.clear();
    const QString path = lockFilePath(m_packagePath);
    const QByteArray nativePath = QFile::encodeName(path);
    // A stale lock taken over may be taken by another program first; the
    // few turns end with that program as the holder.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = openRetrying(AT_FDCWD, nativePath.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0644);
        if (fd >= 0) {
            if (!writeAll(fd, ownLockText())) {
                const int error = errno;
                ::close(fd);
                ::unlink(nativePath.constData());
                m_unavailableReason = QStringLiteral("its lock file “%1” could not be written (%2)")
                                          .arg(QFileInfo(path).fileName(), systemReason(error));
                return Outcome::unavailable;
            }
            ::fdatasync(fd);
            m_fd = fd;
            return Outcome::acquired;
        }
        if (errno != EEXIST) {
            m_unavailableReason =
                QStringLiteral("no lock file can be made in “%1” (%2)")
                    .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), systemReason(errno));
            return Outcome::unavailable;
        }
        const LockFileContent content = readLockFile(path);
        if (content.kind == LockFileContent::Kind::absent) continue; // let go meanwhile
        if (content.kind == LockFileContent::Kind::unusable) {
            m_unavailableReason = content.reason;
            return Outcome::unavailable;
        }
        if (std::optional<PackageLockHolder> holder = content.holder()) {
            if (isRunning(*holder)) {
                m_holder = std::move(holder);
                return Outcome::heldElsewhere;
            }
        } else if (qAbs(QDateTime::currentMSecsSinceEpoch() - content.modifiedAt().toMSecsSinceEpoch()) <=
                   unnamedLockStaleSeconds * 1000) {
            // Being written by a program that is taking it right now.
            PackageLockHolder unnamed;
            unnamed.userName = userNameOf(content.status.st_uid);
            unnamed.since = content.modifiedAt();
            m_holder = unnamed;
            return Outcome::heldElsewhere;
        }
        // Its holder cannot be alive: the lock goes, unless it is another
        // one by now.
        if (isSameFile(nativePath, content.status)) ::unlink(nativePath.constData());
    }
    // Another program took it each time: the one that holds it now.
    m_holder = readHolder(m_packagePath).value_or(PackageLockHolder{});
    return Outcome::heldElsewhere;
}

void PackageLock::release()
{
    if (m_fd < 0) return;
    // Only the file this lock made: the name may hold another program's by now.
    struct stat own {};
    const QByteArray nativePath = QFile::encodeName(lockFilePath(m_packagePath));
    if (::fstat(m_fd, &own) == 0 && isSameFile(nativePath, own)) ::unlink(nativePath.constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace rivora
