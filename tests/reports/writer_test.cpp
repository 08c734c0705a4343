// The files the writers make, read back by other programs: pdftotext and pdfinfo for
// PDF, Qt's reader for JPEG, and our own reader for prepared reports; xls_writer_test.cpp
// reads workbooks.

#include "base/exception.h"
#include "report_fixture.h"
#include "reports/ods_writer.h"
#include "reports/prepared_io.h"
#include "reports/text_writers.h"
#include "reports/writers.h"
#include "reports/xls_writer.h"
#include "support/qt_environment.h"
#include "support/qt_print.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QProcess>

#include <gmock/gmock.h>

#include <csignal>
#include <sys/resource.h>

namespace nx::reports::test {
namespace {

using ::testing::HasSubstr;

// Runs the writers on a real prepared report and reads the results back with outside tools. PDF
// text and metadata go through pdftotext and pdfinfo, JPEG pages through QImage, and the
// prepared-report file through loadPrepared and parsePrepared. twoLanguages is the shared input,
// and run wraps the external programs. FileSizeLimit makes the process hit a file size limit, so
// each writer's error path can be checked. Output files go to QTemporaryDir folders.
const bool qt = nx::test::useQt<QGuiApplication>();

// A report in two languages over two pages, with every kind of item.
PreparedReport twoLanguages()
{
    // The template mixes Cyrillic and accented Latin text, a filled rectangle, a line, and a page
    // footer with [Page] / [TotalPages]. Its 700-unit master-data band fits only once on an A4
    // page of about 1122 units after the 60-unit title, so the two master rows print on two pages.
    TemplateFile file(R"(<?xml version="1.0" encoding="UTF-8"?>
<report language="ru" title="Результаты влажности">
  <page size="A4"/>
  <band kind="report-title" height="60">
    <text left="0" top="0" width="600" height="30" size="21">Moisture results — Результаты влажности</text>
    <text left="0" top="30" width="600" height="30">Próbka, échantillon, Größe</text>
  </band>
  <band kind="master-data" dataset="frxDBObiekty" height="700">
    <text left="0" top="0" width="300" height="20">[frxDBObiekty."NAZWA_LONG"]</text>
    <rect left="0" top="30" width="200" height="100" fill="#FFE0B7"/>
    <line left="0" top="140" width="600" height="0" pen="2"/>
  </band>
  <band kind="page-footer" height="20">
    <text left="0" top="0" width="600" height="20">страница [Page] / [TotalPages]</text></band>
</report>)");
    Report report;
    report.loadFromFile(file.path());
    // Two master objects, one named in Cyrillic; the PDF test expects both names in the text.
    MasterDetail data(
        {object(1, 1, "", QStringLiteral("Арабика")), object(2, 2, "", QStringLiteral("Robusta"))}, {{}, {}});
    data.attach(report);
    PreparedReport out = report.prepare();
    // The SVG picture is added after preparing, so the report also carries a picture item that the
    // template does not produce.
    out.pages[0].items.push_back(PictureItem{QRectF(300, 100, 100, 50),
                                             {PictureData::Kind::Svg,
                                              "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='5'>"
                                              "<rect width='10' height='5' fill='blue'/></svg>",
                                              {}},
                                             true});
    return out;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // On a 60 s timeout or a nonzero exit the result is a "<program failed: stderr>" string
    // instead of output. The contains checks then fail and print the reason.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(PdfWriter, TextsReadBackInEveryLanguageOnPagesOfTheTemplatesSize)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writePdf(twoLanguages(), pdf);

    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // -layout keeps each text on its line, and each page's footer must show its own number over
    // the total.
    for (const char* expected : {"Moisture results — Результаты влажности", "Próbka, échantillon, Größe",
                                 "Арабика", "Robusta", "страница 1 / 2", "страница 2 / 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\nin:\n"
                                                                << text.toStdString();

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_THAT(info.toStdString(), HasSubstr("Pages:           2"));
    // 595 x 842 points is A4, so the pages take the template's size.
    EXPECT_THAT(info.toStdString(), HasSubstr("595 x 842 pts (A4)"));
    // The title comes from the template's title attribute.
    EXPECT_THAT(info.toStdString(), HasSubstr("Title:           Результаты влажности"));
    EXPECT_THAT(info.toStdString(), HasSubstr("Creator:         NivexDataCoff"));

    // Author and subject: in the XMP metadata, naming this program.
    const std::string xmp = run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf}).toStdString();
    EXPECT_THAT(xmp, HasSubstr("<dc:creator><rdf:Seq><rdf:li>NivexDataCoff</rdf:li></rdf:Seq></dc:creator>"));
    EXPECT_THAT(xmp, HasSubstr("NivexDataCoff report"));
}

// Writes beyond `bytes` fail as on a full disk, for root too; restored on the way out.
class FileSizeLimit {
public:
    // Lowers only the soft RLIMIT_FSIZE limit and ignores SIGXFSZ, so a write past the limit fails
    // with EFBIG instead of killing the process. The old limit and handler are kept for the
    // destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and the saved signal handler when the scope closes.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(Writers, AFailedWriteReportsTheFileAndLeavesTheOldOneAlone)
{
    const PreparedReport report = twoLanguages();
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        const char* file;
    };
    const Case cases[] = {
        {"PDF", [&](const QString& p) { writePdf(report, p); }, "out.pdf"},
        {"JPEG", [&](const QString& p) { writeJpeg(report, p); }, "out.jpg"},
        {"prepared report", [&](const QString& p) { savePrepared(report, p); }, "out.nxr"},
        {"XLS", [&](const QString& p) { writeXls(report, p); }, "out.xls"},
        {"ODS", [&](const QString& p) { writeOds(report, p); }, "out.ods"},
        {"separated text", [&](const QString& p) { writeSeparatedText(report, p); }, "out.txt"},
        {"text pages", [&](const QString& p) { writeTextPages(report, p, TextPageOptions()); }, "pages.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QFile old(path);
        // The old file is written before the limit applies. Its 20 bytes already exceed the
        // 10-byte limit, so a writer that truncated or rewrote it in place would fail the content
        // check below.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the file from before");
        old.close();
        {
            // 10 bytes is far below what any of these formats writes, so each writer must fail
            // partway through.
            const FileSizeLimit full(10);
            try {
                c.write(path);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_THAT(e.what(), HasSubstr(path.toStdString()));
                // "File too large" is the system's text for EFBIG, so the message must carry the
                // operating system's reason and not only a generic one.
                EXPECT_THAT(e.what(), HasSubstr("File too large")) << "the file's own reason";
            }
        }
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the file from before"));
        // The folder must hold only the original file name; any other file a writer created there
        // must be gone after the failure.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(c.file)})
            << "no temporary file left behind";
    }
}

TEST(PagePainter, ARecordedDrawingFillsItsBoxOnEveryDevice)
{
    // Red on the left half, blue on the right, recorded at the box's size.
    QPicture drawing;
    {
        // Two 100 x 50 halves make a 200 x 50 drawing, matching the size passed with it below.
        QPainter p(&drawing);
        p.fillRect(QRectF(0, 0, 100, 50), Qt::red);
        p.fillRect(QRectF(100, 0, 100, 50), Qt::blue);
    }
    PreparedReport report;
    report.pages.push_back({QSizeF(400, 200), {}});
    // The box starts at (100, 100) on a 400 x 200 page, so the drawing should cover x 100 to 300
    // and y 100 to 150.
    report.pages[0].items.push_back(
        PictureItem{QRectF(100, 100, 200, 50),
                    {PictureData::Kind::Drawing, QByteArray(drawing.data(), drawing.size()), {200, 50}},
                    false});
    QTemporaryDir dir;
    const QImage image(writeJpeg(report, dir.filePath(QStringLiteral("page.jpg"))).front());
    // Report units are 96 per inch, so scale turns a unit position into a JPEG pixel. If
    // kJpegDotsPerInch were 192, for example, (105, 105) would become pixel (210, 210).
    const double scale = kJpegDotsPerInch / 96.0;
    auto colourAt = [&](double x, double y) {
        return image.pixelColor(QPointF(x * scale, y * scale).toPoint());
    };
    // Loose thresholds let JPEG compression shift the colours a little.
    const auto isRed = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
    const auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
    // Each sample point sits 5 units inside a corner of its half.
    EXPECT_TRUE(isRed(colourAt(105, 105)) && isRed(colourAt(195, 145))) << "left half";
    EXPECT_TRUE(isBlue(colourAt(205, 105)) && isBlue(colourAt(295, 145)))
        << "right half, to the box's corner: the drawing is not scaled by the device's resolution";
    // A point to the right of the box must stay near white, with lightness over 240.
    EXPECT_GT(colourAt(350, 125).lightness(), 240) << "nothing outside the box";
}

TEST(JpegWriter, FirstPageUnderTheNameTheNextOnesNumbered)
{
    QTemporaryDir dir;
    // Files come back in page order, and the second gets "-2" before the extension.
    const QStringList written = writeJpeg(twoLanguages(), dir.filePath(QStringLiteral("chart.jpg")));
    EXPECT_EQ(written, (QStringList{dir.filePath(QStringLiteral("chart.jpg")),
                                    dir.filePath(QStringLiteral("chart-2.jpg"))}));
    for (const QString& file : written) {
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        // A4 at the writers' resolution.
        EXPECT_NEAR(image.width(), 210 / 25.4 * kJpegDotsPerInch, 2);
        EXPECT_NEAR(image.height(), 297 / 25.4 * kJpegDotsPerInch, 2);
    }
}

TEST(JpegWriter, AGivenSizeHoldsTheWholePageCentred)
{
    const PreparedReport report = twoLanguages();
    // An A4 page, 793.7 x 1122.5 report units.
    const struct {
        QSize asked;
        QSize written;
    } cases[] = {
        {QSize(800, 0), QSize(800, 1131)},
        {QSize(0, 600), QSize(424, 600)},
        {QSize(1000, 1000), QSize(1000, 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.asked.width()).arg(c.asked.height()).toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("page.jpg"));
        writeJpeg(report, file, c.asked);
        const QImage image(file);
        // Asking for one side fixes the other by the page's ratio. 800 wide gives 800 × 1122.5 /
        // 793.7 ≈ 1131.4, so 1131 high, and 600 high gives about 424 wide. When both sides are
        // asked, the picture keeps that size and the page is fitted inside it.
        ASSERT_EQ(image.size(), c.written);
        // Where the page is narrower than the picture, white on both sides of it.
        const int margin = (c.written.width() - qRound(c.written.height() * 210.0 / 297.0)) / 2;
        // Samples every 7th row of each column; any pixel with lightness under 245 marks the range
        // as drawn on.
        const auto whiteColumns = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = 0; y < image.height(); y += 7)
                    if (QColor(image.pixel(x, y)).lightness() < 245)
                        return false;
            return true;
        };
        // Margins are checked only where they exist, leaving 2 pixels at the page edge for
        // blurring.
        if (margin > 4) {
            EXPECT_TRUE(whiteColumns(0, margin - 2));
            EXPECT_TRUE(whiteColumns(image.width() - margin + 2, image.width()));
        }
        // Some pixel between the margins must be dark, which shows the page was drawn.
        EXPECT_FALSE(whiteColumns(margin, image.width() - margin)) << "the page is drawn";
    }
}

TEST(PreparedFile, SavedAndOpenedGivesTheSamePagesAndRows)
{
    PreparedReport report = twoLanguages();
    // Adds a data row with one cell of each value format, including a UTC date-time and a cell
    // with no value, so the round trip must keep types as well as text.
    report.rows.push_back(
        {true,
         1,
         {{QStringLiteral("12.3%"), 12.3, ValueFormat::Percent},
          {QStringLiteral("x"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC), ValueFormat::DateTime},
          {QStringLiteral("7"), qint64(7), ValueFormat::Integer},
          {QStringLiteral("plain"), {}, ValueFormat::Plain}}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.nxr"));
    savePrepared(report, path);
    const PreparedReport opened = loadPrepared(path);
    // Pages and rows compare with ==, so every item and cell must come back unchanged.
    EXPECT_EQ(opened.pages, report.pages);
    EXPECT_EQ(opened.rows, report.rows);
    EXPECT_EQ(opened.title, report.title);
    // The preparation time is compared in milliseconds since the epoch, which does not depend on
    // its time zone.
    EXPECT_EQ(opened.preparedAt.toMSecsSinceEpoch(), report.preparedAt.toMSecsSinceEpoch());
}

TEST(PreparedFile, AFileWrittenByTheDocumentedFormatReads)
{
    // Written by hand from the format's description, not by this program.
    const PreparedReport r = loadPrepared(qEnvironmentVariable("NX_SOURCE_DIR") +
                                          QStringLiteral("/tests/fuzz/prepared_corpus/small_report.nxr"));
    EXPECT_EQ(r.title, QStringLiteral("Moisture results"));
    ASSERT_EQ(r.pages.size(), 1u);
    ASSERT_EQ(r.pages[0].items.size(), 3u);
    // Items come back as variants; std::get throws if an item is of another kind, and that fails
    // the test.
    EXPECT_EQ(std::get<TextItem>(r.pages[0].items[0]).text, QStringLiteral("Sample 7: Lot 3, Arabica"));
    EXPECT_EQ(std::get<LineItem>(r.pages[0].items[1]).color, QColor(0x7B, 0x55, 0x48));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].cells[1].value, QVariant(12.3));
    EXPECT_EQ(r.rows[1].cells[1].format, ValueFormat::Percent);
}

TEST(PreparedFile, AnythingButAWholeReportIsRefused)
{
    // Valid bytes, both to corrupt below and to show at the end that the same parser accepts them
    // whole.
    const QByteArray whole = serializePrepared(twoLanguages());
    QByteArray hugeCount = whole;
    // The page count, after magic, version, title, language and time.
    const int pageCount = 8 + 4 + 4 + int(QStringLiteral("Результаты влажности").toUtf8().size()) + 4 + 2 + 8;
    // Setting the count's first byte to 0x7F makes it claim far more pages than the file holds.
    hugeCount[pageCount] = char(0x7F);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Byte 11 is the last of the four version bytes after the 8-byte magic. Missing bytes, one
    // extra trailing byte and a file of another format must all be refused.
    const Case cases[] = {
        {"empty", {}},
        {"another file", "%PDF-1.6\n"},
        {"another version", QByteArray(whole).replace(11, 1, "\x02")},
        {"cut short", whole.left(whole.size() / 2)},
        {"cut by one byte", whole.left(whole.size() - 1)},
        {"longer than its contents", whole + "x"},
        {"a count beyond the file", hugeCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(parsePrepared(c.bytes, QStringLiteral("x.nxr")), Exception);
    }
    // The unmodified serialization parses, so each throw above comes from the damage.
    EXPECT_NO_THROW(parsePrepared(whole, QStringLiteral("x.nxr")));
}

}  // namespace
}  // namespace nx::reports::test
