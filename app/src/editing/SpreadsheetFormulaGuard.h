#pragma once

#include <QString>

namespace tarvelo {

// The guard against spreadsheet formulas in text that leaves the program: a
// cell whose first character that is not white space is "=", "+", "-" or "@"
// gets an apostrophe in front of the whole text, leading white space
// included, so that a spreadsheet shows it as text instead of running it.
// Other cells, empty ones and ones of only white space, are unchanged.
QString formulaGuardedCell(const QString& text);

} // namespace tarvelo
