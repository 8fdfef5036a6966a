#pragma once

#include <RivoraDocument/DocumentPackage.h>

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QLockFile;

namespace rivora {

class RivoraDocument;

// Recovery copies of documents with unsaved changes, so that a crash, a kill
// or a power cut loses at most the last minute of work. Each open document
// with unsaved changes keeps one recovery package in the recovery folder,
// written with the package writer (crash-safe), and beside it a small
// description ("<name>.json": the document's own package path, its title and
// when the copy was written) and a lock file that says which running program
// owns the copy. The user's own package is never touched.
namespace DocumentRecovery {

// The recovery folder below the program's data folder.
QString defaultFolder();

// One recovery copy found in the folder that no running program owns. It
// holds the copy's lock while it exists, so a second program started
// meanwhile does not offer the same copy.
class Entry {
public:
    Entry(QString packagePath, std::optional<QString> documentPath, QString title, QDateTime writtenAt,
          std::shared_ptr<QLockFile> lock);

    // The recovery package.
    const QString& packagePath() const { return m_packagePath; }
    // The package the document was read from or saved to, when it had one.
    const std::optional<QString>& documentPath() const { return m_documentPath; }
    const QString& title() const { return m_title; }
    const QDateTime& writtenAt() const { return m_writtenAt; }
    const std::shared_ptr<QLockFile>& lock() const { return m_lock; }

private:
    QString m_packagePath;
    std::optional<QString> m_documentPath;
    QString m_title;
    QDateTime m_writtenAt;
    std::shared_ptr<QLockFile> m_lock;
};

// The recovery copies in `folder` that no running program owns, oldest first.
QList<Entry> unownedCopies(const QString& folder);
// Removes the copy with its description and lock.
void discard(const Entry& entry);
// Moves a copy that cannot be read into the folder's "Damaged" subfolder,
// where it stays for the user to look at; returns its new path (empty when
// it could not be moved, in which case it stays where it was).
QString setAside(const Entry& entry);

} // namespace DocumentRecovery

// Keeps the recovery copy of one open document. `noteEdited` after each
// change while the document has unsaved changes: the copy is written a few
// seconds after the edits settle, and while edits go on at most about once a
// minute, on the thread pool from a snapshot taken at that moment. `discard`
// when the document is saved, reverted, closed or has no unsaved changes
// any more: the copy and its description go.
class DocumentRecoveryWriter final : public QObject {
    Q_OBJECT

public:
    // How long the edits must settle, and the shortest time between two writes.
    static constexpr int defaultSettleMilliseconds = 3'000;
    static constexpr int defaultMinimumGapMilliseconds = 60'000;

    // A new copy in `folder`, named after `title` ("untitled" when empty).
    DocumentRecoveryWriter(const RivoraDocument& document, QString folder, QString title,
                           QObject* parent = nullptr);
    // Takes over a copy found at start-up (restored into `document`).
    DocumentRecoveryWriter(const RivoraDocument& document, const DocumentRecovery::Entry& adopted,
                           QObject* parent = nullptr);
    ~DocumentRecoveryWriter() override;

    void setTiming(int settleMilliseconds, int minimumGapMilliseconds);
    // The document's own package, recorded in the copy's description.
    void setDocumentPath(const std::optional<QString>& path);
    void setTitle(const QString& title);

    void noteEdited();
    void discard();

    // The recovery package (it exists once a write has finished).
    const QString& packagePath() const { return m_packagePath; }
    bool isWriting() const { return m_watcher.isRunning(); }

Q_SIGNALS:
    // A write finished; `error` is empty on success.
    void written(const QString& error);

private:
    void schedule();
    void startWrite();
    void writeFinished();
    void removeFiles();

    const RivoraDocument& m_document;
    QString m_packagePath;
    std::shared_ptr<QLockFile> m_lock;
    std::optional<QString> m_documentPath;
    QString m_title;
    QTimer m_timer;
    QFutureWatcher<QString> m_watcher;
    int m_settle = defaultSettleMilliseconds;
    int m_minimumGap = defaultMinimumGapMilliseconds;
    bool m_pending = false;        // edits the copy does not hold yet
    bool m_discardPending = false; // discard once the running write ends
    qint64 m_pendingSince = 0;     // when the oldest unwritten edit was noted (ms)
    qint64 m_lastWriteStart = -1;  // ms, -1 before the first write
};

} // namespace rivora
