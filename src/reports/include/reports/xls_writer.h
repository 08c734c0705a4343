#pragma once

// "Export data" as an Excel 97-2003 workbook: the rows of the data bands, one band
// instance a row, its text objects left to right. Headers, footers and pictures are
// left out. Cells that were one numeric or date-time field stay numbers and dates, shown
// with the grids' formats; everything else is text.

#include "reports/prepared.h"

#include <QString>

namespace nx::reports {

// Rows beyond what one sheet holds continue on further sheets named after the report's
// title. Written through writeAtomically; errors are nx::Exception naming the file.
void writeXls(const PreparedReport& report, const QString& path);

}  // namespace nx::reports
