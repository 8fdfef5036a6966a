#include "editing/SpreadsheetText.h"

#include "editing/SpreadsheetFormulaGuard.h"

#include <algorithm>
#include <utility>

namespace tarvelo {

namespace {

// The length of the text in UTF-8, without converting it. A lone surrogate
// counts as the three bytes of the replacement character it becomes.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                 QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

bool isHeaderWord(const QString& cell)
{
    static const QList<QString> words{"ch", "channel", "mix", "qty", "quantity"};
    return words.contains(cell.toLower());
}

[[noreturn]] void fail(const QString& message)
{
    throw ProductionEditError(message);
}

} // namespace

QChar detectDelimiter(const QString& text)
{
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == u'\t') return u'\t';
        if (c == u'\n' || c == u'\r') return u',';
    }
    return u',';
}

namespace {

// The one walk through spreadsheet text, for reading it and for counting it:
// `Sink` gets each character of a cell (`append`), the end of each cell
// (`endCell`) and of each row (`endRow`, which keeps the row when one of its
// cells has text).
template <typename Sink> void walkSpreadsheet(const QString& text, QChar delimiter, Sink& sink)
{
    bool quoted = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        QChar c = text[i];
        // CR LF and a lone CR both read as LF.
        if (c == u'\r') {
            if (i + 1 < size && text[i + 1] == u'\n') continue;
            c = u'\n';
        }
        if (c == u'"') {
            if (quoted) {
                if (i + 1 < size && text[i + 1] == u'"') {
                    sink.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (!sink.cellIsEmpty()) {
                sink.append(u'"');
            } else {
                quoted = true;
            }
        } else if (!quoted && c == delimiter) {
            sink.endCell();
        } else if (!quoted && c == u'\n') {
            sink.endCell();
            sink.endRow();
        } else {
            sink.append(c);
        }
    }
    if (quoted) fail(SpreadsheetMessages::incompleteQuote);
    sink.endCell();
    sink.endRow();
}

// Builds the rows and their cells.
struct RowReader {
    QList<QList<QString>> rows;
    QList<QString> row;
    QString cell;
    bool rowHasText = false;

    bool cellIsEmpty() const { return cell.isEmpty(); }
    void append(QChar c) { cell += c; }
    void endCell()
    {
        rowHasText = rowHasText || !cell.isEmpty();
        row.append(std::move(cell));
        cell = QString();
    }
    void endRow()
    {
        if (rowHasText) rows.append(std::move(row));
        row = QList<QString>();
        rowHasText = false;
    }
};

// Counts the rows with text and the cells of each, making only the cells of
// the first such row, which may be a title row.
struct RowCounter {
    qsizetype rows = 0;
    QList<QString> firstRow;
    qsizetype widestAfterFirst = 0;

    qsizetype cells = 0;
    qsizetype cellLength = 0;
    bool rowHasText = false;
    QList<QString> row;
    QString cell;

    bool cellIsEmpty() const { return cellLength == 0; }
    void append(QChar c)
    {
        ++cellLength;
        if (rows == 0) cell += c;
    }
    void endCell()
    {
        rowHasText = rowHasText || cellLength > 0;
        ++cells;
        cellLength = 0;
        if (rows == 0) row.append(std::exchange(cell, QString()));
    }
    void endRow()
    {
        if (rowHasText) {
            if (rows == 0)
                firstRow = std::move(row);
            else
                widestAfterFirst = std::max(widestAfterFirst, cells);
            ++rows;
        }
        row = QList<QString>();
        cells = 0;
        rowHasText = false;
    }
};

// What makePastedRecords checks of the text, taken from a count of it before
// any row is made: the rows the text would add and the most cells of any.
struct PasteCount {
    qsizetype rows = 0;
    qsizetype widestRow = 0;
    qsizetype allowance = 0; // extra cells a title row ending in "placed" allows
    bool hasTitleRow = false;
};

PasteCount countPaste(const QString& text)
{
    if (utf8Length(text) > maximumSpreadsheetBytes) fail(SpreadsheetMessages::tooLarge);
    RowCounter counter;
    walkSpreadsheet(text, detectDelimiter(text), counter);
    PasteCount count;
    count.rows = counter.rows;
    count.widestRow = counter.widestAfterFirst;
    if (counter.rows > 0) {
        const QList<QString>& first = counter.firstRow;
        count.hasTitleRow = !first.isEmpty() && isHeaderWord(first.front());
        if (count.hasTitleRow) {
            --count.rows;
            if (first.back().toLower() == QLatin1String("placed")) count.allowance = 1;
        } else {
            count.widestRow = std::max(count.widestRow, first.size());
        }
    }
    return count;
}

QString expectedColumns(ProductionListKind kind)
{
    return QStringLiteral("Expected columns: ") + productionListColumns(kind).join(QStringLiteral(", ")) +
           QLatin1Char('.');
}

} // namespace

QList<QList<QString>> parseSpreadsheetRows(const QString& text)
{
    if (utf8Length(text) > maximumSpreadsheetBytes) fail(SpreadsheetMessages::tooLarge);
    RowReader reader;
    walkSpreadsheet(text, detectDelimiter(text), reader);
    return std::move(reader.rows);
}

QList<ProductionRecord> makePastedRecords(const QString& text, const QList<ProductionRecord>& existing,
                                          ProductionListKind kind)
{
    // Every limit is checked on a count of the text first, in the order the
    // rows would meet them, so that text of many rows is refused before any
    // of them is made.
    const PasteCount count = countPaste(text);
    if (count.rows == 0) fail(SpreadsheetMessages::noRows);
    const QList<QString>& columns = productionListColumns(kind);
    const qsizetype columnCount = columns.size();
    if (count.widestRow > columnCount + count.allowance) fail(expectedColumns(kind));
    if (existing.size() + count.rows > maximumProductionRows) fail(ProductionMessages::tooManyRows);

    QList<QList<QString>> rows = parseSpreadsheetRows(text);
    if (count.hasTitleRow) rows.removeFirst();

    // Each existing row's number is read once; every new row adds its own.
    RecordNumbering numbering;
    if (kind != ProductionListKind::equipment) {
        for (const ProductionRecord& record : existing)
            numbering.addFirstCell(record);
    }

    QList<ProductionRecord> added;
    added.reserve(rows.size());
    for (const QList<QString>& pasted : rows) {
        ProductionRecord record = makeNewRecord(numbering, kind);
        const qsizetype taken = std::min(pasted.size(), columnCount);
        for (qsizetype column = 0; column < taken; ++column)
            record.cells[column] = pasted[column];
        if (kind != ProductionListKind::equipment) numbering.addFirstCell(record);
        added.append(std::move(record));
    }

    QList<ProductionRecord> extended = existing;
    extended.append(added);
    makeCommand(extended, kind);
    return added;
}

QString tabSeparatedText(const QList<QList<QString>>& rows)
{
    QString text;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0) text += u'\n';
        const QList<QString>& row = rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0) text += u'\t';
            QString cell = formulaGuardedCell(row[c]);
            if (cell.contains(u'\t') || cell.contains(u'\n') || cell.contains(u'\r') || cell.contains(u'"')) {
                cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                cell = u'"' + cell + u'"';
            }
            text += cell;
        }
    }
    return text;
}

} // namespace tarvelo
