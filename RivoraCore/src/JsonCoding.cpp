#include <RivoraCore/JsonCoding.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariant>

#include <cmath>
#include <limits>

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
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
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
    return id.toString(QUuid::WithoutBraces).toUpper();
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

QJsonValue parseJsonText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonCodingError(JsonCodingError::Kind::dataCorrupted, QString(),
                              QStringLiteral("the text is not valid JSON (%1 at offset %2)")
                                  .arg(error.errorString())
                                  .arg(error.offset));
    if (document.isArray()) return document.array();
    return document.object();
}

} // namespace rivora
