#include <RivoraDocument/DocumentRecovery.h>

#include <RivoraDocument/RivoraDocument.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace rivora {

namespace {

const QLatin1String descriptionSuffix{".json"};
const QLatin1String lockSuffix{".lock"};
const QLatin1String damagedFolderName{"Damaged"};

// Milliseconds on a clock that only goes forward.
qint64 now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

// "<folder>/<stem>" for a copy: the stem names the copy after its document
// and keeps it apart from the copies of other windows and programs.
QString newCopyStem(const QString& folder, const QString& title)
{
    QString name;
    for (const QChar c : title.left(40))
        name.append(c.isLetterOrNumber() || c == u'-' || c == u' ' ? c : u'_');
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("untitled");
    return folder + u'/' + name + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString stemOf(const QString& packagePath)
{
    return packagePath.left(packagePath.size() - int(DocumentPackage::fileExtension.size()) - 1);
}

std::shared_ptr<QLockFile> makeLock(const QString& stem)
{
    auto lock = std::make_shared<QLockFile>(stem + lockSuffix);
    // A lock is stale only when its program has gone, never by its age: a
    // program may keep a document open for days.
    lock->setStaleLockTime(0);
    return lock;
}

// Writes the package and then its description; the error text, empty on success.
QString writeCopy(const RivoraDocumentSnapshot& snapshot, const QString& packagePath,
                  const std::optional<QString>& documentPath, const QString& title)
{
    try {
        DocumentPackage::writePackage(snapshot, packagePath);
    } catch (const RivoraError& error) {
        return error.userMessage();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    QJsonObject description{
        {QStringLiteral("title"), title},
        {QStringLiteral("writtenAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    if (documentPath) description.insert(QStringLiteral("documentPath"), *documentPath);
    QSaveFile file(stemOf(packagePath) + descriptionSuffix);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(description).toJson()) < 0 ||
        !file.commit())
        return file.errorString();
    return {};
}

void removeCopyFiles(const QString& packagePath)
{
    QDir(packagePath).removeRecursively();
    QFile::remove(stemOf(packagePath) + descriptionSuffix);
}

} // namespace

namespace DocumentRecovery {

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Recovery");
}

Entry::Entry(QString packagePath, std::optional<QString> documentPath, QString title, QDateTime writtenAt,
             std::shared_ptr<QLockFile> lock)
    : m_packagePath(std::move(packagePath)), m_documentPath(std::move(documentPath)),
      m_title(std::move(title)), m_writtenAt(std::move(writtenAt)), m_lock(std::move(lock))
{
}

QList<Entry> unownedCopies(const QString& folder)
{
    QList<Entry> entries;
    const QDir dir(folder);
    const QStringList descriptions =
        dir.entryList({QStringLiteral("*") + descriptionSuffix}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : descriptions) {
        const QString stem = dir.filePath(name.left(name.size() - int(descriptionSuffix.size())));
        std::shared_ptr<QLockFile> lock = makeLock(stem);
        if (!lock->tryLock(0)) continue; // a running program owns it
        QFile file(stem + descriptionSuffix);
        QJsonObject description;
        if (file.open(QIODevice::ReadOnly) && file.size() < 1'000'000)
            description = QJsonDocument::fromJson(file.readAll()).object();
        const QString documentPath = description.value(QStringLiteral("documentPath")).toString();
        const QString title = description.value(QStringLiteral("title")).toString();
        QDateTime writtenAt = QDateTime::fromString(description.value(QStringLiteral("writtenAt")).toString(),
                                                    Qt::ISODateWithMs);
        if (!writtenAt.isValid()) writtenAt = QFileInfo(file).lastModified();
        entries.append(Entry(stem + u'.' + DocumentPackage::fileExtension,
                             documentPath.isEmpty() ? std::nullopt : std::optional<QString>(documentPath),
                             title.isEmpty() ? QFileInfo(stem).fileName() : title, writtenAt,
                             std::move(lock)));
    }
    // Locks whose program ended before it wrote a copy go too.
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + lockSuffix}, QDir::Files | QDir::NoSymLinks)) {
        const QString stem = dir.filePath(name.left(name.size() - int(lockSuffix.size())));
        if (QFileInfo::exists(stem + descriptionSuffix)) continue;
        std::shared_ptr<QLockFile> lock = makeLock(stem);
        if (lock->tryLock(0)) lock->unlock();
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.writtenAt() < b.writtenAt(); });
    return entries;
}

void discard(const Entry& entry)
{
    removeCopyFiles(entry.packagePath());
    entry.lock()->unlock();
}

QString setAside(const Entry& entry)
{
    const QFileInfo package(entry.packagePath());
    QDir damaged(package.absolutePath());
    if (!damaged.mkpath(damagedFolderName) || !damaged.cd(damagedFolderName)) return {};
    const QString target = damaged.filePath(package.fileName());
    if (!QDir().rename(entry.packagePath(), target)) return {};
    const QString description = stemOf(entry.packagePath()) + descriptionSuffix;
    QFile::rename(description, damaged.filePath(QFileInfo(description).fileName()));
    entry.lock()->unlock();
    return target;
}

} // namespace DocumentRecovery

DocumentRecoveryWriter::DocumentRecoveryWriter(const RivoraDocument& document, QString folder, QString title,
                                               QObject* parent)
    : QObject(parent), m_document(document), m_title(std::move(title))
{
    QDir().mkpath(folder);
    const QString stem = newCopyStem(folder, m_title);
    m_packagePath = stem + u'.' + DocumentPackage::fileExtension;
    m_lock = makeLock(stem);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentRecoveryWriter::startWrite);
    connect(&m_watcher, &QFutureWatcher<QString>::finished, this, &DocumentRecoveryWriter::writeFinished);
}

DocumentRecoveryWriter::DocumentRecoveryWriter(const RivoraDocument& document,
                                               const DocumentRecovery::Entry& adopted, QObject* parent)
    : QObject(parent), m_document(document), m_packagePath(adopted.packagePath()), m_lock(adopted.lock()),
      m_documentPath(adopted.documentPath()), m_title(adopted.title())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentRecoveryWriter::startWrite);
    connect(&m_watcher, &QFutureWatcher<QString>::finished, this, &DocumentRecoveryWriter::writeFinished);
}

DocumentRecoveryWriter::~DocumentRecoveryWriter()
{
    // A write in flight finishes first: it uses the folder and the lock.
    m_watcher.waitForFinished();
    // The program is still running its own code, so the document is being
    // closed on purpose (a crash or a kill never gets here): nothing is left
    // to recover.
    if (m_lock->isLocked()) removeCopyFiles(m_packagePath);
}

void DocumentRecoveryWriter::setTiming(int settleMilliseconds, int minimumGapMilliseconds)
{
    m_settle = std::max(0, settleMilliseconds);
    m_minimumGap = std::max(0, minimumGapMilliseconds);
}

void DocumentRecoveryWriter::setDocumentPath(const std::optional<QString>& path)
{
    m_documentPath = path;
}

void DocumentRecoveryWriter::setTitle(const QString& title)
{
    m_title = title;
}

void DocumentRecoveryWriter::noteEdited()
{
    m_discardPending = false;
    if (!m_pending) {
        m_pending = true;
        m_pendingSince = now();
    }
    schedule();
}

void DocumentRecoveryWriter::schedule()
{
    if (!m_pending || m_watcher.isRunning()) return; // the end of the running write schedules again
    const qint64 t = now();
    // After the edits settle, but no later than a gap after the oldest
    // unwritten edit, and never sooner than a gap after the last write.
    qint64 due = std::min(t + m_settle, m_pendingSince + m_minimumGap);
    if (m_lastWriteStart >= 0) due = std::max(due, m_lastWriteStart + m_minimumGap);
    m_timer.start(int(std::clamp<qint64>(due - t, 0, m_minimumGap + m_settle)));
}

void DocumentRecoveryWriter::startWrite()
{
    if (!m_pending || m_watcher.isRunning()) return;
    // The copy is locked from its first write until the document goes.
    if (!m_lock->isLocked() && !m_lock->tryLock(0)) {
        Q_EMIT written(tr("The recovery copy is held by another program."));
        return;
    }
    m_pending = false;
    m_lastWriteStart = now();
    m_watcher.setFuture(
        QtConcurrent::run(writeCopy, m_document.snapshot(), m_packagePath, m_documentPath, m_title));
}

void DocumentRecoveryWriter::writeFinished()
{
    const QString error = m_watcher.result();
    if (m_discardPending) {
        // Saved, reverted or closed while the copy was being written.
        m_discardPending = false;
        removeCopyFiles(m_packagePath);
    }
    Q_EMIT written(error);
    schedule();
}

void DocumentRecoveryWriter::discard()
{
    m_timer.stop();
    m_pending = false;
    if (m_watcher.isRunning()) {
        m_discardPending = true;
        return;
    }
    if (m_lock->isLocked()) removeCopyFiles(m_packagePath);
}

} // namespace rivora
