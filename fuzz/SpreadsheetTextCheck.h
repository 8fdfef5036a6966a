#pragma once

// The property the spreadsheet-text fuzz target checks, shared with the test
// that replays its corpus: any pasted text either fails with the production
// list's own error or reads as rows without blank rows; those rows, written as
// tab-separated text and read again, come back as they were with the formula
// guard applied (for a table: a first row of several cells); and pasting the text into each list either fails
// with the list's own error or makes at most one record per row.

#include "editing/SpreadsheetFormulaGuard.h"
#include "editing/SpreadsheetText.h"

#include <stdexcept>
#include <string>

namespace rivora::fuzzing {

inline void checkSpreadsheetText(const QByteArray& bytes)
{
    using namespace tarvelo;
    const QString text = QString::fromUtf8(bytes);
    QList<QList<QString>> rows;
    try {
        rows = parseSpreadsheetRows(text);
    } catch (const ProductionEditError&) {
        return;
    }
    for (const QList<QString>& row : rows) {
        if (row.isEmpty()) throw std::logic_error("a row without cells");
        bool hasText = false;
        for (const QString& cell : row) {
            if (cell.contains(u'\r')) throw std::logic_error("a cell kept a carriage return");
            hasText = hasText || !cell.isEmpty();
        }
        if (!hasText) throw std::logic_error("a row of only empty cells was kept");
    }

    // The program copies whole rows of a list, so the written text starts with
    // a row of several cells and reads as tab-separated. Text whose first row
    // is one cell reads as comma-separated and is not such a copy.
    if (rows.isEmpty() || rows.first().size() > 1) {
        const QString written = tabSeparatedText(rows);
        if (written.toUtf8().size() <= maximumSpreadsheetBytes) {
            QList<QList<QString>> guarded = rows;
            for (QList<QString>& row : guarded)
                for (QString& cell : row)
                    cell = formulaGuardedCell(cell);
            QList<QList<QString>> reread;
            try {
                reread = parseSpreadsheetRows(written);
            } catch (const std::exception& error) {
                throw std::logic_error(std::string("written rows fail to read: ") + error.what());
            }
            if (reread != guarded) throw std::logic_error("written rows read back changed");
        }
    }

    for (const ProductionListKind kind :
         {ProductionListKind::inputs, ProductionListKind::monitorMixes, ProductionListKind::equipment}) {
        QList<ProductionRecord> records;
        try {
            records = makePastedRecords(text, {}, kind);
        } catch (const ProductionEditError&) {
            continue;
        }
        if (records.size() > rows.size()) throw std::logic_error("more records than rows were pasted");
    }
}

} // namespace rivora::fuzzing
