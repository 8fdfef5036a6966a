#include <RivoraUpdate/UpdateManifestClient.h>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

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

// One request in flight: reports once, then deletes the reply.
struct PendingLoad {
    QPointer<QNetworkReply> reply;
    UpdateManifestClient::Completion completion;
    UpdateReleaseRules rules;
    std::exception_ptr refusal;
    bool finished = false;

    void refuse(std::exception_ptr error)
    {
        if (refusal) return;
        refusal = std::move(error);
        if (reply) reply->abort();
    }
};

} // namespace

UpdateManifestClientError::UpdateManifestClientError(Kind kind, int statusCode, const QString& detail)
    : RivoraError(clientMessage(kind, statusCode, detail)), m_kind(kind), m_statusCode(statusCode)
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

    QNetworkRequest request(m_manifestURL);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(m_timeoutMilliseconds);
    request.setRawHeader("Accept", "application/json");

    auto load = std::make_shared<PendingLoad>();
    load->completion = std::move(completion);
    load->rules = m_rules;
    load->reply = m_session->get(request);
    QNetworkReply* reply = load->reply;
    const bool startedSecure = m_manifestURL.scheme().compare(u"https", Qt::CaseInsensitive) == 0;

    QObject::connect(reply, &QNetworkReply::redirected, context, [load, startedSecure](const QUrl& target) {
        const bool secure = target.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        if (!isAcceptableAddress(target) || (startedSecure && !secure)) {
            load->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::insecureAddress)));
            return;
        }
        if (load->reply) Q_EMIT load->reply->redirectAllowed();
    });

    // The size limit holds while the body arrives: a declared length past it
    // or more bytes than it ends the transfer at once.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [load] {
        if (!load->reply) return;
        const QVariant status = load->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        const int code = status.toInt();
        // A redirect is judged by its target when it is followed.
        if (code >= 300 && code < 400 && load->reply->hasRawHeader("Location")) return;
        if (code < 200 || code > 299) {
            load->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::httpStatus, code)));
            return;
        }
        const QVariant length = load->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumManifestByteCount)
            load->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::responseTooLarge)));
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, context, [load](qint64 received, qint64) {
        if (received > maximumManifestByteCount)
            load->refuse(std::make_exception_ptr(UpdateManifestClientError(Kind::responseTooLarge)));
    });

    QObject::connect(reply, &QNetworkReply::finished, context, [load] {
        if (load->finished || !load->reply) return;
        load->finished = true;
        QNetworkReply* reply = load->reply;
        reply->deleteLater();

        UpdateManifestClient::Result result;
        try {
            if (load->refusal) std::rethrow_exception(load->refusal);
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid()) {
                if (reply->error() != QNetworkReply::NoError)
                    throw UpdateManifestClientError(Kind::transfer, 0, reply->errorString());
                throw UpdateManifestClientError(Kind::invalidResponse);
            }
            const int code = status.toInt();
            if (code < 200 || code > 299) throw UpdateManifestClientError(Kind::httpStatus, code);
            if (reply->error() != QNetworkReply::NoError)
                throw UpdateManifestClientError(Kind::transfer, 0, reply->errorString());
            const QByteArray body = reply->read(maximumManifestByteCount + 1);
            if (body.size() > maximumManifestByteCount || reply->bytesAvailable() > 0)
                throw UpdateManifestClientError(Kind::responseTooLarge);
            result.manifest = UpdateManifestDecoder::decode(body, load->rules);
        } catch (...) {
            result.error = std::current_exception();
        }
        load->completion(result);
    });
    // The reply dies with the context: a closed caller gets no late answer.
    QObject::connect(context, &QObject::destroyed, reply, [load] {
        load->finished = true;
        if (load->reply) {
            load->reply->abort();
            load->reply->deleteLater();
        }
    });
}

} // namespace rivora
