#pragma once

#include <RivoraUpdate/UpdateManifest.h>

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace rivora {

// The version of the running program.
struct InstalledAppVersion {
    QString version;
    qint64 build = 0;

    // Reads "CFBundleShortVersionString" (text) and "CFBundleVersion" (text or
    // number holding a whole decimal number); nothing when either is unusable.
    static std::optional<InstalledAppVersion> fromInfo(const QVariantMap& info);
    // The version and build number this program was built with.
    static InstalledAppVersion current();

    // "2.1 (57)"
    QString displayName() const;

    bool operator==(const InstalledAppVersion&) const = default;
};

// An operating-system version as major, minor and patch numbers.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

namespace UpdateVersionComparator {

// Compares versions; equal or unreadable versions fall back to build numbers.
bool isUpdateAvailable(const UpdateManifest& manifest, const InstalledAppVersion& installed);
bool isCompatibleWithSystem(const UpdateManifest& manifest, const SystemVersion& currentSystemVersion);

} // namespace UpdateVersionComparator

namespace AppUpdatePreferences {

// Whether the program checks for updates on its own; absent counts as on.
inline constexpr const char* automaticChecksKey = "checkForUpdates";
inline constexpr const char* lastAutomaticCheckKey = "lastAutomaticUpdateCheck";
inline constexpr const char* lastAlertedReleaseKey = "lastAlertedUpdateRelease";

} // namespace AppUpdatePreferences

namespace UpdateCheckSchedule {

inline constexpr qint64 dailyInterval = 86400;

// Whether a check is due: never when disabled, always without a last check
// or when the last check lies in the future (a clock that went back).
bool isDue(bool enabled, const std::optional<QDateTime>& lastCheck, const QDateTime& now, double interval);
// Seconds until the next check; nothing when disabled.
std::optional<double> delayUntilNextCheck(bool enabled, const std::optional<QDateTime>& lastCheck,
                                          const QDateTime& now, double interval);

} // namespace UpdateCheckSchedule

} // namespace rivora
