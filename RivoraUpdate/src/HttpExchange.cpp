#include <RivoraUpdate/HttpExchange.h>

#include <QSslSocket>

namespace rivora {

namespace {

// The most of the answer the socket holds unread.
constexpr qint64 readWindowBytes = 64 * 1024;

} // namespace

HttpExchange::HttpExchange(Request request, qint64 headLimit, Handlers handlers, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_handlers(std::move(handlers)),
      m_socket(new QSslSocket(this)), m_reader(headLimit, m_request.method == "HEAD")
{
    m_socket->setReadBufferSize(readWindowBytes);
    const QUrl& url = m_request.url;
    const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    connect(m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            &HttpExchange::writeRequest);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpExchange::readArrived);
    connect(m_socket, &QSslSocket::errorOccurred, this, &HttpExchange::connectionEnded);
    connect(m_socket, &QSslSocket::disconnected, this, &HttpExchange::connectionEnded);
    // Over TLS the server closes with its closure alert; a connection that
    // ends without it may have been cut short by anyone on the way.
    m_closureConfirmed = !secure;
    connect(m_socket, &QSslSocket::alertReceived, this, [this](QSsl::AlertLevel, QSsl::AlertType type) {
        if (type == QSsl::AlertType::CloseNotify) m_closureConfirmed = true;
    });
    if (secure)
        m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

HttpExchange::~HttpExchange()
{
    close();
}

void HttpExchange::close()
{
    m_closed = true;
    if (!m_socket) return;
    QSslSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    // Closes the connection here and now; the object goes once no signal of
    // its own is on the way.
    socket->abort();
    socket->deleteLater();
}

void HttpExchange::writeRequest()
{
    const QUrl& url = m_request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1) host += ':' + QByteArray::number(url.port());
    QByteArray head = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : m_request.fields)
        head += name + ": " + value + "\r\n";
    if (!m_request.body.isEmpty() || m_request.method != "GET")
        head += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket->write(head + m_request.body);
}

void HttpExchange::readArrived()
{
    if (!m_socket || m_closed || m_socket->bytesAvailable() <= 0) return;
    // At most the socket's window: what comes meanwhile waits for the next
    // turn of the event loop.
    m_reader.append(m_socket->read(readWindowBytes));
    dispatch();
}

void HttpExchange::connectionEnded()
{
    if (!m_socket || m_closed) return;
    const QPointer<HttpExchange> guard(this);
    // What came before the connection ended may still complete the answer.
    while (m_socket && !m_closed && m_socket->bytesAvailable() > 0) {
        readArrived();
        if (!guard) return;
    }
    if (m_closed) return;
    m_reader.endOfInput(m_closureConfirmed ? HttpAnswerReader::InputEnd::confirmed
                                           : HttpAnswerReader::InputEnd::unconfirmed);
    dispatch();
}

bool HttpExchange::dispatch()
{
    using Kind = HttpAnswerReader::Event::Kind;
    const QPointer<HttpExchange> guard(this);
    // Each handler runs from a copy of its own, and from copies of what it is
    // handed: the exchange may be deleted while it runs, along with its parent.
    while (guard && !m_closed) {
        const HttpAnswerReader::Event event = m_reader.next();
        switch (event.kind) {
        case Kind::none:
            return true;
        case Kind::status:
            if (m_handlers.status) {
                const auto handler = m_handlers.status;
                handler(event.status);
            }
            break;
        case Kind::head: {
            const auto handler = m_handlers.head;
            const HttpHead head = m_reader.head();
            handler(head);
            break;
        }
        case Kind::body: {
            const auto handler = m_handlers.body;
            handler(event.body);
            break;
        }
        case Kind::end:
            finish();
            return false;
        case Kind::failure:
            switch (event.failure) {
            case HttpAnswerReader::Failure::notHttp:
                fail(Failure::notHttp);
                break;
            case HttpAnswerReader::Failure::headTooLarge:
                fail(Failure::headTooLarge);
                break;
            case HttpAnswerReader::Failure::ended: {
                // The bytes end only with the connection: whether it was
                // closed by the server or broke off tells the two apart.
                const bool closed = !m_socket || m_socket->error() == QAbstractSocket::RemoteHostClosedError;
                fail(closed ? Failure::ended : Failure::connection,
                     m_socket ? m_socket->errorString() : QString());
                break;
            }
            }
            return false;
        }
    }
    return false;
}

void HttpExchange::finish()
{
    close();
    const auto handler = m_handlers.end;
    handler();
}

void HttpExchange::fail(Failure failure, const QString& detail)
{
    close();
    const auto handler = m_handlers.failure;
    handler(failure, detail);
}

} // namespace rivora
