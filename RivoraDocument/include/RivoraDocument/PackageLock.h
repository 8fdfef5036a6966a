#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace rivora {

// The program that holds a package's lock, as its lock file tells.
struct PackageLockHolder {
    qint64 processID = 0; // 0: the lock file names nobody yet (it is being written)
    QString hostName;
    QString applicationName;
    QString userName; // the owner of the lock file
    QDateTime since;  // when the lock was taken

    bool operator==(const PackageLockHolder&) const = default;
};

// The lock that tells other programs a package is open. It is a hidden file
// beside the package ("." + the package's name + ".lock"), never inside it:
// a copy of the package carries no lock, and a save, which replaces the
// package folder, leaves the lock alone. The file holds the process number,
// the program's file name and the machine's name, one a line.
//
// Whatever is at the lock's name is read as data: it is opened without
// following a link and without waiting, only a regular file is read, and
// only its first few kilobytes. A lock is stale when its holder cannot be
// alive: it names a process of this machine that has ended (a zombie has
// ended too) or whose number now belongs to another program, or it names
// nobody (empty or unreadable text) and was last written more than
// `unnamedLockStaleSeconds` ago. A stale lock is taken over. One of another
// machine, or of another user's running program on this one, is never taken
// for ended.
class PackageLock final {
public:
    enum class Outcome {
        acquired,      // this program holds the lock now
        heldElsewhere, // another running program holds it; see holder()
        unavailable,   // no lock can be kept there; see unavailableReason()
    };

    // How long a lock file may name nobody before it counts as left by a
    // program that ended while taking it: writing the names takes a moment.
    static constexpr qint64 unnamedLockStaleSeconds = 5;
    // The most of a lock file that is read.
    static constexpr qint64 maximumLockFileBytes = 4096;

    explicit PackageLock(QString packagePath);
    ~PackageLock(); // releases the lock when held
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;

    static QString lockFilePath(const QString& packagePath);

    Outcome tryAcquire();
    bool isHeld() const { return m_fd >= 0; }
    // Lets go of the lock and removes its file, when it is still this lock's.
    void release();
    const QString& packagePath() const { return m_packagePath; }
    // Who holds the lock, after tryAcquire() gave heldElsewhere.
    const std::optional<PackageLockHolder>& holder() const { return m_holder; }
    // Why no lock could be kept, in plain words that complete "because …",
    // after tryAcquire() gave unavailable.
    const QString& unavailableReason() const { return m_unavailableReason; }

    // The holder named in the lock file at `packagePath`, if it is a regular
    // file that names one.
    static std::optional<PackageLockHolder> readHolder(const QString& packagePath);

private:
    QString m_packagePath;
    int m_fd = -1;
    std::optional<PackageLockHolder> m_holder;
    QString m_unavailableReason;
};

} // namespace rivora
