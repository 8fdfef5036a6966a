/*
 * Runs an UpdateManifestClient against HTTP servers on the same machine and checks which answers
 * it accepts, what text each refusal carries and how soon a check ends. A typical test fills a
 * table of raw answers, starts a LocalServer or a HostileHttpServer for each row, fetches through
 * load() and compares message() of the result with the expected text. load() turns the client's
 * callback into a blocking call by running an event loop, and LocalServer is served by that same
 * loop, so it can answer only while load() runs. The server must therefore be listening before
 * load() is called and must outlive it.
 */
#include <RivoraUpdate/UpdateManifestClient.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "ManifestFixtures.h"
#include "QtPrinting.h"

#include <TarveloTestSupport/CoarseTimerPhase.h>
#include <TarveloTestSupport/HostileHttpServer.h>
#include <TarveloTestSupport/LocalTlsServer.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace rivora;

namespace {

// These values match validManifestObject(): its architecture, the host of its downloadURL and the
// .dmg ending. Change one side alone and the tests that expect a readable manifest fail.
const UpdateReleaseRules rules{.allowedDownloadHost = QStringLiteral("updates.example.org"),
                               .architecture = QStringLiteral("arm64"),
                               .packageExtension = QStringLiteral("dmg")};

// The bytes that the servers send as a good body. They hold "arm64" once, which lets a test break
// just the architecture with a plain replace().
QByteArray validManifest()
{
    return QJsonDocument(validManifestObject()).toJson(QJsonDocument::Compact);
}

// A one-shot HTTP server on 127.0.0.1 (https when `secure`). Each
// connection's request is recorded and answered by the handler, which writes
// raw bytes to the socket.
class LocalServer {
public:
    using Handler = std::function<void(QTcpSocket*, const QByteArray& request)>;

    // Listens as soon as it is built, on a port the system picks, so servers in different tests do
    // not compete for a fixed one. LocalTlsServer stands in for the plain QTcpServer behind the
    // same pointer, and the rest of the class does not care which it is.
    explicit LocalServer(Handler handler, bool secure = false)
        : m_server(secure ? std::make_unique<rivora::testing::LocalTlsServer>()
                          : std::make_unique<QTcpServer>()),
          m_handler(std::move(handler)), m_secure(secure)
    {
        // Done before listening, so that it is in place before any client can connect.
        if (secure) rivora::testing::trustLocalTlsCertificate();
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
        QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left. The sockets stay children of the server and go with
            // it, which also ends connections that a handler left open.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the lambda below for as long
                // as the socket's connection to it exists.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A request may arrive in pieces, so nothing is recorded until the blank line
                    // that ends its header has come. The requests here are GETs, for which that is
                    // the whole request.
                    if (!buffer->contains("\r\n\r\n") || buffer->isEmpty()) return;
                    requests.append(*buffer);
                    // Emptied before the handler runs, so that a second request on a kept-alive
                    // connection starts afresh. The recorded copy in requests is unaffected.
                    buffer->clear();
                    m_handler(socket, requests.last());
                });
            }
        });
    }

    QUrl url(const QString& path = QStringLiteral("/manifest.json")) const
    {
        // The port exists only once the constructor has called listen(). The path is put in last,
        // so that a percent sign with a digit in it is not taken for a place marker.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_secure ? u"https" : u"http")
                        .arg(m_server->serverPort())
                        .arg(path));
    }

    // One entry per request, in order of arrival and across all connections. Tests use its size to
    // count redirect hops and to show that nothing was asked twice.
    QList<QByteArray> requests;

private:
    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    bool m_secure;
};

// Writes a complete answer framed by Content-Length and then closes. Each field in extraHeaders
// must end with its own "\r\n", because the blank line that ends the header is added straight
// after it: "Location: /b\r\n" is right, and without the line break the header would never end.
void respond(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n" +
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
                  extraHeaders + "\r\n" + body);
    // Bytes still waiting are sent before the socket closes, so the body is not cut off.
    socket->disconnectFromHost();
}

// Runs one whole check and returns its result. The client, the context and the loop live only
// inside this call, so by the time it returns the client has been destroyed; tests that look for
// closed connections rely on that.
UpdateManifestClient::Result load(const QUrl& url, int timeout = 5000)
{
    UpdateManifestClient client(url, rules);
    client.setTimeout(timeout);
    QObject context;
    std::optional<UpdateManifestClient::Result> result;
    QEventLoop loop;
    // The callback writes to locals by reference. That holds because this function does not return
    // before the loop has ended.
    client.loadManifest(&context, [&](const UpdateManifestClient::Result& r) {
        result = r;
        loop.quit();
    });
    // A last resort in case the callback never comes. It must stay longer than the longest timeout
    // a test passes, 15000 ms, or it would cut in before the client's own limit. The loop is its
    // context, so a leftover timer does nothing once load() has returned.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // If the callback has already run, its quit() came before the loop started and had no effect;
    // starting the loop now would wait the full 20 seconds.
    if (!result) loop.exec();
    EXPECT_TRUE(result) << "no answer";
    // With no answer the test has already failed above. The empty result makes message() say "no
    // answer" instead of crashing on an empty optional.
    return result.value_or(UpdateManifestClient::Result{});
}

// Collects what Qt reports while it lives, and passes it on.
class QtMessages {
public:
    // The handler in force before is kept in a static, so only one object may live at a time: a
    // second would store record() as its own predecessor, and record() would call itself without
    // end.
    QtMessages() { previous = qInstallMessageHandler(&QtMessages::record); }
    ~QtMessages() { qInstallMessageHandler(previous); }

    static QStringList& collected()
    {
        // Shared by all objects and not emptied by the constructor, so a test clears it before
        // each case.
        static QStringList messages;
        return messages;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        collected().append(text);
        if (previous) previous(type, context, text);
    }
    static inline QtMessageHandler previous = nullptr;
};

// "" for a manifest, otherwise the failure's message.
QString message(const UpdateManifestClient::Result& result)
{
    // A manifest wins over an error. A result with neither, such as the empty one from load(),
    // gets a text that no test expects.
    if (result.manifest) return {};
    if (!result.error) return QStringLiteral("no answer");
    try {
        // The error is held as an exception pointer, and throwing it again is the way to learn its
        // type. An exception of another type than the three below leaves this function.
        std::rethrow_exception(result.error);
    } catch (const UpdateManifestClientError& error) {
        return error.userMessage();
    } catch (const UpdateManifestValidationError& error) {
        return error.userMessage();
    } catch (const UpdateManifestDecodingError&) {
        // A fixed word in place of a message; the cases that expect a decoding failure compare
        // with it.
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
    // Header names may be written in any case, so the request is lowered before the search.
    EXPECT_TRUE(server.requests[0].toLower().contains("accept: application/json"));
}

// The manifest compressed as the request allows: "gzip" or "deflate" (zlib).
QByteArray compressed(const QByteArray& data, bool gzip)
{
    // Zeroed, so that zlib uses its own allocation functions.
    z_stream stream{};
    // The window bits choose the wrapper: MAX_WBITS, 15, gives the zlib format that HTTP calls
    // "deflate", and adding 16, so 31, gives gzip.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + (gzip ? 16 : 0), 8,
                           Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound() needs the initialised stream and gives the most bytes the result can take.
    // That is why a single deflate() with Z_FINISH must reach Z_STREAM_END below.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    // zlib's input pointer is not const, though deflate() only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer from the upper bound to what was written; total_out must be read before the
    // stream is ended.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(UpdateManifestClientTest, ReadsTheManifestHoweverItsBodyIsFramedOrEncoded)
{
    const QByteArray manifest = validManifest();
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // One chunk: the size in hexadecimal, an optional extension, a line break, the bytes and
    // another line break. Ten bytes with ";name=value" start with "a;name=value\r\n". The bytes
    // must not be empty, since a size of 0 ends the body.
    const auto chunk = [](const QByteArray& bytes, const QByteArray& extension = {}) {
        return QByteArray::number(bytes.size(), 16) + extension + "\r\n" + bytes + "\r\n";
    };
    struct Case {
        const char* what;
        QByteArray answer;
        // True where nothing but the close marks the end of the body. Where it is false the client
        // has to find the end from the length or the last chunk; if it waited for a close instead,
        // it would run into load()'s time limit.
        bool closeAtEnd;
    };
    // The chunked case cuts the manifest into 10 bytes, then 1 byte, then the rest, so a chunk
    // border falls inside the JSON text and must leave no trace in it.
    const Case cases[] = {
        {"a declared length, the connection kept open",
         ok + "Content-Length: " + QByteArray::number(manifest.size()) + "\r\n\r\n" + manifest, false},
        {"until the connection closes", ok + "\r\n" + manifest, true},
        {"in chunks with an extension and a trailer, the connection kept open",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + chunk(manifest.left(10), ";name=value") +
             chunk(manifest.mid(10, 1)) + chunk(manifest.mid(11)) + "0\r\nX-Trailer: yes\r\n\r\n",
         false},
        {"gzip", ok + "Content-Encoding: gzip\r\n\r\n" + compressed(manifest, true), true},
        {"deflate in chunks",
         ok + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n" +
             chunk(compressed(manifest, false)) + "0\r\n\r\n",
         false},
        {"after an interim answer",
         "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: " + QByteArray::number(manifest.size()) +
             "\r\n\r\n" + manifest,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalServer server([&c](QTcpSocket* socket, const QByteArray&) {
            socket->write(c.answer);
            if (c.closeAtEnd) socket->disconnectFromHost();
        });
        EXPECT_EQ(message(load(server.url())), QString());
    }
}

// Over TLS a body that runs until the connection closes is whole only when
// the server closes with its closure alert: without it, the connection may
// have been cut on the way. A body framed by its length or by chunks is whole
// without the alert.
TEST(UpdateManifestClientTest, OverTlsABodyUntilTheCloseNeedsTheClosureAlert)
{
    const QByteArray manifest = validManifest();
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // Left empty, which is what message() returns when a manifest was read.
    const QString read;
    const QString cutShort = QStringLiteral("The remote host closed the connection");
    struct Case {
        const char* what;
        QByteArray answer;
        bool closureAlert;
        QString expected;
    };
    // The second case sends the complete manifest and is still refused: without a length or the
    // alert the client cannot tell a whole body from a cut one, as the third case shows with half
    // of it.
    const Case cases[] = {
        {"until the close, with the alert", ok + "\r\n" + manifest, true, read},
        {"the whole body until the close, without the alert", ok + "\r\n" + manifest, false, cutShort},
        {"half the body until the close, without the alert", ok + "\r\n" + manifest.left(manifest.size() / 2),
         false, cutShort},
        {"a declared length, without the alert",
         ok + "Content-Length: " + QByteArray::number(manifest.size()) + "\r\n\r\n" + manifest, false, read},
        {"chunks, without the alert",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(manifest.size(), 16) + "\r\n" +
             manifest + "\r\n0\r\n\r\n",
         false, read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalServer server(
            [&c](QTcpSocket* socket, const QByteArray&) {
                socket->write(c.answer);
                if (c.closureAlert)
                    socket->disconnectFromHost();
                else
                    rivora::testing::closeWithoutClosureAlert(socket);
            },
            true);
        EXPECT_EQ(message(load(server.url())), c.expected);
        // One request per case: a connection that was cut must not make the client ask again.
        EXPECT_EQ(server.requests.size(), 1);
    }
}

// The exchange reads HTTP/1.1 to the letter: each hostile answer is written
// with the connection kept open, so that only the reading can refuse it.
TEST(UpdateManifestClientTest, ReadsTheAnswerStrictly)
{
    const QByteArray manifest = validManifest();
    const QByteArray length = QByteArray::number(manifest.size());
    const QByteArray hexLength = QByteArray::number(manifest.size(), 16);
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // Its status line "HTTP/1.1 200 OK\r\n" is 17 bytes long. In the cases below whole.mid(17)
    // drops that line so that another field can be put first, and whole.mid(15) keeps its line
    // break so that only the text of the status line is replaced.
    const QByteArray whole = ok + "Content-Length: " + length + "\r\n\r\n" + manifest;
    const QString read;
    const QString invalid = QStringLiteral("The update server returned an invalid response.");
    const auto status = [](int code) {
        return QStringLiteral("The update server returned HTTP status %1.").arg(code);
    };
    struct Case {
        const char* what;
        QByteArray answer;
        QString expected;
    };
    // Most refused answers carry the full manifest, so a lenient reader would return it and fail
    // the case. The NUL is added as a QByteArray of one byte because inside a plain literal it
    // would end the text. The 1xx cases part in two: 103 is read past, like 100 in the framing
    // test, while 101, 102 and 199 end the check with their status even when a good answer
    // follows.
    const Case cases[] = {
        {"a NUL inside Content-Length",
         ok + "Content-Length: " + length.left(1) + QByteArray(1, '\0') + length.mid(1) + "\r\n\r\n" +
             manifest,
         invalid},
        {"a NUL inside another field's value",
         "HTTP/1.1 200 OK\r\nX-Note: a" + QByteArray(1, '\0') + "b\r\n" + whole.mid(17), invalid},
        {"an escape inside a field value", "HTTP/1.1 200 OK\r\nX-Note: a\x1b[2Jb\r\n" + whole.mid(17),
         invalid},
        {"a carriage return inside a field value", "HTTP/1.1 200 OK\r\nX-Note: a\rb\r\n" + whole.mid(17),
         invalid},
        {"a delete inside a field value", "HTTP/1.1 200 OK\r\nX-Note: a\x7f\r\n" + whole.mid(17), invalid},
        {"a tab inside a field value is text", "HTTP/1.1 200 OK\r\nX-Note: a\tb\r\n" + whole.mid(17), read},
        {"a field name that is not a token", ok + "Content-Length : " + length + "\r\n\r\n" + manifest,
         invalid},
        {"two Content-Length fields that differ",
         ok + "Content-Length: " + length + "\r\nContent-Length: 10\r\n\r\n" + manifest, invalid},
        {"a Content-Length list whose values differ",
         ok + "Content-Length: 10, " + length + "\r\n\r\n" + manifest, invalid},
        {"a Content-Length list of equal values",
         ok + "Content-Length: " + length + ", " + length + "\r\n\r\n" + manifest, read},
        {"two equal Content-Length fields",
         ok + "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n\r\n" + manifest, read},
        {"a Content-Length with a sign", ok + "Content-Length: +" + length + "\r\n\r\n" + manifest, invalid},
        {"a chunk size with a plus sign",
         ok + "Transfer-Encoding: chunked\r\n\r\n+" + hexLength + "\r\n" + manifest + "\r\n0\r\n\r\n",
         invalid},
        {"a chunk size with 0x",
         ok + "Transfer-Encoding: chunked\r\n\r\n0x" + hexLength + "\r\n" + manifest + "\r\n0\r\n\r\n",
         invalid},
        {"a chunk size after white space",
         ok + "Transfer-Encoding: chunked\r\n\r\n " + hexLength + "\r\n" + manifest + "\r\n0\r\n\r\n",
         invalid},
        {"a chunk size with an extension and a quoted value",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + hexLength + " ; a=\"b;c\" ;d\r\n" + manifest +
             "\r\n0\r\n\r\n",
         read},
        {"a transfer coding other than chunked",
         ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + hexLength + "\r\n" + manifest + "\r\n0\r\n\r\n",
         invalid},
        {"chunks in an HTTP/1.0 answer",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hexLength + "\r\n" + manifest +
             "\r\n0\r\n\r\n",
         invalid},
        {"chunks and a length in an HTTP/1.0 answer",
         "HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
             hexLength + "\r\n" + manifest + "\r\n0\r\n\r\n",
         invalid},
        {"a status line of HTTP/1.x", "HTTP/1.x 200 OK" + whole.mid(15), invalid},
        {"a status line of HTTP/2", "HTTP/2 200 OK" + whole.mid(15), invalid},
        {"a status of four digits", "HTTP/1.1 2000 OK" + whole.mid(15), invalid},
        {"a status after two spaces", "HTTP/1.1  200 OK" + whole.mid(15), invalid},
        {"a status line of HTTP/1.0 without a reason", "HTTP/1.0 200" + whole.mid(15), read},
        {"a lone 101",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: upgrade\r\n\r\n",
         status(101)},
        {"101, then an answer", "HTTP/1.1 101 Switching Protocols\r\n\r\n" + whole, status(101)},
        {"a lone 199", "HTTP/1.1 199 Misc\r\n\r\n", status(199)},
        {"199, then an answer", "HTTP/1.1 199 Misc\r\n\r\n" + whole, status(199)},
        {"102, then an answer", "HTTP/1.1 102 Processing\r\n\r\n" + whole, status(102)},
        {"103, then the answer", "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n" + whole, read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The socket is not closed here, so a client that waited for more would report the time
        // limit instead of the expected text.
        LocalServer server([&c](QTcpSocket* socket, const QByteArray&) { socket->write(c.answer); });
        EXPECT_EQ(message(load(server.url())), c.expected);
    }
}

TEST(UpdateManifestClientTest, RefusesUnsuccessfulAndOversizedResponses)
{
    // One byte more than the client accepts. Spaces are enough, because the size has to be refused
    // before the content matters.
    const QByteArray limitBody(UpdateManifestClient::maximumManifestByteCount + 1, ' ');
    struct Case {
        const char* what;
        LocalServer::Handler handler;
        QString expected;
    };
    // The cases go from the status, through the size, to the content. Each expects its own text,
    // so a failure shows which check answered.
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
             // No length is declared, so the client can learn the size only by counting what
             // arrives.
             s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + limitBody);
             s->disconnectFromHost();
         },
         QStringLiteral("The update manifest is unexpectedly large.")},
        {"300,000 bytes without a length in one write, the connection kept open",
         [](QTcpSocket* s, const QByteArray&) {
             // Neither a length nor a close follows, so the client must refuse as soon as it has
             // counted too much, without waiting for the end of the body.
             s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + QByteArray(300000, ' '));
         },
         QStringLiteral("The update manifest is unexpectedly large.")},
        {"one byte past the limit",
         [limitBody](QTcpSocket* s, const QByteArray&) { respond(s, 200, limitBody); },
         QStringLiteral("The update manifest is unexpectedly large.")},
        {"exactly the limit is decoded",
         [limitBody](QTcpSocket* s, const QByteArray&) {
             // One byte less than limitBody is exactly the maximum. Blank text is not JSON, so the
             // "decoding" error proves that the body passed the size check and reached the
             // decoder.
             respond(s, 200, limitBody.left(limitBody.size() - 1));
         },
         QStringLiteral("decoding")},
        {"invalid JSON", [](QTcpSocket* s, const QByteArray&) { respond(s, 200, "{not json"); },
         QStringLiteral("decoding")},
        {"valid JSON, invalid manifest",
         [](QTcpSocket* s, const QByteArray&) { respond(s, 200, validManifest().replace("arm64", "x86")); },
         QStringLiteral("The update manifest contains an invalid architecture.")},
        {"bytes that are not HTTP",
         [](QTcpSocket* s, const QByteArray&) {
             s->write("\x16\x03\x01 not an answer at all\r\n\r\n");
             s->disconnectFromHost();
         },
         QStringLiteral("The update server returned an invalid response.")},
        {"bytes that are not HTTP, the connection kept open",
         [](QTcpSocket* s, const QByteArray&) { s->write("SSH-2.0-OpenSSH_9.2\r\n"); },
         QStringLiteral("The update server returned an invalid response.")},
        {"redirect to plain http elsewhere",
         [](QTcpSocket* s, const QByteArray&) {
             // The servers here are themselves reached over plain http, which the client accepts
             // for 127.0.0.1. The redirect names another host, where it does not.
             respond(s, 302, "", "Location: http://updates.example.org/manifest.json\r\n");
         },
         QStringLiteral("The update address must use https.")},
    };
    for (const Case& c : cases) {
        // The list outlives each case, so it is emptied first; otherwise a complaint from one case
        // would be blamed on the next.
        QtMessages::collected().clear();
        const QtMessages messages;
        LocalServer server(c.handler);
        EXPECT_EQ(message(load(server.url())), c.expected) << c.what;
        // Each refused reply is aborted once: a second abort makes Qt complain.
        for (const QString& text : QtMessages::collected())
            EXPECT_FALSE(text.contains(u"only be called once")) << c.what << ": " << text.toStdString();
    }
}

TEST(UpdateManifestClientTest, TheSizeLimitHoldsOnEveryArrivalOfBytesWithMemoryBoundedByIt)
{
    using rivora::testing::HostileAnswer;
    // 16 * 1024 is 16384, or 4000 in hexadecimal, the size written in front of it in the endless
    // chunked case. Both must change together.
    const QByteArray chunk(16 * 1024, ' ');
    struct Case {
        const char* what;
        HostileAnswer answer;
    };
    const Case cases[] = {
        {"300,000 bytes without a length in one write, the connection kept open",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + QByteArray(300000, ' '),
          {},
          0,
          std::chrono::milliseconds(0),
          false}},
        {"an endless chunked body",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
          "4000\r\n" + chunk + "\r\n"}},
        {"an endless body without a length",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", chunk}},
    };
    for (const Case& c : cases) {
        rivora::testing::HostileHttpServer server(c.answer);
        // Watches from before the client is created until load() has returned and destroyed it, so
        // the peak covers the whole check.
        rivora::testing::EventLoopWatch watch;
        // Far longer than the refusal takes: the size, not the time, must end it.
        const UpdateManifestClient::Result result = load(server.url(QStringLiteral("/manifest.json")), 15000);
        watch.stop();
        // Printed even when the test passes, so that the figures can be compared with the bounds.
        std::cout << c.what << ": heap grew at most " << watch.peakHeapGrowth() / 1024
                  << " KiB, the thread was busy at most " << watch.longestBusyStretch().count()
                  << " ms at a stretch; the server sent " << server.bytesSent() / 1024 << " KiB\n";
        EXPECT_EQ(message(result), QStringLiteral("The update manifest is unexpectedly large.")) << c.what;
        // A few times the limit (the body, Qt's window and socket buffers, the
        // server's own), where an unchecked body grows by hundreds of megabytes.
        EXPECT_LE(watch.peakHeapGrowth(), 10 * UpdateManifestClient::maximumManifestByteCount) << c.what;
    }
}

TEST(UpdateManifestClientTest, AServerThatCannotBeReachedKeepsItsOwnDescription)
{
    // Listening and then closing yields a port on which nobody answers. The number is read before
    // close(), since a server that is not listening reports port 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString text = message(load(QUrl(QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(port))));
    // The network's own reason must come through here, not the text for an invalid answer.
    EXPECT_EQ(text, QStringLiteral("Connection refused"));
}

TEST(UpdateManifestClientTest, FollowsARedirectOnTheSameMachine)
{
    LocalServer server([](QTcpSocket* socket, const QByteArray& request) {
        // The space after the path makes the match exact, so "/older" would not count as "/old".
        if (request.startsWith("GET /old "))
            respond(socket, 301, "", "Location: /manifest.json\r\n");
        else
            respond(socket, 200, validManifest());
    });
    EXPECT_EQ(message(load(server.url(QStringLiteral("/old")))), QString());
    // The redirect and the manifest. respond() closes after the first, so the second request needs
    // a new connection.
    EXPECT_EQ(server.requests.size(), 2);
}

TEST(UpdateManifestClientTest, FollowsAChainOfRedirects)
{
    // Three hops, kept-alive and closed connections mixed.
    LocalServer server([](QTcpSocket* socket, const QByteArray& request) {
        // /a and /c answer and close, while /b answers with an empty body of declared length and
        // leaves its connection open. Whether the client reuses that connection or opens another,
        // the server counts four requests: /a, /b, /c and /manifest.json.
        if (request.startsWith("GET /a "))
            respond(socket, 302, "", "Location: /b\r\n");
        else if (request.startsWith("GET /b "))
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 0\r\nLocation: /c\r\n\r\n");
        else if (request.startsWith("GET /c "))
            respond(socket, 308, "", "Location: /manifest.json\r\n");
        else
            respond(socket, 200, validManifest());
    });
    EXPECT_EQ(message(load(server.url(QStringLiteral("/a")))), QString());
    EXPECT_EQ(server.requests.size(), 4);
}

// The limit is never reported before it is up, whatever the phase of the
// clock the check starts at: Qt's default timers may fire up to 5 % early,
// which would refuse an answer that came just inside the limit.
TEST(UpdateManifestClientTest, TimesOutWhenTheServerIsSilent)
{
    struct Case {
        const char* what;
        int limit;
        // Qt's coarse timers may be off by 5 %, which is 50 ms for the limit of 1000 ms. Starting
        // at the phase where that error makes them early shows whether the client depends on one.
        bool startedWhereACoarseTimerFiresEarly;
    };
    const Case cases[] = {
        {"300 ms", 300, false},
        {"a second, started where a coarse timer fires 50 ms early", 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Accepts the connection and records the request but writes nothing, so only the time
        // limit can end the check.
        LocalServer server([](QTcpSocket*, const QByteArray&) {});
        // Has to come right before the check starts, because any longer step in between would
        // shift the phase.
        if (c.startedWhereACoarseTimerFiresEarly) rivora::testing::waitUntilACoarseTimerFiresEarly();
        QElapsedTimer clock;
        // Started before load() and read after it, so the measured time is at least the client's
        // own. A value under the limit can only mean that the client gave up early.
        clock.start();
        const UpdateManifestClient::Result result = load(server.url(), c.limit);
        const qint64 elapsed = clock.elapsed();
        EXPECT_FALSE(result.manifest);
        EXPECT_EQ(message(result), QStringLiteral("The update check timed out."));
        EXPECT_GE(elapsed, c.limit);
    }
}

TEST(UpdateManifestClientTest, TheTimeLimitBoundsTheWholeCheck)
{
    // Each case keeps bytes coming, so no gap between two packets ever reaches
    // the limit, yet the check as a whole must end when the limit is up.
    const QByteArray body(4000, ' ');
    struct Case {
        const char* what;
        QByteArray response;
    };
    // The header is 41 bytes, so at 20 ms a byte it takes about 820 ms and the limit of 600 ms
    // falls inside it. In the second case the header is sent at once and the limit falls after
    // about 30 bytes of the body. The empty response is what marks that second case.
    const Case cases[] = {
        {"headers a byte at a time", "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + body},
        {"body a byte at a time", QByteArray()},
    };
    for (const Case& c : cases) {
        const bool headersAtOnce = c.response.isEmpty();
        LocalServer server([&](QTcpSocket* socket, const QByteArray&) {
            QByteArray rest = c.response;
            if (headersAtOnce) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n");
                rest = body;
            }
            // A child of the socket, so the drip stops when the connection's socket is destroyed.
            auto* drip = new QTimer(socket);
            // The counter lives in the lambda, which is why it is mutable. Each tick sends the
            // next byte, and once all are sent the ticks do nothing.
            QObject::connect(drip, &QTimer::timeout, socket, [socket, rest, sent = qsizetype(0)]() mutable {
                if (sent < rest.size()) socket->write(rest.mid(sent++, 1));
            });
            drip->start(20);
        });
        QElapsedTimer clock;
        clock.start();
        const UpdateManifestClient::Result result = load(server.url(), 600);
        EXPECT_EQ(message(result), QStringLiteral("The update check timed out.")) << c.what;
        // Well before the drip would have finished (4000 bytes at one per 20 ms).
        EXPECT_LT(clock.elapsed(), 20000) << c.what;
    }
}

// Qt's own HTTP reading kept its thread in a loop over header lines for as
// long as they came, so that a check ended in name only: the connection
// stayed open, and its session waited seconds before it could go. The head
// has a limit of its own, and the time limit closes the connection itself.
TEST(UpdateManifestClientTest, EndlessHeadersEndWithTheWholeExchange)
{
    using rivora::testing::HostileAnswer;
    using std::chrono::milliseconds;
    // Each of these fields is 112 bytes. Dripped one per 20 ms, about 30 of them, some 3.3 KB,
    // arrive within 600 ms; the drip cases therefore end by time and the fast ones by size.
    const QByteArray filler = "X-Filler: " + QByteArray(100, 'h') + "\r\n";
    struct Case {
        const char* what;
        HostileAnswer answer;
        QString expected;
    };
    const Case cases[] = {
        {"endless headers as fast as the client takes them",
         {"HTTP/1.1 200 OK\r\n", filler},
         QStringLiteral("The update server returned an invalid response.")},
        {"a status line without end",
         {"HTTP/1.1 200 ", QByteArray(1024, 'x')},
         QStringLiteral("The update server returned an invalid response.")},
        {"endless headers in a drip that the head's limit never reaches",
         {"HTTP/1.1 200 OK\r\n", filler, -1, milliseconds(20)},
         QStringLiteral("The update check timed out.")},
        {"endless headers of a redirect in a drip",
         {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n", filler, -1, milliseconds(20)},
         QStringLiteral("The update check timed out.")},
        // The trailer of a chunked body counts against the head's limit.
        {"an endless trailer as fast as the client takes it",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n", filler},
         QStringLiteral("The update server returned an invalid response.")},
    };
    const milliseconds limit(600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rivora::testing::HostileHttpServer server(c.answer);
        // Runs from before the check, so the wait below gets only what is left of 1600 ms. If
        // load() takes 610 ms, 990 ms remain.
        QElapsedTimer clock;
        clock.start();
        // Returns once the client and its context are gone.
        EXPECT_EQ(message(load(server.url(QStringLiteral("/manifest.json")), int(limit.count()))),
                  c.expected);
        // The server sees the client close the connection, by the limit with
        // room for a busy machine.
        const milliseconds left = limit + milliseconds(1000) - milliseconds(clock.elapsed());
        // The remaining time can be negative on a slow machine, so it is raised to zero.
        EXPECT_TRUE(server.waitForClosedConnections(1, std::max(left, milliseconds(0))))
            << "the connection is still open after " << clock.elapsed() << " ms";
        // The redirect case must not be followed while its header is still unfinished, and a
        // refused answer must not be asked for again.
        EXPECT_EQ(server.requestCount(), 1);
    }
}

TEST(UpdateManifestClientTest, NamesRedirectLoopsAndLongChains)
{
    struct Case {
        const char* what;
        LocalServer::Handler handler;
        QString expected;
    };
    // A loop is an address seen before, as in /a, /b, /a or /a, /a. The last case never repeats an
    // address, so only a limit on the number of hops can end it.
    const Case cases[] = {
        {"a loop between two addresses",
         [](QTcpSocket* s, const QByteArray& request) {
             respond(s, 302, "", request.startsWith("GET /a ") ? "Location: /b\r\n" : "Location: /a\r\n");
         },
         QStringLiteral("The update server redirected the check in a loop.")},
        {"an address that redirects to itself",
         [](QTcpSocket* s, const QByteArray&) { respond(s, 301, "", "Location: /a\r\n"); },
         QStringLiteral("The update server redirected the check in a loop.")},
        {"an endless chain of new addresses",
         [n = 0](QTcpSocket* s, const QByteArray&) mutable {
             // The counter is kept in the handler, so each answer names a new address: /next1,
             // /next2 and so on.
             respond(s, 302, "", "Location: /next" + QByteArray::number(++n) + "\r\n");
         },
         QStringLiteral("The update server redirected the check too many times.")},
    };
    for (const Case& c : cases) {
        LocalServer server(c.handler);
        EXPECT_EQ(message(load(server.url(QStringLiteral("/a")))), c.expected) << c.what;
        // Shows that the client really stopped asking, and did not just report the error late.
        EXPECT_LE(server.requests.size(), 12) << c.what;
    }
}

TEST(UpdateManifestClientTest, RefusesAddressesThatAreNotHttps)
{
    for (const char* address :
         {"http://updates.example.org/manifest.json", "file:///etc/passwd", "ftp://x/y"}) {
        const UpdateManifestClient::Result result = load(QUrl(QString::fromUtf8(address)));
        EXPECT_EQ(message(result), QStringLiteral("The update address must use https.")) << address;
    }
}

// What the server declares compressed is decompressed as it arrives; a body
// that fails to decompress (which Qt reported with an empty reason) is not an
// answer, and the size limit holds for what it decompresses to.
TEST(UpdateManifestClientTest, ACompressedBodyIsCheckedAsItDecompresses)
{
    // Ten bytes of header followed by plain text that cannot be decompressed. The same bytes serve
    // for both encodings.
    const QByteArray notDeflate =
        QByteArray::fromHex("1f8b0800000000000003") + QByteArray("not deflate data at all");
    const QByteArray whole = compressed(validManifest(), true);
    const QByteArray invalid = QStringLiteral("The update server returned an invalid response.").toUtf8();
    struct Case {
        const char* what;
        QByteArray encoding;
        QByteArray body;
        QByteArray expected;
    };
    // respond() declares the length of the bytes it really sends, so "gzip cut short" is complete
    // as an HTTP body and only the decompression can notice the missing half. The "br" case
    // carries the plain manifest, which would be read if the encoding were ignored. The last body
    // is 20 times the limit when unpacked but small on the wire, so its declared length passes and
    // the count of decompressed bytes must refuse it.
    const Case cases[] = {
        {"gzip that is not deflate data", "gzip", notDeflate, invalid},
        {"deflate that is not deflate data", "deflate", notDeflate, invalid},
        {"gzip cut short", "gzip", whole.left(whole.size() / 2), invalid},
        {"an encoding the request did not offer", "br", validManifest(), invalid},
        {"a small body that decompresses past the limit", "gzip",
         compressed(QByteArray(20 * UpdateManifestClient::maximumManifestByteCount, ' '), true),
         "The update manifest is unexpectedly large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalServer server([&c](QTcpSocket* socket, const QByteArray&) {
            respond(socket, 200, c.body, "Content-Encoding: " + c.encoding + "\r\n");
        });
        EXPECT_EQ(message(load(server.url())), QString::fromUtf8(c.expected));
    }
}
