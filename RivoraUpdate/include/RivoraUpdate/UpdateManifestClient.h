#pragma once

#include <RivoraUpdate/UpdateManifest.h>

#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <exception>
#include <functional>
#include <stdexcept>

namespace rivora {

// Whether a request without an HTTP status failed because the server that was
// reached did not answer in HTTP: bytes that are not an HTTP response, or the
// connection closed without one (Qt reports unreadable bytes so). A server
// that cannot be reached, a time-out or a TLS failure is not such a failure
// and keeps its own description.
bool isNotHttpAnswer(QNetworkReply::NetworkError error);

// A response the client refuses before decoding it.
class UpdateManifestClientError : public UpdateError {
public:
    enum class Kind {
        httpStatus,
        invalidResponse,
        responseTooLarge,
        insecureAddress,
        timedOut,
        redirectLoop,
        tooManyRedirects,
        transfer
    };

    UpdateManifestClientError(Kind kind, int statusCode = 0, const QString& detail = {});
    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }

private:
    Kind m_kind;
    int m_statusCode;
};

// Fetches the update manifest with one GET request and hands back a manifest
// only after the decoder's checks. The address must be https, a redirect may
// not lead to plain http, and a body past the size limit is abandoned while it
// arrives, not after it has been read. The exchange is read here, on the
// caller's thread (see HttpExchange), so that the time limit ends all of it.
class UpdateManifestClient {
public:
    static constexpr qint64 maximumManifestByteCount = 262144;
    static constexpr int defaultTimeoutMilliseconds = 15000;

    // Exactly one of the two is set.
    struct Result {
        std::optional<UpdateManifest> manifest;
        std::exception_ptr error;
    };
    using Completion = std::function<void(const Result&)>;

    explicit UpdateManifestClient(QUrl manifestURL,
                                  UpdateReleaseRules rules = UpdateReleaseRules::configured());

    const QUrl& manifestURL() const { return m_manifestURL; }
    // How long the whole check may take, from the request to the last byte.
    void setTimeout(int milliseconds) { m_timeoutMilliseconds = milliseconds; }

    // Starts the request; `completion` runs once on the context's thread, unless
    // `context` is destroyed first (then the request is abandoned and its
    // connection closed). When the time limit is up the connection is closed
    // at once, whatever the server is still sending.
    void loadManifest(QObject* context, Completion completion) const;

private:
    QUrl m_manifestURL;
    UpdateReleaseRules m_rules;
    int m_timeoutMilliseconds = defaultTimeoutMilliseconds;
};

} // namespace rivora
