/*
 * Feeds HttpAnswerReader and HttpBodyDecoder the same bytes cut into pieces of different sizes and
 * expects the same outcome each time. For the reader, read collects the events of one answer into
 * a Reading, and describe turns that into a short line which a table of cases can state as its
 * expected result. The decoder tests pin down what happens at, just past and far past the size
 * limit. The last test runs a stored corpus through the shared fuzzing checks and makes sure that
 * it still reaches the interesting outcomes.
 */
#include <RivoraUpdate/HttpAnswerReader.h>
#include <RivoraUpdate/HttpBodyDecoder.h>

#include "../../fuzz/FuzzCorpus.h"
#include "../../fuzz/HttpAnswerCheck.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace rivora;

namespace {

// What a reader made of an answer handed to it in pieces of `pieceSize`
// bytes, then the end of the bytes.
struct Reading {
    // A status is handed on before the rest of its head is judged, so an answer with conflicting
    // lengths still leaves its status here and reads "200 not HTTP".
    QList<int> statuses;
    std::optional<HttpHead> head;
    QByteArray body;
    bool ended = false;
    std::optional<HttpAnswerReader::Failure> failure;
    // The most the reader held between two pieces.
    qint64 mostHeld = 0;
};

// Plays the part of the connection: appends a piece, takes out all the events it allows, and
// repeats. pieceSize must be positive, or the loop would not advance.
Reading read(const QByteArray& answer, qsizetype pieceSize, qint64 headLimit = 1024, bool bodiless = false,
             HttpAnswerReader::InputEnd end = HttpAnswerReader::InputEnd::confirmed)
{
    HttpAnswerReader reader(headLimit, bodiless);
    Reading reading;
    // One piece can hold several events, so the reader is asked until it has none left or the
    // answer is over. The held bytes are measured only at "none", when the reader is waiting for
    // more input.
    const auto drain = [&] {
        for (;;) {
            const HttpAnswerReader::Event event = reader.next();
            using Kind = HttpAnswerReader::Event::Kind;
            switch (event.kind) {
            case Kind::none:
                reading.mostHeld = std::max(reading.mostHeld, reader.bufferedBytes());
                return;
            case Kind::status:
                reading.statuses.append(event.status);
                break;
            case Kind::head:
                reading.head = reader.head();
                break;
            case Kind::body:
                reading.body += event.body;
                break;
            case Kind::end:
                reading.ended = true;
                return;
            case Kind::failure:
                reading.failure = event.failure;
                return;
            }
        }
    };
    // Stops feeding once the reader is done, so what follows a complete answer may never be
    // appended. The last piece is cut to the bytes that remain.
    for (qsizetype at = 0; at < answer.size() && !reader.isDone(); at += pieceSize) {
        reader.append(QByteArrayView(answer).sliced(at, std::min(pieceSize, answer.size() - at)));
        drain();
    }
    // A body with neither a length nor chunks is finished only by the end of the input, so the
    // reader has to be told of it and then drained once more. A reader that is already done is
    // left alone.
    if (!reader.isDone()) {
        reader.endOfInput(end);
        drain();
    }
    return reading;
}

// "200 head 5 body=hello end": the statuses handed on, the head with the
// length it declares, the body, and how the answer ended.
std::string describe(const Reading& reading)
{
    std::string text;
    for (const int status : reading.statuses)
        text += std::to_string(status) + ' ';
    if (reading.head) {
        text += "head ";
        if (reading.head->contentLength) text += std::to_string(*reading.head->contentLength) + ' ';
    }
    if (!reading.body.isEmpty()) text += "body=" + reading.body.toStdString() + ' ';
    if (reading.ended) return text + "end";
    switch (reading.failure.value_or(HttpAnswerReader::Failure::notHttp)) {
    case HttpAnswerReader::Failure::notHttp:
        return text + "not HTTP";
    case HttpAnswerReader::Failure::headTooLarge:
        return text + "head too large";
    case HttpAnswerReader::Failure::ended:
        return text + "cut short";
    }
    return text;
}

} // namespace

TEST(HttpAnswerReaderTest, ReadsTheSameInOnePieceOrAByteAtATime)
{
    // One filler line is 102 bytes. Six of them make an interim head of 637 bytes, which fits the
    // limit of 1024, while two such heads (1274) do not. Ten in a trailer come to 1020, still
    // under the limit alone, so that case fails only if other bytes, such as the 47 of the head,
    // are counted too.
    const QByteArray filler = "X-Filler: " + QByteArray(90, 'f') + "\r\n";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Matters only for a body that runs until the end of the input: without a confirmed closure,
    // "hello" may be just the start of it and reads as cut short. A body with a length or a last
    // chunk shows its own end.
    constexpr auto unconfirmed = HttpAnswerReader::InputEnd::unconfirmed;
    struct Case {
        const char* what;
        QByteArray answer;
        // Set for the answer to a HEAD request, which may declare a length although no body
        // follows.
        bool bodiless;
        const char* expected;
        // How the bytes end: a connection's own closure, or not.
        HttpAnswerReader::InputEnd end = HttpAnswerReader::InputEnd::confirmed;
    };
    // The expected text also shows how far the reader got. A fault in the length or transfer
    // fields gives "200 not HTTP", with no head handed on, while a fault in a chunk comes after
    // "head". The length of twenty nines does not fit into 64 bits. The reason with a control
    // character passes its size, 20, because a plain literal would end at the zero byte.
    const Case cases[] = {
        {"a declared length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", false,
         "200 head 5 body=hello end"},
        {"a list of equal lengths is that length", "HTTP/1.1 200 OK\r\nContent-Length: 5 , 05\r\n\r\nhello",
         false, "200 head 5 body=hello end"},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         false, "200 not HTTP"},
        {"an empty length in a list", "HTTP/1.1 200 OK\r\nContent-Length: 5,\r\n\r\nhello", false,
         "200 not HTTP"},
        {"a length past any size", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false,
         "200 not HTTP"},
        {"a body until the end", "HTTP/1.0 200\r\n\r\nhello", false, "200 head body=hello end"},
        {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", false,
         "200 head 9 body=hello cut short"},
        {"a body until an end without the connection's closure", "HTTP/1.0 200\r\n\r\nhello", false,
         "200 head body=hello cut short", unconfirmed},
        {"a declared length before an end without the connection's closure",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "200 head 5 body=hello end",
         unconfirmed},
        {"chunks before an end without the connection's closure", chunked + "2\r\nhi\r\n0\r\n\r\n", false,
         "200 head body=hi end", unconfirmed},
        {"chunks with extensions and a trailer",
         chunked + "3;a=b\r\nhel\r\n0002 ;q=\"x\\\"y\"\r\nlo\r\n0\r\nX-Sum: 1\r\n\r\n", false,
         "200 head body=hello end"},
        {"chunks in an HTTP/1.0 answer",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", false, "200 not HTTP"},
        {"chunks and a length in an HTTP/1.0 answer",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
         false, "200 not HTTP"},
        {"chunks override a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
         false, "200 head body=hi end"},
        {"a chunk size of more than fifteen hex digits", chunked + "1000000000000000\r\n", false,
         "200 head not HTTP"},
        {"a chunk size with white space after it", chunked + "2 \r\nhi\r\n0\r\n\r\n", false,
         "200 head not HTTP"},
        {"a chunk extension without a name", chunked + "2;=x\r\nhi\r\n0\r\n\r\n", false, "200 head not HTTP"},
        {"a chunk's data longer than its size", chunked + "2\r\nhi!\r\n0\r\n\r\n", false,
         "200 head body=hi not HTTP"},
        {"chunks cut short", chunked + "2\r\nhi\r\n", false, "200 head body=hi cut short"},
        {"a trailer line with a control character", chunked + "0\r\nX-Sum: \x01\r\n\r\n", false,
         "200 head not HTTP"},
        {"a trailer past the head's limit", chunked + "2\r\nhi\r\n0\r\n" + filler.repeated(10) + "\r\n",
         false, "200 head body=hi head too large"},
        {"interim heads count against the limit",
         QByteArray("HTTP/1.1 100 Continue\r\n" + filler.repeated(6) + "\r\n").repeated(2) +
             "HTTP/1.1 200 OK\r\n\r\n",
         false, "head too large"},
        {"a folded field", "HTTP/1.1 204 No Content\r\nX-Note: a\r\n\tb\r\n\r\n", false, "204 head end"},
        {"a folded line before any field", "HTTP/1.1 204 No Content\r\n X-Note: a\r\n\r\n", false,
         "204 not HTTP"},
        {"a final 1xx has no body", "HTTP/1.1 101 Switching Protocols\r\nContent-Length: 5\r\n\r\nhello",
         false, "101 head 5 end"},
        {"the answer to HEAD has no body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true,
         "200 head 5 end"},
        {"a 304 has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello", false,
         "304 head 5 end"},
        {"a status below 100", "HTTP/1.1 099 Low\r\n\r\n", false, "not HTTP"},
        {"a reason with a control character", QByteArray("HTTP/1.1 200 O\0K\r\n\r\n", 20), false, "not HTTP"},
        {"bytes that are not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, "not HTTP"},
        {"a status line without end", "HTTP/1.1 200 " + QByteArray(2000, 'x'), false, "head too large"},
    };
    for (const Case& c : cases) {
        // Single bytes put a cut at every possible place, between "\r" and "\n" included; pieces
        // of seven cut in the middle of lines while still bringing several bytes at once.
        for (const qsizetype pieceSize : {c.answer.size(), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", in pieces of " << pieceSize << " bytes");
            EXPECT_EQ(describe(read(c.answer, pieceSize, 1024, c.bodiless, c.end)), c.expected);
        }
    }
}

TEST(HttpAnswerReaderTest, HoldsNoMoreThanTheLineItWaitsFor)
{
    const QByteArray body(1024 * 1024, 'b');
    const QByteArray answer = "HTTP/1.1 200 OK\r\nX-Note: " + QByteArray(500, 'n') +
                              "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // These 600 bytes cover the whole head (17 for the status line, 510 for the note and 27 for
    // the length with the blank line) and 46 bytes of body, which spares feeding a megabyte byte
    // by byte.
    const Reading oneByOne = read(answer.left(600), 1, 64 * 1024);
    // The longest line ("X-Note: ", the value and "\r"), without the "\n"
    // that ends it.
    EXPECT_EQ(oneByOne.mostHeld, 8 + 500 + 1);
    // The whole head fits into the first window, so each later one is pure body, and nothing
    // should be left in the reader when it asks for more.
    const Reading inWindows = read(answer, 64 * 1024, 64 * 1024);
    EXPECT_TRUE(inWindows.ended);
    EXPECT_EQ(inWindows.body.size(), body.size());
    EXPECT_EQ(inWindows.mostHeld, 0) << "body bytes are handed on as they come";
}

TEST(HttpBodyDecoderTest, HoldsAtMostOneBytePastItsLimit)
{
    constexpr qint64 limit = 100'000;
    // Two million equal bytes pack into very little, so a small piece can unpack to far more than
    // the limit. The decoder has to stop while unpacking, not after it.
    const QByteArray past(20 * limit, ' ');
    const QByteArray exact(limit, ' ');
    struct Case {
        const char* what;
        QByteArray coding;
        QByteArray plain;
        bool gzip;
    };
    const Case cases[] = {
        {"gzip past the limit", "gzip", past, true},
        {"deflate past the limit", "deflate", past, false},
        {"no coding past the limit", "", past, false},
        {"gzip of exactly the limit", "x-gzip", exact, true},
        {"no coding of exactly the limit", "identity", exact, false},
    };
    for (const Case& c : cases) {
        // An empty coding and "identity" both mean that the body travels as it is; the others are
        // really compressed.
        const QByteArray sent =
            c.coding.isEmpty() || c.coding == "identity" ? c.plain : rivora::fuzzing::packed(c.plain, c.gzip);
        for (const qsizetype pieceSize : {sent.size(), qsizetype(1000)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", in pieces of " << pieceSize << " bytes");
            HttpBodyDecoder decoder(c.coding, limit);
            for (qsizetype at = 0; at < sent.size() && decoder.result() == HttpBodyDecoder::Result::reading;
                 at += pieceSize)
                decoder.take(QByteArrayView(sent).sliced(at, std::min(pieceSize, sent.size() - at)));
            const bool over = c.plain.size() > limit;
            // A body of exactly the limit stays at "reading": that result says only that nothing
            // is wrong so far, and isComplete tells whether the body is whole.
            EXPECT_EQ(decoder.result(),
                      over ? HttpBodyDecoder::Result::tooLarge : HttpBodyDecoder::Result::reading);
            // The one byte past the limit is what tells a body that is too long from one that just
            // fits: 100,001 bytes are kept of the long ones and all 100,000 of the exact ones.
            EXPECT_EQ(decoder.body(), c.plain.left(limit + 1));
            if (!over) {
                EXPECT_TRUE(decoder.isComplete());
            }
        }
    }
}

TEST(HttpBodyDecoderTest, PastTheLimitIsToldBeforeAFaultThatFollowsIt)
{
    constexpr qint64 limit = 1000;
    const QByteArray overLimit = rivora::fuzzing::packed(QByteArray(limit + 1, 'x'), true);
    // Unpacks to exactly the limit, so any fault reported for it comes from what was added or cut
    // off, not from its size.
    const QByteArray withinLimit = rivora::fuzzing::packed(QByteArray(limit, 'x'), true);
    struct Case {
        const char* what;
        QByteArray sent;
        HttpBodyDecoder::Result expected;
        bool complete;
    };
    // A gzip stream ends in eight bytes of checksum and length. Chopping four leaves the data
    // intact but the stream unfinished, so it still reads as "reading" and not complete. Bytes
    // after a finished stream make the result invalid although the stream itself was complete.
    const Case cases[] = {
        {"bytes after a stream past the limit", overLimit + "after", HttpBodyDecoder::Result::tooLarge,
         false},
        {"bytes after a stream within the limit", withinLimit + "after", HttpBodyDecoder::Result::invalid,
         true},
        {"a stream cut short", withinLimit.chopped(4), HttpBodyDecoder::Result::reading, false},
        {"bytes that are not packed", "not packed at all", HttpBodyDecoder::Result::invalid, false},
    };
    for (const Case& c : cases) {
        for (const qsizetype pieceSize : {c.sent.size(), qsizetype(1)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", in pieces of " << pieceSize << " bytes");
            HttpBodyDecoder decoder("gzip", limit);
            // Unlike the loop in the test above, this one goes on feeding after the result is
            // settled. Byte by byte, the limit is passed before "after" arrives, and the later
            // bytes must not turn "too large" into "invalid".
            for (qsizetype at = 0; at < c.sent.size(); at += pieceSize)
                decoder.take(QByteArrayView(c.sent).sliced(at, std::min(pieceSize, c.sent.size() - at)));
            EXPECT_EQ(decoder.result(), c.expected);
            EXPECT_LE(decoder.body().size(), limit + 1);
            // Whether the stream was complete is not compared once the limit is passed, so the
            // "complete" value of that case has no effect.
            if (c.expected != HttpBodyDecoder::Result::tooLarge) {
                EXPECT_EQ(decoder.isComplete(), c.complete);
            }
        }
    }
}

// Replays the HTTP answer fuzz corpus: every input reads the same in one
// piece and split across reads, within the reader's and the decoder's limits.
TEST(FuzzCorpus, HttpAnswerInputsReadTheSameHoweverSplit)
{
    const auto inputs = rivora::fuzzing::corpusInputs(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../.."),
                                                      QStringLiteral("http-answer"));
    // An empty corpus would let the loop pass without checking anything.
    ASSERT_FALSE(inputs.isEmpty());
    // These counts guard the corpus itself: if every input were refused early, the comparisons
    // would still agree and the test would prove little.
    int ended = 0;
    int failed = 0;
    int unpacked = 0;
    int tooLarge = 0;
    for (const auto& input : inputs) {
        EXPECT_NO_THROW(rivora::fuzzing::checkHttpAnswer(input.bytes)) << input.name.toStdString();
        const auto fuzzInput = rivora::fuzzing::httpFuzzInput(input.bytes);
        const auto reading = rivora::fuzzing::readHttpAnswer(fuzzInput, std::nullopt);
        ended += reading.ended;
        failed += reading.failure.has_value();
        // Only an answer that names a content coding counts here, so a plain body cannot stand in
        // for one that was really unpacked.
        unpacked += reading.ended && reading.unpackedWhole && reading.head &&
                    !reading.head->field("content-encoding").isEmpty();
        tooLarge += reading.decoding == HttpBodyDecoder::Result::tooLarge;
    }
    // The seeds reach whole answers, refusals, unpacked bodies and the limit.
    EXPECT_GT(ended, 0);
    EXPECT_GT(failed, 0);
    EXPECT_GT(unpacked, 0);
    EXPECT_GT(tooLarge, 0);
}
