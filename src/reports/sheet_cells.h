#pragma once

// What the spreadsheet writers make of the prepared report's data rows: a cell that was
// one numeric or date-time field stays a number or a date with the grids' format;
// everything else is text.

#include "reports/prepared.h"

#include <QString>

#include <optional>
#include <vector>

namespace nx::reports::sheet {

enum class NumberStyle { General, Integer, Percent, Celsius, DateTime };

struct Number {
    double value;  // a date-time's: days since 1899-12-30, the time of day as the fraction
    NumberStyle style;
};

std::optional<Number> numberOf(const DataCell& cell);

// At most `length` UTF-16 units, without splitting a surrogate pair.
QString cut(const QString& text, qsizetype length);

// The first sheet is named after the report, the next ones numbered: "Results",
// "Results (2)". At most 31 characters, without []:*?/\ and without an apostrophe at
// either end, which both spreadsheet formats refuse.
QString sheetName(const QString& title, int number);

// The most characters a cell of each column shows, date-times counted as written in
// full; at most `columns` columns.
std::vector<qsizetype> columnChars(const std::vector<DataRow>& rows, std::size_t columns);

}  // namespace nx::reports::sheet
