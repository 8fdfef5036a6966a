#pragma once

#include <RivoraCore/RivoraError.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvelo {

// What the feedback service is asked to file a message under.
enum class FeedbackCategory { bugReport, suggestion };

QString feedbackCategoryRawValue(FeedbackCategory category);

// The body of one submission: the category, the trimmed message and a few
// facts about the program and the machine, never document content.
struct FeedbackPayload {
    QString category;
    QString message;
    QString source;
    QString appVersion;
    QString appBuild;
    QString systemVersion;
    QString architecture;

    // This machine's values with the given category and message (trimmed).
    static FeedbackPayload make(FeedbackCategory category, const QString& message);
    // Compact JSON in field order.
    QByteArray toJson() const;

    bool operator==(const FeedbackPayload&) const = default;
};

// Why a submission failed, in words for the form.
class FeedbackSubmissionError : public rivora::RivoraError {
public:
    enum class Case { rejected, invalidServiceURL, invalidResponse, transport };

    static FeedbackSubmissionError rejected(const QString& message);
    static FeedbackSubmissionError invalidServiceURL();
    static FeedbackSubmissionError invalidResponse();
    static FeedbackSubmissionError transport(const QString& description);

    Case errorCase() const { return m_case; }

private:
    FeedbackSubmissionError(Case errorCase, const QString& message);
    Case m_case;
};

// Where feedback goes. The host is a build setting that ships empty: then
// there is no service, and the Help menu and the form say so.
namespace FeedbackService {

// The host set at build time, "host" or "host:port" (empty when feedback is
// not available).
QString configuredHost();
// "https://<host>[:<port>]/v1/feedback"; invalid for an empty host or one
// that is not of that form.
QUrl submissionEndpoint(const QString& host = configuredHost());
// "https://<host>[:<port>]/feedback?category=<raw value>"; invalid where the
// endpoint is.
QUrl feedbackPage(FeedbackCategory category, const QString& host = configuredHost());
// The text shown where feedback cannot be sent from this build.
QString unavailableMessage();

// The fixed texts of a rejected submission and of a failure without words.
QString rejectedFallbackMessage();
QString transportFallbackMessage();
// A server's words as the form shows them: plain text, at most about 300
// characters.
QString shownServerText(const QString& text);

} // namespace FeedbackService

// One submission: a POST of the payload to the endpoint with a network access
// of its own (no cache, no stored cookies), certificate checks on, redirects
// only within the endpoint's origin, at most 20 seconds, and at most 64 KiB of
// the answer read. `finished` reports once, on the thread that started it,
// with no error for a 2xx status.
class FeedbackSubmission final : public QObject {
    Q_OBJECT

public:
    static constexpr int timeoutMilliseconds = 20'000;
    static constexpr qint64 maximumAnswerBytes = 64 * 1024;

    explicit FeedbackSubmission(QObject* parent = nullptr);
    ~FeedbackSubmission() override;

    void start(const FeedbackPayload& payload, const QUrl& endpoint);
    // Shortens the bound on the whole exchange (tests).
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }

Q_SIGNALS:
    void finished(const std::optional<tarvelo::FeedbackSubmissionError>& error);

private:
    void readAnswer();
    void complete();
    void finish(const std::optional<FeedbackSubmissionError>& error);

    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_answer;
    int m_timeout = timeoutMilliseconds;
    bool m_tooLarge = false;
    bool m_done = false;
};

} // namespace tarvelo
