#include <RivoraCore/JsonCoding.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace rivora {

namespace {

// 1 January 2001 00:00:00 UTC in seconds since the Unix epoch.
constexpr qint64 referenceDateUnixSeconds = 978307200;

QString describe(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// ISO 8601 text of the package has exactly four year digits.
bool hasFourDigitYear(const QDateTime& utc)
{
    const int year = utc.date().year();
    return year >= 1 && year <= 9999;
}

[[noreturn]] void mismatch(const JsonDecoder& decoder, const char* expected)
{
    decoder.fail(
        JsonCodingError::Kind::typeMismatch,
        QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), describe(decoder.value())));
}

} // namespace

JsonDateStyle dateStyle(JsonStyle style)
{
    return style == JsonStyle::package ? JsonDateStyle::iso8601 : JsonDateStyle::secondsSinceReferenceDate;
}

JsonCodingError::JsonCodingError(Kind kind, QString keyPath, QString reason)
    : RivoraError(keyPath.isEmpty() ? reason : keyPath + QStringLiteral(": ") + reason), m_kind(kind),
      m_keyPath(std::move(keyPath)), m_reason(std::move(reason))
{
}

QString JsonPathLink::text() const
{
    QString path = parent ? parent->text() : QString();
    if (index >= 0) return path + QStringLiteral("[%1]").arg(index);
    if (key.isEmpty()) return path;
    return path.isEmpty() ? key.toString() : path + QLatin1Char('.') + key.toString();
}

void JsonDecoder::fail(JsonCodingError::Kind kind, const QString& reason) const
{
    throw JsonCodingError(kind, path(), reason);
}

QJsonObject JsonDecoder::object() const
{
    if (!m_value.isObject()) mismatch(*this, "an object");
    return m_value.toObject();
}

QJsonValue JsonDecoder::member(QStringView key) const
{
    if (!m_value.isObject()) mismatch(*this, "an object");
    return m_value[key];
}

bool JsonCodable<bool>::decode(const JsonDecoder& decoder)
{
    if (!decoder.value().isBool()) mismatch(decoder, "true or false");
    return decoder.value().toBool();
}

qint64 JsonCodable<qint64>::decode(const JsonDecoder& decoder)
{
    const QJsonValue& value = decoder.value();
    if (!value.isDouble()) mismatch(decoder, "an integer");
    // Qt keeps integers that fit in 64 bits as integers; anything else arrives
    // as a double and is accepted only when it is a whole number in range.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double number = value.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Both ends are open: -2^63 itself fits and arrives as an integer, so a
    // double of -2^63 is a number below it that rounded up, just as a double
    // of 2^63 is one above 2^63 - 1 that rounded down.
    if (!std::isfinite(number) || std::trunc(number) != number || number <= -limit || number >= limit)
        decoder.fail(JsonCodingError::Kind::typeMismatch,
                     QStringLiteral("expected an integer, found %1").arg(number, 0, 'g', 17));
    return static_cast<qint64>(number);
}

QJsonValue JsonCodable<double>::encode(double value, const JsonEncoder& encoder)
{
    // JSON has no notation for NaN or infinity; Qt would silently write null.
    if (!std::isfinite(value))
        throw JsonCodingError(JsonCodingError::Kind::invalidValue, encoder.path(),
                              QStringLiteral("%1 cannot be written as JSON").arg(value));
    return value;
}

double JsonCodable<double>::decode(const JsonDecoder& decoder)
{
    if (!decoder.value().isDouble()) mismatch(decoder, "a number");
    return decoder.value().toDouble();
}

QString JsonCodable<QString>::decode(const JsonDecoder& decoder)
{
    if (!decoder.value().isString()) mismatch(decoder, "a string");
    return decoder.value().toString();
}

QString uuidText(const QUuid& id)
{
    // Written straight into one buffer: the preflight and the encoders call
    // this for every row of large plots.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto put = [&out](quint64 value, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            *out++ = digits[(value >> shift) & 0xF];
    };
    put(id.data1, 8);
    *out++ = u'-';
    put(id.data2, 4);
    *out++ = u'-';
    put(id.data3, 4);
    *out++ = u'-';
    put((quint64(id.data4[0]) << 8) | id.data4[1], 4);
    *out++ = u'-';
    quint64 node = 0;
    for (int i = 2; i < 8; ++i)
        node = (node << 8) | id.data4[i];
    put(node, 12);
    return text;
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

QJsonValue JsonCodable<QUuid>::encode(const QUuid& value, const JsonEncoder&)
{
    return uuidText(value);
}

QUuid JsonCodable<QUuid>::decode(const JsonDecoder& decoder)
{
    const QString text = decoder.decode<QString>();
    const std::optional<QUuid> id = uuidFromText(text);
    if (!id)
        decoder.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("\"%1\" is not a UUID").arg(text));
    return *id;
}

QJsonValue JsonCodable<QDateTime>::encode(const QDateTime& value, const JsonEncoder& encoder)
{
    if (!value.isValid())
        throw JsonCodingError(JsonCodingError::Kind::invalidValue, encoder.path(),
                              QStringLiteral("an invalid date cannot be written"));
    if (encoder.dates() == JsonDateStyle::iso8601) {
        // Internet date-time in UTC with whole seconds.
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(value.toSecsSinceEpoch(), QTimeZone::utc());
        if (!hasFourDigitYear(utc))
            throw JsonCodingError(JsonCodingError::Kind::invalidValue, encoder.path(),
                                  QStringLiteral("a date outside the years 1 to 9999 cannot be written"));
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    }
    const double seconds = static_cast<double>(value.toMSecsSinceEpoch()) / 1000.0 - referenceDateUnixSeconds;
    return seconds;
}

QDateTime JsonCodable<QDateTime>::decode(const JsonDecoder& decoder)
{
    if (decoder.dates() == JsonDateStyle::iso8601) {
        const QString text = decoder.decode<QString>();
        static const QRegularExpression pattern(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
        QDateTime date;
        if (pattern.match(text).hasMatch()) date = QDateTime::fromString(text, Qt::ISODate);
        if (!date.isValid())
            decoder.fail(JsonCodingError::Kind::dataCorrupted,
                         QStringLiteral("\"%1\" is not an ISO 8601 date and time").arg(text));
        // An offset can carry a date past year 9999 or before year 1 in UTC,
        // where it could not be written back.
        if (!hasFourDigitYear(date.toUTC()))
            decoder.fail(JsonCodingError::Kind::dataCorrupted,
                         QStringLiteral("\"%1\" lies outside the years 1 to 9999").arg(text));
        return date.toUTC();
    }
    const double seconds = decoder.decode<double>();
    // About ±292,000 years keeps the millisecond count well inside 64 bits.
    if (!(std::abs(seconds) < 9.0e12))
        decoder.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("date is out of range"));
    const auto msecs = static_cast<qint64>(std::llround((seconds + referenceDateUnixSeconds) * 1000.0));
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    if (!date.isValid())
        decoder.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("date is out of range"));
    return date;
}

QByteArray jsonText(const QJsonValue& json, JsonStyle style)
{
    // QJsonObject keeps its keys sorted, so both forms come out sorted.
    const QJsonDocument document =
        json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    return document.toJson(style == JsonStyle::package ? QJsonDocument::Indented : QJsonDocument::Compact);
}

namespace {

// One step of a key path found in JSON text: a key, or an array index.
struct TextPathStep {
    QString key;
    qsizetype index = -1;
};

// The steps to the value at byte `offset` of JSON text, found by following
// the nesting of the text before it. Only for text the parser accepted up to
// that offset.
std::vector<TextPathStep> pathAt(const QByteArray& text, qsizetype offset)
{
    std::vector<TextPathStep> levels; // an index of -1 marks an object
    bool expectsKey = false;
    const qsizetype end = std::min(offset, text.size());
    for (qsizetype i = 0; i < end; ++i) {
        switch (text[i]) {
        case '{':
            levels.push_back({});
            expectsKey = true;
            break;
        case '[':
            levels.push_back({{}, 0});
            break;
        case '}':
        case ']':
            if (!levels.empty()) levels.pop_back();
            expectsKey = false;
            break;
        case ',':
            if (levels.empty()) break;
            if (levels.back().index >= 0)
                ++levels.back().index;
            else
                expectsKey = true;
            break;
        case ':':
            expectsKey = false;
            break;
        case '"': {
            qsizetype close = i + 1;
            while (close < text.size() && text[close] != '"')
                close += text[close] == '\\' ? 2 : 1;
            if (expectsKey && !levels.empty() && levels.back().index < 0) {
                // The parser decodes the key's escapes.
                const QJsonArray key =
                    QJsonDocument::fromJson("[" + text.mid(i, close + 1 - i) + "]").array();
                levels.back().key = key.isEmpty() ? QString() : key.first().toString();
            }
            i = close;
            break;
        }
        default:
            break;
        }
    }
    return levels;
}

// Written as JsonPathLink writes it: "items[3].style.labelScale".
QString pathText(const std::vector<TextPathStep>& steps)
{
    QString path;
    for (const TextPathStep& step : steps) {
        if (step.index >= 0)
            path += QStringLiteral("[%1]").arg(step.index);
        else if (!step.key.isEmpty())
            path += (path.isEmpty() ? QString() : QStringLiteral(".")) + step.key;
    }
    return path;
}

QJsonValue replacedAt(const QJsonValue& value, const std::vector<TextPathStep>& steps, size_t depth,
                      const QJsonValue& replacement)
{
    if (depth == steps.size()) return replacement;
    const TextPathStep& step = steps[depth];
    if (step.index >= 0 && value.isArray()) {
        QJsonArray array = value.toArray();
        if (step.index < array.size())
            array[step.index] = replacedAt(array.at(step.index), steps, depth + 1, replacement);
        return array;
    }
    if (step.index < 0 && value.isObject()) {
        QJsonObject object = value.toObject();
        if (object.contains(step.key))
            object[step.key] = replacedAt(object.value(step.key), steps, depth + 1, replacement);
        return object;
    }
    return value;
}

// Whether a JSON number's text stands for exactly -2^63, digits compared, not rounded.
bool isExactlyMinimumInteger(QByteArrayView number)
{
    static constexpr QByteArrayView magnitude = "9223372036854775808";
    if (!number.startsWith('-')) return false;
    QByteArray digits;
    qsizetype exponent = 0;
    qsizetype i = 1;
    bool fraction = false;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.') {
            fraction = true;
        } else if (c >= '0' && c <= '9') {
            digits += c;
            if (fraction) --exponent;
        } else {
            break;
        }
    }
    if (i < number.size()) { // an exponent part
        bool ok = false;
        const qlonglong written = number.sliced(i + 1).toLongLong(&ok);
        if (!ok || written < -1000 || written > 1000) return false;
        exponent += written;
    }
    while (digits.startsWith('0'))
        digits.remove(0, 1);
    while (digits.endsWith('0')) {
        digits.chop(1);
        ++exponent;
    }
    // 9223372036854775808 ends in a non-zero digit: its exponent is 0.
    return digits == magnitude && exponent == 0;
}

// The parser stores a number whose double is a whole number within 64 bits as
// an integer, so a number just below -2^63 that rounds to it would be read as
// -2^63. Each such number is put back as a plain double, which the integer
// reader refuses and the number reader takes as it is.
QJsonValue withNumbersBelowMinimumAsDoubles(const QByteArray& text, QJsonValue root)
{
    constexpr double minimum = -9223372036854775808.0;
    const char* const begin = text.constData();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end; ++p) {
        if (*p == '"') {
            // To the closing quote: one not preceded by an odd run of backslashes.
            for (;;) {
                p = static_cast<const char*>(std::memchr(p + 1, '"', size_t(end - p - 1)));
                if (!p) return root;
                const char* q = p;
                while (q[-1] == '\\')
                    --q;
                if ((p - q) % 2 == 0) break;
            }
            continue;
        }
        if (*p != '-') continue;
        const char* last = p + 1;
        while (last < end && ((*last >= '0' && *last <= '9') || *last == '.' || *last == 'e' ||
                              *last == 'E' || *last == '+' || *last == '-'))
            ++last;
        const QByteArrayView number(p, last - p);
        // Without an exponent, only twenty characters or more reach 2^63.
        const bool large = number.size() >= 20 || number.contains('e') || number.contains('E');
        bool ok = false;
        if (large && number.toDouble(&ok) == minimum && ok && !isExactlyMinimumInteger(number))
            root = replacedAt(root, pathAt(text, p - begin), 0, QJsonValue(minimum));
        p = last - 1;
    }
    return root;
}

} // namespace

QJsonValue parseJsonText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        // A number too large for a double is reported by its offset; the
        // text up to there is sound, so the offset leads to its key path.
        throw JsonCodingError(
            JsonCodingError::Kind::dataCorrupted,
            error.error == QJsonParseError::IllegalNumber ? pathText(pathAt(text, error.offset)) : QString(),
            QStringLiteral("the text is not valid JSON (%1 at offset %2)")
                .arg(error.errorString())
                .arg(error.offset));
    if (document.isArray()) return withNumbersBelowMinimumAsDoubles(text, document.array());
    return withNumbersBelowMinimumAsDoubles(text, document.object());
}

} // namespace rivora
