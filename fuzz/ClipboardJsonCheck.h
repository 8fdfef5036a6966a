#pragma once

// The property the clipboard's JSON reader is held to, shared by the
// clipboard fuzz target, the replay of its corpus and the reader's tests: on
// any bytes it takes and refuses what Qt's JSON parser followed by the
// records' JSON decoding takes and refuses, and reads the same values, bit
// for bit. Every record read is also written back by the clipboard's JSON
// writer, which must give the very text Qt writes of the record's JSON.

#include "editing/ClipboardJson.h"

#include <RivoraCore/JsonCoding.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <stdexcept>
#include <string>

namespace rivora::fuzzing {

// ---- The reference: Qt's parser and the records' own decoding ----------------

// The record in a document the parser read, or none.
template <class T> std::optional<T> decodedRecord(const std::optional<QJsonObject>& document)
{
    if (!document) return std::nullopt;
    try {
        return decodeJson<T>(*document, JsonDateStyle::secondsSinceReferenceDate);
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

// What the parser reads from the text: whether it is a document, and the
// object when it is one.
struct ParsedText {
    bool isDocument = false;
    std::optional<QJsonObject> object;
};

inline ParsedText parsedText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return {};
    if (!document.isObject()) return {true, std::nullopt};
    return {true, document.object()};
}

// The one value of `text` read inside brackets, as the clipboard read a
// string or a number standing alone.
inline std::optional<QJsonValue> parsedLoneValue(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) return std::nullopt;
    return document.array().at(0);
}

// ---- The comparison --------------------------------------------------------------

[[noreturn]] inline void disagree(const char* what, const QByteArray& text)
{
    throw std::logic_error(std::string("the clipboard JSON reader and Qt's parser disagree on ") + what +
                           ": " + text.left(200).toPercentEncoding(" {}[]\":,").toStdString());
}

// Records compared field by field and as written JSON, so that -0 and 0
// differ too.
template <class T> bool sameRecord(const T& a, const T& b)
{
    const auto written = [](const T& value) {
        return jsonText(encodeJson(QList<T>{value}, JsonDateStyle::secondsSinceReferenceDate),
                        JsonStyle::compact);
    };
    return a == b && written(a) == written(b);
}

[[noreturn]] inline void writtenOtherwise(const char* what, const QByteArray& text)
{
    throw std::logic_error(std::string("the clipboard JSON writer and Qt's writer disagree on ") + what +
                           ": " + text.left(200).toPercentEncoding(" {}[]\":,").toStdString());
}

// The record written by the clipboard's writer and by Qt, alone and after
// another, each with the text it was read from.
template <class T> void checkRecordWriter(const T& record, const QByteArray& text, const char* what)
{
    const QList<T> records{record, record};
    const QByteArray written =
        jsonText(encodeJson(records, JsonDateStyle::secondsSinceReferenceDate), JsonStyle::compact);
    QByteArray own;
    if (!tarvelo::clipboardjson::writeRecords(own, records) || own != written) writtenOtherwise(what, text);
}

template <class T>
void checkRecordReader(const QByteArray& text, const std::optional<QJsonObject>& object, const char* what)
{
    const std::optional<T> read = tarvelo::clipboardjson::readRecord<T>(text);
    const std::optional<T> parsed = decodedRecord<T>(object);
    if (read.has_value() != parsed.has_value()) disagree(what, text);
    if (read && !sameRecord(*read, *parsed)) disagree(what, text);
    if (tarvelo::clipboardjson::isReadableRecord<T>(text) != read.has_value()) disagree(what, text);
    if (read) checkRecordWriter(*read, text, what);
}

// Every record type, the document grammar, and the text as a lone string and
// a lone number.
inline void checkClipboardJsonText(const QByteArray& text)
{
    namespace reader = tarvelo::clipboardjson;
    const ParsedText parsed = parsedText(text);
    if (reader::isJsonDocument(text) != parsed.isDocument) disagree("a document", text);
    const std::optional<QJsonObject>& object = parsed.object;
    checkRecordReader<PlotItem>(text, object, "a symbol");
    checkRecordReader<InputChannel>(text, object, "an input row");
    checkRecordReader<MonitorMix>(text, object, "a monitor mix");
    checkRecordReader<EquipmentRequirement>(text, object, "an equipment row");
    checkRecordReader<AssetManifestEntry>(text, object, "a manifest entry");

    const std::optional<QJsonValue> lone = parsedLoneValue(text);
    const std::optional<QString> string = reader::readString(text);
    if (string.has_value() != (lone && lone->isString())) disagree("a string", text);
    if (string && *string != lone->toString()) disagree("a string", text);
    const std::optional<double> number = reader::readNumber(text);
    if (number.has_value() != (lone && lone->isDouble())) disagree("a number", text);
    if (number) {
        const double parsed = lone->toDouble();
        if (std::memcmp(&*number, &parsed, sizeof parsed) != 0) disagree("a number", text);
    }
}

// The bytes themselves, and each object in them from its opening brace to
// the brace that closes it (found by counting, outside strings), so that the
// records inside a clipboard are compared where they stand.
inline void checkClipboardJsonReader(const QByteArray& bytes)
{
    checkClipboardJsonText(bytes);
    constexpr int objectsChecked = 64;
    int objects = 0;
    for (qsizetype open = bytes.indexOf('{'); open >= 0 && objects < objectsChecked;
         open = bytes.indexOf('{', open + 1), ++objects) {
        int depth = 0;
        bool inString = false;
        for (qsizetype i = open; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                checkClipboardJsonText(bytes.sliced(open, i + 1 - open));
                break;
            }
        }
    }
}

} // namespace rivora::fuzzing
