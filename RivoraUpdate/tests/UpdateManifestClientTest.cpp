#include <RivoraUpdate/UpdateManifestClient.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "ManifestFixtures.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rivora;

namespace {

const UpdateReleaseRules rules{.allowedDownloadHost = QStringLiteral("updates.example.org"),
                               .architecture = QStringLiteral("arm64"),
                               .packageExtension = QStringLiteral("dmg")};

QByteArray validManifest()
{
    return QJsonDocument(validManifestObject()).toJson(QJsonDocument::Compact);
}

// A one-shot HTTP server on 127.0.0.1. Each connection's request is recorded
// and answered by the handler, which writes raw bytes to the socket.
class LocalServer {
public:
    using Handler = std::function<void(QTcpSocket*, const QByteArray& request)>;

    explicit LocalServer(Handler handler) : m_handler(std::move(handler))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n") || buffer->isEmpty()) return;
                    requests.append(*buffer);
                    buffer->clear();
                    m_handler(socket, requests.last());
                });
            }
        });
    }

    QUrl url(const QString& path = QStringLiteral("/manifest.json")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    Handler m_handler;
};

void respond(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n" +
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
                  extraHeaders + "\r\n" + body);
    socket->disconnectFromHost();
}

UpdateManifestClient::Result load(const QUrl& url, int timeout = 5000)
{
    QNetworkAccessManager session;
    UpdateManifestClient client(url, &session, rules);
    client.setTimeout(timeout);
    QObject context;
    std::optional<UpdateManifestClient::Result> result;
    QEventLoop loop;
    client.loadManifest(&context, [&](const UpdateManifestClient::Result& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!result) loop.exec();
    EXPECT_TRUE(result) << "no answer";
    return result.value_or(UpdateManifestClient::Result{});
}

// "" for a manifest, otherwise the failure's message.
QString message(const UpdateManifestClient::Result& result)
{
    if (result.manifest) return {};
    try {
        std::rethrow_exception(result.error);
    } catch (const UpdateManifestClientError& error) {
        return error.userMessage();
    } catch (const UpdateManifestValidationError& error) {
        return error.userMessage();
    } catch (const UpdateManifestDecodingError&) {
        return QStringLiteral("decoding");
    }
    return QStringLiteral("unknown");
}

} // namespace

TEST(UpdateManifestClientTest, AsksForJsonAndReturnsAValidManifest)
{
    LocalServer server([](QTcpSocket* socket, const QByteArray&) { respond(socket, 200, validManifest()); });
    const UpdateManifestClient::Result result = load(server.url());
    ASSERT_TRUE(result.manifest);
    EXPECT_EQ(result.manifest->build, 57);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("GET /manifest.json "));
    EXPECT_TRUE(server.requests[0].toLower().contains("accept: application/json"));
}

TEST(UpdateManifestClientTest, RefusesUnsuccessfulAndOversizedResponses)
{
    const QByteArray limitBody(UpdateManifestClient::maximumManifestByteCount + 1, ' ');
    struct Case {
        const char* what;
        LocalServer::Handler handler;
        QString expected;
    };
    const Case cases[] = {
        {"500", [](QTcpSocket* s, const QByteArray&) { respond(s, 500, "oops"); },
         QStringLiteral("The update server returned HTTP status 500.")},
        {"404", [](QTcpSocket* s, const QByteArray&) { respond(s, 404, ""); },
         QStringLiteral("The update server returned HTTP status 404.")},
        {"304", [](QTcpSocket* s, const QByteArray&) { respond(s, 304, ""); },
         QStringLiteral("The update server returned HTTP status 304.")},
        {"declared length past the limit",
         [](QTcpSocket* s, const QByteArray&) {
             // Promises far more than it sends: the client must stop at the header.
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n{");
         },
         QStringLiteral("The update manifest is unexpectedly large.")},
        {"body past the limit without a length",
         [limitBody](QTcpSocket* s, const QByteArray&) {
             s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + limitBody);
             s->disconnectFromHost();
         },
         QStringLiteral("The update manifest is unexpectedly large.")},
        {"one byte past the limit",
         [limitBody](QTcpSocket* s, const QByteArray&) { respond(s, 200, limitBody); },
         QStringLiteral("The update manifest is unexpectedly large.")},
        {"exactly the limit is decoded",
         [limitBody](QTcpSocket* s, const QByteArray&) {
             respond(s, 200, limitBody.left(limitBody.size() - 1));
         },
         QStringLiteral("decoding")},
        {"invalid JSON", [](QTcpSocket* s, const QByteArray&) { respond(s, 200, "{not json"); },
         QStringLiteral("decoding")},
        {"valid JSON, invalid manifest",
         [](QTcpSocket* s, const QByteArray&) { respond(s, 200, validManifest().replace("arm64", "x86")); },
         QStringLiteral("The update manifest contains an invalid architecture.")},
        {"redirect to plain http elsewhere",
         [](QTcpSocket* s, const QByteArray&) {
             respond(s, 302, "", "Location: http://updates.example.org/manifest.json\r\n");
         },
         QStringLiteral("The update address must use https.")},
    };
    for (const Case& c : cases) {
        LocalServer server(c.handler);
        EXPECT_EQ(message(load(server.url())), c.expected) << c.what;
    }
}

TEST(UpdateManifestClientTest, FollowsARedirectOnTheSameMachine)
{
    LocalServer server([](QTcpSocket* socket, const QByteArray& request) {
        if (request.startsWith("GET /old "))
            respond(socket, 301, "", "Location: /manifest.json\r\n");
        else
            respond(socket, 200, validManifest());
    });
    EXPECT_EQ(message(load(server.url(QStringLiteral("/old")))), QString());
    EXPECT_EQ(server.requests.size(), 2);
}

TEST(UpdateManifestClientTest, TimesOutWhenTheServerIsSilent)
{
    LocalServer server([](QTcpSocket*, const QByteArray&) {});
    const UpdateManifestClient::Result result = load(server.url(), 300);
    EXPECT_FALSE(result.manifest);
    EXPECT_NE(message(result), QString());
}

TEST(UpdateManifestClientTest, RefusesAddressesThatAreNotHttps)
{
    for (const char* address :
         {"http://updates.example.org/manifest.json", "file:///etc/passwd", "ftp://x/y"}) {
        const UpdateManifestClient::Result result = load(QUrl(QString::fromUtf8(address)));
        EXPECT_EQ(message(result), QStringLiteral("The update address must use https.")) << address;
    }
}
