/*
 * Raw requests from the local server are split into a Request, kept in arrival order, and answered
 * at once or parked until release. A test sets the public fields to choose the answer and reads
 * the recorded requests afterwards. Those fields are read when an answer goes out, not when its
 * request came in, so a status changed while requests are held applies to them too.
 */
#pragma once

#include <TarveloTestSupport/LocalHttpServer.h>

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace programtest {

// The shared local HTTP server standing in for the analytics service: it
// keeps every request it reads and answers with `status`, or holds the
// answers back while `holding` until `release` sends them.
class AnalyticsServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        // A body that is not a JSON object gives an empty object, so eventName() then returns an
        // empty string.
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        QString eventName() const { return json().value(QStringLiteral("event_name")).toString(); }
        QJsonObject parameters() const { return json().value(QStringLiteral("parameters")).toObject(); }
    };

    int status = 204;
    bool holding = false;
    // Sent as the Location of a 307 answer instead of the status, when set.
    QUrl redirectTo;
    QList<Request> requests;

    AnalyticsServer() { EXPECT_TRUE(m_server.isListening()); }

    QUrl url(const QString& path = QStringLiteral("/api")) const { return m_server.url(path); }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Request& request : requests)
            names.append(request.eventName());
        return names;
    }

    // Answers every held request with `status`.
    void release()
    {
        holding = false;
        // The list is copied and emptied before the first answer goes out, so no held socket is
        // answered by two releases.
        const QList<QPointer<QTcpSocket>> held = m_held;
        m_held.clear();
        // The QPointer is null when the socket was deleted while its answer was held back.
        for (const QPointer<QTcpSocket>& socket : held)
            if (socket) answer(socket);
    }

private:
    void receive(QTcpSocket* socket, const QByteArray& raw)
    {
        const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes.
        const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Only the first colon separates name and value, so "Host: localhost:80" keeps its
            // port. A repeated name keeps its last value.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        request.body = raw.mid(headerEnd + 4);
        requests.append(request);
        if (holding)
            m_held.append(socket);
        else
            answer(socket);
    }

    void answer(QTcpSocket* socket)
    {
        // A valid redirect wins over the status. A 307 makes a client that follows it repeat the
        // same method and body.
        if (redirectTo.isValid())
            rivora::testing::LocalHttpServer::respond(socket, 307, {},
                                                      "Location: " + redirectTo.toEncoded() + "\r\n");
        else
            rivora::testing::LocalHttpServer::respond(socket, status, {});
    }

    rivora::testing::LocalHttpServer m_server{
        [this](QTcpSocket* socket, const QByteArray& raw) { receive(socket, raw); }};
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace programtest
