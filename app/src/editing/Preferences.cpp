/*
 * Layers three sources for a setting: the value stored in QSettings, then a default registered in
 * memory, then the fallback of the caller. The typed readers go through `value` and check the type
 * of what comes back, while the typed setters go through `setValue`, which stores first and then
 * emits `changed`. Both constructors register the shell defaults, so these answer from the first
 * read on.
 */
#include "editing/Preferences.h"

#include <QSettings>

namespace tarvelo {

namespace {

void registerShellDefaults(Preferences& preferences)
{
    // Registered, not stored: the key stays absent from the settings file until someone sets it.
    preferences.registerDefault(Preferences::toolTipDelayKey, 1200);
}

} // namespace

Preferences::Preferences(QObject* parent) : QObject(parent), m_settings(std::make_unique<QSettings>())
{
    registerShellDefaults(*this);
}

Preferences::Preferences(const QString& iniFilePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
    registerShellDefaults(*this);
}

// Defined here because the header only forward-declares QSettings, and the unique_ptr needs the
// complete type to delete it.
Preferences::~Preferences() = default;

void Preferences::registerDefault(const QString& key, const QVariant& value)
{
    m_registeredDefaults.insert(key, value);
}

bool Preferences::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const
{
    if (m_settings->contains(key)) return m_settings->value(key);
    return m_registeredDefaults.value(key, fallback);
}

bool Preferences::boolValue(const QString& key, bool fallback) const
{
    // Read without a fallback, so a missing key gives an invalid QVariant that matches neither
    // type below and ends at `fallback`. So does a stored number or a text such as "yes".
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        // INI files keep Bools as text.
        const QString text = stored.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return fallback;
}

QString Preferences::stringValue(const QString& key, const QString& fallback) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString) return stored.toString();
    return fallback;
}

QStringList Preferences::stringListValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList();
    // A list of one element comes back from an INI file as plain text.
    if (stored.typeId() == QMetaType::QString) return {stored.toString()};
    return {};
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    // The `contains` test matters: a value equal to the registered default is still stored when
    // the key holds nothing yet, which pins it against later changes of that default.
    if (m_settings->contains(key) && m_settings->value(key) == value) return;
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

void Preferences::remove(const QString& key)
{
    if (!m_settings->contains(key)) return;
    m_settings->remove(key);
    Q_EMIT changed(key);
}

bool Preferences::showGridByDefault() const
{
    return boolValue(showGridByDefaultKey, true);
}

void Preferences::setShowGridByDefault(bool show)
{
    setValue(showGridByDefaultKey, show);
}

QString Preferences::defaultPaperSize() const
{
    return stringValue(defaultPaperSizeKey, QStringLiteral("a4"));
}

void Preferences::setDefaultPaperSize(const QString& paperSize)
{
    setValue(defaultPaperSizeKey, paperSize);
}

bool Preferences::defaultPaperSizeIsLetter() const
{
    return defaultPaperSize() == QLatin1String("letter");
}

bool Preferences::reopenLastProject() const
{
    return boolValue(reopenLastProjectKey, true);
}

void Preferences::setReopenLastProject(bool reopen)
{
    setValue(reopenLastProjectKey, reopen);
}

bool Preferences::checkForUpdates() const
{
    return boolValue(checkForUpdatesKey, true);
}

void Preferences::setCheckForUpdates(bool check)
{
    setValue(checkForUpdatesKey, check);
}

int Preferences::toolTipDelay() const
{
    bool ok = false;
    // The conversion also accepts digits kept as text in an INI file, so "800" gives 800. Zero is
    // valid; a negative number or other text gives 1200, the same figure as in
    // `registerShellDefaults`, so change both together.
    const int delay = value(toolTipDelayKey).toInt(&ok);
    return ok && delay >= 0 ? delay : 1200;
}

QString Preferences::fileName() const
{
    return m_settings->fileName();
}

void Preferences::sync()
{
    m_settings->sync();
}

} // namespace tarvelo
