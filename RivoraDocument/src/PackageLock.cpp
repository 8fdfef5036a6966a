#include <RivoraDocument/PackageLock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace rivora {

namespace {

// Whether the program named in a lock is still running. Only a program of
// this machine can be looked at; one that cannot be looked at (another
// user's) counts as running.
bool isRunning(const PackageLockHolder& holder)
{
    if (holder.hostName != QSysInfo::machineHostName() || holder.processID <= 0) return true;
    if (::kill(pid_t(holder.processID), 0) != 0 && errno == ESRCH) return false;
    QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(holder.processID));
    // A program whose file was replaced (an update) while it runs.
    executable.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    // Its number now belongs to another program.
    if (!executable.isEmpty() && QFileInfo(executable).fileName() != holder.applicationName) return false;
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
    const QString path = lockFilePath(packagePath);
    QLockFile file(path);
    PackageLockHolder holder;
    if (!file.getLockInfo(&holder.processID, &holder.hostName, &holder.applicationName)) return std::nullopt;
    const QFileInfo info(path);
    holder.userName = info.owner();
    holder.since = info.lastModified();
    return holder;
}

PackageLock::Outcome PackageLock::tryAcquire()
{
    if (isHeld()) return Outcome::acquired;
    m_holder.reset();
    // Qt would take a lock of another user's program on this machine for
    // ended (it cannot see that program); ask first.
    if (std::optional<PackageLockHolder> holder = readHolder(m_packagePath); holder && isRunning(*holder)) {
        m_holder = std::move(holder);
        return Outcome::heldElsewhere;
    }
    m_lock = std::make_unique<QLockFile>(lockFilePath(m_packagePath));
    // Stale only when its program has ended, never by its age: a project
    // stays open for days.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) return Outcome::acquired;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error != QLockFile::LockFailedError) return Outcome::unavailable;
    m_holder = readHolder(m_packagePath).value_or(PackageLockHolder{});
    return Outcome::heldElsewhere;
}

bool PackageLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

void PackageLock::release()
{
    if (m_lock) m_lock->unlock();
    m_lock.reset();
}

} // namespace rivora
