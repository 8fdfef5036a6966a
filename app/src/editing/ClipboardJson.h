#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tarvelo::clipboardjson {

// A reader of the JSON text on the symbol clipboard that goes from the UTF-8
// bytes straight into the records: no JSON tree is built, and each text is
// made once, at its final size.
//
// It takes and refuses exactly what QJsonDocument::fromJson followed by the
// records' JSON decoding takes and refuses, and reads the same values: the
// same lax number grammar (".5", "1." and "-0" are numbers; a number whose
// double is whole and within 64 bits is an integer; overflow and underflow to
// zero are errors), an unknown escape stands for the character escaped,
// "\u" escapes are taken one UTF-16 unit at a time (lone surrogates too),
// raw text must be strict UTF-8, the last of two members of the same name
// counts, and nesting stops at 1024 levels.

// One record alone in `text`, as the JSON parser reads a document: an object
// with the record's members, whitespace (and a byte-order mark) around it.
// T is one of PlotItem, InputChannel, MonitorMix, EquipmentRequirement and
// AssetManifestEntry.
template <class T> std::optional<T> readRecord(QByteArrayView text);

// Whether readRecord<T> would read the text, without making any of its texts.
template <class T> bool isReadableRecord(QByteArrayView text);

// The records of a JSON array of such objects, whitespace around it. Every
// record is checked before any is made.
template <class T> std::optional<QList<T>> readRecords(QByteArrayView text);

// Whether the JSON parser takes the text as a document: one object or array,
// whitespace (and a byte-order mark) around it. What the readers above check
// of every member they pass over.
bool isJsonDocument(QByteArrayView text);

// The text of one JSON string literal, quotes included, whitespace around it.
std::optional<QString> readString(QByteArrayView text);

// The value of one JSON number, whitespace around it.
std::optional<double> readNumber(QByteArrayView text);

// The writer of the same records: appends to `out` the compact JSON array of
// `records`, byte for byte what jsonText(encodeJson(records), compact) gives
// (members sorted as QJsonObject sorts them, absent optionals left out, whole
// numbers written as integers, Qt's escapes), without building a JSON tree.
// False when a number is not finite, which JSON cannot hold; `out` then holds
// part of the text.
template <class T> bool writeRecords(QByteArray& out, const QList<T>& records);

} // namespace tarvelo::clipboardjson
