#pragma once

#include "services/ActivationCoordinator.h"
#include "shell/RecoveryOffer.h"
#include "shell/WelcomeView.h"

#include <RivoraCore/RivoraProject.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <utility>

namespace tarvelo {

class AppUpdateCoordinator;
class DocumentController;
class DocumentWindow;
class OpeningQueue;
class Preferences;
class PersonalSymbolLibrary;
class SettingsView;
class TarveloCommands;

// What a program is made with: whose settings and data it uses and where it
// reports usage milestones.
struct ProgramSetup {
    // The settings; the user's when none are given.
    std::unique_ptr<Preferences> preferences;
    // The data folder (recovery copies); a temporary one of the program's
    // own, removed with it, when empty.
    QString dataFolder;
    // Where the update check reads the newest release (empty: nowhere, so a
    // check fails at once).
    QUrl updateManifestURL;
    AnalyticsConfiguration analytics = AnalyticsConfiguration::built();
    AnalyticsSender analyticsSender;

    // The user's settings and data folder, the configured update address.
    static ProgramSetup forUser();
};

// The program: its settings, its documents and their windows, the welcome
// window and the settings window, for the whole run.
class TarveloApp final : public QObject {
    Q_OBJECT

public:
    explicit TarveloApp(ProgramSetup setup, QObject* parent = nullptr);
    // With the user's settings and data folder, or with the given settings
    // and a data folder of the program's own (tests).
    explicit TarveloApp(std::unique_ptr<Preferences> preferences = nullptr, QObject* parent = nullptr);
    // With the analytics service and the sender of usage milestones given (tests).
    TarveloApp(std::unique_ptr<Preferences> preferences, AnalyticsConfiguration analytics,
               AnalyticsSender analyticsSender, QObject* parent = nullptr);
    ~TarveloApp() override;

    // What follows the making of the program, for every program alike: shows
    // the welcome window and opens the packages named on the command line a
    // few at a time (those that cannot be opened are reported together over
    // the welcome window),
    // offers the unsaved changes that a crash left in the data folder, and
    // tells the updater that launching is done.
    void start(const QStringList& packagePaths = {});

    const QString& dataFolder() const { return m_dataFolder; }
    // The offer of recovered changes while it is under way.
    RecoveryOffer* recoveryOffer() const { return m_recoveryOffer; }

    Preferences& preferences() { return *m_preferences; }
    DocumentController& documents() { return *m_documents; }
    WelcomeWindow& welcomeWindow() { return *m_welcome; }
    LaunchSessionState& launchSession() { return m_launchSession; }
    // Onboarding and usage milestones, for every window of the run.
    ActivationCoordinator& activation() { return *m_activation; }
    // The settings window while it exists.
    SettingsView* settingsWindow() const;
    // The menus of a window of this program.
    TarveloCommands* commandsFor(const QWidget& window) const;

    // A blank project with the grid and paper size the settings give new
    // documents.
    static rivora::RivoraProject makeBlankProject(const Preferences& preferences);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    AppUpdateCoordinator& updates() { return *m_updates; }
    // Whether an update check can start now; set by whatever performs it.
    void setCanCheckForUpdates(bool canCheck);

    // The program's entry: makes the application object and runs it, or
    // hands the command line's projects to the program already running for
    // this user and display and ends.
    static int run(int argc, char** argv);
    // The program's end once its event loop has returned, before its own
    // objects go: the 3D drawing stops at its next piece, and the windows a
    // quit closed go, their recovery copies written.
    static void finishAfterEventLoop();
    // The process's end once the program's objects have gone, its documents
    // closed, locks let go and settings written: returns `result` for the
    // application object to go as usual, or, where work behind the window is
    // still under way or threads below the program's priority remain, ends
    // the process here with it. That work's results are nobody's, and a
    // machine busy with other programs may hardly run those threads:
    // waiting for them, or leaving the process's end to them, kept a quit
    // alive for a minute and more.
    static int endProcess(int result);

public Q_SLOTS:
    // Opens the welcome window, or brings it forward.
    void showWelcome();
    // Another start of the program handed over its projects: opens them a
    // few at a time (a project already open comes forward), or shows the
    // welcome window when it named none. Projects that come while a quit
    // asks about unsaved changes open only if the user cancels it.
    void openHandedOver(const QStringList& packagePaths);
    // Opens a new unsaved document made from `makeBlankProject`.
    void newBlankProject();
    void showSettings();
    void showAbout(QWidget* parent);
    void checkForUpdates();
    // Closes every window, asking about unsaved changes first, and ends the
    // program; false (and nothing closed further) when the user keeps a
    // document open.
    bool quit();
    // Projects handed over, before or during a quit that went on, whose
    // windows it left unshown.
    QStringList takeHandedOverDuringQuit() { return std::exchange(m_handedOverDuringQuit, {}); }

Q_SIGNALS:
    void updateCheckAvailabilityChanged(bool canCheck);
    void updateCheckRequested();
    // Every window has closed after `quit`; the entry ends the event loop.
    void quitRequested();
    // A quit begins: from here on the program takes no projects handed
    // over. Cancelled when the user keeps a document open.
    void quitStarted();
    void quitCancelled();

private:
    void installCommands(QMainWindow& window, DocumentWindow* document);
    // The Quit key for a window that shows no menus of its own.
    void giveQuitKey(QWidget& window);
    void installUpdates();
    void connectSettingsToActivation();

    std::unique_ptr<QTemporaryDir> m_ownDataFolder;
    QString m_dataFolder;
    QUrl m_updateManifestURL;
    QPointer<RecoveryOffer> m_recoveryOffer;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<PersonalSymbolLibrary> m_library;
    ActivationCoordinator* m_activation = nullptr;
    LaunchSessionState m_launchSession;
    DocumentController* m_documents = nullptr;
    OpeningQueue* m_opening = nullptr;
    QPointer<WelcomeWindow> m_welcome;
    QPointer<SettingsView> m_settings;
    bool m_canCheckForUpdates = false;
    bool m_isQuitting = false;
    // Handed over to a program that has begun to quit: opened here when the
    // quit is cancelled, by a start of their own when it goes on.
    QStringList m_handedOverDuringQuit;
    AppUpdateCoordinator* m_updates = nullptr;
};

} // namespace tarvelo
