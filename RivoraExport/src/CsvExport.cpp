/*
 * Builds the CSV files in two steps: a row function turns one record into plain fields, then
 * csvFile joins header and rows. Escaping happens only in csvFile, so the row functions must
 * return raw text; escaping there too would double the quotes twice.
 */
#include <RivoraExport/CsvExport.h>

#include "TechnicalSections.h"

namespace rivora::RivoraExporter {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString numberOrEmpty(const std::optional<qint64>& number)
{
    return number ? QString::number(*number) : QString();
}

// Field counts are not compared, so a row function and the header passed with its rows must be
// changed together. Without rows the file holds just the header.
QByteArray csvFile(const QStringList& header, const QList<QStringList>& rows)
{
    QString text;
    const auto appendRecord = [&text](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0) text += QLatin1Char(',');
            text += escapeCSVField(fields[i]);
        }
        text += QStringLiteral("\r\n");
    };
    appendRecord(header);
    for (const QStringList& row : rows)
        appendRecord(row);
    return text.toUtf8();
}

} // namespace

QString guardedAgainstFormula(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@') return QLatin1Char('\'') + text;
        // Only the first character that is not white space counts: "a=b" stays as it is, while "
        // =1+1" and "-10 dB" get the apostrophe. Empty or blank text is unchanged.
        break;
    }
    return text;
}

QString escapeCSVField(const QString& text)
{
    // The guard runs first, because after quoting the text would start with a double quote and a
    // formula would go unnoticed.
    QString field = guardedAgainstFormula(text);
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // as well.
        field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QStringList inputCSVRow(const InputChannel& input)
{
    // A missing channel gives an empty field, while channel 0 is written as "0". The last field
    // tells only whether a plot item is linked, not which one.
    return {numberOrEmpty(input.channel),
            input.source,
            input.microphoneOrDI,
            input.stand,
            yesNo(input.phantomPower),
            input.notes,
            yesNo(input.plotItemID.has_value())};
}

QStringList monitorMixCSVRow(const MonitorMix& mix)
{
    return {numberOrEmpty(mix.number), mix.name,  mix.type,
            mix.outputPatch,           mix.notes, yesNo(mix.plotItemID.has_value())};
}

QStringList equipmentCSVRow(const EquipmentRequirement& row)
{
    return {QString::number(row.quantity),    row.category, row.item, row.suppliedBy, row.notes,
            yesNo(row.plotItemID.has_value())};
}

QByteArray inputListCSV(const RivoraProject& project)
{
    QList<QStringList> rows;
    for (const InputChannel& input : sortedByNumber(project.inputs))
        rows.append(inputCSVRow(input));
    return csvFile({"Channel", "Source", "Microphone / DI", "Stand", "48V", "Notes", "Placed"}, rows);
}

QByteArray monitorMixesCSV(const RivoraProject& project)
{
    QList<QStringList> rows;
    for (const MonitorMix& mix : sortedByNumber(project.monitorMixes))
        rows.append(monitorMixCSVRow(mix));
    return csvFile({"Mix", "Name", "Type", "Output", "Notes", "Placed"}, rows);
}

QByteArray equipmentCSV(const RivoraProject& project)
{
    QList<QStringList> rows;
    for (const EquipmentRequirement& row : project.equipmentRequirements)
        rows.append(equipmentCSVRow(row));
    return csvFile({"Quantity", "Category", "Item", "Supplied by", "Notes", "Placed"}, rows);
}

} // namespace rivora::RivoraExporter
