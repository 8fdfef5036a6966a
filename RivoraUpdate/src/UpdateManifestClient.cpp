#include <RivoraUpdate/UpdateManifestClient.h>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>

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

// The most of an answer Qt holds for a check before it is moved into the body.
constexpr qint64 readWindowBytes = 64 * 1024;

// Redirects one check may follow; a longer chain is refused.
constexpr int maximumRedirectCount = 10;

bool isRedirectStatus(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// One check in flight, across the requests its redirects lead to. It reports
// once; each reply is deleted when it is done with.
struct PendingLoad : std::enable_shared_from_this<PendingLoad> {
    QNetworkAccessManager* session = nullptr;
    QPointer<QObject> context;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> deadline;
    UpdateManifestClient::Completion completion;
    UpdateReleaseRules rules;
    QSet<QUrl> visited;
    // The body of the current reply as it arrives, at most one byte past the limit.
    QByteArray body;
    bool startedSecure = false;
    bool finished = false;

    // Ends the check at once with the error. The reply is let go without
    // abort(): aborting sets an error of its own, and when the reply has an
    // error on its way already Qt refuses the second one. Deleting the reply
    // stops its transfer, and whatever it still had to report is dropped
    // with it.
    void refuse(std::exception_ptr error)
    {
        if (finished) return;
        dropReply();
        complete({std::nullopt, std::move(error)});
    }

    void dropReply()
    {
        QNetworkReply* current = reply;
        reply = nullptr;
        if (!current) return;
        // Only this check's own connections: the session keeps its own.
        if (context) QObject::disconnect(current, nullptr, context, nullptr);
        current->deleteLater();
    }

    void complete(UpdateManifestClient::Result result)
    {
        finished = true;
        if (deadline) deadline->deleteLater();
        completion(result);
    }

    void send(const QUrl& url);
    void take(QNetworkReply* from);
    void handleFinished(QNetworkReply* finishedReply);
    std::optional<QUrl> redirectTarget(QNetworkReply* finishedReply) const;
};

void PendingLoad::send(const QUrl& url)
{
    using Kind = UpdateManifestClientError::Kind;
    visited.insert(url.adjusted(QUrl::NormalizePathSegments));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed here, one request at a time, so that each
    // target is checked before anything is sent to it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    reply = session->get(request);
    body.clear();
    QNetworkReply* current = reply;
    // Every arrival is moved into the body at once, so Qt need hold no more
    // than a small window of the answer: a flood waits at the socket instead
    // of filling memory.
    current->setReadBufferSize(readWindowBytes);
    auto self = shared_from_this();

    // The size limit holds while the body arrives: a declared length past it,
    // or more bytes than it in any arrival, ends the transfer at once.
    QObject::connect(current, &QNetworkReply::metaDataChanged, context, [self, current] {
        const QVariant status = current->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        const int code = status.toInt();
        // A redirect is judged by its target once it has arrived.
        if (isRedirectStatus(code) && current->hasRawHeader("Location")) return;
        if (code < 200 || code > 299) {
            self->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::httpStatus, code)));
            return;
        }
        const QVariant length = current->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > UpdateManifestClient::maximumManifestByteCount)
            self->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::responseTooLarge)));
    });
    QObject::connect(current, &QNetworkReply::readyRead, context, [self, current] { self->take(current); });
    QObject::connect(current, &QNetworkReply::finished, context,
                     [self, current] { self->handleFinished(current); });
}

// Moves what has arrived into the body; past the limit the check ends.
void PendingLoad::take(QNetworkReply* from)
{
    using Kind = UpdateManifestClientError::Kind;
    if (finished || from != reply) return;
    body.append(from->read(UpdateManifestClient::maximumManifestByteCount + 1 - body.size()));
    if (body.size() > UpdateManifestClient::maximumManifestByteCount)
        refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::responseTooLarge)));
}

// The address a finished redirect response leads to, if it is one.
std::optional<QUrl> PendingLoad::redirectTarget(QNetworkReply* finishedReply) const
{
    const int code = finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isRedirectStatus(code) || !finishedReply->hasRawHeader("Location")) return std::nullopt;
    const QUrl location = QUrl::fromEncoded(finishedReply->rawHeader("Location").trimmed());
    return finishedReply->url().resolved(location);
}

void PendingLoad::handleFinished(QNetworkReply* finishedReply)
{
    using Kind = UpdateManifestClientError::Kind;
    if (finished || finishedReply != reply) return;
    finishedReply->deleteLater();
    reply = nullptr;

    UpdateManifestClient::Result result;
    try {
        if (finishedReply->error() == QNetworkReply::TimeoutError)
            throw UpdateManifestClientError(Kind::timedOut);
        const QVariant status = finishedReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            const QNetworkReply::NetworkError error = finishedReply->error();
            if (error != QNetworkReply::NoError && !isNotHttpAnswer(error))
                throw UpdateManifestClientError(Kind::transfer, 0, finishedReply->errorString());
            throw UpdateManifestClientError(Kind::invalidResponse);
        }
        if (const std::optional<QUrl> target = redirectTarget(finishedReply)) {
            const bool secure = target->scheme().compare(u"https", Qt::CaseInsensitive) == 0;
            if (!isAcceptableAddress(*target) || (startedSecure && !secure))
                throw UpdateManifestClientError(Kind::insecureAddress);
            if (visited.contains(target->adjusted(QUrl::NormalizePathSegments)))
                throw UpdateManifestClientError(Kind::redirectLoop);
            if (visited.size() > maximumRedirectCount)
                throw UpdateManifestClientError(Kind::tooManyRedirects);
            send(*target);
            return;
        }
        const int code = status.toInt();
        if (code < 200 || code > 299) throw UpdateManifestClientError(Kind::httpStatus, code);
        // A successful status whose body Qt cannot read as its headers
        // describe it (a compressed body that fails to decompress, which Qt
        // reports with an empty reason) is not an answer.
        if (finishedReply->error() == QNetworkReply::UnknownContentError)
            throw UpdateManifestClientError(Kind::invalidResponse);
        if (finishedReply->error() != QNetworkReply::NoError)
            throw UpdateManifestClientError(Kind::transfer, 0, finishedReply->errorString());
        body.append(finishedReply->read(UpdateManifestClient::maximumManifestByteCount + 1 - body.size()));
        if (body.size() > UpdateManifestClient::maximumManifestByteCount ||
            finishedReply->bytesAvailable() > 0)
            throw UpdateManifestClientError(Kind::responseTooLarge);
        result.manifest = UpdateManifestDecoder::decode(body, rules);
    } catch (...) {
        result.error = std::current_exception();
    }
    complete(result);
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

UpdateManifestClient::UpdateManifestClient(QUrl manifestURL, QNetworkAccessManager* session,
                                           UpdateReleaseRules rules)
    : m_manifestURL(std::move(manifestURL)), m_session(session), m_rules(std::move(rules))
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
    load->session = m_session;
    load->context = context;
    load->completion = std::move(completion);
    load->rules = m_rules;
    load->startedSecure = m_manifestURL.scheme().compare(u"https", Qt::CaseInsensitive) == 0;

    // The time limit bounds the whole check, redirects and a slow trickle of
    // bytes included, not only a stall between two packets.
    load->deadline = new QTimer(context);
    load->deadline->setSingleShot(true);
    QObject::connect(load->deadline, &QTimer::timeout, context, [load] {
        load->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::timedOut)));
    });
    load->deadline->start(m_timeoutMilliseconds);

    load->send(m_manifestURL);

    // The reply dies with the context: a closed caller gets no late answer.
    QObject::connect(context, &QObject::destroyed, m_session, [load] {
        if (load->finished) return;
        load->finished = true;
        load->dropReply();
    });
}

} // namespace rivora
