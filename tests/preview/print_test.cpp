// Printing prepared pages without the window: into real PDF files through QPrinter, read
// back with poppler's tools.

#include "preview/print_report.h"
#include "preview_fixture.h"

#include <QPageRanges>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using namespace nx::preview;
using namespace nx::preview::test;
using nx::reports::PreparedReport;

// Prints prepared reports into PDF files in a temporary directory and reads them back to check
// which pages came out, in what order and on what paper. Each test lets fitPrinterToReport size
// and orient the printer, applies any range, copy and collate settings, calls printReport, then
// passes the read PDF to checkPrinted with the expected page indices and paper size in points.
class PrintTest : public QObject {
    Q_OBJECT

private slots:
    void printReportPrintsChosenPages_data();
    void printReportPrintsChosenPages();
    void printedEnginePagesCarryEveryText();

private:
    QTemporaryDir dir_;
    // All paths share one temporary directory owned by the test object, so each data row
    // overwrites the same printed.pdf.
    QString file(const char* name) const { return dir_.filePath(QLatin1String(name)); }
};

void PrintTest::printReportPrintsChosenPages_data()
{
    QTest::addColumn<QSizeF>("pageSize");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("printed");
    QTest::addColumn<QSizeF>("paper");  // points

    const QSizeF a4(595.28, 841.89);
    // An empty range string leaves the printer on its default range, so all three pages print.
    QTest::newRow("every page") << kA4 << QString() << 1 << true << QList<int>{0, 1, 2} << a4;
    QTest::newRow("pages 2 to 3") << kA4 << "2-3" << 1 << true << QList<int>{1, 2} << a4;
    // Ranges are one-based: page 1 gives index 0 and page 3 gives index 2, while pages 4 to 9 lie
    // past the end and add nothing.
    QTest::newRow("ranges past the end") << kA4 << "1,3-9" << 1 << true << QList<int>{0, 2} << a4;
    QTest::newRow("two copies collated")
        << kA4 << QString() << 2 << true << QList<int>{0, 1, 2, 0, 1, 2} << a4;
    // Without collation each page repeats once per copy before the next, so 2-3 twice gives 1, 1,
    // 2, 2.
    QTest::newRow("two copies apart") << kA4 << "2-3" << 2 << false << QList<int>{1, 1, 2, 2} << a4;
    // Landscape swaps A5's sides, so the paper is 595.28 points wide and 419.53 high.
    QTest::newRow("A5 landscape") << kA5Landscape << QString() << 1 << true << QList<int>{0, 1, 2}
                                  << QSizeF(595.28, 419.53);
}

void PrintTest::printReportPrintsChosenPages()
{
    QFETCH(QSizeF, pageSize);
    QFETCH(QString, ranges);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, printed);
    QFETCH(QSizeF, paper);

    const PreparedReport report = codedReport(3, pageSize);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file("printed.pdf"));
    fitPrinterToReport(printer, report);
    // A page wider than tall must come out landscape.
    QCOMPARE(printer.pageLayout().orientation(),
             pageSize.width() > pageSize.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!ranges.isEmpty()) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setPageRanges(QPageRanges::fromString(ranges));
    }
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    printReport(report, printer);
    checkPrinted(readPdf(file("printed.pdf")), report, printed, paper);
}

void PrintTest::printedEnginePagesCarryEveryText()
{
    const PreparedReport report = engineReport(80);
    // The engine report must span at least three pages so that the test covers several pages.
    QVERIFY(report.pages.size() >= 3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file("engine.pdf"));
    fitPrinterToReport(printer, report);
    printReport(report, printer);
    QList<int> every;
    for (int i = 0; i < int(report.pages.size()); ++i)
        every << i;
    checkPrinted(readPdf(file("engine.pdf")), report, every, points(kA4));
}

QTEST_MAIN(PrintTest)

#include "print_test.moc"
