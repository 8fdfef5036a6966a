#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

class QSslSocket;

namespace rivora {

// The head of an HTTP answer: its status and its header fields, the names in
// lower case, in the order they came.
struct HttpHead {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> fields;

    // The value of the first field of that lower-case name; empty if none.
    QByteArray field(QByteArrayView name) const;
    bool hasField(QByteArrayView name) const;
};

// One HTTP/1.1 request over a connection of its own (https, or plain http),
// written and read here on the thread the exchange lives on, so that every
// byte of the answer is counted and close() ends the whole exchange at once:
// no other thread holds the connection or is still busy with it.
//
// The answer's head (the status line and the header fields; interim 1xx
// answers are passed over) is read up to `headLimit` bytes. The body that
// follows is handed on as it arrives, without its chunk framing. The socket
// holds no more than a small window of unread bytes, so a flood waits at the
// connection instead of filling memory. Nothing runs once the exchange is
// closed or deleted; any handler may close or delete it, or its parent.
class HttpExchange final : public QObject {
public:
    enum class Failure {
        // Bytes that are not an HTTP answer.
        notHttp,
        // A head longer than the limit, or a status line without end.
        headTooLarge,
        // The connection ended before the answer did (detail: the reason).
        ended,
        // The connection could not be made or failed (detail: the reason).
        connection,
    };

    struct Request {
        QByteArray method;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> fields;
        QByteArray body;
    };

    struct Handlers {
        // The status line of the final answer has arrived; its fields may not
        // have yet. Optional.
        std::function<void(int status)> status;
        // The whole head of the final answer has arrived.
        std::function<void(const HttpHead&)> head;
        // Bytes of the body, as they arrive.
        std::function<void(const QByteArray&)> body;
        // The body is complete; the connection is closed.
        std::function<void()> end;
        std::function<void(Failure, const QString& detail)> failure;
    };

    HttpExchange(Request request, qint64 headLimit, Handlers handlers, QObject* parent);
    ~HttpExchange() override;
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    const QUrl& url() const { return m_request.url; }

    // Closes the connection now; nothing is reported after it.
    void close();

private:
    enum class Stage { statusLine, fields, body, chunkSize, chunkData, chunkDataEnd, trailer, done };

    void writeRequest();
    void readArrived();
    void connectionEnded();
    // Works through m_pending; false once the exchange has ended or is gone.
    bool process();
    bool processHeadLine(const QByteArray& line);
    bool beginBody();
    void deliver(const QByteArray& bytes);
    void finish();
    void fail(Failure failure, const QString& detail = {});
    // The next line of m_pending without its line end, if it is complete.
    bool takeLine(QByteArray& line, qint64 limit);

    Request m_request;
    qint64 m_headLimit;
    Handlers m_handlers;
    QSslSocket* m_socket = nullptr;
    Stage m_stage = Stage::statusLine;
    // Bytes that have arrived and are not yet worked through.
    QByteArray m_pending;
    qint64 m_headBytes = 0;
    HttpHead m_head;
    bool m_interim = false;
    // Body bytes still to come of a declared length or of the current
    // chunk; -1: until the connection ends.
    qint64 m_remaining = -1;
};

} // namespace rivora
