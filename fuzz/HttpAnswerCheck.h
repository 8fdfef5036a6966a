#pragma once

// The properties the HTTP answer fuzz target checks, shared with the test
// that replays its corpus. The bytes are a server's answer, read as the
// update check reads it (HttpAnswerReader, then HttpBodyDecoder), once in a
// single read and once split across reads at points the input chooses. Both
// readings tell the same: the same statuses, head, body and ending. On the
// way the reader holds less than a line's limit and the decoder at most one
// byte past its limit; what it hands on is what HTTP allows (a final status
// of three digits, field names as tokens, values without control characters,
// a body only where the answer has one and of its declared length); and once
// the bytes end, the answer ends.
//
// The input: one byte of choices, one byte that seeds the split points, then
// the answer. The choices: 1 the request was HEAD; 2 the body (what follows
// the first blank line) is packed here before it is sent, gzip or with 4
// deflate, so that the unpacking reaches past a packed stream's header; 8 the
// packed body is sent in chunks; 16 and 32 how long the reads are (one byte
// at a time, up to 16, 512 or 8192 bytes).

#include <RivoraUpdate/HttpAnswerReader.h>
#include <RivoraUpdate/HttpBodyDecoder.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace rivora::fuzzing {

// Small limits, so that short inputs reach them.
inline constexpr qint64 httpFuzzHeadLimit = 2048;
inline constexpr qint64 httpFuzzBodyLimit = 4096;

// A tiny generator of split points: the same seed, the same points.
class SplitPoints {
public:
    SplitPoints(unsigned seed, qsizetype longest) : m_state(seed * 2654435761u + 1), m_longest(longest) {}
    qsizetype next()
    {
        m_state = m_state * 1103515245u + 12345u;
        return qsizetype((m_state >> 8) % unsigned(m_longest)) + 1;
    }

private:
    unsigned m_state;
    qsizetype m_longest;
};

inline QByteArray packed(const QByteArray& plain, bool gzip)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + (gzip ? 16 : 0), 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot pack");
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib did not finish packing");
    return out;
}

struct HttpFuzzInput {
    QByteArray answer;
    bool bodiless = false;
    unsigned seed = 0;
    qsizetype longestRead = 1;
};

inline HttpFuzzInput httpFuzzInput(const QByteArray& bytes)
{
    HttpFuzzInput input;
    if (bytes.size() < 2) return input;
    const auto choices = uchar(bytes[0]);
    input.seed = uchar(bytes[1]);
    input.bodiless = choices & 1;
    constexpr qsizetype longestReads[] = {1, 16, 512, 8192};
    input.longestRead = longestReads[(choices >> 4) & 3];
    input.answer = bytes.mid(2);
    const qsizetype headEnd = input.answer.indexOf("\r\n\r\n");
    if ((choices & 2) && headEnd >= 0) {
        const QByteArray body = packed(input.answer.mid(headEnd + 4), !(choices & 4));
        input.answer.truncate(headEnd + 4);
        if (choices & 8) {
            SplitPoints chunks(input.seed, 64);
            for (qsizetype at = 0; at < body.size();) {
                const QByteArray chunk = body.mid(at, chunks.next());
                input.answer += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
                at += chunk.size();
            }
            input.answer += "0\r\n\r\n";
        } else {
            input.answer += body;
        }
    }
    return input;
}

// What one reading of an answer told.
struct HttpReading {
    QList<int> statuses;
    std::optional<HttpHead> head;
    // The body as it came, without chunk framing, and as unpacked.
    QByteArray body;
    QByteArray unpacked;
    std::optional<HttpBodyDecoder::Result> decoding;
    bool unpackedWhole = false;
    bool ended = false;
    std::optional<HttpAnswerReader::Failure> failure;
};

inline void requireHttp(bool holds, const char* what)
{
    if (!holds) throw std::logic_error(what);
}

inline bool isTokenByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

inline void checkHttpHead(const HttpHead& head, const QList<int>& statuses)
{
    requireHttp(!statuses.isEmpty() && statuses.last() == head.status, "a head without its status line");
    for (const auto& [name, value] : head.fields) {
        requireHttp(!name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenByte),
                    "a field name that is not a token");
        requireHttp(name == name.toLower(), "a field name not in lower case");
        for (const char c : value)
            requireHttp(c == '\t' || (uchar(c) >= 0x20 && uchar(c) != 0x7f),
                        "a field value with a control character");
        requireHttp(value == value.trimmed(), "a field value with white space around it");
    }
    if (head.contentLength) requireHttp(*head.contentLength >= 0, "a negative length");
}

// Reads the answer in reads of the lengths `split` gives, or all of it at
// once, and checks each step.
inline HttpReading readHttpAnswer(const HttpFuzzInput& input, std::optional<SplitPoints> split)
{
    HttpAnswerReader reader(httpFuzzHeadLimit, input.bodiless);
    std::unique_ptr<HttpBodyDecoder> decoder;
    HttpReading reading;
    bool stopped = false;
    bool bodyExpected = false;
    const qint64 held = std::max(httpFuzzHeadLimit, HttpAnswerReader::chunkLineLimit);

    // Works through what the reader has; false once the reading is over.
    const auto drain = [&] {
        for (;;) {
            HttpAnswerReader::Event event = reader.next();
            requireHttp(reader.headBytes() <= httpFuzzHeadLimit, "the heads passed their limit");
            using Kind = HttpAnswerReader::Event::Kind;
            switch (event.kind) {
            case Kind::none:
                requireHttp(reader.bufferedBytes() < held, "the reader holds more than a line's limit");
                return true;
            case Kind::status:
                requireHttp(!reading.head, "a status after the head");
                requireHttp(event.status >= 101 && event.status <= 999 && event.status != 103,
                            "a final status that is not one");
                reading.statuses.append(event.status);
                break;
            case Kind::head: {
                requireHttp(!reading.head, "a second head");
                const HttpHead& head = reader.head();
                checkHttpHead(head, reading.statuses);
                reading.head = head;
                const int status = head.status;
                bodyExpected = !input.bodiless && status >= 200 && status != 204 && status != 304;
                const QByteArray coding = head.field("content-encoding");
                decoder = std::make_unique<HttpBodyDecoder>(
                    HttpBodyDecoder::readsCoding(coding) ? QByteArrayView(coding) : QByteArrayView(),
                    httpFuzzBodyLimit);
                break;
            }
            case Kind::body:
                requireHttp(reading.head.has_value(), "a body before the head");
                requireHttp(bodyExpected, "a body for an answer that has none");
                requireHttp(!event.body.isEmpty(), "an empty piece of the body");
                reading.body += event.body;
                if (decoder->take(event.body) != HttpBodyDecoder::Result::reading) {
                    // The update check stops here.
                    stopped = true;
                    return false;
                }
                requireHttp(decoder->body().size() <= httpFuzzBodyLimit,
                            "the decoder read on past its limit");
                break;
            case Kind::end:
                requireHttp(reading.head.has_value(), "an answer ended without a head");
                reading.ended = true;
                return false;
            case Kind::failure:
                reading.failure = event.failure;
                return false;
            }
        }
    };

    bool more = true;
    if (split) {
        for (qsizetype at = 0; at < input.answer.size() && more;) {
            const qsizetype length = std::min(split->next(), input.answer.size() - at);
            reader.append(QByteArrayView(input.answer).sliced(at, length));
            at += length;
            more = drain();
        }
    } else {
        reader.append(input.answer);
        more = drain();
    }
    if (more) {
        reader.endOfInput();
        requireHttp(!drain(), "the reader waits for bytes after their end");
    }
    requireHttp(stopped || reader.isDone(), "the reading stopped before the answer was done");
    if (reader.isDone()) {
        reader.append("HTTP/1.1 200 OK\r\n\r\nmore");
        requireHttp(reader.next().kind == HttpAnswerReader::Event::Kind::none, "events after the answer ended");
        requireHttp(reader.bufferedBytes() == 0, "bytes held after the answer ended");
    }
    if (decoder) {
        requireHttp(decoder->body().size() <= httpFuzzBodyLimit + 1, "the decoder held more than its limit");
        reading.decoding = decoder->result();
        reading.unpacked = decoder->body();
        reading.unpackedWhole = decoder->isComplete();
    }
    if (reading.ended && bodyExpected && reading.head->contentLength)
        requireHttp(reading.body.size() == *reading.head->contentLength,
                    "a body of another length than declared");
    if (reading.ended && !bodyExpected) requireHttp(reading.body.isEmpty(), "a body where none is");
    return reading;
}

inline bool sameHead(const std::optional<HttpHead>& a, const std::optional<HttpHead>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->status == b->status && a->fields == b->fields && a->contentLength == b->contentLength);
}

inline void checkHttpAnswer(const QByteArray& bytes)
{
    const HttpFuzzInput input = httpFuzzInput(bytes);
    const HttpReading whole = readHttpAnswer(input, std::nullopt);
    const HttpReading split = readHttpAnswer(input, SplitPoints(input.seed, input.longestRead));
    requireHttp(whole.statuses == split.statuses, "the statuses depend on how the answer was split");
    requireHttp(sameHead(whole.head, split.head), "the head depends on how the answer was split");
    requireHttp(whole.ended == split.ended && whole.failure == split.failure,
                "the ending depends on how the answer was split");
    requireHttp(whole.decoding == split.decoding, "the unpacking depends on how the answer was split");
    // A body that did not unpack may have stopped at another point; one past
    // the limit holds the same first bytes, however much more came with them.
    if (whole.decoding != HttpBodyDecoder::Result::invalid)
        requireHttp(whole.unpacked == split.unpacked, "the unpacked body depends on how the answer was split");
    if (whole.decoding == HttpBodyDecoder::Result::reading) {
        requireHttp(whole.body == split.body, "the body depends on how the answer was split");
        requireHttp(whole.unpackedWhole == split.unpackedWhole,
                    "the body's completeness depends on how the answer was split");
    }
}

} // namespace rivora::fuzzing
