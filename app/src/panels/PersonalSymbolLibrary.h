#pragma once

#include "panels/SavedSymbolSet.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvelo {

class Preferences;

// What a user keeps across documents: favourite symbols and the symbols added
// most recently (lists of asset identifiers in the preferences) and saved
// symbol sets (one JSON file per set in a folder of the user's data). The
// program keeps one instance for all its windows; every change is announced
// through `changed` so that every window follows at once.
class PersonalSymbolLibrary final : public QObject {
    Q_OBJECT

public:
    static inline const QString favoritesKey = QStringLiteral("library.favorites");
    static inline const QString recentKey = QStringLiteral("library.recent");
    static constexpr qsizetype recentLimit = 12;
    // Largest set file read; a larger one is skipped and named in `error`.
    static constexpr qint64 maximumSetFileBytes = 150'000'000;
    // Set files are outside input: at most this many are read, and at most
    // this many bytes in all.
    static constexpr qsizetype maximumSetCount = 1000;
    static constexpr qint64 maximumTotalSetBytes = 1'000'000'000;

    // Loads everything from `directory`, or from the default folder
    // (`defaultDirectory`) when it is empty. Never throws: failures end up in `error`.
    explicit PersonalSymbolLibrary(Preferences& preferences, const QString& directory = {},
                                   QObject* parent = nullptr);

    // "SymbolSets" in the application's data folder.
    static QString defaultDirectory();

    const QSet<QString>& favorites() const { return m_favorites; }
    const QStringList& recent() const { return m_recent; }
    const QList<SavedSymbolSet>& sets() const { return m_sets; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& directory() const { return m_directory; }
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

private:
    void load();
    void sortSets();

    Preferences& m_preferences;
    QString m_directory;
    QSet<QString> m_favorites;
    QStringList m_recent;
    QList<SavedSymbolSet> m_sets;
    QList<QString> m_setFiles; // the file each entry of m_sets came from
    std::optional<QString> m_error;
};

// Compares as a file manager orders names: case-insensitive, runs of digits
// by their value. Answers whether `a` comes before `b`.
bool fileManagerLess(const QString& a, const QString& b);

} // namespace tarvelo
