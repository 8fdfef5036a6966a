#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tarvelo {

class Preferences;

// The settings window: grid, paper size and reopening for new documents and
// launches, automatic update checks, and the privacy controls. Every control
// writes its setting at once and follows changes made elsewhere.
//
// The update check and the privacy controls act through the objects that own
// those features; until one is attached (`setCanCheckForUpdates`,
// `setActivationAvailable`) their buttons stay disabled and the view only
// emits its requests.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{580, 460};

    explicit SettingsView(Preferences& preferences, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

    // Enables "Check for Updates…" while a check can start.
    void setCanCheckForUpdates(bool canCheck);
    // Enables the analytics toggle and the checklist reset.
    void setActivationAvailable(bool available);
    void setAnalyticsEnabled(bool enabled);
    void setCompletedChecklistSteps(int steps);
    // Places the feedback form in the Privacy tab.
    void setFeedbackForm(QWidget* form);

Q_SIGNALS:
    // The automatic-check setting was changed here (already stored).
    void automaticUpdateChecksChanged(bool enabled);
    void checkForUpdatesRequested();
    void analyticsEnabledToggled(bool enabled);
    void restartChecklistRequested();
    void diagnosticReportRequested();

private:
    QWidget* makeGeneralTab();
    QWidget* makeExportTab();
    QWidget* makePrivacyTab();
    void showPreferences();

    Preferences& m_preferences;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_showGrid = nullptr;
    QCheckBox* m_reopen = nullptr;
    QCheckBox* m_checkForUpdates = nullptr;
    QPushButton* m_checkNow = nullptr;
    QComboBox* m_paperSize = nullptr;
    QCheckBox* m_analytics = nullptr;
    QPushButton* m_restartChecklist = nullptr;
    QLabel* m_checklistProgress = nullptr;
    QPushButton* m_diagnosticReport = nullptr;
    QVBoxLayout* m_feedbackSlot = nullptr;
    QWidget* m_feedbackDivider = nullptr;
};

} // namespace tarvelo
