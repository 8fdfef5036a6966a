#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace tarvelo {

// A short plain-text report a user can attach to a support request: the
// program's version, the system, the processor and memory, and nothing from
// any document.
namespace LocalDiagnosticReport {

inline constexpr char proposedFileName[] = "Tarvelo-Diagnostics.txt";

// The ten lines of the report at `now`, joined by line feeds, with no line
// feed after the last.
QString text(const QDateTime& now = QDateTime::currentDateTimeUtc());

// Asks where to save the report and writes it there whole (or not at all);
// a failed write is shown in an alert, a cancelled dialog does nothing.
void create(QWidget* parent);

// Writes the report to `path` in one piece; the error text, empty on success.
QString write(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace LocalDiagnosticReport

} // namespace tarvelo
