#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace rivora {

// The body of an answer in the content coding the request offers ("gzip" or
// "deflate", or none), unpacked as it arrives. At most one byte past `limit`
// is ever held, however far the bytes would unpack: that byte tells a body
// over the limit from one that fills it.
class HttpBodyDecoder {
public:
    enum class Result {
        // The bytes continue a body within the limit.
        reading,
        // The body passes the limit.
        tooLarge,
        // Bytes that do not unpack.
        invalid,
    };

    // Whether a Content-Encoding value names a coding this decoder reads:
    // none, "identity", "gzip", "x-gzip" or "deflate" (zlib).
    static bool readsCoding(QByteArrayView contentEncoding);

    // `contentEncoding`: one that readsCoding() accepts.
    HttpBodyDecoder(QByteArrayView contentEncoding, qint64 limit);
    ~HttpBodyDecoder();
    HttpBodyDecoder(const HttpBodyDecoder&) = delete;
    HttpBodyDecoder& operator=(const HttpBodyDecoder&) = delete;

    // Takes the next bytes of the body. Once the result is not `reading` it
    // stays so, and nothing more is taken. Past the limit is told before a
    // fault that lies after it.
    Result take(QByteArrayView bytes);
    Result result() const { return m_result; }
    // Whether what came is a whole body: a packed one has reached its end.
    bool isComplete() const;
    // The unpacked body, at most `limit` + 1 bytes.
    const QByteArray& body() const { return m_body; }
    qint64 limit() const { return m_limit; }

private:
    class Inflater;

    qint64 m_limit;
    QByteArray m_body;
    std::unique_ptr<Inflater> m_inflater;
    Result m_result = Result::reading;
};

} // namespace rivora
