#pragma once

#include "editing/ProductionRecords.h"

namespace tarvelo {

// Rows of a production list as spreadsheet text: read from tab- or
// comma-separated text with double-quote quoting, written as tab-separated
// text.

inline constexpr qsizetype maximumSpreadsheetBytes = 2'000'000;

namespace SpreadsheetMessages {
inline const QString tooLarge = QStringLiteral("Paste at most 2 MB of spreadsheet data at a time.");
inline const QString incompleteQuote =
    QStringLiteral("A quoted spreadsheet cell is incomplete. Copy the rows again.");
inline const QString noRows = QStringLiteral("Copy some data rows from a spreadsheet first.");
} // namespace SpreadsheetMessages

// A tab when the first line, quoted parts aside, holds a tab; else a comma.
// Every double quote of that line switches the quoted state, also one in the
// middle of a cell (an inch mark), so such a line reads as comma-separated.
QChar detectDelimiter(const QString& text);

// The rows of the text: cells split at the delimiter, quoted cells with
// doubled quotes and line breaks, CR LF and CR read as LF, rows of only empty
// cells dropped, nothing trimmed. Throws ProductionEditError for more than
// 2,000,000 UTF-8 bytes or a quote left open.
QList<QList<QString>> parseSpreadsheetRows(const QString& text);

// New rows for the list from pasted text, numbered after the existing rows,
// each with a fresh identifier and no link. A title row (first cell "Ch",
// "Channel", "Mix", "Qty" or "Quantity" in any case) is dropped; after one
// ending in "Placed" a last extra column is ignored. The extended list must
// pass makeCommand. Throws ProductionEditError.
QList<ProductionRecord> makePastedRecords(const QString& text, const QList<ProductionRecord>& existing,
                                          ProductionListKind kind);

// Tab-separated text of the rows: formula-guarded cells, quoted where they hold
// a tab, a line break or a double quote; rows joined by LF with none at the end.
QString tabSeparatedText(const QList<QList<QString>>& rows);

} // namespace tarvelo
