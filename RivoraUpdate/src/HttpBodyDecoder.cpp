#include <RivoraUpdate/HttpBodyDecoder.h>

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace rivora {

namespace {

QByteArray codingOf(QByteArrayView contentEncoding)
{
    return contentEncoding.toByteArray().trimmed().toLower();
}

} // namespace

// A packed stream, unpacked into the body and never past one byte over the
// limit: the output room of each step is what is left of the limit.
class HttpBodyDecoder::Inflater {
public:
    Inflater() = default;
    ~Inflater()
    {
        if (m_started) inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Whether the bytes continue a valid stream; `into` grows by what they
    // hold, up to one byte past `limit`.
    bool take(QByteArrayView bytes, QByteArray& into, qint64 limit)
    {
        if (!m_started) {
            // Either wrapping (zlib or gzip), as the header says.
            if (inflateInit2(&m_stream, MAX_WBITS + 32) != Z_OK) return false;
            m_started = true;
        }
        char window[16 * 1024];
        while (!bytes.isEmpty() && into.size() <= limit) {
            if (m_ended) return false;
            const qsizetype slice = std::min<qsizetype>(bytes.size(), std::numeric_limits<uInt>::max());
            m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            m_stream.avail_in = uInt(slice);
            bool sliceDone = false;
            while (!sliceDone && into.size() <= limit) {
                const auto room = uInt(std::min<qint64>(sizeof window, limit + 1 - into.size()));
                m_stream.next_out = reinterpret_cast<Bytef*>(window);
                m_stream.avail_out = room;
                const int result = inflate(&m_stream, Z_NO_FLUSH);
                into.append(window, qsizetype(room - m_stream.avail_out));
                if (result == Z_STREAM_END) {
                    m_ended = true;
                    sliceDone = true;
                } else if (result == Z_BUF_ERROR && m_stream.avail_in == 0) {
                    sliceDone = true;
                } else if (result != Z_OK) {
                    return false;
                } else if (m_stream.avail_in == 0 && m_stream.avail_out != 0) {
                    sliceDone = true;
                }
            }
            // What the step left unread stays in `bytes`: after the stream's
            // end it is a fault.
            bytes = bytes.sliced(slice - qsizetype(m_stream.avail_in));
        }
        return !m_ended || bytes.isEmpty() || into.size() > limit;
    }

    bool isComplete() const { return m_ended; }

private:
    z_stream m_stream{};
    bool m_started = false;
    bool m_ended = false;
};

bool HttpBodyDecoder::readsCoding(QByteArrayView contentEncoding)
{
    const QByteArray coding = codingOf(contentEncoding);
    return coding.isEmpty() || coding == "identity" || coding == "gzip" || coding == "x-gzip" ||
           coding == "deflate";
}

HttpBodyDecoder::HttpBodyDecoder(QByteArrayView contentEncoding, qint64 limit) : m_limit(limit)
{
    const QByteArray coding = codingOf(contentEncoding);
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        m_inflater = std::make_unique<Inflater>();
}

HttpBodyDecoder::~HttpBodyDecoder() = default;

HttpBodyDecoder::Result HttpBodyDecoder::take(QByteArrayView bytes)
{
    if (m_result != Result::reading) return m_result;
    bool valid = true;
    if (m_inflater)
        valid = m_inflater->take(bytes, m_body, m_limit);
    else
        m_body.append(bytes.first(std::min<qint64>(bytes.size(), m_limit + 1 - m_body.size())));
    if (m_body.size() > m_limit)
        m_result = Result::tooLarge;
    else if (!valid)
        m_result = Result::invalid;
    return m_result;
}

bool HttpBodyDecoder::isComplete() const
{
    return !m_inflater || m_inflater->isComplete();
}

} // namespace rivora
