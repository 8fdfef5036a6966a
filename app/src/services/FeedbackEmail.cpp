/*
 * Sends a user's feedback as JSON to the configured host and reports one outcome through the
 * finished signal. FeedbackPayload gathers the message with application and system details, and
 * FeedbackService turns the host into https addresses. FeedbackSubmission posts the payload and
 * translates the answer into success or a FeedbackSubmissionError with text for the user. A
 * refused redirect, an oversized answer, the end of the reply and the time limit all lead to
 * finish(), where m_done lets the first outcome win.
 */
#include "services/FeedbackEmail.h"

#include <RivoraUpdate/TimeLimit.h>
#include <RivoraUpdate/UpdateManifestClient.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrlQuery>

#ifndef TARVELO_FEEDBACK_HOST
#define TARVELO_FEEDBACK_HOST ""
#endif

namespace tarvelo {

QString feedbackCategoryRawValue(FeedbackCategory category)
{
    return category == FeedbackCategory::bugReport ? QStringLiteral("bug") : QStringLiteral("suggestion");
}

FeedbackPayload FeedbackPayload::make(FeedbackCategory category, const QString& message)
{
    const rivora::InstalledAppVersion installed = rivora::InstalledAppVersion::current();
    // The values fill the struct by position. Swapping two of them would still compile, since they
    // are strings, so their order must follow the declaration.
    return FeedbackPayload{
        feedbackCategoryRawValue(category),
        message.trimmed(),
        QStringLiteral("linux"),
        installed.version.isEmpty() ? QStringLiteral("Unknown") : installed.version,
        installed.build > 0 ? QString::number(installed.build) : QStringLiteral("Unknown"),
        QSysInfo::prettyProductName(),
        QSysInfo::currentCpuArchitecture(),
    };
}

QByteArray FeedbackPayload::toJson() const
{
    // Written by hand so the members keep their order.
    const auto member = [](const char* key, const QString& value) {
        // Qt does the escaping on a one-member object, which is then cut open: {"v":"Hi"} loses
        // its first 5 characters and its last one, leaving "Hi" with its quotes. The key is
        // inserted unescaped, so it must be plain text.
        return QByteArray("\"") + key + "\":" +
               QJsonDocument(QJsonObject{{QStringLiteral("v"), value}})
                   .toJson(QJsonDocument::Compact)
                   .mid(5)
                   .chopped(1);
    };
    return "{" + member("category", category) + "," + member("message", message) + "," +
           member("source", source) + "," + member("app_version", appVersion) + "," +
           member("app_build", appBuild) + "," + member("system_version", systemVersion) + "," +
           member("architecture", architecture) + "}";
}

FeedbackSubmissionError::FeedbackSubmissionError(Case errorCase, const QString& message)
    : RivoraError(message), m_case(errorCase)
{
}

FeedbackSubmissionError FeedbackSubmissionError::rejected(const QString& message)
{
    return {Case::rejected, message};
}

FeedbackSubmissionError FeedbackSubmissionError::invalidServiceURL()
{
    return {Case::invalidServiceURL,
            QStringLiteral("Feedback is temporarily unavailable. Please try again later.")};
}

FeedbackSubmissionError FeedbackSubmissionError::invalidResponse()
{
    return {Case::invalidResponse,
            QStringLiteral("The server returned an unexpected response. Please try again.")};
}

FeedbackSubmissionError FeedbackSubmissionError::transport(const QString& description)
{
    // The user always gets words: an empty description is replaced by the fixed text.
    return {Case::transport,
            description.isEmpty() ? FeedbackService::transportFallbackMessage() : description};
}

namespace FeedbackService {

QString configuredHost()
{
    return QStringLiteral(TARVELO_FEEDBACK_HOST);
}

namespace {

// "https://" + `authority` + `path`, where the authority is a host name, an
// IPv4 address or a bracketed IPv6 address, optionally followed by ":" and a
// port from 1 to 65535 (the build files check the same form).
QUrl serviceUrl(const QString& authority, const QString& path)
{
    // The form leaves no room for a user name, a path or a query, so none can slip in through the
    // host setting.
    static const QRegularExpression form(
        QStringLiteral("\\A(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(?::([0-9]{1,5}))?\\z"));
    const QRegularExpressionMatch match = form.match(authority);
    // The empty URL returned here is invalid, which start() reports as invalidServiceURL.
    if (!match.hasMatch()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(match.captured(1), QUrl::StrictMode);
    if (match.hasCaptured(2)) {
        // At most five digits match, so toInt() cannot overflow; 0 and 99999 match the pattern but
        // fail the range check.
        const int port = match.captured(2).toInt();
        if (port < 1 || port > 65535) return {};
        url.setPort(port);
    }
    url.setPath(path);
    // A host that strict parsing refuses, though it matched the pattern, is left empty and caught
    // here.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

} // namespace

QUrl submissionEndpoint(const QString& host)
{
    return serviceUrl(host, QStringLiteral("/v1/feedback"));
}

QUrl feedbackPage(FeedbackCategory category, const QString& host)
{
    QUrl url = serviceUrl(host, QStringLiteral("/feedback"));
    // Stops before the query is added, so callers can rely on isValid() to tell whether there is a
    // page.
    if (!url.isValid()) return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("category"), feedbackCategoryRawValue(category));
    url.setQuery(query);
    return url;
}

QString unavailableMessage()
{
    return QStringLiteral("Feedback is not available in this build of Tarvelo.");
}

QString rejectedFallbackMessage()
{
    return QStringLiteral("Feedback could not be sent. Please try again.");
}

QString transportFallbackMessage()
{
    return QStringLiteral("Feedback could not be sent. Check your connection and try again.");
}

QString shownServerText(const QString& text)
{
    constexpr qsizetype limit = 300;
    // Line breaks and runs of spaces become single spaces before the length is measured, so the
    // server's layout does not reach the user.
    const QString simplified = text.simplified();
    if (simplified.size() <= limit) return simplified;
    // Cut at a character boundary, never inside a character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, simplified);
    // The limit counts UTF-16 units. If an emoji occupies units 299 and 300, position 300 lies
    // inside it and the cut moves back to 299. The ellipsis comes on top of the limit.
    finder.setPosition(limit);
    if (!finder.isAtBoundary()) finder.toPreviousBoundary();
    return simplified.left(finder.position()) + QStringLiteral("…");
}

} // namespace FeedbackService

FeedbackSubmission::FeedbackSubmission(QObject* parent) : QObject(parent) {}

FeedbackSubmission::~FeedbackSubmission()
{
    if (m_reply) {
        // abort() emits finished at once, which is connected to complete(). Setting the flag first
        // makes that call return, so no outcome is signalled from a half-destroyed object.
        m_done = true;
        m_reply->abort();
    }
}

void FeedbackSubmission::start(const FeedbackPayload& payload, const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty()) {
        // Deferred to the event loop, so the caller gets this error after start() has returned, by
        // the same signal as the others.
        QTimer::singleShot(0, this, [this] { finish(FeedbackSubmissionError::invalidServiceURL()); });
        return;
    }
    // Nothing of one submission is kept for the next: no cache, no cookies.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_network->setCookieJar(new QNetworkCookieJar);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // With this policy Qt holds each redirect until redirectAllowed() is emitted, which leaves the
    // decision to the handler below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    m_reply = m_network->post(request, payload.toJson());
    connect(m_reply, &QNetworkReply::redirected, this, [this, endpoint](const QUrl& target) {
        // Compared with the original endpoint, so a chain of redirects cannot drift away from it.
        // A step from https to http fails on the scheme and ends the submission.
        const QUrl next = endpoint.resolved(target);
        if (next.scheme() == endpoint.scheme() && next.host() == endpoint.host() &&
            next.port() == endpoint.port()) {
            Q_EMIT m_reply->redirectAllowed();
            return;
        }
        finish(FeedbackSubmissionError::invalidResponse());
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &FeedbackSubmission::readAnswer);
    connect(m_reply, &QNetworkReply::finished, this, &FeedbackSubmission::complete);
    // The whole exchange is bounded, not only a stall.
    new rivora::TimeLimit(
        std::chrono::milliseconds(m_timeout),
        [this] {
            finish(FeedbackSubmissionError::transport(
                tr("The feedback service did not answer within %1 seconds.")
                    .arg(timeoutMilliseconds / 1000)));
        },
        this);
}

void FeedbackSubmission::readAnswer()
{
    if (!m_reply || m_done) return;
    // Asks for one byte more than is allowed: an answer of exactly the maximum passes, and a
    // single extra byte is enough to reveal a larger one.
    const QByteArray chunk = m_reply->read(maximumAnswerBytes + 1 - m_answer.size());
    m_answer.append(chunk);
    if (m_answer.size() <= maximumAnswerBytes) return;
    // More than any answer the service gives: the status decides alone.
    m_tooLarge = true;
    // The partial text would be broken JSON, so it is dropped. The flag is already set when
    // complete() runs, which keeps it from reading or parsing further.
    m_answer.clear();
    complete();
}

// Reached when the reply finishes, or earlier from readAnswer() when the answer is too large; the
// status is known by then if the server spoke HTTP.
void FeedbackSubmission::complete()
{
    if (!m_reply || m_done) return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = m_reply->error();
        // Without a status, a connection problem gets Qt's description. An answer that was not
        // HTTP counts as an unexpected response, since the server was reached.
        if (error != QNetworkReply::NoError && !rivora::isNotHttpAnswer(error)) {
            finish(FeedbackSubmissionError::transport(m_reply->errorString()));
            return;
        }
        finish(FeedbackSubmissionError::invalidResponse());
        return;
    }
    const int code = status.toInt();
    // Any 2xx is a success; the body is not examined.
    if (code >= 200 && code <= 299) {
        finish(std::nullopt);
        return;
    }
    // Picks up bytes that arrived without being read yet, again with one byte of room to detect an
    // answer over the limit.
    if (!m_tooLarge) m_answer.append(m_reply->read(maximumAnswerBytes + 1 - m_answer.size()));
    QString error;
    if (!m_tooLarge && m_answer.size() <= maximumAnswerBytes) {
        // Text that is not JSON, or not an object, gives an empty object here, so a missing
        // "error" and a broken answer both end in the fixed text.
        const QJsonValue value = QJsonDocument::fromJson(m_answer).object().value(QStringLiteral("error"));
        if (value.isString()) error = FeedbackService::shownServerText(value.toString());
    }
    // A rejection without words (or with empty ones) gets the fixed text.
    finish(FeedbackSubmissionError::rejected(error.isEmpty() ? FeedbackService::rejectedFallbackMessage()
                                                             : error));
}

void FeedbackSubmission::finish(const std::optional<FeedbackSubmissionError>& error)
{
    if (m_done) return;
    m_done = true;
    if (m_reply) {
        // Disconnected before the abort, whose finished signal would otherwise call complete()
        // again.
        m_reply->disconnect(this);
        // Aborted once, here, when it is still running.
        if (m_reply->isRunning()) m_reply->abort();
        // This may run inside one of the reply's own signals, so the reply is deleted later from
        // the event loop.
        m_reply->deleteLater();
    }
    // Emitted last, with everything shut down; an empty optional means the feedback was taken.
    Q_EMIT finished(error);
}

} // namespace tarvelo
