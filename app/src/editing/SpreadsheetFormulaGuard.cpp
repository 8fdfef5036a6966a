/*
 * Marks cell text that a spreadsheet could run as a formula, judging by its first visible
 * character alone.
 */
#include "editing/SpreadsheetFormulaGuard.h"

namespace tarvelo {

QString formulaGuardedCell(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@') return QLatin1Char('\'') + text;
        return text;
    }
    return text;
}

} // namespace tarvelo
