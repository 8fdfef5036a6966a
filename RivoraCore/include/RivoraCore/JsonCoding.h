#pragma once

#include <RivoraCore/RivoraError.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <type_traits>
#include <utility>

namespace rivora {

// How points in time are written. The document package writes ISO 8601 text;
// the clipboard, saved symbol sets and saved export settings write seconds
// since 1 January 2001 00:00:00 UTC.
enum class JsonDateStyle { iso8601, secondsSinceReferenceDate };

// The two text forms of the model's JSON.
enum class JsonStyle {
    package, // pretty-printed, keys sorted, ISO 8601 dates
    compact, // compact text, dates as seconds since the reference date
};

JsonDateStyle dateStyle(JsonStyle style);

// A failure to code a model value. The key path names where it happened,
// for instance "items[3].style.labelScale".
class JsonCodingError : public RivoraError {
public:
    enum class Kind {
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON type (or a fraction where an integer is needed)
        dataCorrupted, // text that is not a raw value, UUID or date; text that is not JSON
        invalidValue,  // encoding a value JSON cannot hold (NaN, infinity)
    };

    JsonCodingError(Kind kind, QString keyPath, QString reason);

    Kind kind() const { return m_kind; }
    const QString& keyPath() const { return m_keyPath; }
    const QString& reason() const { return m_reason; }
    // userMessage() is "<key path>: <reason>", or the reason alone at the top.

private:
    Kind m_kind;
    QString m_keyPath;
    QString m_reason;
};

// One step of a key path: a key or an array index below a parent step. The
// text of a path is only built when an error needs it.
struct JsonPathLink {
    const JsonPathLink* parent = nullptr;
    QStringView key;
    qsizetype index = -1;

    QString text() const;
};

// Coding of one type. Every model type specialises this with
//   static QJsonValue encode(const T&, const JsonEncoder&);
//   static T decode(const JsonDecoder&);
template <class T, class Enable = void> struct JsonCodable;

// Writes values, carrying the date style and the key path for errors.
class JsonEncoder {
public:
    explicit JsonEncoder(JsonDateStyle dates, JsonPathLink link = {}) : m_dates(dates), m_link(link) {}

    JsonDateStyle dates() const { return m_dates; }
    QString path() const { return m_link.text(); }
    JsonEncoder child(QStringView key) const { return JsonEncoder(m_dates, {&m_link, key, -1}); }
    JsonEncoder element(qsizetype index) const { return JsonEncoder(m_dates, {&m_link, {}, index}); }

    template <class T> QJsonValue encode(const T& value) const
    {
        return JsonCodable<T>::encode(value, *this);
    }

private:
    JsonDateStyle m_dates;
    JsonPathLink m_link;
};

// Builds one JSON object field by field.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(const JsonEncoder& encoder) : m_encoder(encoder) {}

    template <class T> void write(QStringView key, const T& value)
    {
        m_object.insert(key.toString(), m_encoder.child(key).encode(value));
    }
    // An absent optional is left out, never written as null.
    template <class T> void write(QStringView key, const std::optional<T>& value)
    {
        if (value) write(key, *value);
    }
    QJsonObject object() const { return m_object; }

private:
    const JsonEncoder& m_encoder;
    QJsonObject m_object;
};

// Reads one JSON value strictly, naming the key path in every error.
class JsonDecoder {
public:
    JsonDecoder(QJsonValue value, JsonDateStyle dates, JsonPathLink link = {})
        : m_value(std::move(value)), m_dates(dates), m_link(link)
    {
    }

    const QJsonValue& value() const { return m_value; }
    JsonDateStyle dates() const { return m_dates; }
    QString path() const { return m_link.text(); }

    [[noreturn]] void fail(JsonCodingError::Kind kind, const QString& reason) const;

    // The value as an object; fails unless it is one.
    QJsonObject object() const;

    // A required key: missing, null or of the wrong type fails.
    template <class T> T required(QStringView key) const
    {
        const QJsonValue value = member(key);
        if (value.isUndefined())
            child(QJsonValue(), key)
                .fail(JsonCodingError::Kind::keyNotFound, QStringLiteral("required key is missing"));
        if (value.isNull())
            child(QJsonValue(), key)
                .fail(JsonCodingError::Kind::valueNotFound, QStringLiteral("required key holds null"));
        return JsonCodable<T>::decode(child(value, key));
    }

    // An optional key: missing or null leaves it absent.
    template <class T> std::optional<T> optional(QStringView key) const
    {
        const QJsonValue value = member(key);
        if (value.isUndefined() || value.isNull()) return std::nullopt;
        return JsonCodable<T>::decode(child(value, key));
    }

    template <class T> T decode() const { return JsonCodable<T>::decode(*this); }

    JsonDecoder child(const QJsonValue& value, QStringView key) const
    {
        return JsonDecoder(value, m_dates, {&m_link, key, -1});
    }
    JsonDecoder element(const QJsonValue& value, qsizetype index) const
    {
        return JsonDecoder(value, m_dates, {&m_link, {}, index});
    }

private:
    // The value under a key of this object (undefined when missing).
    QJsonValue member(QStringView key) const;

    QJsonValue m_value;
    JsonDateStyle m_dates;
    JsonPathLink m_link;
};

// ---- Leaf types -------------------------------------------------------------

template <> struct JsonCodable<bool> {
    static QJsonValue encode(bool value, const JsonEncoder&) { return value; }
    static bool decode(const JsonDecoder& decoder);
};

template <> struct JsonCodable<qint64> {
    static QJsonValue encode(qint64 value, const JsonEncoder&) { return value; }
    static qint64 decode(const JsonDecoder& decoder);
};

template <> struct JsonCodable<double> {
    static QJsonValue encode(double value, const JsonEncoder& encoder);
    static double decode(const JsonDecoder& decoder);
};

template <> struct JsonCodable<QString> {
    static QJsonValue encode(const QString& value, const JsonEncoder&) { return value; }
    static QString decode(const JsonDecoder& decoder);
};

// UUIDs are written as 36 upper-case characters; either case is read.
template <> struct JsonCodable<QUuid> {
    static QJsonValue encode(const QUuid& value, const JsonEncoder&);
    static QUuid decode(const JsonDecoder& decoder);
};

template <> struct JsonCodable<QDateTime> {
    static QJsonValue encode(const QDateTime& value, const JsonEncoder& encoder);
    static QDateTime decode(const JsonDecoder& decoder);
};

template <class T> struct JsonCodable<QList<T>> {
    static QJsonValue encode(const QList<T>& list, const JsonEncoder& encoder)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i)
            array.append(encoder.element(i).encode(list[i]));
        return array;
    }
    static QList<T> decode(const JsonDecoder& decoder)
    {
        if (!decoder.value().isArray())
            decoder.fail(JsonCodingError::Kind::typeMismatch, QStringLiteral("expected an array"));
        const QJsonArray array = decoder.value().toArray();
        QList<T> list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            const JsonDecoder child = decoder.element(element, i);
            if (element.isNull())
                child.fail(JsonCodingError::Kind::valueNotFound, QStringLiteral("element holds null"));
            list.append(child.template decode<T>());
        }
        return list;
    }
};

// Enumerations with text raw values specialise RawValueEnum<E> with a table
//   static constexpr std::array<std::pair<E, const char*>, N> cases{...};
// listing every case in declaration order with its raw value.
template <class E> struct RawValueEnum;

template <class E> QString rawValue(E value)
{
    for (const auto& [c, text] : RawValueEnum<E>::cases)
        if (c == value) return QString::fromLatin1(text);
    return {};
}

// The case whose raw value equals the text exactly (case-sensitive), if any.
template <class E> std::optional<E> fromRawValue(const QString& text)
{
    for (const auto& [c, raw] : RawValueEnum<E>::cases)
        if (text == QLatin1String(raw)) return c;
    return std::nullopt;
}

template <class E> QList<E> allCases()
{
    QList<E> cases;
    for (const auto& entry : RawValueEnum<E>::cases)
        cases.append(entry.first);
    return cases;
}

template <class E> struct JsonCodable<E, std::enable_if_t<std::is_enum_v<E>>> {
    static QJsonValue encode(E value, const JsonEncoder&) { return rawValue(value); }
    static E decode(const JsonDecoder& decoder)
    {
        const QString text = decoder.decode<QString>();
        const std::optional<E> value = fromRawValue<E>(text);
        if (!value)
            decoder.fail(JsonCodingError::Kind::dataCorrupted,
                         QStringLiteral("\"%1\" is not one of the allowed values").arg(text));
        return *value;
    }
};

// ---- Whole values -------------------------------------------------------------

template <class T> QJsonValue encodeJson(const T& value, JsonDateStyle dates = JsonDateStyle::iso8601)
{
    return JsonEncoder(dates).encode(value);
}

template <class T> T decodeJson(const QJsonValue& json, JsonDateStyle dates = JsonDateStyle::iso8601)
{
    return JsonDecoder(json, dates).decode<T>();
}

// Serialises a JSON object or array in the given text style.
QByteArray jsonText(const QJsonValue& json, JsonStyle style);
// Parses JSON text; text that is not JSON fails with dataCorrupted.
QJsonValue parseJsonText(const QByteArray& text);

template <class T> QByteArray encodeJsonData(const T& value, JsonStyle style)
{
    return jsonText(encodeJson(value, dateStyle(style)), style);
}

template <class T> T decodeJsonData(const QByteArray& text, JsonStyle style)
{
    return decodeJson<T>(parseJsonText(text), dateStyle(style));
}

// Upper-case 36-character form of a UUID.
QString uuidText(const QUuid& id);
// Strict reading of the 36-character form; nullopt for anything else.
std::optional<QUuid> uuidFromText(const QString& text);

} // namespace rivora
