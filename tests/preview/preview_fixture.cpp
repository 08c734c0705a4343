/*
 * Builds the reports the preview tests show, and checks the PDF files they print. codedReport lays
 * out each page item by item in code. engineReport instead writes an XML template to a temporary
 * file, loads it into the report engine and prepares it over the rows of a Samples dataset.
 * readPdf reads a printed file back through poppler's pdfinfo and pdftotext, and checkPrinted
 * holds that against the report: the number of sheets, each sheet's size, and every text item of
 * the page printed on that sheet.
 */
#include "preview_fixture.h"

#include "reports/report.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <stdexcept>

namespace nx::preview::test {

using namespace nx::reports;

namespace {

// Gives sizes in the form checkPrinted's failure messages show, such as "595 x 842".
QString describe(QSizeF s) { return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()); }

// A 10 x 10 SVG filled with pure green; the window tests look for this colour at the centre of
// kPictureBox on the first page.
const QByteArray kGreenSquare = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                "<rect width='10' height='10' fill='#00ff00'/></svg>";

// Every text item uses the same family, so only its size and weight differ; a size of 16 pixels is
// used unless one is given.
TextItem text(QRectF rect, const QString& content, double pixels = 16, bool bold = false)
{
    TextItem t;
    t.rect = rect;
    t.text = content;
    t.font.family = QStringLiteral("DejaVu Sans");
    t.font.pixelSize = pixels;
    t.font.bold = bold;
    return t;
}

// The master rows of a report: objects given in code, walked in turn.
class Samples final : public Dataset {
public:
    // count is how many rows the walk yields; with 0, eof holds at once and the data band prints
    // nothing.
    explicit Samples(int count) : count_(count) {}
    void first() override { row_ = 0; }
    void next() override { ++row_; }
    bool eof() const override { return row_ >= count_; }
    QVariant value(const QString& column) const override
    {
        // Past the last row every column reads as empty, not as the last row's values.
        if (eof())
            return {};
        // These are the three columns the template's master band asks for. REZI1 is the 1-based
        // row number and OPIS is "Lot n", so row 0 reads "Sample 1: Lot 1, Arabica".
        if (column == QLatin1String("REZI1"))
            return row_ + 1;
        if (column == QLatin1String("OPIS"))
            return QStringLiteral("Lot %1").arg(row_ + 1);
        if (column == QLatin1String("NAZWA_LONG"))
            return QStringLiteral("Arabica");
        return {};
    }

private:
    int count_;
    int row_ = 0;
};

// The master band repeats once for each Samples row, found by its dataset name. At 30 units a row,
// 80 rows make 2400 units, which is more than the roughly 1123 units of an A4 page's height, so
// the footer's [Page] and [TotalPages] get more than one page to count.
const char kTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report language="en" title="Moisture results">
  <page size="A4" orientation="portrait"/>
  <band kind="report-title" height="40">
    <text name="Title" left="0" top="0" width="700" height="36" font="DejaVu Sans" size="24" bold="true">Moisture results</text>
  </band>
  <band kind="master-data" dataset="frxDBObiekty" height="30">
    <text name="Sample" left="0" top="4" width="700" height="24" font="DejaVu Sans" size="16"
      >Sample [frxDBObiekty."REZI1"]: [frxDBObiekty."OPIS"], [frxDBObiekty."NAZWA_LONG"]</text>
  </band>
  <band kind="page-footer" height="22">
    <line left="0" top="0" width="700" height="0"/>
    <text name="PageNumber" left="400" top="3" width="300" height="18" font="DejaVu Sans" size="13" align="right">page [Page] / [TotalPages]</text>
  </band>
</report>
)";

}  // namespace

// The marker is the text that differs from page to page, so checkPrinted can tell which page
// landed on which sheet.
QString pageMarker(int page, int pages) { return QStringLiteral("Sheet %1 of %2").arg(page).arg(pages); }

PreparedReport codedReport(int pages, QSizeF size)
{
    PreparedReport report;
    report.title = QStringLiteral("Moisture results");
    report.language = QStringLiteral("en");
    // preparedAt is fixed, so two calls with the same arguments build equal reports; the window
    // tests rely on this when they compare report() with == after a cancelled or failed action.
    report.preparedAt = QDateTime(QDate(2024, 3, 5), QTime(9, 30), Qt::UTC);
    for (int i = 1; i <= pages; ++i) {
        PreparedPage page;
        page.size = size;
        // The title sits at the top, the rule at y 80 under it, and the marker at y 90 under that,
        // all inside the 60 to 560 left margin band.
        page.items.push_back(text(QRectF(60, 40, 500, 32), report.title, 24, true));
        page.items.push_back(LineItem{QLineF(60, 80, 560, 80), 1, Qt::black});
        page.items.push_back(text(kMarkerBox, pageMarker(i, pages)));
        RectItem red;
        red.rect = kRedBox;
        red.fill = Qt::red;
        page.items.push_back(red);
        // Only page 1 gets the picture; the red box is on every page.
        if (i == 1)
            page.items.push_back(
                PictureItem{kPictureBox, PictureData{PictureData::Kind::Svg, kGreenSquare, {}}, true});
        report.pages.push_back(std::move(page));
    }
    // A single data row, so the report has data for the exports that use rows and not only pages.
    report.rows.push_back(DataRow{false, 0, {DataCell{QStringLiteral("Sample 1"), {}, ValueFormat::Plain}}});
    return report;
}

PreparedReport engineReport(int rows)
{
    // The template only has to exist until loadFromFile; the temporary folder is deleted when this
    // function returns.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.fr3"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kTemplate) < 0)
        throw std::runtime_error("cannot write the template");
    file.close();
    Report report;
    report.loadFromFile(path);
    // samples lives in this stack frame, so prepare() runs here, while the dataset still exists.
    // The detail dataset is left null.
    Samples samples(rows);
    report.setDatasets(&samples, nullptr);
    return report.prepare();
}

PdfContents readPdf(const QString& path)
{
    PdfContents pdf;
    QProcess info;
    // -f 1 -l 100000 makes pdfinfo print a size line for every page up to 100000, not only for the
    // first one.
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("100000"), path});
    if (!info.waitForFinished() || info.exitCode() != 0) {
        pdf.error = QStringLiteral("pdfinfo (poppler-utils, scripts/setup.sh) failed on %1: %2")
                        .arg(path, info.errorString() + QString::fromUtf8(info.readAllStandardError()));
        return pdf;
    }
    // Captures the width and height in points from each line such as "Page 3 size: 595.28 x 841.89
    // pts".
    static const QRegularExpression sizeLine(QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"));
    for (auto m = sizeLine.globalMatch(QString::fromUtf8(info.readAllStandardOutput())); m.hasNext();) {
        const auto match = m.next();
        pdf.sizes.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!text.waitForFinished() || text.exitCode() != 0) {
        pdf.error = QStringLiteral("pdftotext failed on %1").arg(path);
        return pdf;
    }
    // A form feed ends every page.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    // The piece after the last form feed is no page. Empty output splits into a single empty
    // string, and removing it leaves no pages at all.
    pages.removeLast();
    for (const QString& page : pages)
        pdf.pages << page.simplified();
    return pdf;
}

bool near(double a, double b, double within) { return std::abs(a - b) <= within; }

// Converts 96 report units an inch into 72 points an inch: 800 x 600 units become 600 x 450 pt.
QSizeF points(QSizeF units) { return units * 72.0 / 96.0; }

void checkPrinted(const PdfContents& pdf, const PreparedReport& report, const QList<int>& printed,
                  QSizeF paperPoints)
{
    // Each failed check returns from this helper at once and marks the calling test as failed.
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.pages.size(), printed.size());
    // Both lists must have one entry for each printed page, so a sheet too many or too few fails
    // here, before any indexing.
    QCOMPARE(qsizetype(pdf.sizes.size()), printed.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        QVERIFY2(near(pdf.sizes[std::size_t(i)].width(), paperPoints.width()) &&
                     near(pdf.sizes[std::size_t(i)].height(), paperPoints.height()),
                 qPrintable(QStringLiteral("sheet %1 is %2 pt, not %3")
                                .arg(i + 1)
                                .arg(describe(pdf.sizes[std::size_t(i)]), describe(paperPoints))));
        // printed[i] picks the report page that sheet i should hold. Only text items are looked
        // for, by their simplified text; lines, boxes and pictures are not compared.
        for (const auto& item : report.pages[std::size_t(printed[i])].items)
            if (const auto* text = std::get_if<nx::reports::TextItem>(&item))
                QVERIFY2(pdf.pages[i].contains(text->text.simplified()),
                         qPrintable(QStringLiteral("sheet %1 lacks \"%2\": %3")
                                        .arg(i + 1)
                                        .arg(text->text, pdf.pages[i])));
    }
}

}  // namespace nx::preview::test
