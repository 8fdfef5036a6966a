/*
 * Converts the production lists of a project into rows of text for editing and back again.
 * `makeRecords` fills the cells; `makeCommand` checks the edited rows, parses them and wraps the
 * typed result in a command that replaces the list. Input that cannot be accepted throws
 * ProductionEditError before any command exists. New rows get their number from RecordNumbering,
 * which is fed the numbers already in use.
 */
#include "editing/ProductionRecords.h"

#include <limits>

using namespace rivora;

namespace tarvelo {

namespace {

// Lets `cellAt` return a reference even when there is no cell; a temporary would dangle.
const QString& emptyText()
{
    static const QString empty;
    return empty;
}

QString numberText(const std::optional<qint64>& number)
{
    return number ? QString::number(*number) : QString();
}

[[noreturn]] void fail(const QString& message)
{
    throw ProductionEditError(message);
}

// The texts are compared as Unicode canonical equivalents.
QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

ProductionEditError::ProductionEditError(const QString& message) : rivora::RivoraError(message) {}

QString productionListTitle(ProductionListKind kind)
{
    switch (kind) {
    case ProductionListKind::inputs:
        return QStringLiteral("Input List");
    case ProductionListKind::monitorMixes:
        return QStringLiteral("Monitor Mixes");
    case ProductionListKind::equipment:
        return QStringLiteral("Equipment");
    }
    return {};
}

// The column positions are a contract: `makeRecords`, `newRecord` and the parsing functions
// address cells by these indexes, so reordering or adding a column means changing all of them.
const QList<QString>& productionListColumns(ProductionListKind kind)
{
    static const QList<QString> inputs{"Ch", "Source", "Mic / DI", "Stand", "48V", "Notes"};
    static const QList<QString> mixes{"Mix", "Name", "Type", "Output", "Notes"};
    static const QList<QString> equipment{"Qty", "Category", "Item", "Supplied by", "Notes"};
    switch (kind) {
    case ProductionListKind::inputs:
        return inputs;
    case ProductionListKind::monitorMixes:
        return mixes;
    case ProductionListKind::equipment:
        return equipment;
    }
    return inputs;
}

// The reference points into `record` when the cell exists, so it must not outlive that record.
const QString& cellAt(const ProductionRecord& record, qsizetype column)
{
    return column >= 0 && column < record.cells.size() ? record.cells[column] : emptyText();
}

// Accepts an optional sign followed by ASCII digits and nothing else, not even spaces. Empty text,
// a lone sign and values beyond qint64 give no number.
std::optional<qint64> plainInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulated as a negative value, whose range reaches one further.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. Division truncates towards
        // zero, which gives the exact bound: with value -922337203685477580, digit 8 passes and
        // reaches the lowest qint64, while digit 9 has the bound -922337203685477579 and is
        // refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart, so negating it would overflow.
    if (value == lowest) return std::nullopt;
    return -value;
}

std::optional<qint64> parseWholeNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A blank cell is valid and means that there is no number; only text that is not a number in
    // range throws.
    if (trimmed.isEmpty()) return std::nullopt;
    const std::optional<qint64> number = plainInteger(trimmed);
    if (!number || *number < smallestRecordNumber || *number > largestRecordNumber)
        fail(ProductionMessages::wholeNumber);
    return number;
}

bool parsePhantomPower(const QString& text)
{
    const QString word = canonical(text.trimmed().toLower());
    static const QList<QString> on{"yes", "true", "1", "48v", "sim"};
    // An empty cell counts as off. The accented word is normalized like the input, so it matches
    // whether the letter was typed as one code point or as a letter plus combining tilde.
    static const QList<QString> off{"no", "false", "0", "", canonical(QStringLiteral("n\u00e3o")), "nao"};
    if (on.contains(word)) return true;
    if (off.contains(word)) return false;
    fail(ProductionMessages::phantomPower);
}

InputChannel makeInputChannel(const ProductionRecord& record)
{
    InputChannel channel;
    channel.channel = parseWholeNumber(cellAt(record, 0));
    channel.phantomPower = parsePhantomPower(cellAt(record, 4));
    channel.id = record.id;
    channel.source = cellAt(record, 1);
    channel.microphoneOrDI = cellAt(record, 2);
    channel.stand = cellAt(record, 3);
    channel.notes = cellAt(record, 5);
    channel.plotItemID = record.symbolID;
    return channel;
}

MonitorMix makeMonitorMix(const ProductionRecord& record)
{
    static const QList<QString> types{"Wedge", "IEM", "Sidefill"};
    const QString typed = cellAt(record, 2).trimmed();
    QString type;
    // Case is ignored but the listed spelling is kept, so " iem " is stored as "IEM". An empty or
    // unknown type matches nothing and is refused below.
    for (const QString& candidate : types) {
        if (typed.compare(candidate, Qt::CaseInsensitive) == 0) {
            type = candidate;
            break;
        }
    }
    if (type.isEmpty()) fail(ProductionMessages::monitorType);

    MonitorMix mix;
    mix.number = parseWholeNumber(cellAt(record, 0));
    mix.type = type;
    mix.id = record.id;
    mix.name = cellAt(record, 1);
    mix.outputPatch = cellAt(record, 3);
    mix.notes = cellAt(record, 4);
    mix.plotItemID = record.symbolID;
    return mix;
}

// The inverse of the parsing in `makeCommand`: a missing number becomes an empty cell, which reads
// back as no number, and Yes or No reads back as the same phantom power setting.
QList<ProductionRecord> makeRecords(const RivoraProject& project, ProductionListKind kind)
{
    QList<ProductionRecord> records;
    switch (kind) {
    case ProductionListKind::inputs:
        records.reserve(project.inputs.size());
        for (const InputChannel& row : project.inputs)
            records.append({row.id,
                            {numberText(row.channel), row.source, row.microphoneOrDI, row.stand,
                             row.phantomPower ? QStringLiteral("Yes") : QStringLiteral("No"), row.notes},
                            row.plotItemID});
        break;
    case ProductionListKind::monitorMixes:
        records.reserve(project.monitorMixes.size());
        for (const MonitorMix& row : project.monitorMixes)
            records.append({row.id,
                            {numberText(row.number), row.name, row.type, row.outputPatch, row.notes},
                            row.plotItemID});
        break;
    case ProductionListKind::equipment:
        records.reserve(project.equipmentRequirements.size());
        for (const EquipmentRequirement& row : project.equipmentRequirements)
            records.append(
                {row.id,
                 {QString::number(row.quantity), row.category, row.item, row.suppliedBy, row.notes},
                 row.plotItemID});
        break;
    }
    return records;
}

// Checks the list as a whole before parsing any row, so a single bad row means no command at all.
// The row limit comes first, before a set is built from the identifiers.
DocumentCommand makeCommand(const QList<ProductionRecord>& records, ProductionListKind kind)
{
    if (records.size() > maximumProductionRows) fail(ProductionMessages::tooManyRows);

    QSet<QUuid> ids;
    ids.reserve(records.size());
    for (const ProductionRecord& record : records)
        ids.insert(record.id);
    // Repeated identifiers collapse in the set: rows A, B, A leave two identifiers for three
    // records.
    if (ids.size() < records.size()) fail(ProductionMessages::columnsDoNotMatch);

    const qsizetype columns = productionListColumns(kind).size();
    // Needed because `cellAt` reads a missing cell as empty text, so a short row would otherwise
    // pass with blanks.
    for (const ProductionRecord& record : records)
        if (record.cells.size() != columns) fail(ProductionMessages::columnsDoNotMatch);

    switch (kind) {
    case ProductionListKind::inputs: {
        QList<InputChannel> inputs;
        inputs.reserve(records.size());
        for (const ProductionRecord& record : records)
            inputs.append(makeInputChannel(record));
        return DocumentCommand::replaceInputs(inputs);
    }
    case ProductionListKind::monitorMixes: {
        QList<MonitorMix> mixes;
        mixes.reserve(records.size());
        for (const ProductionRecord& record : records)
            mixes.append(makeMonitorMix(record));
        return DocumentCommand::replaceMonitorMixes(mixes);
    }
    case ProductionListKind::equipment:
        break;
    }
    QList<EquipmentRequirement> rows;
    rows.reserve(records.size());
    for (const ProductionRecord& record : records) {
        EquipmentRequirement row;
        row.id = record.id;
        // Unlike a channel or mix number, a blank quantity is not kept as missing but becomes 1.
        row.quantity = parseWholeNumber(cellAt(record, 0)).value_or(1);
        row.category = cellAt(record, 1);
        row.item = cellAt(record, 2);
        row.suppliedBy = cellAt(record, 3);
        row.notes = cellAt(record, 4);
        row.plotItemID = record.symbolID;
        rows.append(row);
    }
    return DocumentCommand::replaceEquipment(rows);
}

void RecordNumbering::add(qint64 number)
{
    // The largest number is tracked even when it is out of range, which is what sends `next` to
    // its search for a gap; only numbers in range can block a candidate there.
    if (!m_largest || number > *m_largest) m_largest = number;
    if (number >= smallestRecordNumber && number <= largestRecordNumber) m_used.insert(number);
}

void RecordNumbering::addFirstCell(const ProductionRecord& record)
{
    // Cells that are blank or hold other text have no influence on the numbering.
    if (const std::optional<qint64> number = plainInteger(cellAt(record, 0))) add(*number);
}

// Does not record the number it returns: without an `add` in between, a second call gives the same
// one.
qint64 RecordNumbering::next()
{
    if (!m_largest) return smallestRecordNumber;
    // Continues after the largest number and leaves gaps alone, so 3 and 7 give 8. A negative
    // largest, or one with no room above it, falls through to the search.
    if (*m_largest >= 0 && *m_largest <= largestRecordNumber - 1) return *m_largest + 1;
    // Numbers are only ever added, so the smallest free one never moves back.
    while (m_smallestCandidate <= largestRecordNumber && m_used.contains(m_smallestCandidate))
        ++m_smallestCandidate;
    // With every candidate taken, the largest number is given out again rather than failing.
    return m_smallestCandidate <= largestRecordNumber ? m_smallestCandidate : largestRecordNumber;
}

qint64 nextRecordNumber(const QList<qint64>& numbers)
{
    RecordNumbering numbering;
    for (qint64 number : numbers)
        numbering.add(number);
    return numbering.next();
}

namespace {

// The starting cells already satisfy `makeCommand`: the column count fits, and "No", "Wedge" and
// the quantity 1 all parse. The fresh identifier keeps the row distinct from the others.
ProductionRecord newRecord(ProductionListKind kind, qint64 number)
{
    ProductionRecord record;
    record.id = QUuid::createUuid();
    switch (kind) {
    case ProductionListKind::inputs:
        record.cells = {QString::number(number), "", "", "", QStringLiteral("No"), ""};
        break;
    case ProductionListKind::monitorMixes:
        record.cells = {QString::number(number), "", QStringLiteral("Wedge"), "", ""};
        break;
    case ProductionListKind::equipment:
        record.cells = {QStringLiteral("1"), "", "", "", ""};
        break;
    }
    return record;
}

} // namespace

ProductionRecord makeNewRecord(const QList<ProductionRecord>& after, ProductionListKind kind)
{
    RecordNumbering numbering;
    // Equipment starts with a quantity, not a running number, so `newRecord` ignores the number
    // passed for it.
    if (kind != ProductionListKind::equipment) {
        for (const ProductionRecord& record : after)
            numbering.addFirstCell(record);
    }
    return newRecord(kind, numbering.next());
}

// Used by the spreadsheet paste, which numbers many new rows in turn.
ProductionRecord makeNewRecord(RecordNumbering& numbering, ProductionListKind kind)
{
    // The caller has to add the number of the new row to `numbering` before asking for the next
    // row.
    return newRecord(kind, kind == ProductionListKind::equipment ? 1 : numbering.next());
}

} // namespace tarvelo
