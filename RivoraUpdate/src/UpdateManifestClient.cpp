#include <RivoraUpdate/UpdateManifestClient.h>

#include <RivoraUpdate/HttpBodyDecoder.h>
#include <RivoraUpdate/HttpExchange.h>
#include <RivoraUpdate/TimeLimit.h>

#include <QHostAddress>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace rivora {

namespace {

QString clientMessage(UpdateManifestClientError::Kind kind, int statusCode, const QString& detail)
{
    using Kind = UpdateManifestClientError::Kind;
    switch (kind) {
    case Kind::httpStatus:
        return QStringLiteral("The update server returned HTTP status %1.").arg(statusCode);
    case Kind::invalidResponse:
        return QStringLiteral("The update server returned an invalid response.");
    case Kind::responseTooLarge:
        return QStringLiteral("The update manifest is unexpectedly large.");
    case Kind::insecureAddress:
        return QStringLiteral("The update address must use https.");
    case Kind::timedOut:
        return QStringLiteral("The update check timed out.");
    case Kind::redirectLoop:
        return QStringLiteral("The update server redirected the check in a loop.");
    case Kind::tooManyRedirects:
        return QStringLiteral("The update server redirected the check too many times.");
    case Kind::transfer:
        return detail;
    }
    return detail;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// https everywhere; plain http only to this machine's own loopback address,
// where nothing on the network can change the answer.
bool isAcceptableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || (scheme == u"http" && isLoopback(url)));
}

// The longest head of an answer (its status line and header fields).
constexpr qint64 headLimitBytes = 64 * 1024;

// Redirects one check may follow; a longer chain is refused.
constexpr int maximumRedirectCount = 10;

bool isRedirectStatus(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// One check in flight, across the requests its redirects lead to. It reports
// once; each exchange is closed when it is done with, and dies with the
// caller's context.
struct PendingLoad : std::enable_shared_from_this<PendingLoad> {
    QPointer<QObject> context;
    QPointer<HttpExchange> exchange;
    QPointer<TimeLimit> deadline;
    UpdateManifestClient::Completion completion;
    UpdateReleaseRules rules;
    QSet<QUrl> visited;
    // The body of the current answer as it arrives, at most one byte past the limit.
    std::unique_ptr<HttpBodyDecoder> body;
    bool headArrived = false;
    bool startedSecure = false;
    bool finished = false;

    // Ends the check at once with the error: the connection is closed here.
    void refuse(std::exception_ptr error)
    {
        if (finished) return;
        dropExchange();
        complete({std::nullopt, std::move(error)});
    }

    void dropExchange()
    {
        HttpExchange* current = exchange;
        exchange = nullptr;
        if (!current) return;
        current->close();
        current->deleteLater();
    }

    void complete(UpdateManifestClient::Result result)
    {
        finished = true;
        if (deadline) deadline->deleteLater();
        completion(result);
    }

    void send(const QUrl& url);
    void handleHead(const HttpHead& head);
    void take(const QByteArray& bytes);
    void handleEnd();
    void handleFailure(HttpExchange::Failure failure, const QString& detail);
    void follow(const HttpHead& head);
};

void PendingLoad::send(const QUrl& url)
{
    visited.insert(url.adjusted(QUrl::NormalizePathSegments));
    body.reset();
    headArrived = false;
    auto self = shared_from_this();
    HttpExchange::Handlers handlers;
    handlers.head = [self](const HttpHead& head) { self->handleHead(head); };
    handlers.body = [self](const QByteArray& bytes) { self->take(bytes); };
    handlers.end = [self] { self->handleEnd(); };
    handlers.failure = [self](HttpExchange::Failure failure, const QString& detail) {
        self->handleFailure(failure, detail);
    };
    // Redirects are followed here, one request at a time, so that each
    // target is checked before anything is sent to it.
    exchange = new HttpExchange(
        {"GET", url, {{"Accept", "application/json"}, {"Accept-Encoding", "gzip, deflate"}}, {}},
        headLimitBytes, std::move(handlers), context);
}

// The status and the declared length are judged as soon as the head is in:
// a length past the limit ends the transfer before its body.
void PendingLoad::handleHead(const HttpHead& head)
{
    using Kind = UpdateManifestClientError::Kind;
    headArrived = true;
    const int code = head.status;
    if (isRedirectStatus(code) && head.hasField("location")) {
        follow(head);
        return;
    }
    // Every final answer outside 2xx, a 1xx one included, is the server's
    // answer to the check.
    if (code < 200 || code > 299) {
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::httpStatus, code)));
        return;
    }
    if (head.contentLength.value_or(0) > UpdateManifestClient::maximumManifestByteCount) {
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::responseTooLarge)));
        return;
    }
    const QByteArray encoding = head.field("content-encoding");
    if (!HttpBodyDecoder::readsCoding(encoding)) {
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::invalidResponse)));
        return;
    }
    body = std::make_unique<HttpBodyDecoder>(encoding, UpdateManifestClient::maximumManifestByteCount);
}

// The address a redirect leads to is checked before it is asked.
void PendingLoad::follow(const HttpHead& head)
{
    using Kind = UpdateManifestClientError::Kind;
    const QUrl location = QUrl::fromEncoded(head.field("location"));
    const QUrl target = exchange->url().resolved(location);
    dropExchange();
    const bool secure = target.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (!isAcceptableAddress(target) || (startedSecure && !secure))
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::insecureAddress)));
    else if (visited.contains(target.adjusted(QUrl::NormalizePathSegments)))
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::redirectLoop)));
    else if (visited.size() > maximumRedirectCount)
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::tooManyRedirects)));
    else
        send(target);
}

// Moves what has arrived into the body; past the limit the check ends. A
// body that fails to decompress is not an answer.
void PendingLoad::take(const QByteArray& bytes)
{
    using Kind = UpdateManifestClientError::Kind;
    if (finished || !body) return;
    switch (body->take(bytes)) {
    case HttpBodyDecoder::Result::reading:
        break;
    case HttpBodyDecoder::Result::tooLarge:
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::responseTooLarge)));
        break;
    case HttpBodyDecoder::Result::invalid:
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::invalidResponse)));
        break;
    }
}

void PendingLoad::handleEnd()
{
    using Kind = UpdateManifestClientError::Kind;
    if (finished) return;
    dropExchange();
    UpdateManifestClient::Result result;
    try {
        if (!body || !body->isComplete()) throw UpdateManifestClientError(Kind::invalidResponse);
        result.manifest = UpdateManifestDecoder::decode(body->body(), rules);
    } catch (...) {
        result.error = std::current_exception();
    }
    complete(result);
}

void PendingLoad::handleFailure(HttpExchange::Failure failure, const QString& detail)
{
    using Kind = UpdateManifestClientError::Kind;
    using Failure = HttpExchange::Failure;
    // A server that was reached but did not answer in HTTP, or closed the
    // connection before its head, gave no answer; one that cannot be reached
    // or broke off a body keeps its own description.
    if (failure == Failure::connection || (failure == Failure::ended && headArrived))
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::transfer, 0, detail)));
    else
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::invalidResponse)));
}

} // namespace

bool isNotHttpAnswer(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

UpdateManifestClientError::UpdateManifestClientError(Kind kind, int statusCode, const QString& detail)
    : UpdateError(clientMessage(kind, statusCode, detail)), m_kind(kind), m_statusCode(statusCode)
{
}

UpdateManifestClient::UpdateManifestClient(QUrl manifestURL, UpdateReleaseRules rules)
    : m_manifestURL(std::move(manifestURL)), m_rules(std::move(rules))
{
}

void UpdateManifestClient::loadManifest(QObject* context, Completion completion) const
{
    using Kind = UpdateManifestClientError::Kind;
    if (!isAcceptableAddress(m_manifestURL)) {
        completion({std::nullopt, std::make_exception_ptr(UpdateManifestClientError(Kind::insecureAddress))});
        return;
    }

    auto load = std::make_shared<PendingLoad>();
    load->context = context;
    load->completion = std::move(completion);
    load->rules = m_rules;
    load->startedSecure = m_manifestURL.scheme().compare(u"https", Qt::CaseInsensitive) == 0;

    // The time limit bounds the whole check, redirects and a slow trickle of
    // bytes included, not only a stall between two packets.
    load->deadline = new TimeLimit(
        std::chrono::milliseconds(m_timeoutMilliseconds),
        [load] { load->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::timedOut))); },
        context);

    load->send(m_manifestURL);

    // The exchange and the time limit die with the context: a closed caller
    // gets no late answer.
}

} // namespace rivora
