#include <RivoraUpdate/HttpAnswerReader.h>

#include <algorithm>
#include <limits>

namespace rivora {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t';
}

// A character of a token: a field name, a chunk extension's name or value.
bool isTokenChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// What a field value or a reason may hold: no control character but the tab.
bool isTextChar(char c)
{
    const auto byte = uchar(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
}

bool isText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), isTextChar);
}

QByteArrayView trimmedWhite(QByteArrayView text)
{
    while (!text.isEmpty() && isWhite(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isWhite(text.back()))
        text.chop(1);
    return text;
}

// "HTTP/1.1 200 OK", "HTTP/1.0 404" or "HTTP/1.1 204 ".
std::optional<int> statusOf(QByteArrayView line)
{
    if (line.size() < 12 || !(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 "))) return {};
    int status = 0;
    for (const char digit : line.sliced(9, 3)) {
        if (!isDigit(digit)) return {};
        status = status * 10 + (digit - '0');
    }
    if (status < 100) return {};
    if (line.size() > 12 && (line[12] != ' ' || !isText(line.sliced(13)))) return {};
    return status;
}

// Decimal digits only, no sign and no white space.
std::optional<qint64> decimalLength(QByteArrayView text)
{
    if (text.isEmpty()) return {};
    qint64 value = 0;
    for (const char digit : text) {
        if (!isDigit(digit) || value > (std::numeric_limits<qint64>::max() - 9) / 10) return {};
        value = value * 10 + (digit - '0');
    }
    return value;
}

int hexValue(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "1a2b", then any extensions: ";name", ";name=token" or ";name="quoted"",
// white space only before ";" and around "=".
std::optional<qint64> chunkSizeOf(QByteArrayView line)
{
    qsizetype at = 0;
    qint64 size = 0;
    int significantDigits = 0;
    for (; at < line.size() && hexValue(line[at]) >= 0; ++at) {
        if (size != 0 || hexValue(line[at]) != 0) ++significantDigits;
        // Fifteen hex digits hold any size a reader could ever wait for.
        if (significantDigits > 15) return {};
        size = size * 16 + hexValue(line[at]);
    }
    if (at == 0) return {};
    const auto skipWhite = [&] {
        while (at < line.size() && isWhite(line[at]))
            ++at;
    };
    const auto skipToken = [&] {
        const qsizetype start = at;
        while (at < line.size() && isTokenChar(line[at]))
            ++at;
        return at > start;
    };
    while (at < line.size()) {
        skipWhite();
        if (at == line.size() || line[at] != ';') return {};
        ++at;
        skipWhite();
        if (!skipToken()) return {};
        const qsizetype afterName = at;
        skipWhite();
        if (at == line.size() || line[at] != '=') {
            at = afterName;
            continue;
        }
        ++at;
        skipWhite();
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at == line.size()) return {};
                if (line[at] == '"') break;
                if (line[at] == '\\' && ++at == line.size()) return {};
                if (!isTextChar(line[at])) return {};
            }
            ++at;
        } else if (!skipToken()) {
            return {};
        }
    }
    return size;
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

HttpAnswerReader::HttpAnswerReader(qint64 headLimit, bool bodiless)
    : m_headLimit(headLimit), m_bodiless(bodiless)
{
}

void HttpAnswerReader::append(QByteArrayView bytes)
{
    if (m_stage == Stage::done || m_inputEnded || bytes.isEmpty()) return;
    compact();
    m_pending.append(bytes);
}

void HttpAnswerReader::endOfInput(InputEnd how)
{
    m_inputEnded = true;
    m_inputEndConfirmed = how == InputEnd::confirmed;
}

void HttpAnswerReader::compact()
{
    if (m_offset == 0) return;
    if (m_offset == m_pending.size()) {
        m_pending.clear();
        m_offset = 0;
        m_scanned = 0;
    } else if (m_offset * 2 >= m_pending.size()) {
        m_pending.remove(0, m_offset);
        m_scanned = std::max<qsizetype>(m_scanned - m_offset, 0);
        m_offset = 0;
    }
}

bool HttpAnswerReader::takeLine(QByteArrayView& line, qint64 limit, qint64& consumed)
{
    // Bytes already searched for a line end are not searched again: a line
    // that arrives a byte at a time costs its length, not its square.
    const qsizetype from = std::max(m_offset, m_scanned);
    const qsizetype end = m_pending.indexOf('\n', from);
    if (end < 0) {
        m_scanned = m_pending.size();
        return false;
    }
    if (end + 1 - m_offset > limit) return false;
    line = QByteArrayView(m_pending).sliced(m_offset, end - m_offset);
    if (line.endsWith('\r')) line.chop(1);
    consumed = end + 1 - m_offset;
    m_offset = end + 1;
    m_scanned = 0;
    return true;
}

HttpAnswerReader::Event HttpAnswerReader::waitForLine(qint64 limit, Failure tooLong)
{
    // A line that fits ends within the limit: as many bytes without its end
    // never will.
    if (bufferedBytes() >= limit) return fail(tooLong);
    if (m_inputEnded) return fail(Failure::ended);
    return {};
}

HttpAnswerReader::Event HttpAnswerReader::fail(Failure failure)
{
    m_stage = Stage::done;
    m_pending = {};
    m_offset = 0;
    Event event;
    event.kind = Event::Kind::failure;
    event.failure = failure;
    return event;
}

HttpAnswerReader::Event HttpAnswerReader::finish()
{
    m_stage = Stage::done;
    m_pending = {};
    m_offset = 0;
    Event event;
    event.kind = Event::Kind::end;
    return event;
}

HttpAnswerReader::Event HttpAnswerReader::takeBody(qint64 size)
{
    Event event;
    event.kind = Event::Kind::body;
    if (m_offset == 0 && size == m_pending.size()) {
        event.body = std::exchange(m_pending, {});
        m_scanned = 0;
    } else {
        event.body = m_pending.mid(m_offset, size);
        m_offset += size;
    }
    return event;
}

HttpAnswerReader::Event HttpAnswerReader::next()
{
    for (;;) {
        QByteArrayView line;
        qint64 consumed = 0;
        switch (m_stage) {
        case Stage::statusLine:
            // An answer must begin as HTTP does; anything else is refused at
            // its first bytes.
            if (!QByteArrayView("HTTP/").startsWith(
                    QByteArrayView(m_pending).sliced(m_offset).first(std::min<qint64>(bufferedBytes(), 5))))
                return fail(Failure::notHttp);
            [[fallthrough]];
        case Stage::fields:
        case Stage::trailer: {
            const qint64 room = m_headLimit - m_headBytes;
            if (!takeLine(line, room, consumed)) return waitForLine(room, Failure::headTooLarge);
            m_headBytes += consumed;
            if (std::optional<Event> event = readHeadLine(line)) return *event;
            break;
        }
        case Stage::body:
        case Stage::chunkData: {
            if (m_remaining == 0) return finish();
            const qint64 available = bufferedBytes();
            if (available == 0) {
                if (!m_inputEnded) return {};
                // A body that runs until the connection ends is whole only if
                // the connection says it ended there on purpose.
                const bool whole = m_stage == Stage::body && m_remaining < 0 && m_inputEndConfirmed;
                return whole ? finish() : fail(Failure::ended);
            }
            const qint64 size = m_remaining < 0 ? available : std::min(available, m_remaining);
            if (m_remaining > 0) m_remaining -= size;
            if (m_stage == Stage::chunkData && m_remaining == 0) m_stage = Stage::chunkDataEnd;
            return takeBody(size);
        }
        case Stage::chunkSize: {
            if (!takeLine(line, chunkLineLimit, consumed))
                return waitForLine(chunkLineLimit, Failure::notHttp);
            const std::optional<qint64> size = chunkSizeOf(line);
            if (!size) return fail(Failure::notHttp);
            m_remaining = *size;
            m_stage = *size == 0 ? Stage::trailer : Stage::chunkData;
            m_sectionHasField = false;
            break;
        }
        case Stage::chunkDataEnd:
            // Nothing but the line end after a chunk's data.
            if (!takeLine(line, 2, consumed)) return waitForLine(2, Failure::notHttp);
            if (!line.isEmpty()) return fail(Failure::notHttp);
            m_stage = Stage::chunkSize;
            break;
        case Stage::done:
            return {};
        }
    }
}

std::optional<HttpAnswerReader::Event> HttpAnswerReader::readHeadLine(QByteArrayView line)
{
    if (m_stage == Stage::statusLine) {
        const std::optional<int> status = statusOf(line);
        if (!status) return fail(Failure::notHttp);
        m_head = HttpHead{*status, {}, {}};
        m_http10 = line.startsWith("HTTP/1.0 ");
        m_interim = *status == 100 || *status == 103;
        m_sectionHasField = false;
        m_stage = Stage::fields;
        if (m_interim) return {};
        Event event;
        event.kind = Event::Kind::status;
        event.status = *status;
        return event;
    }
    if (!line.isEmpty()) return readFieldLine(line, m_stage == Stage::fields);
    if (m_stage == Stage::trailer) return finish();
    // The head ends with an empty line; an interim answer is passed over.
    if (m_interim) {
        m_stage = Stage::statusLine;
        return {};
    }
    if (!beginBody()) return fail(Failure::notHttp);
    Event event;
    event.kind = Event::Kind::head;
    return event;
}

std::optional<HttpAnswerReader::Event> HttpAnswerReader::readFieldLine(QByteArrayView line, bool keep)
{
    // A line that begins with white space continues the field before it.
    if (isWhite(line.front())) {
        const QByteArrayView more = trimmedWhite(line);
        if (!m_sectionHasField || !isText(more)) return fail(Failure::notHttp);
        if (keep && !more.isEmpty()) {
            QByteArray& value = m_head.fields.last().second;
            if (!value.isEmpty()) value += ' ';
            value += more;
        }
        return {};
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) return fail(Failure::notHttp);
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = trimmedWhite(line.sliced(colon + 1));
    if (!isToken(name) || !isText(value)) return fail(Failure::notHttp);
    m_sectionHasField = true;
    if (keep) m_head.fields.append({name.toByteArray().toLower(), value.toByteArray()});
    return {};
}

bool HttpAnswerReader::beginBody()
{
    // Every Content-Length value, in one field or several ("285, 285"), is
    // the same length, or the answer has none that can be trusted.
    std::optional<qint64> length;
    bool chunked = false;
    for (const auto& [name, value] : std::as_const(m_head.fields)) {
        if (name == "content-length") {
            for (const QByteArray& part : value.split(',')) {
                const std::optional<qint64> declared = decimalLength(trimmedWhite(part));
                if (!declared || (length && *length != *declared)) return false;
                length = declared;
            }
        } else if (name == "transfer-encoding") {
            // HTTP/1.0 has no transfer codings: one named there is faulty
            // framing, whatever the Content-Length says.
            if (m_http10) return false;
            // The request offers no transfer coding: "chunked", once, is the
            // only one an answer may use.
            for (const QByteArray& part : value.split(',')) {
                if (chunked || trimmedWhite(part).compare("chunked", Qt::CaseInsensitive) != 0) return false;
                chunked = true;
            }
        }
    }
    const int status = m_head.status;
    m_head.contentLength = chunked ? std::nullopt : length;
    m_remaining = -1;
    m_stage = Stage::body;
    if (m_bodiless || status < 200 || status == 204 || status == 304)
        m_remaining = 0;
    else if (chunked)
        m_stage = Stage::chunkSize;
    else if (length)
        m_remaining = *length;
    return true;
}

} // namespace rivora
