#pragma once

#include <RivoraUpdate/HttpAnswerReader.h>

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

// One HTTP/1.1 request over a connection of its own (https, or plain http),
// written and read here on the thread the exchange lives on, so that every
// byte of the answer is counted and close() ends the whole exchange at once:
// no other thread holds the connection or is still busy with it.
//
// The answer is read by an HttpAnswerReader, strictly and with its head (the
// status line and the header fields; interim 100 and 103 answers are passed
// over) up to `headLimit` bytes. The body that follows is handed on as it
// arrives, without its chunk framing; over TLS, a body that runs until the
// connection ends is whole only if the server closed it with its closure
// alert. The socket holds no more than a small
// window of unread bytes, so a flood waits at the connection instead of
// filling memory. Nothing runs once the exchange is closed or deleted; any
// handler may close or delete it, or its parent.
class HttpExchange final : public QObject {
public:
    enum class Failure {
        // Bytes that are not an HTTP answer, or not one read strictly.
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
    void writeRequest();
    void readArrived();
    void connectionEnded();
    // Hands on what the reader made of the bytes so far; false once the
    // exchange has ended or is gone.
    bool dispatch();
    void finish();
    void fail(Failure failure, const QString& detail = {});

    Request m_request;
    Handlers m_handlers;
    QSslSocket* m_socket = nullptr;
    HttpAnswerReader m_reader;
    bool m_closed = false;
    // Whether the connection's end is its own closure: always for plain TCP,
    // over TLS only once the closure alert has come.
    bool m_closureConfirmed = true;
};

} // namespace rivora
