/*
 * Works out which version is running, whether a manifest offers a newer one that this system can
 * run, and how long to wait before the next check. Nothing is kept between calls: versions are
 * parsed afresh and the current time is passed in. Text that does not parse is treated differently
 * by the two comparisons: the update check falls back to build numbers, while the system check
 * answers no.
 */
#include <RivoraUpdate/SemanticVersion.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <algorithm>

namespace rivora {

std::optional<InstalledAppVersion> InstalledAppVersion::fromInfo(const QVariantMap& info)
{
    const QVariant version = info.value(QStringLiteral("CFBundleShortVersionString"));
    if (version.typeId() != QMetaType::QString) return std::nullopt;
    const QVariant build = info.value(QStringLiteral("CFBundleVersion"));
    if (!build.isValid()) return std::nullopt;

    // Text stays as written, a number becomes its decimal digits; either must
    // then read as a whole decimal number.
    const QString buildText = build.toString().trimmed();
    bool ok = false;
    const qint64 value = buildText.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return InstalledAppVersion{version.toString(), value};
}

InstalledAppVersion InstalledAppVersion::current()
{
    const QVariantMap info{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral(TARVELO_VERSION)},
                           {QStringLiteral("CFBundleVersion"), QStringLiteral(TARVELO_BUILD_NUMBER)}};
    // With the fallback build of 0, any valid manifest of the same version counts as newer.
    return fromInfo(info).value_or(InstalledAppVersion{QStringLiteral(TARVELO_VERSION), 0});
}

QString InstalledAppVersion::displayName() const
{
    return QStringLiteral("%1 (%2)").arg(version).arg(build);
}

namespace UpdateVersionComparator {

bool isUpdateAvailable(const UpdateManifest& manifest, const InstalledAppVersion& installed)
{
    const std::optional<SemanticVersion> offered = SemanticVersion::parse(manifest.version);
    const std::optional<SemanticVersion> running = SemanticVersion::parse(installed.version);
    // Builds decide only on a tie or an unreadable version: 2.0.0 build 41 is offered 2.0.0 build
    // 42, but never 1.9.0 build 50.
    if (!offered || !running || *offered == *running) return installed.build < manifest.build;
    return *running < *offered;
}

bool isCompatibleWithSystem(const UpdateManifest& manifest, const SystemVersion& current)
{
    const std::optional<SemanticVersion> minimum = SemanticVersion::parse(manifest.minimumSystemVersion);
    if (!minimum) return false;
    const std::optional<SemanticVersion> system = SemanticVersion::parse(
        QStringLiteral("%1.%2.%3").arg(current.major).arg(current.minor).arg(current.patch));
    if (!system) return false;
    return !(*system < *minimum);
}

} // namespace UpdateVersionComparator

namespace UpdateCheckSchedule {

std::optional<double> delayUntilNextCheck(bool enabled, const std::optional<QDateTime>& lastCheck,
                                          const QDateTime& now, double interval)
{
    if (!enabled) return std::nullopt;
    if (!lastCheck) return 0.0;
    const double elapsed = lastCheck->msecsTo(now) / 1000.0;
    // A last check that lies in the future, as after the clock was set back, makes the next one
    // due now instead of postponing it.
    if (elapsed < 0) return 0.0;
    return std::max(interval - elapsed, 0.0);
}

bool isDue(bool enabled, const std::optional<QDateTime>& lastCheck, const QDateTime& now, double interval)
{
    const std::optional<double> delay = delayUntilNextCheck(enabled, lastCheck, now, interval);
    // Comparing with exactly 0 works because an overdue delay is clamped to 0.0; an empty delay
    // means checks are off.
    return delay && *delay == 0;
}

} // namespace UpdateCheckSchedule

} // namespace rivora
