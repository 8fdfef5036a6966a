#pragma once

#include <RivoraUpdate/UpdateManifest.h>
#include <RivoraUpdate/UpdateManifestClient.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QTimer;

namespace tarvelo {

class Preferences;

// The program's own updater: it fetches the release manifest, checks it,
// compares it with this build and tells the user when a newer release exists
// and where to get it. It never downloads or runs anything. Automatic checks
// follow the daily schedule; a check the user asks for always answers.
class AppUpdater final : public QObject {
    Q_OBJECT

public:
    // The manifest address this build was configured with.
    static QUrl configuredManifestURL();

    AppUpdater(Preferences& preferences, QUrl manifestURL, QObject* parent = nullptr);
    ~AppUpdater() override;

    // Whether checks run on their own, once a day.
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    void setAutomaticallyChecks(bool enabled);

    // Whether a check can start now (none is under way).
    bool canCheckForUpdates() const { return m_canCheck; }

    // A check that reports only a release the user was not told about yet,
    // and only when the schedule says one is due.
    void checkForUpdatesInBackground();
    // A check the user asked for: it always reports its outcome.
    void checkForUpdates();

    // The clock the schedule reads; tests replace it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setInstalledVersion(const rivora::InstalledAppVersion& version) { m_installed = version; }
    void setReleaseRules(const rivora::UpdateReleaseRules& rules) { m_rules = rules; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    // A newer release exists; `userInitiated` tells whether the user asked.
    void updateAvailable(const rivora::UpdateManifest& manifest, bool userInitiated);
    // A check the user asked for found nothing newer.
    void upToDate();
    // A check the user asked for failed; background failures stay quiet.
    void checkFailed(const QString& message);

private:
    void start(bool userInitiated);
    void finish(const rivora::UpdateManifestClient::Result& result, bool userInitiated);
    void setCanCheck(bool canCheck);
    void scheduleNext();

    Preferences& m_preferences;
    QUrl m_manifestURL;
    QTimer* m_timer;
    std::function<QDateTime()> m_clock;
    rivora::InstalledAppVersion m_installed;
    rivora::UpdateReleaseRules m_rules;
    bool m_automaticallyChecks = true;
    bool m_canCheck = true;
    // Automatic checks keep a schedule once the first one has been asked for.
    bool m_isScheduling = false;
    std::unique_ptr<QObject> m_request;
};

// The program's one contact with its updater: starts it with the stored
// automatic-check setting and mirrors whether a manual check can run, for
// the "Check for Updates…" menu item and settings button.
class AppUpdateCoordinator final : public QObject {
    Q_OBJECT

public:
    AppUpdateCoordinator(Preferences& preferences, AppUpdater* updater, QObject* parent = nullptr);

    bool canCheckManually() const { return m_canCheckManually; }
    AppUpdater& updater() { return *m_updater; }

    // Starts a check the user asked for, when one can run.
    void checkForUpdates();
    // After launching: a background check when automatic checks are on.
    void launchFinished();

Q_SIGNALS:
    void canCheckManuallyChanged(bool canCheck);

private:
    AppUpdater* m_updater;
    bool m_canCheckManually = false;
};

} // namespace tarvelo
