#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

namespace rivora {

// The program that holds a package's lock, as its lock file tells.
struct PackageLockHolder {
    qint64 processID = 0;
    QString hostName;
    QString applicationName;
    QString userName; // the owner of the lock file
    QDateTime since;  // when the lock was taken

    bool operator==(const PackageLockHolder&) const = default;
};

// The lock that tells other programs a package is open. It is a hidden file
// beside the package ("." + the package's name + ".lock"), never inside it:
// a copy of the package carries no lock, and a save, which replaces the
// package folder, leaves the lock alone. A lock whose program has ended on
// this machine is taken over; one of another machine, or of another user's
// program on this one, is never taken for ended.
class PackageLock final {
public:
    enum class Outcome {
        acquired,      // this program holds the lock now
        heldElsewhere, // another running program holds it; see holder()
        unavailable,   // no lock can be kept there (a read-only folder, say)
    };

    explicit PackageLock(QString packagePath);
    ~PackageLock(); // releases the lock when held
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;

    static QString lockFilePath(const QString& packagePath);

    Outcome tryAcquire();
    bool isHeld() const;
    void release();
    const QString& packagePath() const { return m_packagePath; }
    // Who holds the lock, after tryAcquire() gave heldElsewhere.
    const std::optional<PackageLockHolder>& holder() const { return m_holder; }

    // The holder named in the lock file at `packagePath`, if there is one.
    static std::optional<PackageLockHolder> readHolder(const QString& packagePath);

private:
    QString m_packagePath;
    std::unique_ptr<QLockFile> m_lock;
    std::optional<PackageLockHolder> m_holder;
};

} // namespace rivora
