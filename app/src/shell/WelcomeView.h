#pragma once

#include "shell/OpeningQueue.h"

#include <RivoraCore/RivoraProject.h>

#include <QAbstractButton>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvelo {

class ActivationCoordinator;
class AnalyticsConsentView;
class DocumentController;
struct TemplateGalleryEntry;
class PackageFileDialog;
class Preferences;

// Whether this run of the program has made its start-up decision (close the
// welcome window, reopen a recent project, or stay). Lives as long as the
// program; the welcome window sets it the first time it is shown.
struct LaunchSessionState {
    bool hasHandledStartup = false;
};

// One of the two large buttons of the welcome window.
class WelcomeActionCard final : public QAbstractButton {
    Q_OBJECT

public:
    WelcomeActionCard(const QString& title, const QString& detail, const QIcon& icon, const QColor& accent,
                      QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_detail;
    QColor m_accent;
    bool m_hovering = false;
};

// One line of the recent projects list: the project's name and its folder.
class RecentProjectRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit RecentProjectRow(const QUrl& url, QWidget* parent = nullptr);

    const QUrl& url() const { return m_url; }
    // The package name without its extension.
    QString projectName() const;
    // The folder holding the package, with the home folder written as "~".
    QString folderText() const;
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QUrl m_url;
    bool m_hovering = false;
};

// The welcome window's content: a brand sidebar and a column with the ways
// to start or open a project and the list of recent projects. Once per run
// it also decides at start-up whether to step aside or reopen a project.
class WelcomeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{920, 600};
    // Wait before the start-up decision, so that packages handed over on the
    // command line are open by then.
    static constexpr int startupDelayMilliseconds = 250;
    // Wait before asking the analytics question, so the window shows first.
    static constexpr std::chrono::milliseconds consentDelay{350};
    // Smallest width of the open-failure alert's text area.
    static constexpr int openFailureAlertWidth = 420;
    // The widest a name in that alert is shown; a wider one loses its middle.
    static constexpr int openFailureNameWidth = 340;

    // The window reports its milestones to `activation`, when there is one.
    WelcomeView(DocumentController& documents, Preferences& preferences, LaunchSessionState& launchSession,
                ActivationCoordinator* activation = nullptr, QWidget* parent = nullptr);
    ~WelcomeView() override;

    const QList<QUrl>& recentProjectURLs() const { return m_recentProjectURLs; }
    QList<RecentProjectRow*> recentRows() const;
    // The open-failure alert while it is shown.
    QMessageBox* errorAlert() const;
    // The start-up decision waits until `queue` has opened what it holds.
    void setOpeningQueue(OpeningQueue* queue) { m_openingQueue = queue; }

    // Recomputes the recent list off the GUI thread; `recentProjectsUpdated`
    // follows.
    void refreshRecentProjects();

public Q_SLOTS:
    void showNewProjectSheet();
    void chooseExistingProject();
    void openExample();
    // The template gallery over the window; a chosen entry opens as a new
    // document and the window steps aside.
    void showTemplateGallery();
    // Opens one package and steps aside, or shows why it could not be opened.
    void openProject(const QString& path);
    void createProject(const rivora::RivoraProject& project);
    // Shows "Couldn’t Open Project" with the message.
    void showOpenFailure(const QString& message);
    // Shows the failures in the open-failure alert: added to the one that is
    // up, or in a new one. The alert names a few of them, each shortened to
    // fit, and counts the rest.
    void showOpenFailures(const tarvelo::OpenFailures& failures);

Q_SIGNALS:
    // The view asks its window to close.
    void dismissRequested();
    void recentProjectsUpdated();
    // The start-up decision has been made (with the outcome in the windows).
    void startupHandled();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void openGalleryEntry(const TemplateGalleryEntry& entry);
    void startupTask();
    void handleStartup();
    void reopenFirstOf(QList<QUrl> urls);
    void setRecentProjects(const QList<QUrl>& urls);
    QWidget* makeBrandSidebar();
    QWidget* makeMainColumn();

    DocumentController& m_documents;
    Preferences& m_preferences;
    LaunchSessionState& m_launchSession;
    QPointer<ActivationCoordinator> m_activation;
    QList<QUrl> m_recentProjectURLs;
    quint64 m_recentRequest = 0;
    QPushButton* m_openOther = nullptr;
    QStackedWidget* m_recentStack = nullptr;
    QVBoxLayout* m_recentRows = nullptr;
    QPointer<QMessageBox> m_errorAlert;
    OpenFailures m_shownFailures;
    QPointer<OpeningQueue> m_openingQueue;
    QPointer<QDialog> m_sheet;
    QPointer<AnalyticsConsentView> m_consentSheet;
    bool m_consentWaits = false; // for another question to be answered
};

// The window around the welcome view, with the program's menus.
class WelcomeWindow final : public QMainWindow {
    Q_OBJECT

public:
    WelcomeWindow(DocumentController& documents, Preferences& preferences, LaunchSessionState& launchSession,
                  ActivationCoordinator* activation = nullptr, QWidget* parent = nullptr);

    WelcomeView& view() { return *m_view; }

Q_SIGNALS:
    // The window was closed, by the user or by its view.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WelcomeView* m_view;
};

} // namespace tarvelo
