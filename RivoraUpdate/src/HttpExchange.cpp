#include <RivoraUpdate/HttpExchange.h>

#include <QSslSocket>

namespace rivora {

namespace {

// The most of the answer the socket holds unread.
constexpr qint64 readWindowBytes = 64 * 1024;

// The longest chunk-size or trailer line of a chunked body.
constexpr qint64 chunkLineLimit = 1024;

bool isHttpStatusLine(const QByteArray& line, int& status)
{
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = line.split(' ');
    bool isNumber = false;
    status = parts.value(1).toInt(&isNumber);
    return parts.value(0).startsWith("HTTP/1.") && isNumber && parts.value(1).size() == 3 && status >= 100;
}

} // namespace

QByteArray HttpHead::field(QByteArrayView name) const
{
    for (const auto& [fieldName, value] : fields)
        if (fieldName == name) return value;
    return {};
}

bool HttpHead::hasField(QByteArrayView name) const
{
    for (const auto& entry : fields)
        if (entry.first == name) return true;
    return false;
}

HttpExchange::HttpExchange(Request request, qint64 headLimit, Handlers handlers, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_headLimit(headLimit), m_handlers(std::move(handlers)),
      m_socket(new QSslSocket(this))
{
    m_socket->setReadBufferSize(readWindowBytes);
    const QUrl& url = m_request.url;
    const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    connect(m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            &HttpExchange::writeRequest);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpExchange::readArrived);
    connect(m_socket, &QSslSocket::errorOccurred, this, &HttpExchange::connectionEnded);
    connect(m_socket, &QSslSocket::disconnected, this, &HttpExchange::connectionEnded);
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
    m_stage = Stage::done;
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
    if (!m_socket || m_stage == Stage::done || m_socket->bytesAvailable() <= 0) return;
    // At most the socket's window: what comes meanwhile waits for the next
    // turn of the event loop.
    m_pending.append(m_socket->read(readWindowBytes));
    process();
}

void HttpExchange::connectionEnded()
{
    if (!m_socket || m_stage == Stage::done) return;
    const QPointer<HttpExchange> guard(this);
    // What came before the connection ended may still complete the answer.
    readArrived();
    if (!guard || m_stage == Stage::done) return;
    if (m_stage == Stage::body && m_remaining < 0) {
        finish();
        return;
    }
    fail(m_socket->error() == QAbstractSocket::RemoteHostClosedError ? Failure::ended : Failure::connection,
         m_socket->errorString());
}

bool HttpExchange::takeLine(QByteArray& line, qint64 limit)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0 || end + 1 > limit) return false;
    line = m_pending.left(end);
    if (line.endsWith('\r')) line.chop(1);
    m_pending.remove(0, end + 1);
    return true;
}

bool HttpExchange::process()
{
    const QPointer<HttpExchange> guard(this);
    const auto alive = [&] { return guard && m_stage != Stage::done; };
    while (alive()) {
        switch (m_stage) {
        case Stage::statusLine:
        case Stage::fields: {
            // An answer must begin as HTTP does; anything else is refused at
            // its first bytes.
            if (m_stage == Stage::statusLine && m_headBytes == 0 &&
                !QByteArray("HTTP/").startsWith(m_pending.left(5))) {
                fail(Failure::notHttp);
                return false;
            }
            QByteArray line;
            if (!takeLine(line, m_headLimit - m_headBytes)) {
                if (m_headBytes + m_pending.size() >= m_headLimit) {
                    fail(Failure::headTooLarge);
                    return false;
                }
                return true;
            }
            m_headBytes += line.size() + 2;
            if (!processHeadLine(line)) return false;
            break;
        }
        case Stage::body:
            if (m_pending.isEmpty()) return true;
            if (m_remaining < 0) {
                deliver(std::exchange(m_pending, {}));
            } else {
                const QByteArray part = m_pending.left(m_remaining);
                m_pending.remove(0, part.size());
                m_remaining -= part.size();
                deliver(part);
                if (alive() && m_remaining == 0) finish();
            }
            break;
        case Stage::chunkSize: {
            QByteArray line;
            if (!takeLine(line, chunkLineLimit)) {
                if (m_pending.size() >= chunkLineLimit) fail(Failure::notHttp);
                return alive();
            }
            // "1a2b;extension=value"
            bool isNumber = false;
            const qsizetype extension = line.indexOf(';');
            const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
            m_remaining = size.toLongLong(&isNumber, 16);
            if (!isNumber || size.isEmpty() || m_remaining < 0) {
                fail(Failure::notHttp);
                return false;
            }
            m_stage = m_remaining == 0 ? Stage::trailer : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            if (m_pending.isEmpty()) return true;
            const QByteArray part = m_pending.left(m_remaining);
            m_pending.remove(0, part.size());
            m_remaining -= part.size();
            if (m_remaining == 0) m_stage = Stage::chunkDataEnd;
            deliver(part);
            break;
        }
        case Stage::chunkDataEnd:
        case Stage::trailer: {
            QByteArray line;
            if (!takeLine(line, chunkLineLimit)) {
                if (m_pending.size() >= chunkLineLimit) fail(Failure::notHttp);
                return alive();
            }
            if (m_stage == Stage::chunkDataEnd) {
                if (!line.isEmpty()) {
                    fail(Failure::notHttp);
                    return false;
                }
                m_stage = Stage::chunkSize;
            } else if (line.isEmpty()) {
                finish();
            }
            break;
        }
        case Stage::done:
            break;
        }
    }
    return false;
}

bool HttpExchange::processHeadLine(const QByteArray& line)
{
    if (m_stage == Stage::statusLine) {
        int status = 0;
        if (!isHttpStatusLine(line, status)) {
            fail(Failure::notHttp);
            return false;
        }
        m_head = HttpHead{status, {}};
        m_interim = status < 200;
        m_stage = Stage::fields;
        if (!m_interim && m_handlers.status) {
            const QPointer<HttpExchange> guard(this);
            const auto handler = m_handlers.status;
            handler(status);
            return guard && m_stage != Stage::done;
        }
        return true;
    }
    if (!line.isEmpty()) {
        // A line that begins with white space continues the field before it.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_head.fields.isEmpty()) {
            m_head.fields.last().second += ' ' + line.trimmed();
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(Failure::notHttp);
            return false;
        }
        m_head.fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        return true;
    }
    // The head ends with an empty line; an interim answer is passed over.
    if (m_interim) {
        m_stage = Stage::statusLine;
        return true;
    }
    return beginBody();
}

bool HttpExchange::beginBody()
{
    const QPointer<HttpExchange> guard(this);
    const int status = m_head.status;
    bool lengthIsValid = true;
    m_stage = Stage::body;
    m_remaining = -1;
    if (m_request.method == "HEAD" || status == 204 || status == 304) {
        m_remaining = 0;
    } else if (m_head.field("transfer-encoding").toLower().contains("chunked")) {
        m_stage = Stage::chunkSize;
    } else if (m_head.hasField("content-length")) {
        m_remaining = m_head.field("content-length").toLongLong(&lengthIsValid);
        lengthIsValid = lengthIsValid && m_remaining >= 0;
    }
    // The head is handed on first: a caller that reads no body may decide on
    // it whatever the length says.
    const auto handler = m_handlers.head;
    handler(m_head);
    if (!guard || m_stage == Stage::done) return false;
    if (!lengthIsValid) {
        fail(Failure::notHttp);
        return false;
    }
    if (m_stage == Stage::body && m_remaining == 0) {
        finish();
        return false;
    }
    return true;
}

// Each handler runs from a copy of its own: the exchange may be deleted
// while it runs, along with its parent.
void HttpExchange::deliver(const QByteArray& bytes)
{
    const auto handler = m_handlers.body;
    handler(bytes);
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
