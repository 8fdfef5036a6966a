#pragma once

// Laying out and drawing the production-data pages: wrapped cell texts, rows
// moved or split across pages, repeated headers marked as continued.

#include "ExportText.h"
#include "TechnicalSections.h"

#include <QSizeF>

#include <stop_token>
#include <variant>

class QPainter;

namespace rivora::RivoraExporter {

// Page coordinates are points from the page's top-left corner, y downwards;
// every y below is an element's top edge.
struct SectionHeaderElement {
    QString title;
    bool continued = false;
    qreal y = 0;
    bool operator==(const SectionHeaderElement&) const = default;
};

struct ColumnHeaderElement {
    QList<TechnicalColumn> columns;
    qreal y = 0;
    qreal height = 0;
    bool operator==(const ColumnHeaderElement&) const = default;
};

// One row, or the part of it shown on this page: per column its wrapped lines.
struct RowElement {
    QList<TechnicalColumn> columns;
    QList<QStringList> cells;
    qreal y = 0;
    qreal height = 0;
    bool alternate = false;
    bool operator==(const RowElement&) const = default;
};

using TechnicalPageElement = std::variant<SectionHeaderElement, ColumnHeaderElement, RowElement>;

struct TechnicalPageLayout {
    QList<TechnicalPageElement> elements;
    bool operator==(const TechnicalPageLayout&) const = default;
};

// Fixed measures of the pages, in points.
namespace technicalPage {
inline constexpr qreal sideMargin = 36;
inline constexpr qreal bottomMargin = 34;
inline constexpr qreal tableTop = 94;
inline constexpr qreal sectionHeaderBand = 25;
inline constexpr qreal columnHeaderHeight = 23;
inline constexpr qreal continuedRowsTop = tableTop + sectionHeaderBand + columnHeaderHeight; // 142
inline constexpr qreal sectionGap = 14;
inline constexpr qreal rowPadding = 12;
inline constexpr qreal tableFontSize = 8.5;
} // namespace technicalPage

// The font of cell texts and its line pitch: ceil(ascent + descent + leading) + 2.
const exporttext::TextMeasure& tableTextMeasure();
qreal tableLineHeight();

// The lines of one text no wider than maxWidth: paragraphs at line breaks (LF,
// CR LF or a lone CR), words at white space, a word too long for a line broken
// between characters. Never empty.
QStringList wrapText(const QString& text, const exporttext::TextMeasure& measure, qreal maxWidth);

// One row's cells wrapped to their columns' widths, up to the shorter list.
QList<QStringList> wrappedCells(const QList<TechnicalColumn>& columns, const QStringList& cells,
                                const exporttext::TextMeasure& measure, qreal contentWidth);

// The pages for `sections` on a page of `pageSize`; empty when there are no
// sections. Throws RivoraExportError::cancelled() when a stop is requested.
QList<TechnicalPageLayout> layoutTechnicalPages(const QList<TechnicalSection>& sections,
                                                const QSizeF& pageSize,
                                                const std::stop_token& stopToken = {});

// The subtitle of production-data page `page` (from 1) of `pageCount`.
QString technicalPageSubtitle(int page, int pageCount);

// Draws one whole production-data page (background, title, subtitle, rule and
// the elements) into the painter's page space.
void drawTechnicalPage(QPainter& painter, const TechnicalPageLayout& layout, const QString& projectTitle,
                       int page, int pageCount, const QSizeF& pageSize);

void drawTechnicalElement(QPainter& painter, const TechnicalPageElement& element, qreal contentWidth);

} // namespace rivora::RivoraExporter
