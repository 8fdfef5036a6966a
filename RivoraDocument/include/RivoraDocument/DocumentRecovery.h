#pragma once

#include <RivoraDocument/DocumentPackage.h>

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace rivora {

class RivoraDocument;

// Recovery copies of documents with unsaved changes, so that a crash, a kill
// or a power cut loses at most the last few seconds of work. Each open
// document with unsaved changes keeps one recovery package in the recovery
// folder, written with the package writer (crash-safe), and beside it a small
// description ("<name>.json": the document's own package path, its title and
// when the copy was written) and a lock file that the running program holding
// the copy keeps locked. The user's own package is never touched.
//
// The folder is read as data: nothing in it is followed when it is a link,
// a lock is opened only when it is a regular file, and what is not what a
// copy should be is moved into the "Damaged" subfolder, never deleted.
namespace DocumentRecovery {

// The recovery folder inside a program's data folder.
QString folderIn(const QString& dataFolder);

// The longest title a copy is listed with; longer ones are cut.
constexpr qsizetype maximumTitleLength = 500;

// An exclusive lock on a regular file that ends with the process holding it
// (a kill included), so that a lock never goes stale. The file is opened
// without following a link and without waiting, and only a regular file is
// locked.
class CopyLock {
public:
    explicit CopyLock(QString path);
    // A file whose name is given as the file system's bytes (`path` is
    // what messages show).
    CopyLock(QString path, QByteArray nativePath);
    ~CopyLock();
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

    enum class Result { locked, heldElsewhere, notAFile, failed };
    // Creates the file when missing. Locking twice is harmless.
    Result tryLock();
    bool isLocked() const { return m_fd >= 0; }
    // Why the last `tryLock` failed, in plain words.
    const QString& errorString() const { return m_error; }
    // Removes the lock file while still holding it, then lets go.
    void removeAndUnlock();
    void unlock();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_nativePath;
    QString m_error;
    int m_fd = -1;
};

// One recovery copy found in the folder that no running program owns.
class Entry {
public:
    Entry(QString packagePath, std::optional<QString> documentPath, QString title, QDateTime writtenAt);

    // The recovery package.
    const QString& packagePath() const { return m_packagePath; }
    // The package the document was read from or saved to, as its
    // description says: to be checked before it is used.
    const std::optional<QString>& documentPath() const { return m_documentPath; }
    const QString& title() const { return m_title; }
    const QDateTime& writtenAt() const { return m_writtenAt; }
    // The copy's lock file.
    QString lockPath() const;

private:
    QString m_packagePath;
    std::optional<QString> m_documentPath;
    QString m_title;
    QDateTime m_writtenAt;
};

// Something in the folder that cannot be a copy, and where it went.
struct UnusableItem {
    QString name;   // its name in the folder
    QString reason; // why it cannot be used
    QString keptAt; // where it was moved; empty when it could not be moved

    bool operator==(const UnusableItem&) const = default;
};

struct FolderContents {
    QList<Entry> copies; // oldest first
    QList<UnusableItem> unusable;
    QString error; // why the folder could not be read; empty when it could
};

// The copies in `folder` that no running program owns. Entries that cannot
// be copies are set aside, names that are not UTF-8 are renamed, and what
// writes that were stopped left behind is removed, all for copies nobody
// owns. Takes a while for a large folder: call it off the GUI thread.
FolderContents readFolder(const QString& folder);

// Only one program at a time offers the copies of a folder: the holder of
// this lock. A program that cannot take it offers nothing.
std::unique_ptr<CopyLock> lockForOffer(const QString& folder);

// Removes the copy's own entries (a link is removed, never what it points
// to). Empty on success, else why it failed; a copy that a running program
// took meanwhile is left alone.
QString discard(const Entry& entry);
// Moves a copy that cannot be read into the folder's "Damaged" subfolder,
// where it stays for the user to look at; returns its new path (empty when
// it could not be moved, in which case it stays where it was).
QString setAside(const Entry& entry);

// The remembered package path of a copy when a restored document may keep
// it: an absolute path that, with links resolved, names a package (a
// directory with a readable project file) or nothing at all. The resolved
// path, or none.
std::optional<QString> usableDocumentPath(const Entry& entry);

} // namespace DocumentRecovery

// Keeps the recovery copy of one open document. `noteEdited` after each
// change while the document has unsaved changes: the copy is written about
// two seconds after the edits settle and, while edits go on without a pause,
// at least every thirty seconds, on the thread pool from a snapshot taken at
// that moment; edits made during a write are written right after it.
// `discard` when the document is saved, reverted, closed or has no unsaved
// changes any more: the copy and its description go.
class DocumentRecoveryWriter final : public QObject {
    Q_OBJECT

public:
    // How long the edits must settle, and the longest time an edit waits
    // while edits go on (also the pause before a failed write is tried again).
    static constexpr int defaultSettleMilliseconds = 2'000;
    static constexpr int defaultLongestWaitMilliseconds = 30'000;

    // A new copy in `folder`, named after `title` ("untitled" when empty).
    DocumentRecoveryWriter(const RivoraDocument& document, QString folder, QString title,
                           QObject* parent = nullptr);
    // Takes over a copy found at start-up (restored into `document`). When a
    // running program holds it meanwhile, a new copy is kept instead.
    DocumentRecoveryWriter(const RivoraDocument& document, const DocumentRecovery::Entry& adopted,
                           QObject* parent = nullptr);
    ~DocumentRecoveryWriter() override;

    void setTiming(int settleMilliseconds, int longestWaitMilliseconds);
    // The document's own package, recorded in the copy's description.
    void setDocumentPath(const std::optional<QString>& path);
    void setTitle(const QString& title);

    void noteEdited();
    void discard();

    // The recovery package (it exists once a write has finished).
    const QString& packagePath() const { return m_packagePath; }
    bool isWriting() const { return m_watcher.isRunning(); }
    // Why the last write failed, in plain words; empty after a good write.
    const QString& failure() const { return m_failure; }

    // How a write ended: the reason of a failure, and whether it was the
    // project itself that could not be made into a package (so a save fails
    // the same way) rather than the recovery folder that refused it.
    struct WriteOutcome {
        enum class Failure { none, storage, project, projectTooLarge };
        Failure failure = Failure::none;
        QString reason;
    };

Q_SIGNALS:
    // A write finished; `error` is empty on success.
    void written(const QString& error);
    // A write failed after a good one (or the first failed), or a write
    // succeeded after a failure (empty message).
    void failureChanged(const QString& message);

private:
    void setUp();
    void schedule();
    void startWrite();
    void writeFinished();

    const RivoraDocument& m_document;
    QString m_packagePath;
    std::shared_ptr<DocumentRecovery::CopyLock> m_lock;
    std::optional<QString> m_documentPath;
    QString m_title;
    QString m_failure;
    QTimer m_timer;
    QFutureWatcher<WriteOutcome> m_watcher;
    int m_settle = defaultSettleMilliseconds;
    int m_longestWait = defaultLongestWaitMilliseconds;
    bool m_pending = false;        // edits the copy does not hold yet
    bool m_discardPending = false; // discard once the running write ends
    qint64 m_pendingSince = 0;     // when the oldest unwritten edit was noted (ms)
    qint64 m_lastEdit = 0;         // when the newest edit was noted (ms)
    qint64 m_notBefore = 0;        // after a failure, when to try again (ms)
};

} // namespace rivora
