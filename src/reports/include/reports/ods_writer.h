#pragma once

// "Export data" as an OpenDocument spreadsheet: the rows of the data bands, one band
// instance a row, its text objects left to right, one sheet for every page of the
// prepared report. Headers, footers and pictures are left out. Cells that were one
// numeric or date-time field stay numbers and dates, shown with the grids' formats.

#include "reports/prepared.h"

#include <QString>

namespace nx::reports {

// Written through writeAtomically; errors are nx::Exception naming the file.
void writeOds(const PreparedReport& report, const QString& path);

}  // namespace nx::reports
