#pragma once

// What the production-data pages of a PDF hold: sections, their columns and
// the text of every cell.

#include <RivoraExport/RivoraExporter.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace rivora::RivoraExporter {

struct TechnicalColumn {
    QString title;
    qreal relativeWidth = 0; // share of the table width; the shares of one section add up to 1
    Qt::Alignment alignment = Qt::AlignLeft;

    bool operator==(const TechnicalColumn&) const = default;
};

struct TechnicalSection {
    QString title;
    QList<TechnicalColumn> columns;
    QList<QStringList> rows; // cell texts per row, in column order

    bool operator==(const TechnicalSection&) const = default;
};

// PROJECT DETAILS first, then the lists that take part for `content`.
QList<TechnicalSection> technicalSections(const RivoraProject& project, PDFContent content);

TechnicalSection projectDetailsSection(const RivoraProject& project);

// The calendar day of the date as "yyyy-MM-dd", in the time zone the value
// carries. Dates read from a document are in UTC, so a day stored as its
// midnight UTC is shown as that same day on every machine.
QString formattedEventDate(const QDateTime& date);

// Inputs by channel and monitor mixes by number, ascending; rows without a
// number follow, and equal keys keep their list order.
QList<InputChannel> sortedByNumber(const QList<InputChannel>& inputs);
QList<MonitorMix> sortedByNumber(const QList<MonitorMix>& mixes);

// The text itself when it holds anything but white space, else "—".
QString textOrDash(const QString& text);

} // namespace rivora::RivoraExporter
