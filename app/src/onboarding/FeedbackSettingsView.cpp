/*
 * Lets a user type feedback of a chosen type and sends it to the endpoint given at construction,
 * showing the outcome below the button. Typing goes through messageDidChange, which cuts overlong
 * text and clears an old outcome. A click goes through submit, which hands the text to a
 * FeedbackSubmission and waits for its finished signal. Both end in setState or updateControls, so
 * button, progress bar, counter and status line follow from m_state and the current text.
 * m_editing marks changes the form makes to the text itself, so that they are not taken for
 * typing.
 */
#include "onboarding/FeedbackSettingsView.h"

#include "theme/ShellStyle.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace tarvelo {

namespace {

// The label has no parent until a layout takes it. Plain text is set because QLabel otherwise
// guesses the format from the content.
QLabel* wrapped(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Steps from one grapheme boundary to the next until the finder returns -1. An "e" followed by a
// combining accent is two code units but one step, so it counts as 1; empty text gives 0.
int FeedbackSettingsView::perceivedLength(const QString& text)
{
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// After `count` steps the finder's position is a code unit offset, which is what left() needs. For
// "e", a combining accent and "x" with a count of 1 the position is 2, so the accent stays with
// its letter. Text with fewer characters than asked comes back whole, and a count of 0 gives an
// empty string.
QString FeedbackSettingsView::firstPerceived(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i)
        if (finder.toNextBoundary() == -1) return text;
    return text.left(finder.position());
}

FeedbackSettingsView::FeedbackSettingsView(QUrl endpoint, QWidget* parent)
    : QWidget(parent), m_endpoint(std::move(endpoint))
{
    setObjectName(QStringLiteral("feedbackForm"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(
        wrapped(tr("Found a bug or have an idea that would make your production workflow better?")));

    auto* categoryRow = new QHBoxLayout;
    categoryRow->setSpacing(0);
    m_categories = new QButtonGroup(this);
    const std::pair<FeedbackCategory, QString> categories[] = {
        {FeedbackCategory::bugReport, tr("Bug report")}, {FeedbackCategory::suggestion, tr("Suggestion")}};
    for (const auto& [category, title] : categories) {
        auto* button = new QPushButton(title);
        button->setCheckable(true);
        button->setObjectName(category == FeedbackCategory::bugReport ? QStringLiteral("bugReportCategory")
                                                                      : QStringLiteral("suggestionCategory"));
        button->setAccessibleName(tr("Feedback type: %1").arg(title));
        // The enum value serves as the button's id, which category() casts back.
        m_categories->addButton(button, int(category));
        categoryRow->addWidget(button);
    }
    // One type is checked from the start, since checkedId() would be -1 with none checked and
    // category() would cast that to an enum value.
    m_categories->button(int(FeedbackCategory::bugReport))->setChecked(true);
    auto* categoryWidget = new QWidget;
    // The buttons were added without a parent; installing the row on this widget gives them one.
    categoryWidget->setLayout(categoryRow);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    categoryWidget->setMaximumWidth(360);
    stack->addWidget(categoryWidget);

    m_message = new QPlainTextEdit;
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    m_message->setMinimumHeight(100);
    m_message->setMaximumHeight(150);
    m_message->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 7px; "
                       "padding: 6px; }"));
    // The handler uses the send button, progress bar, counter and status label, which are made
    // further down. Nothing may change the text before they exist.
    connect(m_message, &QPlainTextEdit::textChanged, this, &FeedbackSettingsView::messageDidChange);
    stack->addWidget(m_message);

    auto* sendRow = new QHBoxLayout;
    m_send = new QPushButton(tr("Send feedback"));
    m_send->setObjectName(QStringLiteral("sendFeedbackButton"));
    connect(m_send, &QPushButton::clicked, this, &FeedbackSettingsView::submit);
    sendRow->addWidget(m_send);
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as the progress of a submission is not known.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(60);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);
    sendRow->addWidget(m_progress);
    sendRow->addStretch(1);
    m_counter = ShellStyle::makeCaption(QString());
    m_counter->setObjectName(QStringLiteral("feedbackCounter"));
    m_counter->setWordWrap(false);
    QFont digits = m_counter->font();
    digits.setStyleHint(QFont::Monospace);
    m_counter->setFont(digits);
    sendRow->addWidget(m_counter);
    stack->addLayout(sendRow);

    m_status = wrapped(QString());
    m_status->setObjectName(QStringLiteral("feedbackStatus"));
    m_status->setVisible(false);
    stack->addWidget(m_status);

    auto* queue = ShellStyle::makeCaption(
        tr("Feedback goes directly to a private support queue. No email address is attached."));
    queue->setObjectName(QStringLiteral("feedbackQueueNote"));
    stack->addWidget(queue);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    stack->addWidget(rule);
    auto* details = new QVBoxLayout;
    details->setSpacing(8);
    details->addWidget(ShellStyle::makeSectionLabel(tr("Technical details")));
    details->addWidget(ShellStyle::makeCaption(tr(
        "The app sends only its version, the operating system version, and the processor architecture. Stage "
        "plots, filenames, account details, and other document content are never inspected or attached.")));
    stack->addLayout(details);

    if (!m_endpoint.isValid()) {
        // No service to send to: say so instead of offering a button that fails.
        queue->setText(FeedbackService::unavailableMessage());
        m_message->setEnabled(false);
    }
    // Sets the first counter text and leaves the button disabled, because an empty message is too
    // short.
    updateControls();
}

FeedbackCategory FeedbackSettingsView::category() const
{
    return FeedbackCategory(m_categories->checkedId());
}

// Spaces and line breaks at either end do not count here, though the counter includes them. Nine
// letters followed by three spaces show as 12 but cannot be sent, since only 9 remain after
// trimming. A submission under way also blocks a second one.
bool FeedbackSettingsView::canSubmit() const
{
    if (!m_endpoint.isValid() || m_state == SubmissionState::submitting) return false;
    const int length = perceivedLength(m_message->toPlainText().trimmed());
    return length >= minimumMessageLength && length <= maximumMessageLength;
}

void FeedbackSettingsView::messageDidChange()
{
    // setPlainText and clear emit textChanged at once, so this handler is entered again from
    // within the form's own edits and must leave them alone.
    if (m_editing) return;
    const QString text = m_message->toPlainText();
    if (perceivedLength(text) > maximumMessageLength) {
        // Cut at a character boundary, keeping the caret at the end.
        m_editing = true;
        m_message->setPlainText(firstPerceived(text, maximumMessageLength));
        m_message->moveCursor(QTextCursor::End);
        m_editing = false;
    }
    // Typing removes the outcome of the last submission. While one is under way the state has to
    // stay, or the button would be enabled again before the answer arrives.
    if (m_state != SubmissionState::submitting)
        setState(SubmissionState::idle);
    else
        updateControls();
}

void FeedbackSettingsView::submit()
{
    if (!canSubmit()) return;
    // The text is taken before sending starts. The field stays editable meanwhile, and what is
    // typed then is not part of this payload.
    const FeedbackPayload payload = FeedbackPayload::make(category(), m_message->toPlainText());
    setState(SubmissionState::submitting);
    auto* submission = new FeedbackSubmission(this);
    m_submission = submission;
    // Connected before start(), so that even an immediate result is received.
    connect(submission, &FeedbackSubmission::finished, this,
            [this, submission](const std::optional<FeedbackSubmissionError>& error) {
                // The object is still emitting its signal here, so it may only be deleted once
                // control is back in the event loop.
                submission->deleteLater();
                if (!error) {
                    // The guard keeps the clearing from being handled as typing; the setState call
                    // below refreshes the counter and button for the emptied field.
                    m_editing = true;
                    m_message->clear();
                    m_editing = false;
                    setState(SubmissionState::succeeded);
                } else {
                    setState(SubmissionState::failed, error->userMessage());
                }
            });
    submission->start(payload, m_endpoint);
}

// The one place where m_state changes. `failure` is used only for the failed state.
void FeedbackSettingsView::setState(SubmissionState state, const QString& failure)
{
    // Setting idle again, as each key press does, emits nothing. A failure is always announced,
    // since its text may differ from the one before.
    const bool changed = state != m_state || state == SubmissionState::failed;
    m_state = state;
    switch (state) {
    case SubmissionState::idle:
    case SubmissionState::submitting:
        m_status->setVisible(false);
        break;
    case SubmissionState::succeeded:
        m_status->setText(QStringLiteral("✔ ") + tr("Thank you — your feedback was sent."));
        m_status->setStyleSheet(QStringLiteral("color: #1f9d55;"));
        m_status->setVisible(true);
        break;
    case SubmissionState::failed:
        // The server's words are shown as plain text, never as markup.
        m_status->setText(QStringLiteral("⚠ ") + failure);
        m_status->setStyleSheet(QStringLiteral("color: #d0342c;"));
        m_status->setVisible(true);
        break;
    }
    updateControls();
    // Emitted last, so that a receiver finds the status line and controls already matching the new
    // state.
    if (changed) Q_EMIT submissionStateChanged();
}

void FeedbackSettingsView::updateControls()
{
    const bool submitting = m_state == SubmissionState::submitting;
    m_send->setText(submitting ? tr("Sending…") : tr("Send feedback"));
    m_send->setEnabled(canSubmit());
    m_progress->setVisible(submitting);
    // Counts the untrimmed text, the same measure by which messageDidChange cuts it.
    m_counter->setText(QString::number(perceivedLength(m_message->toPlainText())) + QStringLiteral("/4,000"));
}

} // namespace tarvelo
