#pragma once

// Printing prepared pages on any printer, with or without the preview window: the
// report preview prints through it, and so does the chart.

#include "reports/prepared.h"

class QPrinter;

namespace nx::preview {

// Puts the printer on paper of the report's (first) page size and orientation, the whole
// sheet to draw on: the report's pages carry their own margins.
void fitPrinterToReport(QPrinter& printer, const reports::PreparedReport& report);

// The 0-based pages a print covers: the printer's page ranges when it asks for a range
// (pages beyond the report left out), else every page; every copy the printer does not
// make itself, collated or not as it asks.
std::vector<int> pagesToPrint(const QPrinter& printer, int pageCount);

// Prints the pages one per sheet as vectors, at their real size on the printer's paper
// (less its margins) and smaller only when they do not fit it. A printer that cannot be
// started or fails during the job is an nx::Exception.
void printReport(const reports::PreparedReport& report, QPrinter& printer);

}  // namespace nx::preview
