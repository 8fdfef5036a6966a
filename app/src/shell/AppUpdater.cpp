/*
 * Fetches a release manifest, compares it with the installed version and reports the outcome
 * through signals. Background and manual checks meet in `start`, which blocks further checks until
 * `finish` has the answer; the flag passed along decides which outcomes are announced. The time of
 * the last automatic check and the last announced release are kept in the preferences, so both
 * outlast a restart. The coordinator owns the updater, passes requests on to it and mirrors its
 * availability.
 */
#include "shell/AppUpdater.h"

#include "editing/FailureMessage.h"
#include "editing/Preferences.h"

#include <QTimer>

#include <cmath>

namespace tarvelo {

using namespace rivora;

QUrl AppUpdater::configuredManifestURL()
{
    return QUrl(QStringLiteral(TARVELO_UPDATE_MANIFEST_URL));
}

AppUpdater::AppUpdater(Preferences& preferences, QUrl manifestURL, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_manifestURL(std::move(manifestURL)),
      m_timer(new QTimer(this)), m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_installed(InstalledAppVersion::current()), m_rules(UpdateReleaseRules::configured())
{
    // Single shot, because `scheduleNext` works out a new delay for each round.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AppUpdater::checkForUpdatesInBackground);
}

AppUpdater::~AppUpdater() = default;

// Turning checks on before the first background check only stores the flag: `scheduleNext` arms
// nothing until `m_isScheduling` is set.
void AppUpdater::setAutomaticallyChecks(bool enabled)
{
    m_automaticallyChecks = enabled;
    if (enabled)
        scheduleNext();
    else
        m_timer->stop();
}

void AppUpdater::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck) return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

void AppUpdater::scheduleNext()
{
    if (!m_automaticallyChecks || !m_isScheduling) return;
    std::optional<QDateTime> last;
    const QVariant stored =
        m_preferences.value(QString::fromLatin1(AppUpdatePreferences::lastAutomaticCheckKey));
    // A stored value that is no valid date counts as no earlier check.
    if (stored.canConvert<QDateTime>() && stored.toDateTime().isValid()) last = stored.toDateTime();
    const std::optional<double> delay = UpdateCheckSchedule::delayUntilNextCheck(
        true, last, m_clock(), double(UpdateCheckSchedule::dailyInterval));
    if (!delay) return;
    // At least a minute apart, so a clock that keeps going back cannot make it spin.
    m_timer->start(int(std::clamp(*delay, 60.0, double(UpdateCheckSchedule::dailyInterval)) * 1000));
}

void AppUpdater::checkForUpdatesInBackground()
{
    if (!m_automaticallyChecks || !m_canCheck) return;
    // Set before the due test, since the early return below relies on `scheduleNext` arming the
    // timer.
    m_isScheduling = true;
    std::optional<QDateTime> last;
    const QVariant stored =
        m_preferences.value(QString::fromLatin1(AppUpdatePreferences::lastAutomaticCheckKey));
    if (stored.canConvert<QDateTime>() && stored.toDateTime().isValid()) last = stored.toDateTime();
    if (!UpdateCheckSchedule::isDue(true, last, m_clock(), double(UpdateCheckSchedule::dailyInterval))) {
        scheduleNext();
        return;
    }
    // Stored before the request starts, so a failed check also uses up its turn. Manual checks
    // leave this time alone.
    m_preferences.setValue(QString::fromLatin1(AppUpdatePreferences::lastAutomaticCheckKey), m_clock());
    start(false);
}

void AppUpdater::checkForUpdates()
{
    if (!m_canCheck) return;
    start(true);
}

void AppUpdater::start(bool userInitiated)
{
    setCanCheck(false);
    m_request = std::make_unique<QObject>();
    UpdateManifestClient client(m_manifestURL, m_rules);
    client.loadManifest(m_request.get(), [this, userInitiated](const UpdateManifestClient::Result& result) {
        finish(result, userInitiated);
    });
}

void AppUpdater::finish(const UpdateManifestClient::Result& result, bool userInitiated)
{
    // The request's context goes once its answer has been handled.
    if (QObject* context = m_request.release()) context->deleteLater();
    setCanCheck(true);
    scheduleNext();

    if (!result.manifest) {
        if (!userInitiated) return;
        // Stays as the message when the error is not a `std::exception`.
        QString message = QStringLiteral("The update check failed.");
        try {
            std::rethrow_exception(result.error);
        } catch (const std::exception& error) {
            message = failureMessage(error);
        } catch (...) {
        }
        Q_EMIT checkFailed(message);
        return;
    }

    const UpdateManifest& manifest = *result.manifest;
    if (!UpdateVersionComparator::isUpdateAvailable(manifest, m_installed)) {
        if (userInitiated) Q_EMIT upToDate();
        return;
    }
    // The build is part of the key, for example "2.1 (40)", so "2.1 (41)" is announced again.
    const QString release = manifest.version + QStringLiteral(" (") + QString::number(manifest.build) + u')';
    const QString alertedKey = QString::fromLatin1(AppUpdatePreferences::lastAlertedReleaseKey);
    if (!userInitiated && m_preferences.stringValue(alertedKey, {}) == release) return;
    // Manual checks store the release too, which keeps later background checks quiet about it.
    m_preferences.setValue(alertedKey, release);
    Q_EMIT updateAvailable(manifest, userInitiated);
}

AppUpdateCoordinator::AppUpdateCoordinator(Preferences& preferences, AppUpdater* updater, QObject* parent)
    : QObject(parent), m_updater(updater)
{
    updater->setParent(this);
    // An absent or damaged value counts as on.
    updater->setAutomaticallyChecks(preferences.checkForUpdates());
    connect(updater, &AppUpdater::canCheckForUpdatesChanged, this, [this](bool canCheck) {
        if (canCheck == m_canCheckManually) return;
        m_canCheckManually = canCheck;
        Q_EMIT canCheckManuallyChanged(canCheck);
    });
    // Read directly, because the signal reports only changes and not the starting state.
    m_canCheckManually = updater->canCheckForUpdates();
}

void AppUpdateCoordinator::checkForUpdates()
{
    if (m_updater->canCheckForUpdates()) m_updater->checkForUpdates();
}

// This first background check is what sets the timer's schedule going.
void AppUpdateCoordinator::launchFinished()
{
    if (m_updater->automaticallyChecks()) m_updater->checkForUpdatesInBackground();
}

} // namespace tarvelo
