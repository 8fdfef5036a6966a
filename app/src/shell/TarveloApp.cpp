#include "shell/TarveloApp.h"

#include "assembly/EditorAssembly.h"
#include "editing/MemoryRelease.h"
#include "editing/PersonalSymbolLibrary.h"
#include "theme/FailureAlert.h"

#include "editing/Preferences.h"
#include "onboarding/FeedbackSettingsView.h"
#include "onboarding/LocalDiagnosticReport.h"
#include "services/ActivationCoordinator.h"
#include "shell/AppUpdater.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/OpeningQueue.h"
#include "shell/ProgramInstance.h"
#include "shell/RecoveryOffer.h"
#include "shell/SettingsView.h"
#include "shell/TarveloCommands.h"
#include "shell/WindowFrameFitter.h"
#include "theme/AppIdentity.h"

#include <RivoraCore/PerThread.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DSnapshot.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <iostream>

#include <unistd.h>

// The program's resources live in its static library, whose registration the
// linker would otherwise drop.
static void initProgramResources()
{
    Q_INIT_RESOURCE(tarvelo);
}

namespace tarvelo {

namespace {

Q_LOGGING_CATEGORY(endLog, "tarvelo.end", QtWarningMsg)

// Lets the settings decide how long the pointer rests before a tooltip shows.
class ToolTipDelayStyle final : public QProxyStyle {
public:
    explicit ToolTipDelayStyle(int delay) : m_delay(delay) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return m_delay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int m_delay;
};

} // namespace

ProgramSetup ProgramSetup::forUser()
{
    ProgramSetup setup;
    setup.preferences = std::make_unique<Preferences>();
    setup.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    setup.updateManifestURL = AppUpdater::configuredManifestURL();
    return setup;
}

namespace {

ProgramSetup setupWith(std::unique_ptr<Preferences> preferences, AnalyticsConfiguration analytics,
                       AnalyticsSender analyticsSender)
{
    // Settings of a test or a tool keep their data to themselves too, and
    // such a program asks no server about updates.
    ProgramSetup setup = preferences ? ProgramSetup{} : ProgramSetup::forUser();
    if (preferences) setup.preferences = std::move(preferences);
    setup.analytics = std::move(analytics);
    setup.analyticsSender = std::move(analyticsSender);
    return setup;
}

} // namespace

TarveloApp::TarveloApp(std::unique_ptr<Preferences> preferences, QObject* parent)
    : TarveloApp(setupWith(std::move(preferences), AnalyticsConfiguration::built(), {}), parent)
{
}

TarveloApp::TarveloApp(std::unique_ptr<Preferences> preferences, AnalyticsConfiguration analytics,
                       AnalyticsSender analyticsSender, QObject* parent)
    : TarveloApp(setupWith(std::move(preferences), std::move(analytics), std::move(analyticsSender)), parent)
{
}

TarveloApp::TarveloApp(ProgramSetup setup, QObject* parent)
    : QObject(parent), m_dataFolder(std::move(setup.dataFolder)),
      m_updateManifestURL(std::move(setup.updateManifestURL)),
      m_preferences(setup.preferences ? std::move(setup.preferences) : std::make_unique<Preferences>())
{
    rivora::returnFreedMemoryToTheSystem();
    if (m_dataFolder.isEmpty()) {
        m_ownDataFolder = std::make_unique<QTemporaryDir>();
        m_dataFolder = m_ownDataFolder->path();
    }
    m_activation = new ActivationCoordinator(*m_preferences, std::move(setup.analytics),
                                             std::move(setup.analyticsSender), this);
    m_documents = new DocumentController(*m_preferences, this);
    m_documents->setRecoveryFolder(rivora::DocumentRecovery::folderIn(m_dataFolder));
    connect(m_documents, &DocumentController::windowOpened, this, [this](DocumentWindow* window) {
        // One personal library serves every window, from the first one on.
        if (!m_library) m_library = std::make_unique<PersonalSymbolLibrary>(*m_preferences);
        assembleEditor(
            *window, *m_preferences,
            EditorParts{.inspector = true,
                        .symbolLibrary = m_library.get(),
                        .activation = m_activation,
                        .openProject = [documents = m_documents](const rivora::RivoraProject& project) {
                            documents->newDocument(project);
                        }});
        installCommands(*window, window);
    });
    connect(m_documents, &DocumentController::launchPlaceholderDismissed, this, &TarveloApp::showWelcome);
    installUpdates();
    m_welcome = new WelcomeWindow(*m_documents, *m_preferences, m_launchSession, m_activation);
    m_welcome->setAttribute(Qt::WA_DeleteOnClose, false);
    // Packages from the command line and from later starts: what cannot be
    // opened is told in one alert over the welcome window.
    m_opening = new OpeningQueue(*m_documents, this);
    m_welcome->view().setOpeningQueue(m_opening);
    connect(m_opening, &OpeningQueue::failed, this, [this](const OpenFailures& failures) {
        showWelcome();
        m_welcome->view().showOpenFailures(failures);
    });
    // The program lives as long as one of its windows is open: closing the
    // last document window brings the welcome window back, and closing the
    // welcome window with no document open ends the program.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        application->setQuitOnLastWindowClosed(false);
    connect(m_documents, &DocumentController::windowsChanged, this, [this] {
        if (m_isQuitting || !m_welcome || !m_documents->windows().isEmpty() || m_welcome->isVisible()) return;
        showWelcome();
    });
    // A package still being read counts as its window: it opens when read.
    // When it fails, the welcome window comes back to say so.
    connect(m_documents, &DocumentController::openingChanged, this, [this] {
        if (m_isQuitting || !m_welcome || m_documents->isOpening() || !m_documents->windows().isEmpty() ||
            m_welcome->isVisible())
            return;
        showWelcome();
    });
    connect(m_welcome, &WelcomeWindow::closed, this, [this] {
        if (m_isQuitting || !m_documents->windows().isEmpty() || m_documents->isOpening()) return;
        // After the close has finished.
        QTimer::singleShot(0, this, [this] {
            if (!m_isQuitting && m_documents->windows().isEmpty() && !m_documents->isOpening() &&
                !m_welcome->isVisible())
                quit();
        });
    });
    installCommands(*m_welcome, nullptr);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        TarveloCommands::installTextEntryKeyGuard(*application);
    // The menus carry Quit with its key; a window without menus (settings,
    // the 3D view, sheets) takes the key too when it first comes to the front.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused) return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == focused) giveQuitKey(*window);
    });
}

void TarveloApp::giveQuitKey(QWidget& window)
{
    static const QString name = QStringLiteral("quitKeyAction");
    const Qt::WindowType type = window.windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet) return;
    // Questions and file panels are answered first.
    if (qobject_cast<QMessageBox*>(&window) || qobject_cast<QFileDialog*>(&window)) return;
    if (commandsFor(window) || window.findChild<QAction*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* quitKey = new QAction(&window);
    quitKey->setObjectName(name);
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    quitKey->setShortcuts(keys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : keys);
    quitKey->setShortcutContext(Qt::WindowShortcut);
    window.addAction(quitKey);
    connect(quitKey, &QAction::triggered, this, &TarveloApp::quit);
}

TarveloApp::~TarveloApp()
{
    m_isQuitting = true;
    for (DocumentWindow* window : m_documents->windows())
        delete window;
    delete m_settings;
    delete m_welcome;
}

void TarveloApp::start(const QStringList& packagePaths)
{
    showWelcome();
    m_opening->enqueue(packagePaths);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        application->setStyle(new ToolTipDelayStyle(m_preferences->toolTipDelay()));
    // Unsaved changes that a crash or a kill left in this program's data
    // folder are looked for off the GUI thread and offered when found.
    m_recoveryOffer = new RecoveryOffer(*m_documents, rivora::DocumentRecovery::folderIn(m_dataFolder), this);
    connect(m_recoveryOffer, &RecoveryOffer::finished, m_recoveryOffer, &QObject::deleteLater);
    m_recoveryOffer->start();
    // Launching is done: the updater may look for a newer release.
    QTimer::singleShot(0, this, [this] { m_updates->launchFinished(); });
}

SettingsView* TarveloApp::settingsWindow() const
{
    return m_settings;
}

TarveloCommands* TarveloApp::commandsFor(const QWidget& window) const
{
    return window.findChild<TarveloCommands*>(QString(), Qt::FindDirectChildrenOnly);
}

rivora::RivoraProject TarveloApp::makeBlankProject(const Preferences& preferences)
{
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.stage.showGrid = preferences.showGridByDefault();
    project.exportSettings.paperSize =
        preferences.defaultPaperSizeIsLetter() ? rivora::PaperSize::letter : rivora::PaperSize::a4;
    return project;
}

void TarveloApp::setCanCheckForUpdates(bool canCheck)
{
    if (canCheck == m_canCheckForUpdates) return;
    m_canCheckForUpdates = canCheck;
    if (m_settings) m_settings->setCanCheckForUpdates(canCheck);
    Q_EMIT updateCheckAvailabilityChanged(canCheck);
}

void TarveloApp::showWelcome()
{
    if (m_welcome->isMinimized()) m_welcome->showNormal();
    if (!m_welcome->isVisible()) placeWindowOnScreen(*m_welcome, QApplication::activeWindow());
    m_welcome->show();
    m_welcome->raise();
    m_welcome->activateWindow();
}

void TarveloApp::openHandedOver(const QStringList& packagePaths)
{
    if (m_isQuitting) {
        m_handedOverDuringQuit += packagePaths;
        return;
    }
    if (packagePaths.isEmpty()) {
        showWelcome();
        return;
    }
    m_opening->enqueue(packagePaths);
}

void TarveloApp::newBlankProject()
{
    m_documents->newDocument(makeBlankProject(*m_preferences));
    m_activation->recordProjectCreated();
}

void TarveloApp::showSettings()
{
    if (!m_settings) {
        m_settings = new SettingsView(*m_preferences);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        m_settings->setWindowFlag(Qt::Window);
        m_settings->setCanCheckForUpdates(m_canCheckForUpdates);
        connect(m_settings, &SettingsView::checkForUpdatesRequested, this, &TarveloApp::checkForUpdates);
        connect(m_settings, &SettingsView::automaticUpdateChecksChanged, &m_updates->updater(),
                &AppUpdater::setAutomaticallyChecks);
        connectSettingsToActivation();
        m_settings->setFeedbackForm(new FeedbackSettingsView);
        connect(m_settings, &SettingsView::diagnosticReportRequested, m_settings,
                [this] { LocalDiagnosticReport::create(m_settings); });
    }
    if (!m_settings->isVisible()) placeWindowOnScreen(*m_settings, QApplication::activeWindow());
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

// The privacy pane's analytics switch and checklist reset act on the
// onboarding object and follow it.
void TarveloApp::connectSettingsToActivation()
{
    SettingsView* settings = m_settings;
    settings->setActivationAvailable(true);
    const auto show = [settings, activation = m_activation] {
        settings->setAnalyticsEnabled(activation->analyticsEnabled());
        settings->setCompletedChecklistSteps(activation->completedStepCount());
    };
    show();
    connect(settings, &SettingsView::analyticsEnabledToggled, m_activation,
            &ActivationCoordinator::setAnalyticsEnabled);
    connect(settings, &SettingsView::restartChecklistRequested, m_activation,
            &ActivationCoordinator::resetChecklist);
    connect(m_activation, &ActivationCoordinator::analyticsEnabledChanged, settings, show);
    connect(m_activation, &ActivationCoordinator::completedStepsChanged, settings, show);
}

void TarveloApp::showAbout(QWidget* parent)
{
    QMessageBox::about(
        parent, tr("About Tarvelo"),
        tr("<h3>Tarvelo %1</h3><p>Stage plots for bands, production managers and venue crews.</p>")
            .arg(QCoreApplication::applicationVersion()));
}

void TarveloApp::checkForUpdates()
{
    if (m_canCheckForUpdates) Q_EMIT updateCheckRequested();
}

void TarveloApp::installUpdates()
{
    m_updates =
        new AppUpdateCoordinator(*m_preferences, new AppUpdater(*m_preferences, m_updateManifestURL), this);
    setCanCheckForUpdates(m_updates->canCheckManually());
    connect(m_updates, &AppUpdateCoordinator::canCheckManuallyChanged, this,
            &TarveloApp::setCanCheckForUpdates);
    connect(this, &TarveloApp::updateCheckRequested, m_updates, &AppUpdateCoordinator::checkForUpdates);

    AppUpdater& updater = m_updates->updater();
    const auto parentWindow = [] { return QApplication::activeWindow(); };
    connect(&updater, &AppUpdater::updateAvailable, this,
            [parentWindow](const rivora::UpdateManifest& manifest, bool) {
                const QString link = manifest.downloadURL.toString(QUrl::FullyEncoded).toHtmlEscaped();
                QMessageBox box(
                    QMessageBox::Information, tr("A New Version Is Available"),
                    tr("Tarvelo %1 is available; you have %2.<br>Download it from <a href=\"%3\">%3</a>.")
                        .arg(manifest.version.toHtmlEscaped(),
                             rivora::InstalledAppVersion::current().version.toHtmlEscaped(), link),
                    QMessageBox::Ok, parentWindow());
                box.setTextFormat(Qt::RichText);
                box.setTextInteractionFlags(Qt::TextBrowserInteraction);
                box.exec();
            });
    connect(&updater, &AppUpdater::upToDate, this, [parentWindow] {
        QMessageBox::information(
            parentWindow(), tr("You’re Up to Date"),
            tr("Tarvelo %1 is the newest version.").arg(rivora::InstalledAppVersion::current().version));
    });
    connect(&updater, &AppUpdater::checkFailed, this, [parentWindow](const QString& message) {
        const std::unique_ptr<QMessageBox> box(
            makeFailureAlert(parentWindow(), tr("Couldn’t Check for Updates"), message));
        box->exec();
    });
}

bool TarveloApp::quit()
{
    if (m_isQuitting) return true;
    m_isQuitting = true;
    Q_EMIT quitStarted();
    // Projects handed over before the quit began whose windows are not
    // shown yet (waiting their turn, or still being read) open nowhere while
    // the quit asks: the start that handed them over has ended believing
    // them open, so they are never dropped. A project that came again for a
    // window already shown has it closed by the quit like any other.
    const QStringList unopened = m_opening->takeUnopened();
    QStringList notShown;
    for (const QString& path : unopened)
        if (!m_documents->windowForPath(path)) notShown.append(path);
    if (!m_documents->closeAll()) {
        m_isQuitting = false;
        Q_EMIT quitCancelled();
        m_opening->enqueue(unopened + std::exchange(m_handedOverDuringQuit, {}));
        return false;
    }
    m_handedOverDuringQuit = notShown + m_handedOverDuringQuit;
    if (m_settings) m_settings->close();
    m_welcome->close();
    Q_EMIT quitRequested();
    return true;
}

void TarveloApp::installCommands(QMainWindow& window, DocumentWindow* document)
{
    new TarveloCommands(*this, window, document);
}

int TarveloApp::run(int argc, char** argv)
{
    QApplication application(argc, argv);
    initProgramResources();
    QApplication::setOrganizationName(AppIdentity::organizationName);
    QApplication::setApplicationName(AppIdentity::applicationName);
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvelo"));
    // "0.1.0 (1)": --version and the About box name the build as well.
    QApplication::setApplicationVersion(rivora::InstalledAppVersion::current().displayName());
    QApplication::setDesktopFileName(AppIdentity::desktopFileName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarvelo/icons/tarvelo.svg")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvelo stage-plot editor"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("Project packages (.tarvelo) to open."),
                                 QStringLiteral("[project...]"));
    parser.process(application);
    // Absolute, as a program already running has another working folder.
    QStringList packagePaths;
    for (const QString& argument : parser.positionalArguments())
        packagePaths.append(QFileInfo(argument).absoluteFilePath());

    int result = 0;
    {
        ProgramSetup setup = ProgramSetup::forUser();
        ProgramInstance instance(ProgramInstance::defaultServerName(setup.preferences->fileName()));
        switch (instance.claim(packagePaths)) {
        case ProgramInstance::Role::handedOver:
            return 0;
        case ProgramInstance::Role::unanswered:
            qCritical("Tarvelo is already running but does not answer.");
            return 1;
        case ProgramInstance::Role::first:
        case ProgramInstance::Role::alone:
            break;
        }
        TarveloApp program(std::move(setup));
        QObject::connect(&program, &TarveloApp::quitRequested, &application, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        QObject::connect(&instance, &ProgramInstance::openRequested, &program, &TarveloApp::openHandedOver);
        // A start made while the program quits runs as the program itself.
        QObject::connect(&program, &TarveloApp::quitStarted, &instance, &ProgramInstance::stopListening);
        QObject::connect(&program, &TarveloApp::quitCancelled, &instance, &ProgramInstance::listenAgain);
        program.start(packagePaths);
        prepareEditorsInBackground();
        result = application.exec();
        // A start whose projects this program took just as its quit began
        // ended believing them open: they open in a program of their own.
        // The paths are absolute, so never taken for options.
        if (const QStringList left = program.takeHandedOverDuringQuit(); !left.isEmpty())
            ProgramInstance::startOnItsOwn(QCoreApplication::applicationFilePath(), left);
        finishAfterEventLoop();
    }
    // The program, its settings and the start's socket and lock are gone.
    return endProcess(result);
}

void TarveloApp::finishAfterEventLoop()
{
    // Whatever the 3D views and their exports still draw stops at its next
    // piece: nothing of it is wanted, and a last wait for the pool is short.
    if (rivora::Scene3DOffscreenRenderer* renderer = rivora::Stage3DSnapshot::sharedRenderer())
        renderer->end();
    // The windows a quit closed go now: what they free goes to the pool
    // ahead of any last wait for it. From there on nothing starts on the pool, and
    // what is freed later (a window still open) is freed on the spot.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    endReleasesInBackground();
}

int TarveloApp::endProcess(int result)
{
    const auto nothingBehind = [] {
        return rivora::WorkBehindTheWindow::underWay() == 0 && !rivora::threadsRunBelowThisOne();
    };
    if (nothingBehind()) {
        // The application object goes as usual: an export still drawing on
        // the pool finishes first, before the fonts go away. The pool's
        // threads run at the program's own priority; what they run by now
        // is nobody's (the recovery copies were written as their windows
        // closed), and it may start label passes behind the window.
        QThreadPool::globalInstance()->waitForDone();
        if (nothingBehind()) return result;
    }
    qCInfo(endLog, "Ended leaving %d pieces of work behind the window%s",
           rivora::WorkBehindTheWindow::underWay(),
           rivora::threadsRunBelowThisOne() ? ", and the threads running below the program's own priority"
                                            : "");
    // What is written to the standard streams is kept; nothing else of the
    // process's own end is wanted: the fonts and the display that the work
    // behind the window may still use go with the process. The threads
    // below the program's priority are ended first, so that the process's
    // memory is let go at the program's own priority rather than by the last
    // of them.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    rivora::endThreadsBelowThisOne();
    ::_exit(result);
}

} // namespace tarvelo
