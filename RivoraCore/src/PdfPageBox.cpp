#include "PdfPageBox.h"

#include <QHash>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace rivora::detail {

namespace {

// Bounds that keep a hostile file from costing more than a small multiple of
// its own size.
constexpr int maximumNesting = 64;
constexpr int maximumPageTreeSteps = 100000;
// Parsing work over the whole search, in bytes: objects may be parsed again
// when several nodes refer to them.
constexpr qsizetype minimumParseBudget = 64 * 1024 * 1024;
constexpr qsizetype maximumInflatedStream = 32 * 1024 * 1024;
constexpr qsizetype maximumInflatedTotal = 128 * 1024 * 1024;

struct PdfObject {
    enum class Type { null, boolean, number, name, string, array, dictionary, reference, stream };
    Type type = Type::null;
    double number = 0;
    QByteArray text; // name without the slash
    int objectNumber = 0;
    std::vector<PdfObject> items; // array elements, or dictionary values
    std::vector<QByteArray> keys; // dictionary keys, parallel to items
    qsizetype streamStart = -1;   // for a stream: where its data starts

    const PdfObject* value(const QByteArray& key) const
    {
        if (type != Type::dictionary && type != Type::stream) return nullptr;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &items[i];
        return nullptr;
    }
    bool isName(const char* name) const { return type == Type::name && text == name; }
};

using ObjectPointer = std::shared_ptr<const PdfObject>;

bool isWhite(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool isRegular(char c)
{
    return !isWhite(c) && !isDelimiter(c);
}

// Reads one object from a buffer; fails by returning nothing.
class Parser {
public:
    Parser(const QByteArray& data, qsizetype position) : m_data(data), m_pos(position) {}

    qsizetype position() const { return m_pos; }

    void skipWhite()
    {
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (isWhite(c)) {
                ++m_pos;
            } else if (c == '%') {
                while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    std::optional<PdfObject> parse(int depth = 0)
    {
        if (depth > maximumNesting) return std::nullopt;
        skipWhite();
        if (m_pos >= m_data.size()) return std::nullopt;
        const char c = m_data[m_pos];
        if (c == '/') {
            ++m_pos;
            PdfObject object;
            object.type = PdfObject::Type::name;
            object.text = token();
            return object;
        }
        if (c == '(') return literalString();
        if (c == '<') {
            if (m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '<') return dictionary(depth);
            const qsizetype end = m_data.indexOf('>', m_pos);
            if (end < 0) return std::nullopt;
            m_pos = end + 1;
            return PdfObject{PdfObject::Type::string, 0, {}, 0, {}, {}, -1};
        }
        if (c == '[') {
            ++m_pos;
            PdfObject array;
            array.type = PdfObject::Type::array;
            for (;;) {
                skipWhite();
                if (m_pos >= m_data.size()) return std::nullopt;
                if (m_data[m_pos] == ']') {
                    ++m_pos;
                    return array;
                }
                std::optional<PdfObject> element = parse(depth + 1);
                if (!element) return std::nullopt;
                array.items.push_back(std::move(*element));
            }
        }
        if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return numberOrReference();
        const QByteArray word = token();
        if (word == "true" || word == "false")
            return PdfObject{PdfObject::Type::boolean, word == "true" ? 1.0 : 0.0, {}, 0, {}, {}, -1};
        if (word == "null") return PdfObject{};
        return std::nullopt;
    }

private:
    QByteArray token()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && isRegular(m_data[m_pos]))
            ++m_pos;
        return m_data.mid(start, m_pos - start);
    }

    std::optional<PdfObject> literalString()
    {
        int open = 0;
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos++];
            if (c == '\\') {
                ++m_pos;
            } else if (c == '(') {
                ++open;
            } else if (c == ')' && --open == 0) {
                return PdfObject{PdfObject::Type::string, 0, {}, 0, {}, {}, -1};
            }
        }
        return std::nullopt;
    }

    std::optional<PdfObject> dictionary(int depth)
    {
        m_pos += 2;
        PdfObject dict;
        dict.type = PdfObject::Type::dictionary;
        for (;;) {
            skipWhite();
            if (m_pos + 1 >= m_data.size()) return std::nullopt;
            if (m_data[m_pos] == '>' && m_data[m_pos + 1] == '>') {
                m_pos += 2;
                break;
            }
            std::optional<PdfObject> key = parse(depth + 1);
            if (!key || key->type != PdfObject::Type::name) return std::nullopt;
            std::optional<PdfObject> value = parse(depth + 1);
            if (!value) return std::nullopt;
            dict.keys.push_back(key->text);
            dict.items.push_back(std::move(*value));
        }
        // A dictionary followed by "stream" is a stream's dictionary.
        const qsizetype afterDictionary = m_pos;
        skipWhite();
        if (m_data.mid(m_pos, 6) == "stream") {
            qsizetype start = m_pos + 6;
            if (start < m_data.size() && m_data[start] == '\r') ++start;
            if (start < m_data.size() && m_data[start] == '\n') ++start;
            dict.type = PdfObject::Type::stream;
            dict.streamStart = start;
        } else {
            m_pos = afterDictionary;
        }
        return dict;
    }

    std::optional<PdfObject> numberOrReference()
    {
        const QByteArray first = token();
        bool ok = false;
        const double value = first.toDouble(&ok);
        if (!ok || !std::isfinite(value)) return std::nullopt;
        PdfObject number{PdfObject::Type::number, value, {}, 0, {}, {}, -1};
        // "N G R" is a reference to an indirect object.
        const qsizetype afterNumber = m_pos;
        const bool wholeNumber = !first.contains('.') && !first.startsWith('-') && !first.startsWith('+');
        if (wholeNumber && first.size() <= 9) {
            skipWhite();
            const QByteArray generation = token();
            bool generationOk = false;
            generation.toInt(&generationOk);
            if (generationOk && !generation.startsWith('-') && !generation.startsWith('+')) {
                skipWhite();
                if (m_pos < m_data.size() && m_data[m_pos] == 'R' &&
                    (m_pos + 1 == m_data.size() || !isRegular(m_data[m_pos + 1]))) {
                    ++m_pos;
                    PdfObject reference{PdfObject::Type::reference, 0, {}, first.toInt(), {}, {}, -1};
                    return reference;
                }
            }
        }
        m_pos = afterNumber;
        return number;
    }

    const QByteArray& m_data;
    qsizetype m_pos;
};

// Inflates zlib data up to a cap; empty on any error.
std::optional<QByteArray> inflateBounded(QByteArrayView input, qsizetype cap)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    QByteArray output;
    char chunk[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(std::min<qsizetype>(input.size(), 0x7fffffff));
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        output.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
        if (output.size() > cap) break;
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || output.size() > cap) return std::nullopt;
    return output;
}

// The indirect objects of one file, found by their "N G obj" headers rather
// than by the cross-reference table, so that a damaged table does not hide
// them; later definitions replace earlier ones, as incremental updates do.
class PdfFile {
public:
    explicit PdfFile(const QByteArray& data) : m_data(data) { indexObjects(); }

    ObjectPointer root()
    {
        qsizetype at = m_data.size();
        while ((at = m_data.lastIndexOf("/Root", at - 1)) >= 0) {
            Parser parser(m_data, at + 5);
            const std::optional<PdfObject> reference = parser.parse();
            if (reference && reference->type == PdfObject::Type::reference) {
                ObjectPointer catalog = resolve(*reference);
                if (catalog && catalog->type == PdfObject::Type::dictionary) return catalog;
            }
            if (at == 0) break;
        }
        return nullptr;
    }

    // Follows references (a bounded number of hops) to a direct object. A
    // direct object is handed back without a copy and lives as long as the
    // object it was passed as.
    ObjectPointer resolve(const PdfObject& object)
    {
        if (object.type != PdfObject::Type::reference) return ObjectPointer(ObjectPointer(), &object);
        int number = object.objectNumber;
        for (int hop = 0; hop <= maximumNesting; ++hop) {
            ObjectPointer next = load(number);
            if (!next || next->type != PdfObject::Type::reference) return next;
            number = next->objectNumber;
        }
        return nullptr;
    }

private:
    struct CompressedLocation {
        std::shared_ptr<QByteArray> data;
        qsizetype offset;
    };

    void indexObjects()
    {
        qsizetype at = 0;
        while ((at = m_data.indexOf("obj", at)) >= 0) {
            const qsizetype bodyStart = at + 3;
            const qsizetype header = headerStart(at);
            if (header >= 0 && (bodyStart == m_data.size() || !isRegular(m_data[bodyStart]))) {
                bool ok = false;
                const int number = objectNumberAt(header, &ok);
                if (ok) m_offsets.insert(number, bodyStart);
            }
            at = bodyStart;
        }
    }

    // Where "N G " begins before the "obj" at `at`, or -1.
    qsizetype headerStart(qsizetype at) const
    {
        qsizetype p = at - 1;
        auto skipBackWhite = [&] {
            const qsizetype before = p;
            while (p >= 0 && isWhite(m_data[p]))
                --p;
            return p < before;
        };
        auto skipBackDigits = [&] {
            const qsizetype before = p;
            while (p >= 0 && m_data[p] >= '0' && m_data[p] <= '9')
                --p;
            return p < before;
        };
        if (!skipBackWhite() || !skipBackDigits() || !skipBackWhite() || !skipBackDigits()) return -1;
        if (p >= 0 && isRegular(m_data[p])) return -1;
        return p + 1;
    }

    int objectNumberAt(qsizetype header, bool* ok) const
    {
        qsizetype end = header;
        while (end < m_data.size() && m_data[end] >= '0' && m_data[end] <= '9')
            ++end;
        if (end - header > 9) {
            *ok = false;
            return 0;
        }
        return m_data.mid(header, end - header).toInt(ok);
    }

    // Each indirect object is parsed once.
    ObjectPointer load(int number)
    {
        if (const auto cached = m_loaded.constFind(number); cached != m_loaded.constEnd()) return *cached;
        std::optional<PdfObject> object;
        if (const auto it = m_offsets.constFind(number); it != m_offsets.constEnd()) {
            object = parseCounted(m_data, *it);
        } else {
            indexObjectStreams();
            if (const auto it = m_compressed.constFind(number); it != m_compressed.constEnd())
                object = parseCounted(*it->data, it->offset);
        }
        ObjectPointer loaded = object ? std::make_shared<const PdfObject>(std::move(*object)) : nullptr;
        m_loaded.insert(number, loaded);
        return loaded;
    }

    std::optional<PdfObject> parseCounted(const QByteArray& data, qsizetype offset)
    {
        if (m_parseBudget < 0) return std::nullopt;
        Parser parser(data, offset);
        std::optional<PdfObject> object = parser.parse();
        m_parseBudget -= std::max<qsizetype>(parser.position() - offset, 1);
        if (m_parseBudget < 0) return std::nullopt;
        return object;
    }

    // Objects packed into compressed object streams, indexed on first need.
    void indexObjectStreams()
    {
        if (m_objectStreamsIndexed) return;
        m_objectStreamsIndexed = true;
        qsizetype inflatedTotal = 0;
        for (auto it = m_offsets.constBegin(); it != m_offsets.constEnd(); ++it) {
            const std::optional<PdfObject> object = parseCounted(m_data, *it);
            if (!object || object->type != PdfObject::Type::stream) continue;
            const PdfObject* type = object->value("Type");
            if (!type || !type->isName("ObjStm")) continue;
            const std::optional<QByteArray> data = streamData(*object, maximumInflatedTotal - inflatedTotal);
            if (!data) continue;
            inflatedTotal += data->size();
            const PdfObject* count = object->value("N");
            const PdfObject* first = object->value("First");
            if (!count || !first || count->type != PdfObject::Type::number ||
                first->type != PdfObject::Type::number || count->number < 0 || first->number < 0 ||
                first->number > static_cast<double>(data->size()))
                continue;
            auto shared = std::make_shared<QByteArray>(*data);
            Parser header(*shared, 0);
            const auto firstOffset = static_cast<qsizetype>(first->number);
            for (int i = 0; i < static_cast<int>(std::min(count->number, 1e6)); ++i) {
                const std::optional<PdfObject> objectNumber = header.parse();
                const std::optional<PdfObject> offset = header.parse();
                if (!objectNumber || !offset || objectNumber->type != PdfObject::Type::number ||
                    offset->type != PdfObject::Type::number || offset->number < 0 ||
                    firstOffset + offset->number >= static_cast<double>(shared->size()) ||
                    header.position() > firstOffset)
                    break;
                const auto objectId = static_cast<int>(objectNumber->number);
                if (!m_compressed.contains(objectId))
                    m_compressed.insert(objectId,
                                        {shared, firstOffset + static_cast<qsizetype>(offset->number)});
            }
        }
    }

    // The decoded data of a stream: unfiltered or Flate without predictor.
    std::optional<QByteArray> streamData(const PdfObject& stream, qsizetype budget) const
    {
        const qsizetype end = m_data.indexOf("endstream", stream.streamStart);
        if (end < 0) return std::nullopt;
        const QByteArrayView raw(m_data.constData() + stream.streamStart, end - stream.streamStart);
        const PdfObject* filter = stream.value("Filter");
        if (filter && filter->type == PdfObject::Type::array && filter->items.size() == 1)
            filter = &filter->items[0];
        if (!filter) return QByteArray(raw.data(), raw.size());
        if (!filter->isName("FlateDecode") || stream.value("DecodeParms")) return std::nullopt;
        return inflateBounded(raw, std::min(maximumInflatedStream, budget));
    }

    const QByteArray& m_data;
    qsizetype m_parseBudget = std::max(minimumParseBudget, 4 * m_data.size());
    QHash<int, qsizetype> m_offsets;
    QHash<int, ObjectPointer> m_loaded;
    QHash<int, CompressedLocation> m_compressed;
    bool m_objectStreamsIndexed = false;
};

std::optional<QRectF> boxFrom(PdfFile& file, const PdfObject& object)
{
    const ObjectPointer array = file.resolve(object);
    if (!array || array->type != PdfObject::Type::array || array->items.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const ObjectPointer number = file.resolve(array->items[static_cast<std::size_t>(i)]);
        if (!number || number->type != PdfObject::Type::number) return std::nullopt;
        v[i] = number->number;
    }
    return QRectF(std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]), std::abs(v[3] - v[1]));
}

struct PageSearch {
    bool foundPage = false;
    std::optional<QRectF> mediaBox;
};

// Depth-first search for the first page, carrying the inherited media box.
PageSearch firstPage(PdfFile& file, const PdfObject& node, std::optional<QRectF> inherited, int depth,
                     int& budget, QSet<int>& visited)
{
    if (depth > maximumNesting || budget < 0) return {};
    if (const PdfObject* box = node.value("MediaBox")) inherited = boxFrom(file, *box);
    const PdfObject* type = node.value("Type");
    const PdfObject* kidsValue = node.value("Kids");
    if ((type && type->isName("Page")) || !kidsValue) return {true, inherited};
    const ObjectPointer kids = file.resolve(*kidsValue);
    if (!kids || kids->type != PdfObject::Type::array) return {};
    for (const PdfObject& kidReference : kids->items) {
        if (--budget < 0) return {};
        if (kidReference.type == PdfObject::Type::reference) {
            if (visited.contains(kidReference.objectNumber)) continue;
            visited.insert(kidReference.objectNumber);
        }
        const ObjectPointer kid = file.resolve(kidReference);
        if (!kid || kid->type != PdfObject::Type::dictionary) continue;
        PageSearch found = firstPage(file, *kid, inherited, depth + 1, budget, visited);
        if (found.foundPage) return found;
    }
    return {};
}

} // namespace

std::optional<QRectF> pdfFirstPageMediaBox(const QByteArray& bytes)
{
    PdfFile file(bytes);
    const ObjectPointer catalog = file.root();
    if (!catalog) return std::nullopt;
    const PdfObject* pagesReference = catalog->value("Pages");
    if (!pagesReference) return std::nullopt;
    const ObjectPointer pages = file.resolve(*pagesReference);
    if (!pages || pages->type != PdfObject::Type::dictionary) return std::nullopt;
    int budget = maximumPageTreeSteps;
    QSet<int> visited;
    if (pagesReference->type == PdfObject::Type::reference) visited.insert(pagesReference->objectNumber);
    return firstPage(file, *pages, std::nullopt, 0, budget, visited).mediaBox;
}

} // namespace rivora::detail
