/*
 * Builds the settings window, three tabs of fixed size, and keeps its controls in step with
 * Preferences. A change by the user goes to a Preferences setter, and Preferences::changed brings
 * showPreferences() to write the stored values back with signals blocked, which keeps the two from
 * calling each other in a circle. What Preferences does not handle here, such as analytics, the
 * checklist, update checks on demand and the diagnostic report, leaves as signals, and the owner
 * reports its state back through the public setters. The tabs must be built first, since those
 * functions use the controls made there.
 */
#include "shell/SettingsView.h"

#include "editing/Preferences.h"
#include "theme/ShellStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvelo {

namespace {

constexpr int totalChecklistSteps = 5;

// A tab's scrolling page with its stack of controls at the top left.
QScrollArea* makePage(QVBoxLayout*& stack, int spacing)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the width of the content the same whether or not a
    // tab needs scrolling.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    // Handed back through the reference for the caller to fill. The layout belongs to `content`,
    // and `content` to the scroll area, so the caller owns just the returned page.
    stack = new QVBoxLayout(content);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(spacing);
    stack->setAlignment(Qt::AlignTop);
    // Set after the layout is in place, as QScrollArea requires for the content to be sized and
    // shown properly.
    scroll->setWidget(content);
    return scroll;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The layout has no parent yet: the caller must add it to a page's stack, and the widgets already
// in it get their parent at that moment.
QVBoxLayout* group(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    return layout;
}

// The box starts unchecked and unconnected. Its real state is set later, by showPreferences() or
// setAnalyticsEnabled().
QCheckBox* toggle(const QString& text, const QString& objectName)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    return box;
}

} // namespace

SettingsView::SettingsView(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(tr("Settings"));
    setFixedSize(fixedSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    // The style's own icon is the fallback when the desktop's icon theme lacks the named one; the
    // other tabs do the same.
    m_tabs->addTab(makeGeneralTab(),
                   QIcon::fromTheme(QStringLiteral("preferences-system"),
                                    style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                   tr("General"));
    m_tabs->addTab(
        makeExportTab(),
        QIcon::fromTheme(QStringLiteral("document-send"), style()->standardIcon(QStyle::SP_ArrowUp)),
        tr("Export"));
    m_tabs->addTab(makePrivacyTab(),
                   QIcon::fromTheme(QStringLiteral("security-high"),
                                    style()->standardIcon(QStyle::SP_MessageBoxInformation)),
                   tr("Privacy"));
    layout->addWidget(m_tabs);

    // Fills the controls once by hand, because `changed` reports later changes and not the values
    // already stored.
    showPreferences();
    connect(&m_preferences, &Preferences::changed, this, &SettingsView::showPreferences);
    // Until the owner says otherwise, what depends on it stays disabled and the checklist reads
    // "0/5 steps complete".
    setCanCheckForUpdates(false);
    setActivationAvailable(false);
    setCompletedChecklistSteps(0);
}

QWidget* SettingsView::makeGeneralTab()
{
    QVBoxLayout* stack = nullptr;
    QScrollArea* page = makePage(stack, 18);

    QVBoxLayout* documents = group(10);
    documents->addWidget(ShellStyle::makeSectionLabel(tr("New documents")));
    m_showGrid = toggle(tr("Show the stage grid in new documents"), QStringLiteral("showGridToggle"));
    // `toggled` also fires when code changes the box, not just on a click, which is why
    // showPreferences() blocks signals.
    connect(m_showGrid, &QCheckBox::toggled, this,
            [this](bool on) { m_preferences.setShowGridByDefault(on); });
    documents->addWidget(m_showGrid);
    m_reopen = toggle(tr("Reopen the last project at launch"), QStringLiteral("reopenLastProjectToggle"));
    connect(m_reopen, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setReopenLastProject(on); });
    documents->addWidget(m_reopen);
    documents->addWidget(ShellStyle::makeCaption(
        tr("If the last project is unavailable, Tarvelo shows the Welcome window instead.")));
    stack->addLayout(documents);
    stack->addWidget(divider());

    QVBoxLayout* updates = group(10);
    updates->addWidget(ShellStyle::makeSectionLabel(tr("Updates")));
    m_checkForUpdates =
        toggle(tr("Automatically check for updates"), QStringLiteral("checkForUpdatesToggle"));
    connect(m_checkForUpdates, &QCheckBox::toggled, this, [this](bool on) {
        m_preferences.setCheckForUpdates(on);
        // Sends the value read back from Preferences rather than `on`, so listeners hear what is
        // in force after the setter has run.
        Q_EMIT automaticUpdateChecksChanged(m_preferences.checkForUpdates());
    });
    updates->addWidget(m_checkForUpdates);
    updates->addWidget(ShellStyle::makeCaption(
        tr("Tarvelo checks once a day whether a newer release is available and tells you where to get it. It "
           "never downloads or installs anything by itself.")));
    m_checkNow = new QPushButton(tr("Check for Updates…"));
    m_checkNow->setObjectName(QStringLiteral("checkForUpdatesButton"));
    m_checkNow->setToolTip(tr("Check now for a newer release of Tarvelo"));
    connect(m_checkNow, &QPushButton::clicked, this, &SettingsView::checkForUpdatesRequested);
    updates->addWidget(m_checkNow, 0, Qt::AlignLeft);
    stack->addLayout(updates);
    return page;
}

QWidget* SettingsView::makeExportTab()
{
    QVBoxLayout* stack = nullptr;
    QScrollArea* page = makePage(stack, 12);
    stack->addWidget(ShellStyle::makeSectionLabel(tr("Export defaults")));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Default paper size"));
    m_paperSize = new QComboBox;
    m_paperSize->setObjectName(QStringLiteral("paperSizePicker"));
    // The order matters: showPreferences() selects A4 as index 0 and US Letter as index 1. The
    // second argument is the value stored in Preferences, which stays the same when the visible
    // text is translated.
    m_paperSize->addItem(tr("A4"), QStringLiteral("a4"));
    m_paperSize->addItem(tr("US Letter"), QStringLiteral("letter"));
    label->setBuddy(m_paperSize);
    // Reads the item's data and not its index or text, so choosing US Letter stores "letter".
    connect(m_paperSize, &QComboBox::currentIndexChanged, this,
            [this] { m_preferences.setDefaultPaperSize(m_paperSize->currentData().toString()); });
    row->addWidget(label);
    row->addWidget(m_paperSize);
    // A layout has no maximum width of its own, so the row sits in a widget that can be limited.
    auto* rowWidget = new QWidget;
    rowWidget->setMaximumWidth(280);
    row->setContentsMargins(0, 0, 0, 0);
    rowWidget->setLayout(row);
    stack->addWidget(rowWidget);
    stack->addWidget(ShellStyle::makeCaption(tr(
        "Choose a stage-plot-only PDF, a PDF with the input list, or a PDF with all production data. Image "
        "exports always contain only the stage plot. CSV exports can be opened in spreadsheet "
        "applications.")));
    return page;
}

QWidget* SettingsView::makePrivacyTab()
{
    QVBoxLayout* stack = nullptr;
    QScrollArea* page = makePage(stack, 14);
    stack->addWidget(ShellStyle::makeSectionLabel(tr("Privacy")));
    auto* statement = new QLabel(
        tr("Stage documents are stored locally. Plots and production data are not synced to a server."));
    statement->setWordWrap(true);
    stack->addWidget(statement);
    m_analytics = toggle(tr("Share anonymous usage milestones"), QStringLiteral("analyticsToggle"));
    // Passed on as a signal without touching m_preferences; the owner keeps this choice and shows
    // it through setAnalyticsEnabled().
    connect(m_analytics, &QCheckBox::toggled, this, &SettingsView::analyticsEnabledToggled);
    stack->addWidget(m_analytics);
    stack->addWidget(ShellStyle::makeCaption(tr(
        "Optional analytics include only product milestones, such as opening a template, passing preflight "
        "or exporting. Plot content, notes, file names, e-mail addresses and account identifiers are never "
        "included.")));

    auto* checklist = new QHBoxLayout;
    m_restartChecklist = new QPushButton(tr("Restart Quick Start Checklist"));
    m_restartChecklist->setObjectName(QStringLiteral("restartChecklistButton"));
    m_restartChecklist->setToolTip(
        tr("Clear the local checklist without changing documents or analytics history"));
    connect(m_restartChecklist, &QPushButton::clicked, this, &SettingsView::restartChecklistRequested);
    checklist->addWidget(m_restartChecklist);
    checklist->addStretch(1);
    // Empty here; the constructor fills it through setCompletedChecklistSteps(0) once the tabs
    // exist.
    m_checklistProgress = ShellStyle::makeCaption(QString());
    m_checklistProgress->setObjectName(QStringLiteral("checklistProgress"));
    m_checklistProgress->setWordWrap(false);
    checklist->addWidget(m_checklistProgress);
    stack->addLayout(checklist);
    stack->addWidget(divider());
    // An empty layout that holds the place between the two dividers until setFeedbackForm() puts a
    // form in it.
    m_feedbackSlot = new QVBoxLayout;
    m_feedbackSlot->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_feedbackSlot);
    // Shown with the feedback form, so that no two rules meet.
    m_feedbackDivider = divider();
    m_feedbackDivider->setVisible(false);
    stack->addWidget(m_feedbackDivider);
    m_diagnosticReport = new QPushButton(tr("Create Local Diagnostic Report…"));
    m_diagnosticReport->setObjectName(QStringLiteral("diagnosticReportButton"));
    m_diagnosticReport->setToolTip(tr("Save a local diagnostic report without document or account data"));
    connect(m_diagnosticReport, &QPushButton::clicked, this, &SettingsView::diagnosticReportRequested);
    stack->addWidget(m_diagnosticReport, 0, Qt::AlignLeft);
    return page;
}

void SettingsView::showPreferences()
{
    // Setting a control emits the same signals as a click. Unblocked, each line below would write
    // to Preferences again, and the updates box would also announce a change nobody made. The
    // blockers last until the function returns.
    const QSignalBlocker gridBlocker(m_showGrid);
    const QSignalBlocker reopenBlocker(m_reopen);
    const QSignalBlocker updatesBlocker(m_checkForUpdates);
    const QSignalBlocker paperBlocker(m_paperSize);
    m_showGrid->setChecked(m_preferences.showGridByDefault());
    m_reopen->setChecked(m_preferences.reopenLastProject());
    m_checkForUpdates->setChecked(m_preferences.checkForUpdates());
    // The index follows the order in which makeExportTab() adds the sizes; reordering them there
    // means changing this line.
    m_paperSize->setCurrentIndex(m_preferences.defaultPaperSizeIsLetter() ? 1 : 0);
}

// Affects the button alone; the box for automatic checks stays usable.
void SettingsView::setCanCheckForUpdates(bool canCheck)
{
    m_checkNow->setEnabled(canCheck);
}

// Enabling and disabling leave the analytics box's check mark as it is.
void SettingsView::setActivationAvailable(bool available)
{
    m_analytics->setEnabled(available);
    m_restartChecklist->setEnabled(available);
}

void SettingsView::setAnalyticsEnabled(bool enabled)
{
    // Blocked so that showing the owner's state is not sent back to it as a choice by the user.
    const QSignalBlocker blocker(m_analytics);
    m_analytics->setChecked(enabled);
}

void SettingsView::setCompletedChecklistSteps(int steps)
{
    // With `steps` 3 the text is "3/5 steps complete". The number is shown as given, so the caller
    // keeps it between 0 and 5.
    m_checklistProgress->setText(tr("%1/%2 steps complete").arg(steps).arg(totalChecklistSteps));
}

// Takes over `form`, which must not be null, and replaces the one before it. The form already in
// the slot must not be passed again: it would be deleted before being added.
void SettingsView::setFeedbackForm(QWidget* form)
{
    // takeAt() hands the item to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here. The loop ends when the slot is empty and takeAt() returns
    // null.
    while (QLayoutItem* item = m_feedbackSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_feedbackSlot->addWidget(form);
    m_feedbackDivider->setVisible(true);
}

} // namespace tarvelo
