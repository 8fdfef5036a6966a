#pragma once

#include "editing/SavedSymbolSet.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QThreadPool;

namespace tarvelo {

class Preferences;

// What reading the folder of saved sets gives: the sets that can be used, in
// name order, each with the file it came from, and the text naming every file
// that was skipped (none when all were read).
struct SavedSetFolderContents {
    QList<SavedSymbolSet> sets;
    // The file each entry of `sets` came from, as the file system names it:
    // a name need not be UTF-8, and such a name has no exact QString form.
    QList<QByteArray> files;
    std::optional<QString> error;
};

// What a user keeps across documents: favourite symbols and the symbols added
// most recently (lists of asset identifiers in the preferences) and saved
// symbol sets (one JSON file per set in a folder of the user's data). The
// program keeps one instance for all its windows; every change is announced
// through `changed` so that every window follows at once.
//
// The saved sets are read and checked on a worker thread, as a large folder
// takes seconds; until that is done `isLoading` holds and `sets` lists only
// what was saved since. When the reading finishes, its sets join those on the
// GUI thread and `changed`, `errorChanged` (when files were skipped) and
// `loaded` follow. A set saved or deleted meanwhile stays as it was saved or
// deleted, whatever the reading found in its file.
class PersonalSymbolLibrary final : public QObject {
    Q_OBJECT

public:
    static inline const QString favoritesKey = QStringLiteral("library.favorites");
    static inline const QString recentKey = QStringLiteral("library.recent");
    static constexpr qsizetype recentLimit = 12;
    // Largest set file read; a larger one is skipped and named in `error`.
    static constexpr qint64 maximumSetFileBytes = 150'000'000;
    // Set files are outside input: at most this many bytes are read in all.
    // Their number is not limited.
    static constexpr qint64 maximumTotalSetBytes = 1'000'000'000;
    // Unusable files named one by one in `error`; the rest are counted.
    static constexpr qsizetype namedFailureCount = 10;

    // Reads the favourites and recent symbols, and starts reading the saved
    // sets from `directory`, or from the default folder (`defaultDirectory`)
    // when it is empty. Never throws: failures end up in `error`.
    explicit PersonalSymbolLibrary(Preferences& preferences, const QString& directory = {},
                                   QObject* parent = nullptr);
    // As above, reading on `pool` instead of the program's thread pool (a
    // pool the library does not own; it must outlive the reading).
    PersonalSymbolLibrary(Preferences& preferences, const QString& directory, QThreadPool* pool,
                          QObject* parent = nullptr);
    // A reading still running is asked to stop; its result is dropped.
    ~PersonalSymbolLibrary() override;

    // Reads every saved set in `directory` (creating the folder when it is
    // missing), whatever encoding its file name has: each unusable file
    // (unreadable, not a regular file, too large, not a valid set) is skipped
    // and counted in the error text, the first few by name; the others still
    // load, and the total size read is bounded.
    // Touches nothing but the files, so it runs on any thread; it gives up
    // early, with what it has, once `stopRequested` answers true.
    static SavedSetFolderContents readFolder(const QString& directory,
                                             const std::function<bool()>& stopRequested = {});

    // "SymbolSets" in the application's data folder.
    static QString defaultDirectory();

    const QSet<QString>& favorites() const { return m_favorites; }
    const QStringList& recent() const { return m_recent; }
    const QList<SavedSymbolSet>& sets() const { return m_sets; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& directory() const { return m_directory; }
    // Whether the saved sets are still being read.
    bool isLoading() const { return m_loading; }
    // Blocks until the saved sets are read and in `sets` (signals included).
    // For tests and for callers that cannot go on without them.
    void waitForLoad();
    void setError(const std::optional<QString>& error);
    const SavedSymbolSet* set(const QUuid& id) const;

    void toggleFavorite(const QString& assetID);
    void recordRecent(const QString& assetID);
    // Validates the set as a document, writes its file atomically and lists
    // it. Throws rivora::RivoraError (nothing written) on failure.
    void save(const SavedSymbolSet& set);
    // Moves the files of every set with this identifier to the Trash and
    // removes them from `sets`. Throws rivora::RivoraError, changing
    // nothing, when a file cannot be moved.
    void deleteSet(const QUuid& id);

Q_SIGNALS:
    void changed();
    void errorChanged();
    // The saved sets have been read and are in `sets`.
    void loaded();

private:
    void finishLoad(SavedSetFolderContents contents);
    void sortSets();

    Preferences& m_preferences;
    QString m_directory;
    QSet<QString> m_favorites;
    QStringList m_recent;
    QList<SavedSymbolSet> m_sets;
    QList<QByteArray> m_setFiles; // the file each entry of m_sets came from, as the system names it
    std::optional<QString> m_error;
    bool m_loading = false;
    QFuture<SavedSetFolderContents> m_load;
    // Files saved over or moved to the Trash while the folder was being read:
    // what the reading found in them is out of date.
    QList<QByteArray> m_filesChangedWhileLoading;
};

// Compares as a file manager orders names: case-insensitive, runs of digits
// by their value. Answers whether `a` comes before `b`.
bool fileManagerLess(const QString& a, const QString& b);

} // namespace tarvelo
