#pragma once

// An HTTP server on 127.0.0.1 for tests of the program's network clients.
// Needs Qt Network in the consumer (see CMakeLists.txt of this folder).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

namespace rivora::testing {

// Each whole request (headers and the body its Content-Length announces) is
// recorded and answered by the handler, which writes raw bytes to the socket.
class LocalHttpServer {
public:
    using Handler = std::function<void(QTcpSocket*, const QByteArray& request)>;

    explicit LocalHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length) return;
                    requests.append(*buffer);
                    buffer->clear();
                    m_handler(socket, requests.last());
                });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Writes a whole answer and closes the connection.
    static void respond(QTcpSocket* socket, int status, const QByteArray& body,
                        const QByteArray& headers = {}, const QByteArray& contentType = "application/json")
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
                      headers + "\r\n" + body);
        socket->disconnectFromHost();
    }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    Handler m_handler;
};

} // namespace rivora::testing
