/*
 * Turns a project into the titled text tables that the page layout later wraps and draws.
 * technicalSections starts with the project details and then appends one table per list, leaving
 * out a list that is empty or does not take part for the chosen content. Every cell is finished
 * text by then, with a dash standing in for blank text and missing numbers in the list tables.
 * Cells are matched to columns by position alone, so a column and its cell must be added, moved or
 * removed together.
 */
#include "TechnicalSections.h"

#include <algorithm>
#include <limits>

namespace rivora::RivoraExporter {

namespace {

const QString emDash = QStringLiteral("\u2014");

// True for empty text as well, since all_of holds for an empty range.
bool isBlank(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

QString numberOrDash(const std::optional<qint64>& number)
{
    return number ? QString::number(*number) : emDash;
}

TechnicalColumn column(const char* title, qreal share, Qt::Alignment alignment = Qt::AlignLeft)
{
    return {QString::fromUtf8(title), share, alignment};
}

template <typename Row> QList<Row> sortedByKey(const QList<Row>& rows, std::optional<qint64> Row::*key)
{
    // Sorts a copy, so the project's own list keeps its order.
    QList<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [key](const Row& a, const Row& b) {
        // A missing key counts as the largest qint64 and so sorts last: keys none, 2, none, 1 come
        // out as 1, 2, none, none. The stable sort keeps the two rows without a key in their list
        // order.
        const qint64 ka = (a.*key).value_or(std::numeric_limits<qint64>::max());
        const qint64 kb = (b.*key).value_or(std::numeric_limits<qint64>::max());
        return ka < kb;
    });
    return sorted;
}

} // namespace

QString textOrDash(const QString& text)
{
    return isBlank(text) ? emDash : text;
}

QList<InputChannel> sortedByNumber(const QList<InputChannel>& inputs)
{
    return sortedByKey(inputs, &InputChannel::channel);
}

QList<MonitorMix> sortedByNumber(const QList<MonitorMix>& mixes)
{
    return sortedByKey(mixes, &MonitorMix::number);
}

QString formattedEventDate(const QDateTime& date)
{
    const QDate day = date.date();
    // Pads with zeros to a fixed width, so 7 March 2025 gives "2025-03-07" whatever the locale.
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

TechnicalSection projectDetailsSection(const RivoraProject& project)
{
    const ProjectMetadata& m = project.metadata;
    TechnicalSection section{
        QStringLiteral("PROJECT DETAILS"), {column("FIELD", 0.18), column("VALUE", 0.82)}, {}};
    // The title row is added even when the title is blank, so this section has at least one row.
    section.rows.append(
        {QStringLiteral("Title"), isBlank(m.title) ? QStringLiteral("Untitled Stage Plot") : m.title});
    // A blank field gets no row at all here, unlike the dash used in the other sections. A value
    // that is shown keeps its surrounding white space.
    const auto addWhenSet = [&](const char* field, const QString& value) {
        if (!isBlank(value)) section.rows.append({QString::fromUtf8(field), value});
    };
    addWhenSet("Artist", m.artist);
    addWhenSet("Venue", m.venue);
    if (m.eventDate) section.rows.append({QStringLiteral("Event date"), formattedEventDate(*m.eventDate)});
    addWhenSet("Prepared by", m.preparedBy);
    addWhenSet("Contact", m.contactEmail);
    addWhenSet("Revision", m.revision);
    return section;
}

QList<TechnicalSection> technicalSections(const RivoraProject& project, PDFContent content)
{
    QList<TechnicalSection> sections{projectDetailsSection(project)};
    const ExportSettings& settings = project.exportSettings;
    const bool full = content == PDFContent::rivoraWithProductionData;
    // Asking for the input list by itself overrides includeInputList; the setting counts only for
    // the full production data.
    const bool inputsTakePart =
        content == PDFContent::rivoraWithInputList || (full && settings.includeInputList);

    if (inputsTakePart && !project.inputs.isEmpty()) {
        // The shares must add up to 1 for the table to fill its width: 0.06 + 0.20 + 0.18 + 0.13 +
        // 0.07 + 0.36 = 1.
        TechnicalSection section{QStringLiteral("INPUT LIST"),
                                 {column("CH", 0.06, Qt::AlignHCenter), column("SOURCE", 0.20),
                                  column("MICROPHONE / DI", 0.18), column("STAND", 0.13),
                                  column("48V", 0.07, Qt::AlignHCenter), column("NOTES", 0.36)},
                                 {}};
        for (const InputChannel& input : sortedByNumber(project.inputs))
            section.rows.append({numberOrDash(input.channel), textOrDash(input.source),
                                 textOrDash(input.microphoneOrDI), textOrDash(input.stand),
                                 input.phantomPower ? QStringLiteral("Yes") : QStringLiteral("No"),
                                 textOrDash(input.notes)});
        sections.append(section);
    }
    // The lists below belong to the full production data only; other content ends with the details
    // and perhaps the inputs.
    if (!full) return sections;

    if (settings.includeMonitorMixes && !project.monitorMixes.isEmpty()) {
        TechnicalSection section{QStringLiteral("MONITOR MIXES"),
                                 {column("MIX", 0.07, Qt::AlignHCenter), column("NAME", 0.23),
                                  column("TYPE", 0.17), column("OUTPUT", 0.20), column("NOTES", 0.33)},
                                 {}};
        for (const MonitorMix& mix : sortedByNumber(project.monitorMixes))
            section.rows.append({numberOrDash(mix.number), textOrDash(mix.name), textOrDash(mix.type),
                                 textOrDash(mix.outputPatch), textOrDash(mix.notes)});
        sections.append(section);
    }
    if (settings.includeEquipment && !project.equipmentRequirements.isEmpty()) {
        TechnicalSection section{QStringLiteral("EQUIPMENT"),
                                 {column("QTY", 0.08, Qt::AlignHCenter), column("CATEGORY", 0.20),
                                  column("ITEM", 0.28), column("SUPPLIED BY", 0.18), column("NOTES", 0.26)},
                                 {}};
        // Equipment stays in list order, and a quantity of 0 is printed as "0" because quantity is
        // a plain number with no missing state.
        for (const EquipmentRequirement& row : project.equipmentRequirements)
            section.rows.append({QString::number(row.quantity), textOrDash(row.category),
                                 textOrDash(row.item), textOrDash(row.suppliedBy), textOrDash(row.notes)});
        sections.append(section);
    }
    if (settings.includeNotes && !project.notes.isEmpty()) {
        TechnicalSection section{QStringLiteral("NOTES"), {column("TITLE", 0.25), column("NOTE", 0.75)}, {}};
        // A note with blank title and body still takes a row, showing two dashes.
        for (const ProjectNote& note : project.notes)
            section.rows.append({textOrDash(note.title), textOrDash(note.body)});
        sections.append(section);
    }
    return sections;
}

} // namespace rivora::RivoraExporter
