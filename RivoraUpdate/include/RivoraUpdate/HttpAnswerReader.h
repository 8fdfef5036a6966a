#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

namespace rivora {

// The head of an HTTP answer: its status and its header fields, the names in
// lower case, in the order they came.
struct HttpHead {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> fields;
    // The length the Content-Length fields declare, all of them agreeing.
    std::optional<qint64> contentLength;

    // The value of the first field of that lower-case name; empty if none.
    QByteArray field(QByteArrayView name) const;
    bool hasField(QByteArrayView name) const;
};

// Reads one HTTP/1.1 answer from bytes as they arrive, however they are split,
// without any connection of its own: the caller hands on what it read, and
// takes what the reader made of it one event at a time (so a caller may stop
// between any two events).
//
// The reading is strict. The status line is "HTTP/1.0" or "HTTP/1.1", a
// space and three digits, then nothing or a space and a reason; a field name
// is a token, and a field value holds no control character but the tab; all
// Content-Length values agree; the only transfer coding is "chunked" (and
// none in an HTTP/1.0 answer), and a chunk size is hex digits, then optional
// extensions. Interim answers (100 and 103) are passed over; every other
// status is final, and a final 1xx, 204, 304 or the answer to HEAD has no
// body. The heads, interim ones and the trailer of a chunked body included,
// are read up to `headLimit` bytes in all.
// Nothing more than the current line is ever held: body bytes are handed on
// as they come.
class HttpAnswerReader {
public:
    // The longest chunk-size line of a chunked body.
    static constexpr qint64 chunkLineLimit = 1024;

    enum class Failure {
        // Bytes that are not an HTTP answer, or not one read strictly.
        notHttp,
        // Heads longer than the limit, or a status line without end.
        headTooLarge,
        // The bytes ended before the answer did.
        ended,
    };

    struct Event {
        enum class Kind {
            // Nothing until more bytes come (or their end).
            none,
            // The status line of the final answer; its fields may not have come.
            status,
            // The whole head of the final answer (see head()).
            head,
            // Bytes of the body, without chunk framing.
            body,
            // The answer is complete.
            end,
            failure,
        };
        Kind kind = Kind::none;
        int status = 0;
        QByteArray body;
        Failure failure = Failure::notHttp;
    };

    // `bodiless`: the answer to a HEAD request, which never has a body.
    explicit HttpAnswerReader(qint64 headLimit, bool bodiless = false);

    // Bytes that arrived.
    void append(QByteArrayView bytes);
    // How the bytes ended.
    enum class InputEnd {
        // The connection was closed as its protocol closes it (plain TCP, or
        // TLS with its closure alert).
        confirmed,
        // The connection ended without its closure: what came may be cut
        // short, so a body that runs until the end is not taken as whole.
        unconfirmed,
    };

    // No more bytes will come: the connection ended.
    void endOfInput(InputEnd how = InputEnd::confirmed);
    // The next event; `none` until more bytes come. After `end` or `failure`
    // nothing more, whatever arrives.
    Event next();

    // The head of the final answer, complete once the `head` event came.
    const HttpHead& head() const { return m_head; }
    bool isDone() const { return m_stage == Stage::done; }
    // Bytes held and not yet worked through.
    qint64 bufferedBytes() const { return m_pending.size() - m_offset; }
    // Bytes of the heads and trailer read so far.
    qint64 headBytes() const { return m_headBytes; }

private:
    enum class Stage { statusLine, fields, body, chunkSize, chunkData, chunkDataEnd, trailer, done };

    // The next complete line without its line end, if it fits in `limit`
    // bytes with its end; `consumed`: its length with the end.
    bool takeLine(QByteArrayView& line, qint64 limit, qint64& consumed);
    // Drops what has been worked through, once it is the larger part.
    void compact();
    Event fail(Failure failure);
    Event finish();
    Event takeBody(qint64 size);
    // Nothing while the head or trailer goes on; otherwise what the line
    // ends or begins.
    std::optional<Event> readHeadLine(QByteArrayView line);
    // A field line of the head (kept) or of the trailer (only checked).
    std::optional<Event> readFieldLine(QByteArrayView line, bool keep);
    // Works out how the body is framed, once the final head is in; false
    // when the framing fields are not to be trusted.
    bool beginBody();
    // While no line has ended: `none`, or the failure once the bytes held
    // reach `limit` or no more will come.
    Event waitForLine(qint64 limit, Failure tooLong);

    qint64 m_headLimit;
    bool m_bodiless;
    Stage m_stage = Stage::statusLine;
    QByteArray m_pending;
    // Where the bytes not yet worked through begin in m_pending.
    qsizetype m_offset = 0;
    // How far m_pending has been searched for the end of the current line.
    qsizetype m_scanned = 0;
    bool m_inputEnded = false;
    bool m_inputEndConfirmed = true;
    // The final answer's status line says HTTP/1.0.
    bool m_http10 = false;
    qint64 m_headBytes = 0;
    HttpHead m_head;
    bool m_interim = false;
    // Whether the head or trailer being read has a field a line may continue.
    bool m_sectionHasField = false;
    // Body bytes still to come of a declared length or of the current
    // chunk; -1: until the connection ends.
    qint64 m_remaining = -1;
};

} // namespace rivora
