// Spreadsheets the ODS writer makes, read back as a package (python's zipfile and XML
// parser: part order, compression, cell types, values and number formats) and by
// gnumeric's ssconvert (cells as shown, sheet by sheet).

#include "reports/ods_writer.h"
#include "support/qt_environment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>

namespace nx::reports::test {
namespace {

using ::testing::ElementsAre;

// A namespace-scope initializer, so the useQt call for QGuiApplication runs at program start; the
// bool itself is not read.
const bool qt = nx::test::useQt<QGuiApplication>();

// The package's entries (name, stored or compressed, extra field length) and every
// sheet's name and rows; a cell as "kind:value", numbers and dates with " @format" built
// from the data style the cell's style names.
constexpr char kReader[] = R"(
import json, sys, zipfile, xml.etree.ElementTree as ET
ns = {'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
      'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
      'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'number': 'urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0',
      'manifest': 'urn:oasis:names:tc:opendocument:xmlns:manifest:1.0'}
def q(name):
    prefix, local = name.split(':')
    return '{%s}%s' % (ns[prefix], local)
z = zipfile.ZipFile(sys.argv[1])
entries = [[i.filename, 'stored' if i.compress_type == zipfile.ZIP_STORED else 'deflated', len(i.extra)]
           for i in z.infolist()]
manifest = sorted(e.get(q('manifest:full-path'))
                  for e in ET.fromstring(z.read('META-INF/manifest.xml')).iter(q('manifest:file-entry')))
styles = ET.fromstring(z.read('styles.xml'))
formats = {}
for data in list(styles.iter(q('number:number-style'))) + list(styles.iter(q('number:date-style'))):
    code = ''
    for part in data:
        local = part.tag.split('}')[1]
        if local == 'number':
            code += '0' * int(part.get(q('number:min-integer-digits'), '1')) or '#'
            places = int(part.get(q('number:decimal-places'), '0'))
            code += ('.' + '0' * places) if places else ''
        elif local == 'text':
            code += part.text
        else:
            code += {'year': 'YYYY', 'month': 'MM', 'day': 'DD', 'hours': 'hh', 'minutes': 'mm',
                     'seconds': 'ss'}[local]
    formats[data.get(q('style:name'))] = code
cell_formats = {s.get(q('style:name')): formats.get(s.get(q('style:data-style-name')))
                for s in styles.iter(q('style:style'))}
def text_of(cell):
    lines = []
    for p in cell.findall(q('text:p')):
        t = p.text or ''
        for child in p:
            local = child.tag.split('}')[1]
            t += {'s': ' ' * int(child.get(q('text:c'), '1')), 'tab': '\t'}[local] + (child.tail or '')
        lines.append(t)
    return '\n'.join(lines)
sheets = []
content = ET.fromstring(z.read('content.xml'))
for table in content.iter(q('table:table')):
    rows = []
    for row in table.findall(q('table:table-row')):
        cells = []
        for cell in row.findall(q('table:table-cell')):
            kind = cell.get(q('office:value-type'))
            if kind is None:
                cells.append('empty:')
                continue
            value = {'string': lambda: text_of(cell), 'float': lambda: cell.get(q('office:value')),
                     'date': lambda: cell.get(q('office:date-value'))}[kind]()
            fmt = cell_formats.get(cell.get(q('table:style-name')))
            cells.append({'string': 'text', 'float': 'number', 'date': 'date'}[kind] + ':' + value +
                         (' @' + fmt if fmt else ''))
        while cells and cells[-1] == 'empty:':
            cells.pop()
        rows.append(cells)
    sheets.append({'name': table.get(q('table:name')), 'rows': rows})
print(json.dumps({'entries': entries, 'manifest': manifest, 'sheets': sheets}))
)";

// One sheet as the reader script returns it: its name, and each row's cells as "kind:value
// @format" with trailing empty cells dropped.
struct ReadSheet {
    QString name;
    std::vector<QStringList> rows;
};

// The whole package read back; manifest holds the manifest's full paths, sorted.
struct ReadPackage {
    QStringList entries;  // "name stored|deflated extra-length"
    QStringList manifest;
    std::vector<ReadSheet> sheets;
};

// Runs the reader script and parses its JSON output. On a crash, a non-zero exit or more than 60
// seconds, it records a test failure and returns an empty package, so the callers' size checks
// stop the test.
ReadPackage readBack(const QString& path)
{
    QProcess python;
    // The script is passed as a single -c argument, and the path becomes its sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kReader), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "reading the package failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ReadPackage package;
    // Each entry arrives as a [name, kind, extra length] array and becomes one string such as
    // "mimetype stored 0".
    for (const QJsonValue entry : read[QLatin1String("entries")].toArray()) {
        const QJsonArray e = entry.toArray();
        package.entries << QStringLiteral("%1 %2 %3").arg(e[0].toString(), e[1].toString()).arg(e[2].toInt());
    }
    package.manifest = read[QLatin1String("manifest")].toVariant().toStringList();
    for (const QJsonValue sheet : read[QLatin1String("sheets")].toArray()) {
        ReadSheet rows{sheet[QLatin1String("name")].toString(), {}};
        for (const QJsonValue row : sheet[QLatin1String("rows")].toArray())
            rows.rows.push_back(row.toVariant().toStringList());
        package.sheets.push_back(std::move(rows));
    }
    return package;
}

// A cell with only its shown text: no typed value and a plain format, which the tests expect to
// come back as a text cell.
DataCell text(const QString& shown) { return {shown, {}, ValueFormat::Plain}; }
// A cell with the shown text plus the typed value and format that the writer turns into a number
// or date cell.
DataCell field(const QString& shown, const QVariant& value, ValueFormat format)
{
    return {shown, value, format};
}

// Two pages: a sample with its results on the first, the next sample on the second; every
// kind of cell, texts XML must keep as they are.
PreparedReport twoPages()
{
    // Two page slots with no items; each row's second member names the page, 0 or 1, whose sheet
    // it goes to, and the first tells whether it is a detail row.
    PreparedReport report;
    report.title = QStringLiteral("Wyniki wilgotności");
    report.language = QStringLiteral("pl");
    report.pages.resize(2);
    // The first date carries a +5 hour offset and is expected back as its own wall time, 03:04:05.
    // 12.3f passes through float, so its double is not exactly 12.3, yet the value read back is
    // 12.3.
    report.rows = {
        {false,
         0,
         {field(QStringLiteral("7"), qint64(7), ValueFormat::Integer),
          text(QStringLiteral("Próbka <7> & \"Arabica\"")), text(QStringLiteral("Арабика"))}},
        {true,
         0,
         {field(QStringLiteral("2026-01-02 03:04:05"),
                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(5 * 3600)), ValueFormat::DateTime),
          field(QStringLiteral("12.3%"), double(12.3f), ValueFormat::Percent),
          field(QStringLiteral("-1.5°C"), -1.5, ValueFormat::Celsius), text(QString()),
          text(QStringLiteral("  two  spaces\tand a tab\nsecond line\x01"))}},
        {false,
         1,
         {field(QStringLiteral("8"), qint64(8), ValueFormat::Integer), text(QStringLiteral("Robusta"))}},
        {true,
         1,
         {field(QStringLiteral("2025-12-31 23:59:59"),
                QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC), ValueFormat::DateTime),
          field(QStringLiteral(".5%"), double(0.5f), ValueFormat::Percent),
          field(QStringLiteral("21.1°C"), double(21.1f), ValueFormat::Celsius)}},
    };
    return report;
}

TEST(OdsWriter, APackageWithTheMimeTypeFirstAndStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.ods"));
    writeOds(twoPages(), path);
    QFile file(path);
    // A zip local header is 30 fixed bytes, then the 8-byte name "mimetype", then the 46 stored
    // bytes of the type; this holds only if that entry comes first, stored and with no extra
    // field, which is checked next.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A reader knows the type from the file's first bytes.
    EXPECT_EQ(file.read(30 + 8 + 46).mid(30),
              QByteArray("mimetype") + QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    const ReadPackage package = readBack(path);
    ASSERT_FALSE(package.entries.isEmpty());
    EXPECT_EQ(package.entries[0], QStringLiteral("mimetype stored 0"));
    for (const QString& entry : package.entries.mid(1))
        EXPECT_TRUE(entry.contains(QLatin1String(" deflated "))) << entry.toStdString();
    // The manifest lists the package root and the three XML parts; the mimetype entry is not among
    // them.
    EXPECT_EQ(package.manifest, (QStringList{QStringLiteral("/"), QStringLiteral("content.xml"),
                                             QStringLiteral("meta.xml"), QStringLiteral("styles.xml")}));
}

TEST(OdsWriter, ASheetForEveryPageWithNumbersAndDatesTyped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.ods"));
    {
        // An old file is replaced without a question.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    writeOds(twoPages(), path);

    // Page 0 rows and page 1 rows land on separate sheets; the second sheet's name is the title
    // followed by " (2)".
    const std::vector<ReadSheet> sheets = readBack(path).sheets;
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Wyniki wilgotności"));
    EXPECT_EQ(sheets[1].name, QStringLiteral("Wyniki wilgotności (2)"));
    // The reader builds codes from the data styles: no minimum integer digit gives "#", one gives
    // "0", then "." and one zero per decimal place, then the style's text; the percent style thus
    // has no integer digit, one decimal and "%".
    const QString percent = QStringLiteral(" @#.0%");
    const QString celsius = QStringLiteral(" @#.0°C");
    const QString dateTime = QStringLiteral(" @YYYY-MM-DD hh:mm:ss");
    // The empty text is an empty cell kept in the middle of its row; the spaces, the tab and the
    // line break are kept, and the \x01 is expected to be left out.
    EXPECT_THAT(sheets[0].rows,
                ElementsAre(QStringList{QStringLiteral("number:7 @0"),
                                        QStringLiteral("text:Próbka <7> & \"Arabica\""),
                                        QStringLiteral("text:Арабика")},
                            QStringList{QStringLiteral("date:2026-01-02T03:04:05") + dateTime,
                                        QStringLiteral("number:12.3") + percent,
                                        QStringLiteral("number:-1.5") + celsius, QStringLiteral("empty:"),
                                        QStringLiteral("text:  two  spaces\tand a tab\nsecond line")}));
    // 0.5f is exact, so it reads back as 0.5, and the UTC date keeps its own time.
    EXPECT_THAT(sheets[1].rows,
                ElementsAre(QStringList{QStringLiteral("number:8 @0"), QStringLiteral("text:Robusta")},
                            QStringList{QStringLiteral("date:2025-12-31T23:59:59") + dateTime,
                                        QStringLiteral("number:0.5") + percent,
                                        QStringLiteral("number:21.1") + celsius}));
}

TEST(OdsWriter, GnumericReadsEverySheetAsShown)
{
    QTemporaryDir dir;
    const QString ods = dir.filePath(QStringLiteral("report.ods"));
    writeOds(twoPages(), ods);
    QProcess ssconvert;
    // Each sheet to its own file, the cells as they are shown through the number formats.
    ssconvert.start(QStringLiteral("ssconvert"),
                    {QStringLiteral("-S"), QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"),
                     QStringLiteral("-O"), QStringLiteral("format=preserve separator=, eol=unix"), ods,
                     dir.filePath(QStringLiteral("sheet%n.csv"))});
    // ssconvert must finish within 60 seconds with exit code 0; otherwise its standard error is
    // shown.
    ASSERT_TRUE(ssconvert.waitForFinished(60000) && ssconvert.exitCode() == 0)
        << ssconvert.readAllStandardError().toStdString();
    // Reads one exported CSV, or returns "missing" so the comparison fails with a clear text.
    const auto read = [&](const char* name) {
        QFile file(dir.filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("missing");
    };
    // Gnumeric shows a minus sign as U+2212, fills rows to the used range and pads the
    // integer digit a format without one leaves out (LibreOffice shows ".5%").
    EXPECT_EQ(read("sheet0.csv"),
              QStringLiteral("7,\"Próbka <7> & \"\"Arabica\"\"\",Арабика,,\n"
                             "\"2026-01-02 03:04:05\",12.3%,\u22121.5°C,,\"  two  spaces\tand "
                             "a tab\nsecond line\"\n"));
    // Sheet 1 uses three columns, so its first row ends in one empty field; the padded " .5%"
    // comes quoted, like the date.
    EXPECT_EQ(read("sheet1.csv"), QStringLiteral("8,Robusta,\n\"2025-12-31 23:59:59\",\" .5%\",21.1°C\n"));
}

TEST(OdsWriter, AReportWithoutRowsIsOneEmptySheet)
{
    // A report with no pages and no rows, only a title.
    PreparedReport report;
    report.title = QStringLiteral("Результаты");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.ods"));
    writeOds(report, path);
    const std::vector<ReadSheet> sheets = readBack(path).sheets;
    // Even with no pages, the writer is expected to make one sheet named by the title, whose one
    // row has no cells left after the reader drops trailing empty cells.
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Результаты"));
    EXPECT_THAT(sheets[0].rows, ElementsAre(QStringList{}));
}

}  // namespace
}  // namespace nx::reports::test
