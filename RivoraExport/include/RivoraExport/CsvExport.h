#pragma once

// CSV files of the input list, the monitor mixes and the equipment: UTF-8
// without a byte-order mark, a comma between fields, CR LF after every record
// (the last one too), a header record first.

#include <RivoraCore/RivoraProject.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rivora::RivoraExporter {

// The guard against spreadsheet formulas: a text whose first character that
// is not white space (line breaks included) is "=", "+", "-" or "@" gets an
// apostrophe in front of the whole text, before any leading white space, so
// that a spreadsheet shows it as text instead of running it. Other texts come
// back unchanged. Every text the system hands to a spreadsheet passes here.
QString guardedAgainstFormula(const QString& text);

// One field as written: guarded against formulas, then enclosed in double
// quotes (with every double quote doubled) when it holds a comma, a double
// quote, a line feed or a carriage return.
QString escapeCSVField(const QString& text);

// The unescaped fields of one row, in file order.
QStringList inputCSVRow(const InputChannel& input);           // 7 fields
QStringList monitorMixCSVRow(const MonitorMix& mix);          // 6 fields
QStringList equipmentCSVRow(const EquipmentRequirement& row); // 6 fields

// Whole files. Inputs are ordered by channel and mixes by number (rows
// without a number last, ties in list order); equipment keeps list order.
QByteArray inputListCSV(const RivoraProject& project);
QByteArray monitorMixesCSV(const RivoraProject& project);
QByteArray equipmentCSV(const RivoraProject& project);

} // namespace rivora::RivoraExporter
