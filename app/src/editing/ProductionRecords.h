#pragma once

#include "editing/ProductionRecord.h"

#include <RivoraCore/DocumentCommand.h>
#include <RivoraCore/RivoraError.h>

#include <stdexcept>

namespace tarvelo {

// The three record lists of a project that are edited as rows of text.
enum class ProductionListKind { inputs, monitorMixes, equipment };

// "Input List", "Monitor Mixes" or "Equipment".
QString productionListTitle(ProductionListKind kind);
// The column titles in column order; a cell's index is its column's place here.
const QList<QString>& productionListColumns(ProductionListKind kind);

// A request to reveal one cell of one list. A column at or past the last one
// asks for the row's symbol link.
struct ProductionNavigation {
    QUuid requestID;
    ProductionListKind kind = ProductionListKind::inputs;
    QUuid recordID;
    int column = 0;

    bool operator==(const ProductionNavigation&) const = default;
};

// A refused production edit, with the fixed English text shown to the user.
class ProductionEditError : public rivora::RivoraError {
public:
    explicit ProductionEditError(const QString& message);
    bool operator==(const ProductionEditError& other) const { return userMessage() == other.userMessage(); }
};

namespace ProductionMessages {
inline const QString tooManyRows = QStringLiteral("A list can contain up to 10,000 rows.");
inline const QString columnsDoNotMatch = QStringLiteral("The pasted columns do not match this list.");
inline const QString wholeNumber = QStringLiteral("Use a whole number between 1 and 999,999.");
inline const QString phantomPower = QStringLiteral("48V must be Yes or No.");
inline const QString monitorType = QStringLiteral("Monitor type must be Wedge, IEM, or Sidefill.");
} // namespace ProductionMessages

inline constexpr qsizetype maximumProductionRows = 10'000;
inline constexpr qint64 smallestRecordNumber = 1;
inline constexpr qint64 largestRecordNumber = 999'999;

// The rows of one list of the project, in list order.
QList<ProductionRecord> makeRecords(const rivora::RivoraProject& project, ProductionListKind kind);

// Checks the rows (count, unique identifiers, cell counts, then each row in
// order) and returns the command that replaces the whole list with them.
// Throws ProductionEditError.
rivora::DocumentCommand makeCommand(const QList<ProductionRecord>& records, ProductionListKind kind);

// A new row to follow the given ones: a fresh identifier, no link, the next
// free number where the list numbers its rows, and the list's defaults.
ProductionRecord makeNewRecord(const QList<ProductionRecord>& after, ProductionListKind kind);

// One row as a model record. Throw ProductionEditError. A row shorter than its
// list reads its missing cells as empty.
rivora::InputChannel makeInputChannel(const ProductionRecord& record);
rivora::MonitorMix makeMonitorMix(const ProductionRecord& record);

// A whole number typed into a cell: trimmed, an optional "+" or "-", ASCII
// digits; none for an empty cell. Throws unless it lies in 1 … 999,999.
std::optional<qint64> parseWholeNumber(const QString& text);
// The 48V flag typed into a cell, in any case and several languages.
bool parsePhantomPower(const QString& text);

// A base-10 integer with an optional sign and nothing else (no trimming, no
// range), or none. What numbering reads from first cells.
std::optional<qint64> plainInteger(QStringView text);

// The number for a new row given the numbers already used: 1 for none; the
// largest plus one when that lies in 0 … 999,998; otherwise the smallest free
// number from 1 to 999,999, or 999,999 when all are taken.
qint64 nextRecordNumber(const QList<qint64>& numbers);

// The same rule for a list that grows row by row: each number is added once,
// and the next number is found without reading the earlier rows again.
class RecordNumbering {
public:
    void add(qint64 number);
    // Adds the number in the row's first cell, when it holds one.
    void addFirstCell(const ProductionRecord& record);
    qint64 next();

private:
    std::optional<qint64> m_largest;
    QSet<qint64> m_used; // within 1 … 999,999
    qint64 m_smallestCandidate = smallestRecordNumber;
};

// A new row numbered by a numbering the caller keeps up to date: the same
// row makeNewRecord gives after the rows the numbering has seen.
ProductionRecord makeNewRecord(RecordNumbering& numbering, ProductionListKind kind);

// The cell at a column, or an empty text when the row is shorter.
const QString& cellAt(const ProductionRecord& record, qsizetype column);

} // namespace tarvelo

// The raw values "inputs", "monitorMixes" and "equipment".
template <> struct rivora::RawValueEnum<tarvelo::ProductionListKind> {
    static constexpr std::array<std::pair<tarvelo::ProductionListKind, const char*>, 3> cases{{
        {tarvelo::ProductionListKind::inputs, "inputs"},
        {tarvelo::ProductionListKind::monitorMixes, "monitorMixes"},
        {tarvelo::ProductionListKind::equipment, "equipment"},
    }};
};

namespace tarvelo {
inline size_t qHash(ProductionListKind kind, size_t seed = 0)
{
    return ::qHash(int(kind), seed);
}
} // namespace tarvelo
