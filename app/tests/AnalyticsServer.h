#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace programtest {

// A small HTTP server on 127.0.0.1 standing in for the analytics service:
// it keeps every request it reads and answers with `status`, or holds the
// answers back while `holding` until `release` sends them.
class AnalyticsServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        QString eventName() const { return json().value(QStringLiteral("event_name")).toString(); }
        QJsonObject parameters() const { return json().value(QStringLiteral("parameters")).toObject(); }
    };

    int status = 204;
    bool holding = false;
    // Sent as the Location of a 307 answer instead of the status, when set.
    QUrl redirectTo;
    QList<Request> requests;

    AnalyticsServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }

    QUrl url(const QString& path = QStringLiteral("/api")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Request& request : requests)
            names.append(request.eventName());
        return names;
    }

    int heldCount() const { return int(m_held.size()); }

    // Answers every held request with `status`.
    void release()
    {
        holding = false;
        const QList<QPointer<QTcpSocket>> held = m_held;
        m_held.clear();
        for (const QPointer<QTcpSocket>& socket : held)
            if (socket) answer(socket);
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length) return;
        request.body = buffer.mid(headerEnd + 4, length);
        m_buffers.remove(socket);
        requests.append(request);
        if (holding)
            m_held.append(socket);
        else
            answer(socket);
    }

    void answer(QTcpSocket* socket)
    {
        if (redirectTo.isValid())
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirectTo.toEncoded() +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            socket->write("HTTP/1.1 " + QByteArray::number(status) +
                          " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace programtest
