#include "editing/PersonalSymbolLibrary.h"

#include "editing/FailureMessage.h"
#include "editing/Preferences.h"

#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraError.h>
#include <RivoraDocument/DocumentPackage.h>

#include "editing/BackgroundWork.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rivora;

namespace tarvelo {

namespace {

const QString loadFailurePrefix = QStringLiteral("Couldn\u2019t load the personal symbol library: ");

QString describe(const std::exception& error)
{
    return failureMessage(error);
}

// Puts `sets` into name order, keeping equal names in their order, and
// `files` along with them.
void sortByName(QList<SavedSymbolSet>& sets, QList<QByteArray>& files)
{
    QList<qsizetype> order(sets.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return fileManagerLess(sets[a].name, sets[b].name); });
    QList<SavedSymbolSet> sortedSets;
    QList<QByteArray> sortedFiles;
    sortedSets.reserve(sets.size());
    sortedFiles.reserve(files.size());
    for (qsizetype i : order) {
        sortedSets.append(sets[i]);
        sortedFiles.append(files[i]);
    }
    sets = std::move(sortedSets);
    files = std::move(sortedFiles);
}

// The path of the file `name` in the sets' folder, as the file system names
// it. Set files are opened by these bytes: a name that is not UTF-8 has no
// QString that leads back to it.
QByteArray setFilePath(const QString& directory, const QByteArray& name)
{
    QByteArray path = QFile::encodeName(QDir::cleanPath(directory));
    if (!path.endsWith('/')) path += '/';
    return path + name;
}

// A file's name as shown in messages; bytes that are not UTF-8 show as
// replacement characters.
QString shownFileName(const QByteArray& path)
{
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

// The names, as the file system holds them, of the folder's entries that end
// in ".json", in byte order. Read with the system's own listing: Qt's skips
// names that are not valid UTF-8, which are read like any other, and, without
// extra flags, FIFOs and broken links, which must be named, not passed over.
std::optional<QList<QByteArray>> setFileNames(const QString& directory, QString& problem)
{
    DIR* folder = ::opendir(QFile::encodeName(directory).constData());
    if (!folder) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(".json") && name != "." && name != "..") names.append(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads one set file into `data`; gives what is wrong with it instead. Only
// a regular file is read: the file is opened without waiting (a FIFO would
// block the reading until something wrote to it) and checked once open, so
// nothing swapped in after a look at the name gets read either.
std::optional<QString> readSetFile(const QByteArray& path, qint64 bytesReadSoFar, QByteArray& data)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return QString::fromLocal8Bit(std::strerror(errno));
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return file.errorString();
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return QStringLiteral("not a file");
    if (!S_ISREG(status.st_mode)) return QStringLiteral("not a regular file");
    if (status.st_size > PersonalSymbolLibrary::maximumSetFileBytes)
        return QStringLiteral("the file is too large");
    if (bytesReadSoFar + status.st_size > PersonalSymbolLibrary::maximumTotalSetBytes)
        return QStringLiteral("the saved sets are too large in all");
    // Read as far as the file goes, never past the limit: asking for the
    // limit at once would set aside that much for every file.
    constexpr qint64 limit = PersonalSymbolLibrary::maximumSetFileBytes;
    data.reserve(status.st_size);
    while (data.size() <= limit) {
        const QByteArray chunk = file.read(std::min<qint64>(qint64(1) << 20, limit + 1 - data.size()));
        if (chunk.isEmpty()) break;
        data += chunk;
    }
    if (data.size() > limit) return QStringLiteral("the file is too large");
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return std::nullopt;
}

// The first few failures in full, then how many more there are: an alert
// stays readable however many files are broken.
QString summarizeFailures(const QStringList& failures)
{
    constexpr qsizetype shown = PersonalSymbolLibrary::namedFailureCount;
    QString text = failures.mid(0, shown).join(QStringLiteral("; "));
    if (failures.size() > shown)
        text += QStringLiteral("; and %1 more files that cannot be used").arg(failures.size() - shown);
    return text;
}

} // namespace

bool fileManagerLess(const QString& a, const QString& b)
{
    // Runs of digits compare by value, everything else case-insensitively.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int c = x.compare(y); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

PersonalSymbolLibrary::PersonalSymbolLibrary(Preferences& preferences, const QString& directory,
                                             QObject* parent)
    : PersonalSymbolLibrary(preferences, directory, nullptr, parent)
{
}

PersonalSymbolLibrary::PersonalSymbolLibrary(Preferences& preferences, const QString& directory,
                                             QThreadPool* pool, QObject* parent)
    : QObject(parent), m_preferences(preferences),
      m_directory(directory.isEmpty() ? defaultDirectory() : directory)
{
    const QVariant favorites = m_preferences.value(favoritesKey);
    for (const QString& id : favorites.toStringList())
        m_favorites.insert(id);
    m_recent = m_preferences.value(recentKey).toStringList();
    // The worker gets the folder's name and nothing of this object, so it may
    // outlive it.
    m_loading = true;
    m_load = runInBackground(
                 this,
                 [folder = m_directory](const StopRequested& stopRequested) {
                     try {
                         return readFolder(folder, stopRequested);
                     } catch (const std::exception& error) {
                         SavedSetFolderContents contents;
                         contents.error = loadFailurePrefix + describe(error);
                         return contents;
                     }
                 },
                 [this](SavedSetFolderContents contents) { finishLoad(std::move(contents)); },
                 pool ? pool : QThreadPool::globalInstance())
                 ->future();
}

PersonalSymbolLibrary::~PersonalSymbolLibrary()
{
    if (m_loading) m_load.cancel();
}

QString PersonalSymbolLibrary::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("SymbolSets"));
}

SavedSetFolderContents PersonalSymbolLibrary::readFolder(const QString& directory,
                                                         const std::function<bool()>& stopRequested)
{
    SavedSetFolderContents contents;
    if (!QDir(directory).mkpath(QStringLiteral("."))) {
        contents.error =
            loadFailurePrefix + QStringLiteral("The folder \u201C%1\u201D cannot be created.").arg(directory);
        return contents;
    }
    QString listingProblem;
    const std::optional<QList<QByteArray>> names = setFileNames(directory, listingProblem);
    if (!names) {
        contents.error =
            loadFailurePrefix +
            QStringLiteral("The folder \u201C%1\u201D cannot be read: %2").arg(directory, listingProblem);
        return contents;
    }

    // Each file that cannot be used is named; the others still load.
    QStringList failures;
    qint64 totalBytes = 0;
    for (const QByteArray& rawName : *names) {
        if (stopRequested && stopRequested()) return contents;
        // The set's shown name comes from its content; the file's name only
        // appears in messages.
        const QByteArray path = setFilePath(directory, rawName);
        const QString fileName = shownFileName(path);
        QByteArray data;
        if (const std::optional<QString> problem = readSetFile(path, totalBytes, data)) {
            failures.append(QStringLiteral("%1: %2").arg(fileName, *problem));
            continue;
        }
        totalBytes += data.size();
        try {
            SavedSymbolSet set = SavedSymbolSet::decode(data);
            set.checkContent();
            contents.sets.append(set);
            contents.files.append(path);
        } catch (const std::exception& error) {
            failures.append(QStringLiteral("%1: %2").arg(fileName, describe(error)));
        }
    }
    sortByName(contents.sets, contents.files);
    if (!failures.isEmpty()) contents.error = loadFailurePrefix + summarizeFailures(failures);
    return contents;
}

void PersonalSymbolLibrary::waitForLoad()
{
    if (!m_loading) return;
    m_load.waitForFinished();
    finishLoad(m_load.resultCount() > 0 ? m_load.takeResult() : SavedSetFolderContents{});
}

void PersonalSymbolLibrary::finishLoad(SavedSetFolderContents contents)
{
    if (!m_loading) return;
    m_loading = false;
    // What was saved or deleted while the folder was read is kept as it is;
    // the reading may have seen those files before or after the change.
    if (!m_sets.isEmpty() || !m_filesChangedWhileLoading.isEmpty()) {
        QList<SavedSymbolSet> sets;
        QList<QByteArray> files;
        for (qsizetype i = 0; i < contents.sets.size(); ++i)
            if (!m_filesChangedWhileLoading.contains(contents.files[i])) {
                sets.append(contents.sets[i]);
                files.append(contents.files[i]);
            }
        contents.sets = sets + m_sets;
        contents.files = files + m_setFiles;
        sortByName(contents.sets, contents.files);
    }
    m_sets = std::move(contents.sets);
    m_setFiles = std::move(contents.files);
    m_filesChangedWhileLoading.clear();
    Q_EMIT changed();
    if (contents.error) setError(contents.error);
    Q_EMIT loaded();
}

void PersonalSymbolLibrary::sortSets()
{
    sortByName(m_sets, m_setFiles);
}

void PersonalSymbolLibrary::setError(const std::optional<QString>& error)
{
    if (m_error == error) return;
    m_error = error;
    Q_EMIT errorChanged();
}

const SavedSymbolSet* PersonalSymbolLibrary::set(const QUuid& id) const
{
    for (const SavedSymbolSet& set : m_sets)
        if (set.id == id) return &set;
    return nullptr;
}

void PersonalSymbolLibrary::toggleFavorite(const QString& assetID)
{
    if (!m_favorites.remove(assetID)) m_favorites.insert(assetID);
    QStringList stored(m_favorites.begin(), m_favorites.end());
    std::sort(stored.begin(), stored.end());
    m_preferences.setValue(favoritesKey, stored);
    Q_EMIT changed();
}

void PersonalSymbolLibrary::recordRecent(const QString& assetID)
{
    m_recent.removeAll(assetID);
    m_recent.prepend(assetID);
    if (m_recent.size() > recentLimit) m_recent.resize(recentLimit);
    m_preferences.setValue(recentKey, m_recent);
    Q_EMIT changed();
}

void PersonalSymbolLibrary::save(const SavedSymbolSet& set)
{
    if (set.project.items.isEmpty())
        throw RivoraError(QStringLiteral("Select at least one symbol to save a set."));
    (void)DocumentPackage::makePackage(RivoraDocumentSnapshot{set.project, set.assets});
    const QByteArray data = set.encoded();
    const QByteArray path =
        setFilePath(m_directory, QFile::encodeName(uuidText(set.id) + QStringLiteral(".json")));
    if (!QDir().mkpath(m_directory))
        throw RivoraError(QStringLiteral("The folder \u201C%1\u201D cannot be created.").arg(m_directory));
    QSaveFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw RivoraError(QStringLiteral("The set couldn\u2019t be saved: %1").arg(file.errorString()));
    if (m_loading) m_filesChangedWhileLoading.append(path);
    m_sets.append(set);
    m_setFiles.append(path);
    sortSets();
    Q_EMIT changed();
}

namespace {

// Qt moves a file to the Trash of its device or, failing that, to the home
// Trash in the user's data folder. Should that folder be missing or unusable,
// Qt would use "files" and "info" folders in the working directory instead.
// The home Trash is therefore made ready first, and a delete is refused when
// it cannot be.
void prepareHomeTrash(const QString& fileName)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = dataHome.isEmpty() ? QString() : QDir(dataHome).filePath(QStringLiteral("Trash"));
    if (!trash.isEmpty() && !QDir::isRelativePath(trash) && !QFileInfo(trash).isDir()) {
        QDir().mkpath(dataHome);
        QDir().mkdir(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (trash.isEmpty() || QDir::isRelativePath(trash) || !QFileInfo(trash).isDir())
        throw RivoraError(
            QStringLiteral("\u201C%1\u201D couldn\u2019t be moved to the Trash: the Trash folder "
                           "\u201C%2\u201D couldn\u2019t be created.")
                .arg(fileName, trash));
}

// Moves the file at `path` to the Trash; `shownName` names it in the error.
// Qt moves files by their QString name, which a name that is not UTF-8 lacks:
// such a file is first renamed within its folder to a stand-in that is UTF-8
// (its shown name, with "_" for each undecodable byte, numbered when taken)
// and goes to the Trash under that name. When the move fails it gets its own
// name back. Gives the stand-in's path, or `path` when none was needed.
QByteArray moveToTrash(const QByteArray& path, const QString& shownName)
{
    const QString name = QFile::decodeName(path);
    QByteArray movedPath = path;
    if (QFile::encodeName(name) != path) {
        const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
        QString base = shownName;
        base.replace(QChar::ReplacementCharacter, QLatin1Char('_'));
        const QString stem = base.chopped(QStringLiteral(".json").size());
        movedPath.clear();
        for (int n = 1; movedPath.isEmpty() && n <= 100; ++n) {
            const QByteArray candidate =
                folder + QFile::encodeName(n == 1 ? base : QStringLiteral("%1-%2.json").arg(stem).arg(n));
            if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, candidate.constData(), RENAME_NOREPLACE) ==
                0)
                movedPath = candidate;
            else if (errno != EEXIST)
                throw RivoraError(QStringLiteral("\u201C%1\u201D couldn\u2019t be moved to the Trash: %2")
                                      .arg(shownName, QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (movedPath.isEmpty())
            throw RivoraError(
                QStringLiteral(
                    "\u201C%1\u201D couldn\u2019t be moved to the Trash: no free name to move it under.")
                    .arg(shownName));
    }
    QFile file(QFile::decodeName(movedPath));
    if (!file.moveToTrash()) {
        const QString problem = file.errorString();
        if (movedPath != path)
            ::renameat2(AT_FDCWD, movedPath.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE);
        throw RivoraError(
            QStringLiteral("\u201C%1\u201D couldn\u2019t be moved to the Trash: %2").arg(shownName, problem));
    }
    return movedPath;
}

} // namespace

void PersonalSymbolLibrary::deleteSet(const QUuid& id)
{
    // Only the files these sets were read from (or written to) go, so a file
    // that merely carries another set's identifier as its name stays.
    QList<QByteArray> files;
    for (qsizetype i = 0; i < m_sets.size(); ++i)
        if (m_sets[i].id == id && !files.contains(m_setFiles[i])) files.append(m_setFiles[i]);
    if (files.isEmpty())
        files.append(setFilePath(m_directory, QFile::encodeName(uuidText(id) + QStringLiteral(".json"))));
    for (const QByteArray& path : files) {
        const QString shownName = shownFileName(path);
        struct stat status {};
        if (::stat(path.constData(), &status) != 0)
            throw RivoraError(QStringLiteral("The file \u201C%1\u201D doesn\u2019t exist.").arg(shownName));
        prepareHomeTrash(shownName);
        const QByteArray movedPath = moveToTrash(path, shownName);
        if (m_loading) m_filesChangedWhileLoading << path << movedPath;
    }
    for (qsizetype i = m_sets.size() - 1; i >= 0; --i)
        if (m_sets[i].id == id) {
            m_sets.removeAt(i);
            m_setFiles.removeAt(i);
        }
    Q_EMIT changed();
}

} // namespace tarvelo
