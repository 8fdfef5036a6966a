/*
 * Converts lists and single records (plot items, input channels, monitor mixes, equipment, asset
 * entries) between their C++ structs and JSON text without building a JSON tree of the whole text.
 * A table of fields per record type drives both directions. For reading, a cursor walks over the
 * caller's bytes: scanning and skipping functions check the grammar, then overloads chosen by the
 * field's type convert the values. For writing, overloads chosen the same way append to one
 * growing buffer and hand unusual values to Qt. Nothing is kept between calls except small tables
 * per type, built on first use.
 */
#include "editing/ClipboardJson.h"

#include <RivoraCore/JsonCoding.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

using namespace rivora;

namespace tarvelo::clipboardjson {

namespace {

// As deep as the JSON parser nests; the record itself is the first level.
constexpr int nestingLimit = 1024;

bool isSpace(char c)
{
    // These four are the whitespace JSON allows. std::isspace would also let vertical tab and form
    // feed through.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value 0 to 15 of a hex digit in either case, or -1, which the callers test for with `< 0`.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A position in borrowed text. It owns nothing, so the bytes must outlive it and every StringText
// scanned from it.
struct Cursor {
    const char* p;
    const char* end;

    bool atEnd() const { return p >= end; }
    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    // Skips whitespace, then takes `c` if it comes next. When it does not, the whitespace stays
    // skipped, which is why callers can try ',' and then '}' one after the other.
    bool take(char c)
    {
        skipSpace();
        if (p >= end || *p != c) return false;
        ++p;
        return true;
    }
    // Skips no whitespace and does not look at what follows the word: of "truex" it takes "true",
    // and the caller then fails on the 'x'. The length is compared first so that memcmp stays
    // inside the text.
    bool takeWord(QByteArrayView word)
    {
        if (end - p < word.size() || std::memcmp(p, word.data(), size_t(word.size())) != 0) return false;
        p += word.size();
        return true;
    }
};

// ---- Strings ----------------------------------------------------------------

// A string literal in the text: the bytes between its quotes, checked.
struct StringText {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool plainAscii = true; // no escape and no byte above 0x7f
    qsizetype units = 0;    // its length in UTF-16 units
};

// The length of the strict UTF-8 sequence at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    // Tests the byte at offset `i`, after making sure that it lies before `end`. The first byte is
    // read without such a test, so `p` must be before `end`.
    const auto follows = [&](int i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return end - p > i && p[i] >= low && p[i] <= high;
    };
    const unsigned char lead = p[0];
    // Leads 0xc0 and 0xc1 are left out because they could only encode values below 0x80, which fit
    // in one byte.
    if (lead >= 0xc2 && lead <= 0xdf) return follows(1) ? 2 : 0;
    // After 0xe0 a second byte below 0xa0 would encode a value under U+0800, which has a two-byte
    // form.
    if (lead == 0xe0) return follows(1, 0xa0) && follows(2) ? 3 : 0;
    // After 0xed a second byte from 0xa0 on would encode U+D800 to U+DFFF, the surrogates.
    if (lead == 0xed) return follows(1, 0x80, 0x9f) && follows(2) ? 3 : 0;
    if (lead >= 0xe1 && lead <= 0xef) return follows(1) && follows(2) ? 3 : 0;
    // After 0xf0 a second byte below 0x90 would encode a value under U+10000, which has a
    // three-byte form.
    if (lead == 0xf0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (lead >= 0xf1 && lead <= 0xf3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
    // U+10FFFF is f4 8f bf bf, so a second byte of 0x90 or more would lie beyond Unicode.
    if (lead == 0xf4) return follows(1, 0x80, 0x8f) && follows(2) && follows(3) ? 4 : 0;
    return 0;
}

// Checks the string literal whose opening quote is at the cursor and moves
// past its closing quote.
bool scanString(Cursor& cursor, StringText& text)
{
    // Works on a local position and moves the cursor only on success. Along the way it counts the
    // UTF-16 units, so that makeString() can allocate once and length checks need no decoding.
    const char* p = cursor.p + 1;
    const char* const end = cursor.end;
    text.begin = p;
    text.plainAscii = true;
    qsizetype units = 0;
    for (;;) {
        const char* const run = p;
        // Eight bytes at a time while none is a quote, a backslash or above 0x7f.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            constexpr quint64 ones = 0x0101010101010101;
            constexpr quint64 highs = 0x8080808080808080;
            // The XOR turns each byte equal to the searched character into zero: 0x22 ^ 0x22 is 0
            // for a quote.
            const quint64 quotes = word ^ (ones * '"');
            const quint64 backslashes = word ^ (ones * '\\');
            // Subtracting 1 from a zero byte borrows and sets its top bit, and `& ~` drops bytes
            // whose top bit was set before. A borrow can also mark the byte above a real match,
            // which does no harm: the test below asks only whether there is a match, not where.
            // Or-ing in `word` adds the bytes above 0x7f.
            const quint64 special =
                ((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes) | word;
            if (special & highs) break;
            p += 8;
        }
        // Finds the exact place within the eight bytes that stopped the fast loop, and handles the
        // last bytes of the text when fewer than eight remain.
        while (p < end) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte == '"' || byte == '\\' || byte >= 0x80) break;
            ++p;
        }
        // The run is pure ASCII, so each byte is one UTF-16 unit.
        units += p - run;
        // The text ended before a closing quote.
        if (p >= end) return false;
        if (*p == '"') break;
        text.plainAscii = false;
        if (*p == '\\') {
            if (end - p < 2) return false;
            if (p[1] == 'u') {
                // Needs the backslash, the 'u' and four hex digits, six bytes in all.
                if (end - p < 6) return false;
                for (int i = 2; i < 6; ++i)
                    if (hexValue(p[i]) < 0) return false;
                p += 6;
            } else {
                // Any other character escaped stands for itself; a byte
                // above 0x7f is taken as one Latin-1 character.
                p += 2;
            }
            ++units;
            continue;
        }
        const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p),
                                              reinterpret_cast<const unsigned char*>(end));
        if (length == 0) return false;
        // A four-byte sequence encodes a character from U+10000 on, which takes a surrogate pair
        // in UTF-16.
        units += length == 4 ? 2 : 1;
        p += length;
    }
    text.end = p;
    text.units = units;
    cursor.p = p + 1;
    return true;
}

// The text of a checked string literal, made at its final size.
QString makeString(const StringText& text)
{
    // Without escapes and high bytes the text equals its Latin-1 reading and needs no decoding.
    if (text.plainAscii) return QString::fromLatin1(text.begin, text.end - text.begin);
    // The array is left uninitialized because the loop fills exactly `units` elements. That holds
    // only while each branch below writes as many units as scanString() counted for the same
    // bytes, so the two functions must change together.
    QString result(text.units, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    const auto* p = reinterpret_cast<const unsigned char*>(text.begin);
    const auto* const end = reinterpret_cast<const unsigned char*>(text.end);
    while (p < end) {
        const unsigned char byte = *p;
        if (byte == '\\') {
            // Reading ahead without a bounds check is possible here and below because scanString()
            // has already refused cut-off escapes and sequences.
            const unsigned char escaped = p[1];
            p += 2;
            switch (escaped) {
            case 'b':
                *out++ = 0x08;
                break;
            case 'f':
                *out++ = 0x0c;
                break;
            case 'n':
                *out++ = 0x0a;
                break;
            case 'r':
                *out++ = 0x0d;
                break;
            case 't':
                *out++ = 0x09;
                break;
            case 'u': {
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i)
                    unit = char16_t((unit << 4) | hexValue(char(p[i])));
                *out++ = unit;
                p += 4;
                break;
            }
            // Covers the quote, the backslash, the slash and whatever else was escaped.
            default:
                *out++ = escaped;
                break;
            }
        } else if (byte < 0x80) {
            *out++ = byte;
            ++p;
        } else if (byte < 0xe0) {
            *out++ = char16_t(((byte & 0x1f) << 6) | (p[1] & 0x3f));
            p += 2;
        } else if (byte < 0xf0) {
            *out++ = char16_t(((byte & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f));
            p += 3;
        } else {
            // For f0 9f 98 80 `code` is 0x1f600. Less 0x10000 that is 0xf600, whose upper ten bits
            // 0x3d give 0xd83d and whose lower ten bits 0x200 give 0xde00.
            const char32_t code =
                ((byte & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
            *out++ = char16_t(0xd800 + ((code - 0x10000) >> 10));
            *out++ = char16_t(0xdc00 + ((code - 0x10000) & 0x3ff));
            p += 4;
        }
    }
    return result;
}

// ---- Numbers ----------------------------------------------------------------

// A number as the JSON parser keeps it: an integer when its text is one that
// fits in 64 bits or when its double is whole and within 64 bits, a double
// otherwise.
struct Number {
    bool isInteger = true;
    qint64 integer = 0;
    double real = 0;

    // An integer beyond 2^53 may be rounded here, as a double cannot hold each of them.
    double value() const { return isInteger ? double(integer) : real; }
};

// Reads a number at the cursor with the parser's grammar and conversions.
// The parser wants something after a number; `mayEndText` lifts that where
// the text stands for a value inside brackets.
bool scanNumber(Cursor& cursor, Number& number, bool mayEndText = false)
{
    // Collects the characters that belong to the number first and converts them afterwards. Text
    // with no number at the cursor gives an empty span, which both conversions refuse; skipValue()
    // relies on this for characters that start no value.
    const char* const start = cursor.p;
    const char* const end = cursor.end;
    const char* p = start;
    bool wholeDigits = true; // no fraction other than zeros and no exponent
    bool plain = true;       // an optional minus and digits only
    if (p < end && *p == '-') ++p;
    const char* const digits = p;
    // A leading zero stands alone: of "012" only the "0" is taken, and the caller then fails on
    // the '1' where it wants a comma or a bracket.
    if (p < end && *p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p))
            ++p;
    }
    const qsizetype digitCount = p - digits;
    if (p < end && *p == '.') {
        plain = false;
        ++p;
        while (p < end && isDigit(*p)) {
            // "2.00" keeps the flag, "2.50" loses it.
            wholeDigits = wholeDigits && *p == '0';
            ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        plain = false;
        wholeDigits = false;
        ++p;
        if (p < end && (*p == '-' || *p == '+')) ++p;
        while (p < end && isDigit(*p))
            ++p;
    }
    // Inside an object or array a comma, bracket or space has to follow, so a number that touches
    // the end means the text was cut off.
    if (p >= end && !mayEndText) return false;
    cursor.p = p;

    // Eighteen digits stay below 10^18 and cannot overflow 64 bits (the largest value is about
    // 9.22 * 10^18), so no check is needed in the loop. Longer digit runs go through toLongLong(),
    // which reports overflow.
    if (plain && digitCount > 0 && digitCount <= 18) {
        qint64 value = 0;
        for (const char* d = digits; d < p; ++d)
            value = value * 10 + (*d - '0');
        number = {true, *start == '-' ? -value : value, 0};
        return true;
    }
    // Borrows the bytes without copying them, so it must not outlive the scanned text.
    const QByteArray text = QByteArray::fromRawData(start, p - start);
    bool ok = false;
    if (wholeDigits) {
        const qlonglong value = text.toLongLong(&ok);
        if (ok) {
            number = {true, value, 0};
            return true;
        }
    }
    // Reached by fractions, exponents and integers too large for 64 bits. "1e3" becomes 1000.0 and
    // then the integer 1000 below; "1.5" stays a double.
    const double real = text.toDouble(&ok);
    if (!ok) return false;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The range is tested before the cast because converting a double outside it is undefined. The
    // lower bound is included and the upper is not: -2^63 fits in a qint64, 2^63 does not.
    if (real >= -limit && real < limit) {
        const auto whole = static_cast<qint64>(real);
        if (double(whole) == real) {
            number = {true, whole, 0};
            return true;
        }
    }
    number = {false, 0, real};
    return true;
}

// ---- Any value, checked and passed over ---------------------------------------

bool skipValue(Cursor& cursor, int level);

bool skipObject(Cursor& cursor, int level)
{
    // The limit bounds the recursion through skipValue(), so deeply nested text is refused before
    // it can exhaust the stack.
    if (level > nestingLimit) return false;
    ++cursor.p;
    if (cursor.take('}')) return true;
    do {
        cursor.skipSpace();
        StringText key;
        // After a comma another key must follow, so a trailing comma as in {"a":1,} is refused
        // here.
        if (cursor.atEnd() || *cursor.p != '"' || !scanString(cursor, key) || !cursor.take(':')) return false;
        cursor.skipSpace();
        if (!skipValue(cursor, level)) return false;
    } while (cursor.take(','));
    return cursor.take('}');
}

bool skipArray(Cursor& cursor, int level)
{
    if (level > nestingLimit) return false;
    ++cursor.p;
    if (cursor.take(']')) return true;
    do {
        cursor.skipSpace();
        // A trailing comma as in [1,] fails here, since ']' starts no value.
        if (!skipValue(cursor, level)) return false;
    } while (cursor.take(','));
    return cursor.take(']');
}

// The value at the cursor, inside a container of nesting `level`.
bool skipValue(Cursor& cursor, int level)
{
    // The callers skip whitespace beforehand; this function does not.
    if (cursor.atEnd()) return false;
    switch (*cursor.p) {
    case '"': {
        StringText text;
        return scanString(cursor, text);
    }
    case '{':
        return skipObject(cursor, level + 1);
    case '[':
        return skipArray(cursor, level + 1);
    case 't':
        return cursor.takeWord("true");
    case 'f':
        return cursor.takeWord("false");
    case 'n':
        return cursor.takeWord("null");
    // Whatever starts none of the values above is tried as a number and refused by scanNumber() if
    // it is none.
    default: {
        Number number;
        return scanNumber(cursor, number);
    }
    }
}

// ---- Records ------------------------------------------------------------------

template <class R, class V> struct Field {
    QLatin1StringView name;
    V R::*member;
    bool required;
};

// `N - 1` leaves out the literal's terminating zero.
template <class R, class V, size_t N> constexpr Field<R, V> required(const char (&name)[N], V R::*member)
{
    return {QLatin1StringView(name, N - 1), member, true};
}

// Accepts std::optional members only, so marking a plain member as optional does not compile.
template <class R, class V, size_t N>
constexpr Field<R, std::optional<V>> optional(const char (&name)[N], std::optional<V> R::*member)
{
    return {QLatin1StringView(name, N - 1), member, false};
}

// The members each record reads, as its JSON decoding reads them.
template <class T> struct Fields;

// The order of entries in these lists does not affect the written text, which follows
// writtenOrder(). Names must be distinct within a list and need no JSON escaping, because
// putField() writes them as they are.
template <> struct Fields<StagePoint> {
    static constexpr auto list = std::tuple{required("x", &StagePoint::x), required("y", &StagePoint::y)};
};

template <> struct Fields<StageSize> {
    static constexpr auto list =
        std::tuple{required("width", &StageSize::width), required("height", &StageSize::height)};
};

template <> struct Fields<PlotItemStyle> {
    static constexpr auto list = std::tuple{
        optional("tintHex", &PlotItemStyle::tintHex),
        required("labelVisible", &PlotItemStyle::labelVisible),
        required("labelScale", &PlotItemStyle::labelScale),
    };
};

template <> struct Fields<PlotItem> {
    static constexpr auto list = std::tuple{
        required("id", &PlotItem::id),
        required("kind", &PlotItem::kind),
        required("assetID", &PlotItem::assetID),
        required("position", &PlotItem::position),
        required("size", &PlotItem::size),
        required("rotationDegrees", &PlotItem::rotationDegrees),
        required("isFlippedHorizontally", &PlotItem::isFlippedHorizontally),
        required("isFlippedVertically", &PlotItem::isFlippedVertically),
        required("layerID", &PlotItem::layerID),
        optional("groupID", &PlotItem::groupID),
        required("isLocked", &PlotItem::isLocked),
        required("label", &PlotItem::label),
        optional("riserHeightMillimeters", &PlotItem::riserHeightMillimeters),
        optional("supportItemID", &PlotItem::supportItemID),
        optional("placementHeightMillimeters", &PlotItem::placementHeightMillimeters),
        required("style", &PlotItem::style),
    };
};

template <> struct Fields<InputChannel> {
    static constexpr auto list = std::tuple{
        required("id", &InputChannel::id),         optional("channel", &InputChannel::channel),
        required("source", &InputChannel::source), required("microphoneOrDI", &InputChannel::microphoneOrDI),
        required("stand", &InputChannel::stand),   required("phantomPower", &InputChannel::phantomPower),
        required("notes", &InputChannel::notes),   optional("plotItemID", &InputChannel::plotItemID),
    };
};

template <> struct Fields<MonitorMix> {
    static constexpr auto list = std::tuple{
        required("id", &MonitorMix::id),
        optional("number", &MonitorMix::number),
        required("name", &MonitorMix::name),
        required("type", &MonitorMix::type),
        required("outputPatch", &MonitorMix::outputPatch),
        required("notes", &MonitorMix::notes),
        optional("plotItemID", &MonitorMix::plotItemID),
    };
};

template <> struct Fields<EquipmentRequirement> {
    static constexpr auto list = std::tuple{
        required("id", &EquipmentRequirement::id),
        required("category", &EquipmentRequirement::category),
        required("item", &EquipmentRequirement::item),
        required("quantity", &EquipmentRequirement::quantity),
        required("suppliedBy", &EquipmentRequirement::suppliedBy),
        required("notes", &EquipmentRequirement::notes),
        optional("plotItemID", &EquipmentRequirement::plotItemID),
    };
};

template <> struct Fields<AssetManifestEntry> {
    static constexpr auto list = std::tuple{
        required("sha256", &AssetManifestEntry::sha256),
        required("filename", &AssetManifestEntry::filename),
        required("mediaType", &AssetManifestEntry::mediaType),
        required("byteCount", &AssetManifestEntry::byteCount),
    };
};

// Having a field list is what makes a type a record, and this is how the overloads below tell
// objects from plain values and enums.
template <class T>
concept Record = requires
{
    Fields<T>::list;
};

// Reading a value into its field. With `make` false only whether it would
// read is found, and no text is made.
// `text` is the string at the cursor, already checked, when there is one.
template <Record R> bool readValue(Cursor& cursor, const StringText& text, R& value, int level, bool make);

// The cursor stays on the opening quote, as the text was scanned beforehand. Any string is
// readable, so without `make` the kind of value is the whole check.
bool readValue(Cursor& cursor, const StringText& text, QString& value, int, bool make)
{
    if (*cursor.p != '"') return false;
    if (make) value = makeString(text);
    return true;
}

bool readValue(Cursor& cursor, const StringText&, bool& value, int, bool)
{
    if (cursor.takeWord("true")) {
        value = true;
        return true;
    }
    if (cursor.takeWord("false")) {
        value = false;
        return true;
    }
    return false;
}

// Tells numbers from the other kinds of value by their first character. It does not prove that a
// number follows; scanNumber() does that.
bool isNumberStart(char c)
{
    return c != '"' && c != '{' && c != '[' && c != 't' && c != 'f' && c != 'n';
}

bool readValue(Cursor& cursor, const StringText&, double& value, int, bool)
{
    Number number;
    if (!isNumberStart(*cursor.p) || !scanNumber(cursor, number)) return false;
    value = number.value();
    return true;
}

bool readValue(Cursor& cursor, const StringText&, qint64& value, int, bool)
{
    // A double that is not a whole number within 64 bits is no integer.
    Number number;
    // The spelling does not matter: 3, 3.0 and 3e0 are all taken as 3, while 3.5 is refused.
    if (!isNumberStart(*cursor.p) || !scanNumber(cursor, number) || !number.isInteger) return false;
    value = number.integer;
    return true;
}

// Needs 36 readable characters. Dashes belong at 8, 13, 18 and 23, which splits the digits
// 8-4-4-4-12.
bool isUuidShape(const char* text)
{
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : hexValue(text[i]) < 0) return false;
    }
    return true;
}

bool readValue(Cursor& cursor, const StringText& text, QUuid& value, int, bool)
{
    // Conversion is the check here, so it runs even when nothing is to be made. The usual plain
    // form is parsed straight from the bytes; a form with escapes or a line feed takes the slower
    // way through a QString.
    if (*cursor.p != '"') return false;
    // The UUID pattern takes 36 characters, or 37 with a final line feed.
    if (text.units > 37) return false;
    std::optional<QUuid> id;
    if (text.plainAscii && text.units == 36 && isUuidShape(text.begin))
        id = QUuid::fromString(QLatin1StringView(text.begin, 36));
    else
        id = uuidFromText(makeString(text));
    if (!id) return false;
    value = *id;
    return true;
}

template <class E>
requires std::is_enum_v<E>
bool readValue(Cursor& cursor, const StringText& text, E& value, int, bool)
{
    // Computed once per enum type. A longer text cannot match any raw value, so it is refused
    // before a QString is made of it.
    static const qsizetype longest = [] {
        qsizetype length = 0;
        for (const auto& entry : RawValueEnum<E>::cases)
            length = std::max(length, qsizetype(std::strlen(entry.second)));
        return length;
    }();
    if (*cursor.p != '"' || text.units > longest) return false;
    const std::optional<E> found = fromRawValue<E>(makeString(text));
    if (!found) return false;
    value = *found;
    return true;
}

// The type inside an optional, or the type itself, so that one readField() and one putField()
// handle both kinds of member.
template <class V> struct Unwrapped {
    using type = V;
};
template <class V> struct Unwrapped<std::optional<V>> {
    using type = V;
};

// One field from the last member of its name: missing or null is refused
// when it is required and leaves it absent otherwise.
template <class R, class V>
bool readField(const Field<R, V>& field, const char* at, const StringText& text, const char* end, R& record,
               int level, bool make)
{
    // The object's reader has already checked the value, so a leading 'n' can only be the word
    // null. An optional field then keeps what the record was constructed with.
    if (!at || *at == 'n') return !field.required;
    Cursor cursor{at, end};
    typename Unwrapped<V>::type value{};
    if (!readValue(cursor, text, value, level, make)) return false;
    // Without `make` the record stays untouched. With it, fields before a failing one are already
    // set, so a record must be dropped when reading fails.
    if (make) record.*field.member = std::move(value);
    return true;
}

// The position of the key in the record's list, or -1 for an unknown name, which the caller passes
// over.
template <class T> int fieldIndex(const StringText& key)
{
    const auto& list = Fields<T>::list;
    int found = -1;
    const auto match = [&](int index, QLatin1StringView name) {
        // The unit count rejects most keys without looking at their characters. It also keeps the
        // comparisons below within the key, and `key.begin[0]` valid.
        if (found >= 0 || key.units != name.size()) return;
        if (key.plainAscii) {
            if (key.begin[0] == name.front() && std::memcmp(key.begin, name.data(), size_t(name.size())) == 0)
                found = index;
        } else if (makeString(key) == name) {
            found = index;
        }
    };
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (match(int(I), std::get<I>(list).name), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(list)>>>{});
    return found;
}

// The object at the cursor, of nesting `level`, into `record`: every member
// is checked, the last of each known name is read.
template <Record R> bool readValue(Cursor& cursor, const StringText&, R& record, int level, bool make)
{
    // Works in two passes: the first checks all members and remembers where the known ones start,
    // the second converts them. A repeated name overwrites the remembered place, so an earlier
    // duplicate has to be valid JSON but may be of the wrong type.
    constexpr size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Fields<R>::list)>>;
    if (*cursor.p != '{' || level > nestingLimit) return false;
    ++cursor.p;
    // A null pointer means that the member did not occur.
    std::array<const char*, count> values{};
    std::array<StringText, count> texts{};
    if (!cursor.take('}')) {
        do {
            cursor.skipSpace();
            StringText key;
            if (cursor.atEnd() || *cursor.p != '"' || !scanString(cursor, key) || !cursor.take(':'))
                return false;
            cursor.skipSpace();
            const char* const value = cursor.p;
            // A string is checked here once; its field is made from what
            // this finds.
            StringText text;
            // At the end of the text the condition is false, and skipValue() then refuses the
            // missing value.
            if (!cursor.atEnd() && *value == '"' ? !scanString(cursor, text) : !skipValue(cursor, level))
                return false;
            if (const int index = fieldIndex<R>(key); index >= 0) {
                values[size_t(index)] = value;
                texts[size_t(index)] = text;
            }
        } while (cursor.take(','));
        if (!cursor.take('}')) return false;
    }
    return [&]<size_t... I>(std::index_sequence<I...>)
    {
        // The cursor now stands behind the closing brace, and that is the end each field gets. A
        // number in last place thus still has a byte after it, as scanNumber() demands. `level +
        // 1` is the nesting of an object held by a field, the same that skipValue() counted. The
        // fold stops at the first field that fails.
        return (
            readField(std::get<I>(Fields<R>::list), values[I], texts[I], cursor.p, record, level + 1, make) &&
            ...);
    }
    (std::make_index_sequence<count>{});
}

template <class T> bool readWhole(QByteArrayView text, T& record, bool make)
{
    Cursor cursor{text.data(), text.data() + text.size()};
    // Steps over a UTF-8 byte order mark, but only if something follows it.
    if (text.size() > 3 && text.startsWith("\xef\xbb\xbf")) cursor.p += 3;
    cursor.skipSpace();
    if (cursor.atEnd() || !readValue(cursor, StringText{}, record, 1, make)) return false;
    // Only whitespace may follow the record.
    cursor.skipSpace();
    return cursor.atEnd();
}

} // namespace

template <class T> std::optional<T> readRecord(QByteArrayView text)
{
    T record;
    if (!readWhole(text, record, true)) return std::nullopt;
    return record;
}

template <class T> bool isReadableRecord(QByteArrayView text)
{
    // Serves as the target the reader needs; with `make` false nothing is stored in it.
    T record;
    return readWhole(text, record, false);
}

namespace {

// Each record of the JSON array in `text`, handed to `take`; false when the
// text is no array of readable records.
template <class T, class Take> bool forEachRecord(QByteArrayView text, bool make, Take take)
{
    // Unlike readWhole() this accepts no byte order mark: the text has to start with '[' after
    // whitespace.
    Cursor cursor{text.data(), text.data() + text.size()};
    if (!cursor.take('[')) return false;
    if (!cursor.take(']')) {
        do {
            cursor.skipSpace();
            T record;
            if (cursor.atEnd() || !readValue(cursor, StringText{}, record, 1, make)) return false;
            // Records are handed over as they are read, before the rest of the text is known to be
            // good. The caller must drop them if the result is false.
            take(std::move(record));
        } while (cursor.take(','));
        if (!cursor.take(']')) return false;
    }
    cursor.skipSpace();
    return cursor.atEnd();
}

} // namespace

template <class T> std::optional<QList<T>> readRecords(QByteArrayView text)
{
    // Every record is checked before any is made: refused content makes
    // nothing, and the list is made once, at its final size.
    qsizetype count = 0;
    // An empty array is readable and gives an empty list, not nullopt.
    if (!forEachRecord<T>(text, false, [&count](T&&) { ++count; })) return std::nullopt;
    QList<T> records;
    records.reserve(count);
    if (!forEachRecord<T>(text, true, [&records](T&& record) { records.append(std::move(record)); }))
        return std::nullopt;
    return records;
}

// The templates are defined in this source file, so other sources can link only to the types
// instantiated here. A new record type needs its lines here and below for writing, besides its
// field list.
template std::optional<PlotItem> readRecord<PlotItem>(QByteArrayView);
template std::optional<InputChannel> readRecord<InputChannel>(QByteArrayView);
template std::optional<MonitorMix> readRecord<MonitorMix>(QByteArrayView);
template std::optional<EquipmentRequirement> readRecord<EquipmentRequirement>(QByteArrayView);
template std::optional<AssetManifestEntry> readRecord<AssetManifestEntry>(QByteArrayView);
template std::optional<QList<PlotItem>> readRecords<PlotItem>(QByteArrayView);
template std::optional<QList<InputChannel>> readRecords<InputChannel>(QByteArrayView);
template std::optional<QList<MonitorMix>> readRecords<MonitorMix>(QByteArrayView);
template std::optional<QList<EquipmentRequirement>> readRecords<EquipmentRequirement>(QByteArrayView);
template std::optional<QList<AssetManifestEntry>> readRecords<AssetManifestEntry>(QByteArrayView);
template bool isReadableRecord<PlotItem>(QByteArrayView);
template bool isReadableRecord<InputChannel>(QByteArrayView);
template bool isReadableRecord<MonitorMix>(QByteArrayView);
template bool isReadableRecord<EquipmentRequirement>(QByteArrayView);
template bool isReadableRecord<AssetManifestEntry>(QByteArrayView);

// ---- Writing ------------------------------------------------------------------
//
// The text QJsonDocument writes of the records' JSON tree, written straight
// from the records into one buffer: a large copy spent its time building that
// tree and walking it, not on the text. What Qt does in the unusual cases
// (escapes, lone surrogates, numbers far from 1) is left to Qt itself, one
// value at a time.

namespace {

// Appends to a byte array through a pointer, growing it by doubling; the
// array gets its final size when the writer is done.
class TextWriter {
public:
    // Starts behind what the array already holds, which is kept.
    explicit TextWriter(QByteArray& out) : m_out(out), m_size(out.size()) {}
    // While the writer lives, the array is larger than its text and ends in unwritten bytes. It
    // may be read only after the writer is gone.
    ~TextWriter() { m_out.resize(m_size); }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Room for `count` more bytes at the end, to be taken with advance().
    char* room(qsizetype count)
    {
        // Doubling keeps the number of reallocations low: a full array of 1000 bytes asked for one
        // more grows to at least 2000. Growing may move the data, so a pointer from an earlier
        // call is no longer valid.
        if (m_size + count > m_out.size())
            m_out.resize(std::max({m_out.capacity(), m_out.size() * 2, m_size + count}));
        return m_out.data() + m_size;
    }
    void advance(qsizetype count) { m_size += count; }
    void put(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    void put(const char* text, qsizetype count)
    {
        // `text` must not point into the array being written, since room() may move it.
        std::memcpy(room(count), text, size_t(count));
        m_size += count;
    }
    template <size_t N> void put(const char (&text)[N]) { put(text, N - 1); }
    void put(QByteArrayView text) { put(text.data(), text.size()); }

private:
    QByteArray& m_out;
    qsizetype m_size;
};

// One value as QJsonDocument writes it in compact form.
void putAsQtWrites(TextWriter& out, const QJsonValue& value)
{
    // A QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the two brackets are cut off again.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.put(array.constData() + 1, array.size() - 2);
}

void putString(TextWriter& out, QStringView text)
{
    // Looks through the whole string before writing, so the change to Qt's way happens with
    // nothing yet written. Surrogate pairs take that way too, not just lone surrogates.
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Qt escapes these, and writes a lone surrogate as an escape.
        if (u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u)) {
            putAsQtWrites(out, text.toString());
            return;
        }
        ascii = ascii && u < 0x80;
    }
    if (!ascii) {
        out.put('"');
        out.put(QByteArrayView(text.toUtf8()));
        out.put('"');
        return;
    }
    // Each ASCII character is one byte, so the size is known: the text and two quotes.
    char* to = out.room(text.size() + 2);
    *to++ = '"';
    for (const QChar c : text)
        *to++ = char(c.unicode());
    *to = '"';
    out.advance(text.size() + 2);
}

template <class Integer> void putInteger(TextWriter& out, Integer value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters.
    char* to = out.room(24);
    out.advance(std::to_chars(to, to + 24, value).ptr - to);
}

// 2^53: QJsonValue keeps every whole double up to it as a 64-bit integer.
constexpr double exactWholeLimit = 9007199254740992.0;

bool putValue(TextWriter& out, double value)
{
    // JSON has no form for infinity or NaN. The false travels up through putField() to
    // writeRecords(), which gives up the whole list.
    if (!std::isfinite(value)) return false;
    const double magnitude = std::abs(value);
    // 3.0 is written as 3.
    if (value == std::trunc(value) && magnitude <= exactWholeLimit) {
        putInteger(out, qint64(value));
    } else if (value != std::trunc(value) && magnitude >= 1e-3 && magnitude < 1e15) {
        // Here Qt's shortest form has no exponent: the shortest digits that
        // read back as the same double, in decimal notation.
        char* to = out.room(64);
        // Between these bounds the shortest form has about 17 digits, a sign, a point and a few
        // zeros, far below 64 bytes.
        out.advance(std::to_chars(to, to + 64, value, std::chars_format::fixed).ptr - to);
    } else {
        putAsQtWrites(out, value);
    }
    return true;
}

bool putValue(TextWriter& out, qint64 value)
{
    putInteger(out, value);
    return true;
}

bool putValue(TextWriter& out, bool value)
{
    if (value)
        out.put("true");
    else
        out.put("false");
    return true;
}

bool putValue(TextWriter& out, const QString& value)
{
    putString(out, value);
    return true;
}

// In the form of uuidText(): 36 upper-case characters.
bool putValue(TextWriter& out, const QUuid& value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char* to = out.room(38);
    *to++ = '"';
    // Writes the lowest `count` hex digits of `bits`, highest first and with leading zeros:
    // put(0x2b, 4) shifts by 12, 8, 4 and 0 and gives "002B".
    const auto put = [&to](quint64 bits, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            *to++ = digits[(bits >> shift) & 0xF];
    };
    put(value.data1, 8);
    *to++ = '-';
    put(value.data2, 4);
    *to++ = '-';
    put(value.data3, 4);
    *to++ = '-';
    // The first two bytes of data4 form the fourth group, the other six the last one.
    put((quint64(value.data4[0]) << 8) | value.data4[1], 4);
    *to++ = '-';
    quint64 node = 0;
    for (int i = 2; i < 8; ++i)
        node = (node << 8) | value.data4[i];
    put(node, 12);
    *to = '"';
    out.advance(38);
    return true;
}

template <class E>
requires std::is_enum_v<E>
bool putValue(TextWriter& out, E value)
{
    putString(out, rawValue(value));
    return true;
}

template <Record R> bool putValue(TextWriter& out, const R& record);

// `first` is shared by all fields of one object. It changes only when a field is really written,
// so absent optionals leave no stray comma, even at the front.
template <class R, class V>
bool putField(TextWriter& out, const Field<R, V>& field, const R& record, bool& first)
{
    const V& value = record.*field.member;
    constexpr bool isOptional = !std::is_same_v<V, typename Unwrapped<V>::type>;
    if constexpr (isOptional) {
        // An absent optional is left out, never written as null.
        if (!value) return true;
    }
    if (!first) out.put(',');
    first = false;
    out.put('"');
    out.put(field.name.data(), field.name.size());
    out.put("\":");
    if constexpr (isOptional)
        return putValue(out, *value);
    else
        return putValue(out, value);
}

template <class R>
constexpr size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(Fields<R>::list)>>;

// The fields of R in the order QJsonObject keeps their names.
template <Record R> const std::array<size_t, fieldCount<R>>& writtenOrder()
{
    static const std::array<size_t, fieldCount<R>> order = [] {
        std::array<QLatin1StringView, fieldCount<R>> names;
        [&]<size_t... I>(std::index_sequence<I...>)
        {
            ((names[I] = std::get<I>(Fields<R>::list).name), ...);
        }
        (std::make_index_sequence<fieldCount<R>>{});
        QJsonObject object;
        // Asks QJsonObject itself for the order instead of repeating its sorting rule. For
        // PlotItemStyle the keys come back as labelScale, labelVisible, tintHex, which gives the
        // indices 2, 1, 0.
        for (const QLatin1StringView name : names)
            object.insert(name, QJsonValue());
        const QStringList keys = object.keys();
        std::array<size_t, fieldCount<R>> result{};
        // Relies on distinct names: a repeated one would leave fewer keys than fields, and the
        // index would run past the list.
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = size_t(std::find(names.begin(), names.end(), keys[qsizetype(i)]) - names.begin());
        return result;
    }();
    return order;
}

template <Record R> bool putValue(TextWriter& out, const R& record)
{
    out.put('{');
    bool first = true;
    for (const size_t index : writtenOrder<R>()) {
        // Tuple elements can be chosen only by a compile-time index. The fold therefore goes
        // through all positions and writes the field at the one equal to `index`.
        const bool written = [&]<size_t... I>(std::index_sequence<I...>)
        {
            bool ok = true;
            ((I == index ? void(ok = putField(out, std::get<I>(Fields<R>::list), record, first)) : void()),
             ...);
            return ok;
        }
        (std::make_index_sequence<fieldCount<R>>{});
        if (!written) return false;
    }
    out.put('}');
    return true;
}

} // namespace

// Appends the list to `out`; an empty list gives []. On false the part written so far stays in
// `out`, so the caller has to discard it.
template <class T> bool writeRecords(QByteArray& out, const QList<T>& records)
{
    TextWriter writer(out);
    writer.put('[');
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) writer.put(',');
        if (!putValue(writer, records[i])) return false;
    }
    writer.put(']');
    return true;
}

template bool writeRecords<PlotItem>(QByteArray&, const QList<PlotItem>&);
template bool writeRecords<InputChannel>(QByteArray&, const QList<InputChannel>&);
template bool writeRecords<MonitorMix>(QByteArray&, const QList<MonitorMix>&);
template bool writeRecords<EquipmentRequirement>(QByteArray&, const QList<EquipmentRequirement>&);
template bool writeRecords<AssetManifestEntry>(QByteArray&, const QList<AssetManifestEntry>&);

bool isJsonDocument(QByteArrayView text)
{
    Cursor cursor{text.data(), text.data() + text.size()};
    if (text.size() > 3 && text.startsWith("\xef\xbb\xbf")) cursor.p += 3;
    cursor.skipSpace();
    // A bare string or number is no document here. Level 0 makes the outermost object or array the
    // first level, as for a record.
    if (cursor.atEnd() || (*cursor.p != '{' && *cursor.p != '[') || !skipValue(cursor, 0)) return false;
    cursor.skipSpace();
    return cursor.atEnd();
}

// Reads text that is one string literal and nothing else but whitespace around it. An empty
// literal gives an empty string, not nullopt.
std::optional<QString> readString(QByteArrayView text)
{
    Cursor cursor{text.data(), text.data() + text.size()};
    cursor.skipSpace();
    StringText string;
    if (cursor.atEnd() || *cursor.p != '"' || !scanString(cursor, string)) return std::nullopt;
    cursor.skipSpace();
    if (!cursor.atEnd()) return std::nullopt;
    return makeString(string);
}

std::optional<double> readNumber(QByteArrayView text)
{
    Cursor cursor{text.data(), text.data() + text.size()};
    cursor.skipSpace();
    Number number;
    // The text is the bare value, so the number may touch its end: "42" is accepted here, though
    // it would count as cut off inside a record.
    if (cursor.atEnd() || !isNumberStart(*cursor.p) || !scanNumber(cursor, number, true)) return std::nullopt;
    cursor.skipSpace();
    if (!cursor.atEnd()) return std::nullopt;
    return number.value();
}

} // namespace tarvelo::clipboardjson
