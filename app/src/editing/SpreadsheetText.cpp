#include "editing/SpreadsheetText.h"

#include "editing/SpreadsheetFormulaGuard.h"

#include <algorithm>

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

QList<QList<QString>> parseSpreadsheetRows(const QString& text)
{
    if (utf8Length(text) > maximumSpreadsheetBytes) fail(SpreadsheetMessages::tooLarge);
    const QChar delimiter = detectDelimiter(text);

    QList<QList<QString>> rows;
    QList<QString> row;
    QString cell;
    bool quoted = false;
    const auto finishRow = [&] {
        row.append(cell);
        cell.clear();
        const bool hasText =
            std::any_of(row.cbegin(), row.cend(), [](const QString& c) { return !c.isEmpty(); });
        if (hasText) rows.append(row);
        row.clear();
    };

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
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (!cell.isEmpty()) {
                cell += u'"';
            } else {
                quoted = true;
            }
        } else if (!quoted && c == delimiter) {
            row.append(cell);
            cell.clear();
        } else if (!quoted && c == u'\n') {
            finishRow();
        } else {
            cell += c;
        }
    }
    if (quoted) fail(SpreadsheetMessages::incompleteQuote);
    finishRow();
    return rows;
}

QList<ProductionRecord> makePastedRecords(const QString& text, const QList<ProductionRecord>& existing,
                                          ProductionListKind kind)
{
    QList<QList<QString>> rows = parseSpreadsheetRows(text);

    qsizetype allowance = 0;
    if (!rows.isEmpty() && !rows.front().isEmpty() && isHeaderWord(rows.front().front())) {
        if (rows.front().back().toLower() == QLatin1String("placed")) allowance = 1;
        rows.removeFirst();
    }
    if (rows.isEmpty()) fail(SpreadsheetMessages::noRows);

    const QList<QString>& columns = productionListColumns(kind);
    const qsizetype columnCount = columns.size();

    // Each existing row's number is read once; every new row adds its own.
    RecordNumbering numbering;
    if (kind != ProductionListKind::equipment) {
        for (const ProductionRecord& record : existing)
            numbering.addFirstCell(record);
    }

    QList<ProductionRecord> added;
    added.reserve(rows.size());
    for (const QList<QString>& pasted : rows) {
        if (pasted.size() > columnCount + allowance)
            fail(QStringLiteral("Expected columns: ") + columns.join(QStringLiteral(", ")) +
                 QLatin1Char('.'));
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
