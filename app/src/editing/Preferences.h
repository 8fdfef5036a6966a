#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace tarvelo {

// The program's stored settings: the one place that reads and writes
// QSettings. Every window reads its settings here and follows
// `changed(key)`, so a change made in one window reaches all others at once.
//
// Values are stored at once. A key that holds no stored value reads as its
// registered default, or else as the default the caller passes. Typed
// accessors exist for the keys the shell owns; other parts of the program use
// `value`/`setValue` with keys of their own (dotted and versioned where they
// belong to one feature, as in "library.favorites").
class Preferences final : public QObject {
    Q_OBJECT

public:
    // Grid shown in new documents (Bool, default true).
    static inline const QString showGridByDefaultKey = QStringLiteral("showCanvasGridByDefault");
    // Paper size of new documents (text, default "a4"; "letter" selects US Letter).
    static inline const QString defaultPaperSizeKey = QStringLiteral("defaultPaperSize");
    // Reopen the most recent project at launch (Bool, default true).
    static inline const QString reopenLastProjectKey = QStringLiteral("launch.reopenLastProject");
    // Automatic update checks (Bool, default true).
    static inline const QString checkForUpdatesKey = QStringLiteral("checkForUpdates");
    // Delay before a tooltip shows, in milliseconds (registered default 1200).
    static inline const QString toolTipDelayKey = QStringLiteral("NSInitialToolTipDelay");
    // Recently opened or saved packages, most recent first (list of paths).
    static inline const QString recentProjectsKey = QStringLiteral("documents.recentProjects");

    // The user's settings of this program (organisation and application names
    // of the QCoreApplication).
    explicit Preferences(QObject* parent = nullptr);
    // Settings kept in one INI file, for tests and tools.
    explicit Preferences(const QString& iniFilePath, QObject* parent = nullptr);
    ~Preferences() override;

    // A default that is not stored: it answers for a key until a value is
    // stored under it.
    void registerDefault(const QString& key, const QVariant& value);

    bool contains(const QString& key) const;
    // The stored value, else the registered default, else `fallback`.
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    // A stored Bool, or true/false written as text; anything else reads as
    // the default, so a damaged entry cannot turn a setting off by accident.
    bool boolValue(const QString& key, bool fallback) const;
    QString stringValue(const QString& key, const QString& fallback) const;
    QStringList stringListValue(const QString& key) const;
    // Stores and signals when the stored value changes.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    bool showGridByDefault() const;
    void setShowGridByDefault(bool show);
    // The stored text as it is ("a4" when absent); see `defaultPaperSizeIsLetter`.
    QString defaultPaperSize() const;
    void setDefaultPaperSize(const QString& paperSize);
    // True only for exactly "letter"; every other value means A4.
    bool defaultPaperSizeIsLetter() const;
    bool reopenLastProject() const;
    void setReopenLastProject(bool reopen);
    bool checkForUpdates() const;
    void setCheckForUpdates(bool check);
    int toolTipDelay() const;

    // Writes pending changes to disk.
    void sync();
    // The file the settings are kept in.
    QString fileName() const;

Q_SIGNALS:
    // A value was stored or removed under `key`.
    void changed(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registeredDefaults;
};

} // namespace tarvelo
