#pragma once

#include "services/ActivationCoordinator.h"
#include "shell/WelcomeView.h"

#include <RivoraCore/RivoraProject.h>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace tarvelo {

class AppUpdateCoordinator;
class DocumentController;
class DocumentWindow;
class Preferences;
class PersonalSymbolLibrary;
class SettingsView;
class TarveloCommands;

// The program: its settings, its documents and their windows, the welcome
// window and the settings window, for the whole run.
class TarveloApp final : public QObject {
    Q_OBJECT

public:
    // With the user's settings, or with the given ones (tests).
    explicit TarveloApp(std::unique_ptr<Preferences> preferences = nullptr, QObject* parent = nullptr);
    // With the analytics service and the sender of usage milestones given (tests).
    TarveloApp(std::unique_ptr<Preferences> preferences, AnalyticsConfiguration analytics,
               AnalyticsSender analyticsSender, QObject* parent = nullptr);
    ~TarveloApp() override;

    // Shows the welcome window and opens the packages named on the command
    // line; one that cannot be opened is reported over the welcome window.
    void start(const QStringList& packagePaths = {});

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

public Q_SLOTS:
    // Opens the welcome window, or brings it forward.
    void showWelcome();
    // Another start of the program handed over its projects: opens them (a
    // project already open comes forward), or shows the welcome window when
    // it named none.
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

Q_SIGNALS:
    void updateCheckAvailabilityChanged(bool canCheck);
    void updateCheckRequested();
    // Every window has closed after `quit`; the entry ends the event loop.
    void quitRequested();

private:
    void installCommands(QMainWindow& window, DocumentWindow* document);
    // The Quit key for a window that shows no menus of its own.
    void giveQuitKey(QWidget& window);
    void installUpdates();
    void connectSettingsToActivation();

    bool m_offersRecovery = false;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<PersonalSymbolLibrary> m_library;
    ActivationCoordinator* m_activation = nullptr;
    LaunchSessionState m_launchSession;
    DocumentController* m_documents = nullptr;
    QPointer<WelcomeWindow> m_welcome;
    QPointer<SettingsView> m_settings;
    bool m_canCheckForUpdates = false;
    bool m_isQuitting = false;
    AppUpdateCoordinator* m_updates = nullptr;
};

} // namespace tarvelo
