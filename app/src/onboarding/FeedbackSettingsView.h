#pragma once

#include "services/FeedbackEmail.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tarvelo {

// The feedback form of the settings window: a category, a message of 10 to
// 4,000 characters (counted as a reader sees them) and a send button, with
// the outcome shown in place. Sends to `endpoint`; with no endpoint (a build
// without a feedback service) it says that feedback is not available and
// cannot send.
class FeedbackSettingsView final : public QWidget {
    Q_OBJECT

public:
    enum class SubmissionState { idle, submitting, succeeded, failed };

    static constexpr int minimumMessageLength = 10;
    static constexpr int maximumMessageLength = 4000;

    explicit FeedbackSettingsView(QUrl endpoint = FeedbackService::submissionEndpoint(),
                                  QWidget* parent = nullptr);

    SubmissionState submissionState() const { return m_state; }
    FeedbackCategory category() const;
    bool canSubmit() const;

    // Characters as a reader counts them (a flag or an accented letter made
    // of several code points is one).
    static int perceivedLength(const QString& text);
    // The first `count` perceived characters of the text.
    static QString firstPerceived(const QString& text, int count);

Q_SIGNALS:
    void submissionStateChanged();

private:
    void messageDidChange();
    void submit();
    void setState(SubmissionState state, const QString& failure = {});
    void updateControls();

    QUrl m_endpoint;
    SubmissionState m_state = SubmissionState::idle;
    QButtonGroup* m_categories = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QPushButton* m_send = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_status = nullptr;
    QPointer<FeedbackSubmission> m_submission;
    bool m_editing = false;
};

} // namespace tarvelo
