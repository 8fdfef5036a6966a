#include "PdfPageBox.h"

#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace rivora::detail {

namespace {

// Work and memory are counted against bounds that grow with the file: work in
// bytes examined (parsing, searching back for the catalogue, inflating),
// memory in bytes kept (indexes, inflated streams, the set of visited nodes).
// The searches that build the object index are not counted: each is one pass
// over the file.
constexpr qsizetype fixedWork = 32 * 1024 * 1024;
constexpr qsizetype fixedMemory = 16 * 1024 * 1024;
constexpr qsizetype maximumInflatedStream = 32 * 1024 * 1024;
// Offsets are kept in 32 bits.
constexpr qsizetype maximumFileBytes = 0x7fff'0000;
constexpr int maximumNumberLength = 64;
constexpr int maximumObjectDigits = 9;

// A bound was passed: the whole reading ends as refused.
struct Refused {};

class Budget {
public:
    explicit Budget(qsizetype fileSize) : m_work(2 * fileSize + fixedWork), m_memory(fileSize + fixedMemory)
    {
    }

    void work(qsizetype units)
    {
        m_work -= units;
        if (m_work < 0) throw Refused{};
    }
    void memory(qsizetype bytes)
    {
        m_memory -= bytes;
        if (m_memory < 0) throw Refused{};
    }
    qsizetype memoryLeft() const { return m_memory; }

private:
    qsizetype m_work;
    qsizetype m_memory;
};

// Bytes that objects are read from: the file or an inflated object stream.
struct Span {
    const char* data = nullptr;
    qsizetype size = 0;
};

// Character classes of PDF syntax, looked up rather than compared.
enum CharacterClass : unsigned char { regular, white, delimiter };

constexpr std::array<CharacterClass, 256> characterClasses = [] {
    std::array<CharacterClass, 256> classes{};
    for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '})
        classes[static_cast<unsigned char>(c)] = white;
    for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        classes[static_cast<unsigned char>(c)] = delimiter;
    return classes;
}();

bool isWhite(char c)
{
    return characterClasses[static_cast<unsigned char>(c)] == white;
}

bool isRegular(char c)
{
    return characterClasses[static_cast<unsigned char>(c)] == regular;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One value as found in a span. Arrays and dictionaries are not copied: they
// are known by where they start and read again when their parts are needed.
struct Value {
    enum class Kind { invalid, null, boolean, number, name, string, array, dictionary, reference };
    Kind kind = Kind::invalid;
    double number = 0;
    int objectNumber = 0; // of a reference
    QByteArrayView name;  // without the slash
    const Span* span = nullptr;
    qsizetype start = 0;   // of an array or dictionary: its "[" or "<<"
    int resolvedFrom = -1; // the indirect object it was found as, if any

    bool isName(const char* text) const { return kind == Kind::name && name == QByteArrayView(text); }
};

// Reads values from a span; every byte it moves over is counted as work.
class Lexer {
public:
    Lexer(const Span& span, qsizetype position, Budget& budget)
        : m_span(span), m_pos(position), m_budget(budget)
    {
    }

    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_span.size; }
    char peek(qsizetype offset = 0) const
    {
        return m_pos + offset < m_span.size ? m_span.data[m_pos + offset] : '\0';
    }

    void skipWhite()
    {
        const qsizetype from = m_pos;
        while (m_pos < m_span.size) {
            const char c = m_span.data[m_pos];
            if (isWhite(c)) {
                ++m_pos;
            } else if (c == '%') {
                while (m_pos < m_span.size && m_span.data[m_pos] != '\n' && m_span.data[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
        m_budget.work(m_pos - from);
    }

    // Reads one value. A shallow read of an array or dictionary only notes
    // where it starts and leaves the position there.
    Value read(int depth, bool shallow = false)
    {
        Value value;
        if (depth > maximumPdfNesting) return value;
        skipWhite();
        if (atEnd()) return value;
        value.span = &m_span;
        value.start = m_pos;
        const char c = m_span.data[m_pos];
        if (c == '/') {
            advance(1);
            value.kind = Value::Kind::name;
            value.name = token();
            return value;
        }
        if (c == '(') {
            if (skipLiteralString()) value.kind = Value::Kind::string;
            return value;
        }
        if (c == '<') {
            if (peek(1) == '<') {
                if (shallow || readDictionary(depth, [](QByteArrayView, const Value&) {}))
                    value.kind = Value::Kind::dictionary;
                return value;
            }
            if (skipHexString()) value.kind = Value::Kind::string;
            return value;
        }
        if (c == '[') {
            if (shallow || skipArray(depth)) value.kind = Value::Kind::array;
            return value;
        }
        if (c == '+' || c == '-' || c == '.' || isDigit(c)) return numberOrReference(value);
        const QByteArrayView word = token();
        if (word == QByteArrayView("true") || word == QByteArrayView("false")) {
            value.kind = Value::Kind::boolean;
            value.number = word == QByteArrayView("true") ? 1 : 0;
        } else if (word == QByteArrayView("null")) {
            value.kind = Value::Kind::null;
        }
        return value;
    }

    // Reads the dictionary that starts here, handing each entry to `entry`.
    // The first of repeated keys counts for the caller; all are read.
    template <class Entry> bool readDictionary(int depth, Entry entry)
    {
        if (peek() != '<' || peek(1) != '<') return false;
        advance(2);
        for (;;) {
            skipWhite();
            if (m_pos + 1 >= m_span.size) return false;
            if (m_span.data[m_pos] == '>' && m_span.data[m_pos + 1] == '>') {
                advance(2);
                return true;
            }
            if (m_span.data[m_pos] != '/') return false;
            advance(1);
            const QByteArrayView key = token();
            const Value value = read(depth + 1);
            if (value.kind == Value::Kind::invalid) return false;
            entry(key, value);
        }
    }

    // After a dictionary: where the data of a stream starts, or -1.
    qsizetype streamDataStart()
    {
        skipWhite();
        if (m_span.size - m_pos < 6 || QByteArrayView(m_span.data + m_pos, 6) != QByteArrayView("stream"))
            return -1;
        qsizetype start = m_pos + 6;
        if (start < m_span.size && m_span.data[start] == '\r') ++start;
        if (start < m_span.size && m_span.data[start] == '\n') ++start;
        return start;
    }

    // "N G R" here, read without looking any further; invalid otherwise.
    Value readReference()
    {
        Value value;
        skipWhite();
        const qsizetype start = m_pos;
        const QByteArrayView number = digits();
        if (number.isEmpty() || number.size() > maximumObjectDigits || !isEnd(m_pos)) return value;
        if (!readGenerationAndR()) return value;
        value.kind = Value::Kind::reference;
        value.objectNumber = QByteArray::fromRawData(number.data(), number.size()).toInt();
        value.span = &m_span;
        value.start = start;
        return value;
    }

private:
    void advance(qsizetype count)
    {
        m_pos += count;
        m_budget.work(count);
    }

    bool isEnd(qsizetype position) const
    {
        return position >= m_span.size || !isRegular(m_span.data[position]);
    }

    QByteArrayView token()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_span.size && isRegular(m_span.data[m_pos]))
            ++m_pos;
        m_budget.work(m_pos - start + 1);
        return QByteArrayView(m_span.data + start, m_pos - start);
    }

    QByteArrayView digits()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_span.size && isDigit(m_span.data[m_pos]) && m_pos - start <= maximumObjectDigits)
            ++m_pos;
        m_budget.work(m_pos - start + 1);
        return QByteArrayView(m_span.data + start, m_pos - start);
    }

    // " G R" after an object number; on failure the position is undefined.
    bool readGenerationAndR()
    {
        skipWhite();
        const QByteArrayView generation = digits();
        if (generation.isEmpty() || generation.size() > maximumObjectDigits || !isEnd(m_pos)) return false;
        skipWhite();
        if (peek() != 'R' || !isEnd(m_pos + 1)) return false;
        advance(1);
        return true;
    }

    bool skipLiteralString()
    {
        const qsizetype start = m_pos;
        int open = 0;
        bool closed = false;
        while (m_pos < m_span.size) {
            const char c = m_span.data[m_pos++];
            if (c == '\\') {
                ++m_pos;
            } else if (c == '(') {
                ++open;
            } else if (c == ')' && --open == 0) {
                closed = true;
                break;
            }
        }
        m_pos = std::min(m_pos, m_span.size);
        m_budget.work(m_pos - start);
        return closed;
    }

    bool skipHexString()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_span.size && m_span.data[m_pos] != '>')
            ++m_pos;
        const bool closed = m_pos < m_span.size;
        if (closed) ++m_pos;
        m_budget.work(m_pos - start);
        return closed;
    }

    bool skipArray(int depth)
    {
        advance(1);
        for (;;) {
            skipWhite();
            if (atEnd()) return false;
            if (m_span.data[m_pos] == ']') {
                advance(1);
                return true;
            }
            if (read(depth + 1).kind == Value::Kind::invalid) return false;
        }
    }

    // A number token: an optional sign, digits and at most one point. Short
    // ones are read here, long ones by Qt.
    static std::optional<double> numberFrom(QByteArrayView text)
    {
        static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                                 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
        if (text.size() <= 18) {
            qsizetype i = 0;
            const bool negative = text.startsWith('-');
            if (negative || text.startsWith('+')) ++i;
            qint64 mantissa = 0;
            int digits = 0;
            int decimals = -1;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (isDigit(c)) {
                    mantissa = mantissa * 10 + (c - '0');
                    ++digits;
                    if (decimals >= 0) ++decimals;
                } else if (c == '.' && decimals < 0) {
                    decimals = 0;
                } else {
                    return std::nullopt;
                }
            }
            if (digits == 0) return std::nullopt;
            const double value = double(mantissa) / powersOfTen[std::max(decimals, 0)];
            return negative ? -value : value;
        }
        bool ok = false;
        const double number = QByteArray::fromRawData(text.data(), text.size()).toDouble(&ok);
        if (!ok || !std::isfinite(number)) return std::nullopt;
        return number;
    }

    Value numberOrReference(Value value)
    {
        const QByteArrayView first = token();
        if (first.size() > maximumNumberLength) return value;
        const std::optional<double> parsed = numberFrom(first);
        if (!parsed) return value;
        const double number = *parsed;
        value.kind = Value::Kind::number;
        value.number = number;
        // "N G R" is a reference to an indirect object.
        const qsizetype afterNumber = m_pos;
        const bool wholeNumber =
            first.size() <= maximumObjectDigits && std::all_of(first.begin(), first.end(), isDigit);
        if (wholeNumber && readGenerationAndR()) {
            value.kind = Value::Kind::reference;
            value.objectNumber = QByteArray::fromRawData(first.data(), first.size()).toInt();
            return value;
        }
        m_pos = afterNumber;
        return value;
    }

    const Span& m_span;
    qsizetype m_pos;
    Budget& m_budget;
};

// zlib data inflated into a buffer of at most `cap` bytes; empty on any error
// or when the data would be larger. Pages of the buffer that are never
// written are never touched, and the result is copied to its own size.
// `consumed` tells how much input was looked at.
std::optional<QByteArray> inflateBounded(QByteArrayView input, qsizetype cap, qsizetype& consumed)
{
    consumed = 0;
    if (cap <= 0) return std::nullopt;
    QByteArray output(cap, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(std::min<qsizetype>(input.size(), 0x7fffffff));
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(std::min<qsizetype>(cap, 0x7fffffff));
    const int result = inflate(&stream, Z_FINISH);
    const auto produced = static_cast<qsizetype>(stream.total_out);
    consumed = static_cast<qsizetype>(stream.total_in);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return QByteArray(output.constData(), produced);
}

// The indirect objects of one file, found by their "N G obj" headers rather
// than by the cross-reference table, so that a damaged table does not hide
// them; later definitions replace earlier ones, as incremental updates do.
class PdfFile {
public:
    PdfFile(const QByteArray& data, Budget& budget) : m_file{data.constData(), data.size()}, m_budget(budget)
    {
        indexObjects();
    }

    const Span& file() const { return m_file; }

    // The catalogue named by the last "/Root" entry that leads to a
    // dictionary. Only a reference is accepted after "/Root", so each
    // candidate costs a few bytes to look at.
    Value catalog()
    {
        const QByteArrayView all(m_file.data, m_file.size);
        qsizetype searchedDownTo = m_file.size;
        while (searchedDownTo > 0) {
            const qsizetype at = all.lastIndexOf(QByteArrayView("/Root"), searchedDownTo - 1);
            m_budget.work(searchedDownTo - std::max<qsizetype>(at, 0));
            if (at < 0) break;
            searchedDownTo = at;
            Lexer lexer(m_file, at + 5, m_budget);
            const Value reference = lexer.readReference();
            if (reference.kind != Value::Kind::reference) continue;
            const Value catalog = resolve(reference);
            if (catalog.kind == Value::Kind::dictionary) return catalog;
        }
        return {};
    }

    // Follows references (a bounded number of hops) to a direct value; arrays
    // and dictionaries are read shallowly.
    Value resolve(const Value& value)
    {
        if (value.kind != Value::Kind::reference) return value;
        int number = value.objectNumber;
        for (int hop = 0; hop <= maximumPdfNesting; ++hop) {
            const std::optional<std::pair<const Span*, qsizetype>> location = locate(number);
            if (!location) return {};
            Lexer lexer(*location->first, location->second, m_budget);
            Value next = lexer.read(0, true);
            next.resolvedFrom = number;
            if (next.kind != Value::Kind::reference) return next;
            number = next.objectNumber;
        }
        return {};
    }

private:
    struct CompressedObject {
        qint32 number;
        quint32 stream;
        quint32 offset;
    };

    // Where the body of object `number` starts.
    std::optional<std::pair<const Span*, qsizetype>> locate(int number)
    {
        m_budget.work(32);
        const quint64 key = quint64(quint32(number)) << 32;
        const auto it = std::lower_bound(m_objects.begin(), m_objects.end(), key);
        if (it != m_objects.end() && (*it >> 32) == quint32(number))
            return std::pair{&m_file, qsizetype(*it & 0xffffffffu)};
        indexObjectStreams();
        const auto compressed =
            std::lower_bound(m_compressed.begin(), m_compressed.end(), number,
                             [](const CompressedObject& object, int n) { return object.number < n; });
        if (compressed != m_compressed.end() && compressed->number == number)
            return std::pair{&m_streams[compressed->stream], qsizetype(compressed->offset)};
        return std::nullopt;
    }

    // Calls `found(number, bodyStart)` for each "N G obj" header, in file order.
    template <class Found> void forEachHeader(Found found) const
    {
        const QByteArrayView all(m_file.data, m_file.size);
        qsizetype at = 0;
        while ((at = all.indexOf(QByteArrayView("obj"), at)) >= 0) {
            const qsizetype bodyStart = at + 3;
            if (bodyStart == m_file.size || !isRegular(m_file.data[bodyStart])) {
                const qsizetype header = headerStart(at);
                if (header >= 0) {
                    qsizetype end = header;
                    while (isDigit(m_file.data[end]))
                        ++end;
                    if (end - header <= maximumObjectDigits)
                        found(QByteArray::fromRawData(m_file.data + header, end - header).toInt(), bodyStart);
                }
            }
            at = bodyStart;
        }
    }

    void indexObjects()
    {
        // Counted first, so that the index takes exactly its own size.
        qsizetype count = 0;
        forEachHeader([&](int, qsizetype) { ++count; });
        m_budget.memory(count * qsizetype(sizeof(quint64)));
        m_objects.reserve(std::size_t(count));
        forEachHeader([&](int number, qsizetype body) {
            m_objects.push_back(quint64(quint32(number)) << 32 | quint64(body));
        });
        // Sorted by number, then offset: the last definition of a number wins.
        std::sort(m_objects.begin(), m_objects.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            if (i + 1 < m_objects.size() && (m_objects[i + 1] >> 32) == (m_objects[i] >> 32)) continue;
            m_objects[kept++] = m_objects[i];
        }
        m_objects.resize(kept);
    }

    // Where "N G " begins before the "obj" at `at`, or -1.
    qsizetype headerStart(qsizetype at) const
    {
        qsizetype p = at - 1;
        auto skipBackWhite = [&] {
            const qsizetype before = p;
            while (p >= 0 && isWhite(m_file.data[p]))
                --p;
            return p < before;
        };
        auto skipBackDigits = [&] {
            const qsizetype before = p;
            while (p >= 0 && isDigit(m_file.data[p]))
                --p;
            return p < before;
        };
        if (!skipBackWhite() || !skipBackDigits() || !skipBackWhite() || !skipBackDigits()) return -1;
        if (p >= 0 && isRegular(m_file.data[p])) return -1;
        return p + 1;
    }

    // Where each "endstream" keyword starts, in file order.
    void indexStreamEnds()
    {
        const QByteArrayView all(m_file.data, m_file.size);
        const QByteArrayView keyword("endstream");
        qsizetype count = 0;
        for (qsizetype at = 0; (at = all.indexOf(keyword, at)) >= 0; at += keyword.size())
            ++count;
        m_budget.memory(count * qsizetype(sizeof(quint32)));
        m_streamEnds.reserve(std::size_t(count));
        for (qsizetype at = 0; (at = all.indexOf(keyword, at)) >= 0; at += keyword.size())
            m_streamEnds.push_back(quint32(at));
    }

    // Objects packed into compressed object streams, indexed on first need.
    void indexObjectStreams()
    {
        if (m_objectStreamsIndexed) return;
        m_objectStreamsIndexed = true;
        indexStreamEnds();
        for (const quint64 entry : m_objects)
            indexObjectStream(qsizetype(entry & 0xffffffffu));
        // Sorted by number; of several entries for one number the first found wins.
        std::stable_sort(
            m_compressed.begin(), m_compressed.end(),
            [](const CompressedObject& a, const CompressedObject& b) { return a.number < b.number; });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_compressed.size(); ++i)
            if (kept == 0 || m_compressed[kept - 1].number != m_compressed[i].number)
                m_compressed[kept++] = m_compressed[i];
        m_compressed.resize(kept);
    }

    void indexObjectStream(qsizetype body)
    {
        Lexer lexer(m_file, body, m_budget);
        lexer.skipWhite();
        if (lexer.peek() != '<' || lexer.peek(1) != '<') return;
        std::optional<Value> type, count, first, filter, parameters;
        const auto keep = [](std::optional<Value>& slot, const Value& value) {
            if (!slot) slot = value;
        };
        const bool read = lexer.readDictionary(0, [&](QByteArrayView key, const Value& value) {
            if (key == QByteArrayView("Type"))
                keep(type, value);
            else if (key == QByteArrayView("N"))
                keep(count, value);
            else if (key == QByteArrayView("First"))
                keep(first, value);
            else if (key == QByteArrayView("Filter"))
                keep(filter, value);
            else if (key == QByteArrayView("DecodeParms"))
                keep(parameters, value);
        });
        if (!read || !type || !type->isName("ObjStm") || parameters) return;
        if (!count || !first || count->kind != Value::Kind::number || first->kind != Value::Kind::number ||
            count->number < 0 || first->number < 0)
            return;
        const qsizetype dataStart = lexer.streamDataStart();
        if (dataStart < 0) return;
        const auto end = std::lower_bound(m_streamEnds.begin(), m_streamEnds.end(), quint32(dataStart));
        if (end == m_streamEnds.end()) return;
        const QByteArrayView raw(m_file.data + dataStart, qsizetype(*end) - dataStart);

        // The data: unfiltered (read in place), or Flate without predictor.
        const auto streamIndex = quint32(m_streams.size());
        if (filter) {
            Value name = *filter;
            if (name.kind == Value::Kind::array) {
                // A list of exactly one filter.
                Lexer list(*name.span, name.start + 1, m_budget);
                name = list.read(1);
                list.skipWhite();
                if (list.peek() != ']') return;
            }
            if (!name.isName("FlateDecode")) return;
            qsizetype consumed = 0;
            std::optional<QByteArray> data =
                inflateBounded(raw, std::min(maximumInflatedStream, m_budget.memoryLeft()), consumed);
            m_budget.work(consumed);
            if (!data) return;
            m_budget.memory(data->size());
            m_budget.work(data->size());
            m_streamData.push_back(*data);
            m_streams.push_back(Span{m_streamData.back().constData(), m_streamData.back().size()});
        } else {
            m_streams.push_back(Span{raw.data(), raw.size()});
        }
        const Span& span = m_streams.back();
        if (first->number > double(span.size)) return;
        const auto firstOffset = static_cast<qsizetype>(first->number);
        Lexer header(span, 0, m_budget);
        for (double i = 0; i < count->number; ++i) {
            const Value number = header.read(0);
            const Value offset = header.read(0);
            if (number.kind != Value::Kind::number || offset.kind != Value::Kind::number ||
                offset.number < 0 || number.number < 0 || number.number > 999'999'999 ||
                double(firstOffset) + offset.number >= double(span.size) || header.position() > firstOffset)
                break;
            m_budget.memory(qsizetype(sizeof(CompressedObject)));
            m_compressed.push_back(
                CompressedObject{static_cast<qint32>(number.number), streamIndex,
                                 quint32(firstOffset + static_cast<qsizetype>(offset.number))});
        }
    }

    const Span m_file;
    Budget& m_budget;
    std::vector<quint64> m_objects; // number << 32 | offset of the body, sorted
    std::vector<quint32> m_streamEnds;
    std::vector<CompressedObject> m_compressed;
    std::deque<QByteArray> m_streamData;
    std::deque<Span> m_streams; // stable, for the values that point into them
    bool m_objectStreamsIndexed = false;
};

// The walk of the whole page tree: the first page in document order gives
// the box; every node is visited once, and a node met again (a loop, or one
// listed in two places) refuses the file.
class PageTreeWalk {
public:
    PageTreeWalk(PdfFile& file, Budget& budget) : m_file(file), m_budget(budget) {}

    // A media box as a page inherits it: absent, four numbers, or given but
    // unusable.
    struct Box {
        std::optional<QRectF> rect;
        bool malformed = false;
    };

    bool foundPage() const { return m_foundPage; }
    const Box& mediaBox() const { return m_mediaBox; }

    void visitRoot(const Value& pages)
    {
        markVisited(pages.resolvedFrom);
        visit(pages, Box{}, 0);
    }

private:
    void markVisited(int objectNumber)
    {
        if (objectNumber < 0) return;
        if (m_visited.contains(objectNumber)) throw Refused{};
        m_budget.memory(32);
        m_visited.insert(objectNumber);
    }

    void visit(const Value& node, Box inherited, int depth)
    {
        if (depth > maximumPageTreeDepth) throw Refused{};
        std::optional<Value> type, kids, box;
        Lexer lexer(*node.span, node.start, m_budget);
        const bool read = lexer.readDictionary(0, [&](QByteArrayView key, const Value& value) {
            if (key == QByteArrayView("Type") && !type)
                type = value;
            else if (key == QByteArrayView("Kids") && !kids)
                kids = value;
            else if (key == QByteArrayView("MediaBox") && !box)
                box = value;
        });
        if (!read) return;
        if (box) {
            inherited.rect = boxFrom(*box);
            inherited.malformed = !inherited.rect;
        }
        if ((type && m_file.resolve(*type).isName("Page")) || !kids) {
            if (!m_foundPage) {
                m_foundPage = true;
                m_mediaBox = inherited;
            }
            return;
        }
        const Value list = m_file.resolve(*kids);
        if (list.kind != Value::Kind::array) return;
        Lexer cursor(*list.span, list.start + 1, m_budget);
        for (;;) {
            cursor.skipWhite();
            if (cursor.atEnd() || cursor.peek() == ']') return;
            const Value kid = cursor.read(1);
            if (kid.kind == Value::Kind::invalid) return;
            if (++m_nodes > maximumPageTreeNodes) throw Refused{};
            const Value child = m_file.resolve(kid);
            if (child.kind != Value::Kind::dictionary) continue;
            markVisited(child.resolvedFrom);
            visit(child, inherited, depth + 1);
        }
    }

    std::optional<QRectF> boxFrom(const Value& value)
    {
        const Value array = m_file.resolve(value);
        if (array.kind != Value::Kind::array) return std::nullopt;
        Lexer cursor(*array.span, array.start + 1, m_budget);
        double v[4];
        for (double& number : v) {
            const Value item = m_file.resolve(cursor.read(1));
            if (item.kind != Value::Kind::number) return std::nullopt;
            number = item.number;
        }
        cursor.skipWhite();
        if (cursor.peek() != ']') return std::nullopt;
        return QRectF(std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]),
                      std::abs(v[3] - v[1]));
    }

    PdfFile& m_file;
    Budget& m_budget;
    QSet<int> m_visited;
    int m_nodes = 0;
    bool m_foundPage = false;
    Box m_mediaBox;
};

} // namespace

PdfFirstPage readPdfFirstPage(const QByteArray& bytes)
{
    if (bytes.size() > maximumFileBytes) return {PdfPageTreeCheck::refused, std::nullopt, false};
    try {
        Budget budget(bytes.size());
        PdfFile file(bytes, budget);
        const Value catalog = file.catalog();
        if (catalog.kind != Value::Kind::dictionary) return {};
        std::optional<Value> pagesEntry;
        Lexer lexer(*catalog.span, catalog.start, budget);
        if (!lexer.readDictionary(0,
                                  [&](QByteArrayView key, const Value& value) {
                                      if (key == QByteArrayView("Pages") && !pagesEntry) pagesEntry = value;
                                  }) ||
            !pagesEntry)
            return {};
        const Value pages = file.resolve(*pagesEntry);
        if (pages.kind != Value::Kind::dictionary) return {};
        PageTreeWalk walk(file, budget);
        walk.visitRoot(pages);
        if (!walk.foundPage()) return {};
        return {PdfPageTreeCheck::pageFound, walk.mediaBox().rect, walk.mediaBox().malformed};
    } catch (const Refused&) {
        return {PdfPageTreeCheck::refused, std::nullopt, false};
    } catch (const std::bad_alloc&) {
        return {PdfPageTreeCheck::refused, std::nullopt, false};
    }
}

std::optional<QRectF> pdfFirstPageMediaBox(const QByteArray& bytes)
{
    const PdfFirstPage page = readPdfFirstPage(bytes);
    if (page.check != PdfPageTreeCheck::pageFound) return std::nullopt;
    return page.mediaBox;
}

} // namespace rivora::detail
