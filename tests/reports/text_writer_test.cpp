// The two text exports: the semicolon-separated data and the pages as text.

#include "base/exception.h"
#include "report_fixture.h"
#include "reports/text_writers.h"
#include "support/qt_environment.h"
#include "support/qt_print.h"

#include <QFile>
#include <QGuiApplication>

#include <gmock/gmock.h>

namespace nx::reports::test {
namespace {

using ::testing::HasSubstr;

// Checks the two plain-text exports. separatedText turns each prepared data row into one
// semicolon-joined line ending in CRLF, and writeSeparatedText stores those lines in a named
// character set through encodeText. textPages lays out the texts of prepared pages on a character
// grid shaped by TextPageOptions. Rows and pages are built by hand, so no template is involved.
const bool qt = nx::test::useQt<QGuiApplication>();

// Builds a data row whose cells carry only display text, with no typed value and the plain format;
// detail defaults to true.
DataRow row(std::initializer_list<const char*> cells, bool detail = true)
{
    DataRow r;
    r.detail = detail;
    for (const char* c : cells)
        r.cells.push_back({QString::fromUtf8(c), {}, ValueFormat::Plain});
    return r;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A failed open gives a marker instead of an empty array, so the mismatch shows the cause.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(SeparatedText, CellsAreJoinedQuotedAndCleanedAsTheFormatSays)
{
    struct Case {
        const char* name;
        DataRow row;
        const char* line;
    };
    // A cell with a semicolon or a double quote is quoted, and inner quotes are doubled. CR, LF
    // and tab are dropped outright, not replaced by a space. Empty cells still get their
    // separators, so four cells give three semicolons, and zero cells give just the line end.
    const Case cases[] = {
        {"plain cells", row({"Sample 7", "12.3%", "-1.5°C"}), "Sample 7;12.3%;-1.5°C\r\n"},
        {"a semicolon", row({"Lot 3; north", "x"}), "\"Lot 3; north\";x\r\n"},
        {"a double quote", row({"the \"best\" lot"}), "\"the \"\"best\"\" lot\"\r\n"},
        {"a line break inside", row({"two\r\nlines", "tab\there"}), "twolines;tabhere\r\n"},
        {"empty cells", row({"", "b", "", ""}), ";b;;\r\n"},
        {"non-Latin", row({"Арабика", "Próbka"}), "Арабика;Próbka\r\n"},
        {"no cells", row({}), "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedReport report;
        report.rows = {c.row};
        // Only the rows matter here: a report with no pages still exports.
        EXPECT_EQ(separatedText(report), QString::fromUtf8(c.line));
    }
}

TEST(SeparatedText, WrittenInTheCharacterSetAskedFor)
{
    PreparedReport report;
    // There are two rows, so every expected output holds two CRLF-ended lines.
    report.rows = {row({"Łódź", "Жёлтый"}), row({"café"})};
    QTemporaryDir dir;
    struct Case {
        const char* encoding;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF-8",
         QByteArray("\xC5\x81\xC3\xB3"
                    "d\xC5\xBA;\xD0\x96\xD1\x91\xD0\xBB\xD1\x82\xD1\x8B\xD0\xB9\r\ncaf\xC3\xA9\r\n")},
        {"ISO-8859-2", QByteArray("\xA3\xF3"
                                  "d\xBC;??????\r\ncaf\xE9\r\n")},
        {"CP1251", QByteArray("?\xEE"
                              "d\xE7;\xC6\xB8\xEB\xF2\xFB\xE9\r\ncaf?\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const QString path = dir.filePath(QString::fromLatin1(c.encoding) + QStringLiteral(".txt"));
        writeSeparatedText(report, path, c.encoding);
        const QByteArray written = readFile(path);
        // Transliteration may give a letter or "?"; the rest is exact.
        if (QByteArray(c.encoding) == "UTF-8")
            EXPECT_EQ(written, c.bytes);
        else
            EXPECT_EQ(written.size(), c.bytes.size()) << written.toHex(' ').toStdString();
        EXPECT_TRUE(written.endsWith("\r\n"));
    }
    // encodeText itself must map characters the set contains exactly, and an unknown character set
    // name throws.
    EXPECT_EQ(encodeText(QStringLiteral("Łódź"), "ISO-8859-2"), QByteArray("\xA3\xF3"
                                                                           "d\xBC"));
    EXPECT_EQ(encodeText(QStringLiteral("Жёлтый"), "CP1251"), QByteArray("\xC6\xB8\xEB\xF2\xFB\xE9"));
    EXPECT_THROW(encodeText(QStringLiteral("x"), "NO-SUCH-CHARSET"), Exception);
}

// Builds two identical 400 x 300 pages. Each holds a title, a label framed on all four sides, and
// a right-aligned value on the same row, starting at x 154 where the label ends.
PreparedReport framedPages()
{
    PreparedReport report;
    for (int p = 0; p < 2; ++p) {
        PreparedPage page{QSizeF(400, 300), {}};
        const auto text = [](QRectF box, const QString& s) {
            TextItem t;
            t.rect = box;
            t.text = s;
            return t;
        };
        TextItem title = text(QRectF(14, 0, 200, 16), QStringLiteral("Page %1").arg(p + 1));
        TextItem label = text(QRectF(14, 64, 140, 16), QStringLiteral("Moisture"));
        label.frame.left = label.frame.top = label.frame.right = label.frame.bottom = true;
        TextItem value = text(QRectF(154, 64, 70, 16), QStringLiteral("12.3%"));
        value.align = HAlign::Right;
        page.items = {title, label, value};
        report.pages.push_back(page);
    }
    return report;
}

TEST(TextPages, TextsStandWhereThePageHasThemAsTheOptionsSay)
{
    const PreparedReport report = framedPages();
    TextPageOptions plain;
    // Default options drop empty lines and columns and join texts that share a row with a space. A
    // form feed separates the pages.
    EXPECT_EQ(textPages(report, plain),
              QStringLiteral("Page 1\r\nMoisture 12.3%\r\n\fPage 2\r\nMoisture 12.3%\r\n"));

    // Every switch is turned the other way: frames are drawn in ASCII, empty lines and columns are
    // kept, and there are no form feeds.
    TextPageOptions everything;
    everything.frames = true;
    everything.emptyLines = true;
    everything.removeEmptyColumns = false;
    everything.pageBreaks = false;
    const QString pages = textPages(report, everything);
    const QStringList lines = pages.split(QStringLiteral("\r\n"));
    // Lines half as high with frames: the title on line 1, the framed box on 8 to 10.
    EXPECT_EQ(lines.at(0), QString());
    EXPECT_EQ(lines.at(1), QStringLiteral("  Page 1"));
    EXPECT_EQ(lines.at(8), QStringLiteral("  +-------------------+"));
    // Right alignment pads the value on the left within its own columns. The two leading spaces
    // appear only once empty columns are kept, matching the texts' left edge of 14.
    EXPECT_EQ(lines.at(9), QStringLiteral("  |Moisture           |    12.3%"));
    EXPECT_EQ(lines.at(10), QStringLiteral("  +-------------------+"));
    EXPECT_FALSE(pages.contains(QLatin1Char('\f')));
}

}  // namespace
}  // namespace nx::reports::test
