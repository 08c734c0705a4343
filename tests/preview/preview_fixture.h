#pragma once

// Reports made in code for the preview tests, and what poppler's tools read back from
// the PDF files they print.

#include "reports/prepared.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace nx::preview::test {

inline const QSizeF kA4(210 * reports::kUnitsPerMm, 297 * reports::kUnitsPerMm);
inline const QSizeF kA5Landscape(210 * reports::kUnitsPerMm, 148 * reports::kUnitsPerMm);
// Where every page has a red box, and the first page a green picture.
inline const QRectF kRedBox(100, 200, 120, 60);
inline const QRectF kPictureBox(300, 200, 80, 80);
inline const QRectF kMarkerBox(60, 90, 500, 24);

// The text that tells the pages apart: "Sheet 2 of 5".
QString pageMarker(int page, int pages);

// Pages of a title, a line, the page's marker and the red box; the first has the picture.
reports::PreparedReport codedReport(int pages, QSizeF size = kA4);

// The same kind of report laid out by the engine from a template and rows given in code:
// a title band, one band per row and a page footer, over several pages.
reports::PreparedReport engineReport(int rows);

// poppler's view of a PDF file: its pages' texts (whitespace simplified) and sizes in points.
struct PdfContents {
    QStringList pages;
    std::vector<QSizeF> sizes;
    QString error;  // why it could not be read
};
PdfContents readPdf(const QString& path);

// Whether two lengths are the same but for rounding.
bool near(double a, double b, double within = 1);

// A length in report units as PDF points.
QSizeF points(QSizeF units);

// Each sheet of the PDF is `paperPoints` large and holds the texts of the report page
// printed on it (`printed`: 0-based pages, one a sheet).
void checkPrinted(const PdfContents& pdf, const reports::PreparedReport& report, const QList<int>& printed,
                  QSizeF paperPoints);

}  // namespace nx::preview::test
