// Workbooks the XLS writer makes, read back by xlrd (cell types, values, number formats)
// and by gnumeric's ssconvert.

#include "reports/xls_writer.h"
#include "support/qt_environment.h"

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
using ::testing::ElementsAreArray;

// Held in a namespace-scope constant so that the call runs during static initialisation, before
// any test body; nothing reads the value.
const bool qt = nx::test::useQt<QGuiApplication>();

// The size of the workbook stream, and every sheet's name and rows; a cell as
// "kind:value", numbers and dates with " @format", trailing empty cells left off.
// Warnings go to standard error, where the test sees them.
constexpr char kReader[] = R"(
import json, sys, xlrd, xlrd.compdoc
data = open(sys.argv[1], 'rb').read()
stream = [e.tot_size for e in xlrd.compdoc.CompDoc(data, logfile=sys.stderr).dirlist if e.name == 'Workbook']
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=sys.stderr)
kinds = {xlrd.XL_CELL_EMPTY: 'empty', xlrd.XL_CELL_TEXT: 'text', xlrd.XL_CELL_NUMBER: 'number',
         xlrd.XL_CELL_DATE: 'date', xlrd.XL_CELL_BLANK: 'blank'}
sheets = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for cell in sheet.row(r):
            kind = kinds.get(cell.ctype, str(cell.ctype))
            if kind == 'date':
                value = '%04d-%02d-%02d %02d:%02d:%02d' % xlrd.xldate_as_tuple(cell.value, book.datemode)
            else:
                value = repr(cell.value) if kind == 'number' else cell.value
            if kind in ('number', 'date'):
                value += ' @' + book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            row.append(kind + ':' + value)
        while row and row[-1] == 'empty:':
            row.pop()
        rows.append(row)
    sheets.append({'name': sheet.name, 'rows': rows})
print(json.dumps({'stream': stream[0], 'sheets': sheets}))
)";

// One sheet as the reader script prints it: the sheet name, plus one list per row whose entries
// are "kind:value" strings with trailing "empty:" cells already dropped.
struct ReadSheet {
    QString name;
    std::vector<QStringList> rows;
};

// stream is the byte size of the compound file's "Workbook" stream. It stays 0, with no sheets,
// when readBack gives up.
struct ReadWorkbook {
    qint64 stream = 0;
    std::vector<ReadSheet> sheets;
};

// Runs kReader through python3 -c with the file as argv[1] and waits up to 60 s. A timeout or a
// nonzero exit fails the test and returns an empty workbook, so a later ASSERT on the sheet count
// stops the test. Otherwise the JSON on standard output becomes the structs below.
ReadWorkbook readBack(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kReader), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "xlrd failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    // The script hands sys.stderr to xlrd as its log file, so any text here is an xlrd complaint.
    // That fails the check, but the output is still parsed so that the cell checks report too.
    EXPECT_EQ(python.readAllStandardError(), QByteArray()) << "xlrd warns";
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ReadWorkbook workbook{read[QLatin1String("stream")].toInteger(), {}};
    for (const QJsonValue sheet : read[QLatin1String("sheets")].toArray()) {
        ReadSheet rows{sheet[QLatin1String("name")].toString(), {}};
        for (const QJsonValue row : sheet[QLatin1String("rows")].toArray())
            rows.rows.push_back(row.toVariant().toStringList());
        workbook.sheets.push_back(std::move(rows));
    }
    return workbook;
}

// A cell with only shown text: a null QVariant and the Plain format, so there is no typed value to
// write.
DataCell text(const QString& shown) { return {shown, {}, ValueFormat::Plain}; }
// A cell with shown text and a typed value. The tests expect xlrd to read back the value and the
// format, not the shown text, for numbers and dates.
DataCell field(const QString& shown, const QVariant& value, ValueFormat format)
{
    return {shown, value, format};
}

// A master row and its detail rows: every kind of cell, Polish and Russian texts, date-times
// with and without a zone.
PreparedReport moistureReport()
{
    PreparedReport report;
    report.title = QStringLiteral("Wyniki wilgotności");
    // The second row's time carries a +5 h offset yet is expected back as 03:04:05, the wall-clock
    // time as given. The empty text cell is expected as "empty:" (no cell at all) rather than
    // "blank:", and it is kept because "уровень 2" follows it. double(21.1f) is about
    // 21.1000003815, but xlrd's repr must give 21.1.
    report.rows = {
        {false,
         0,
         {field(QStringLiteral("Próbka 7: Partia 3, żółta"), QStringLiteral("Próbka 7: Partia 3, żółta"),
                ValueFormat::Plain),
          text(QStringLiteral("Арабика")), field(QStringLiteral("7"), qint64(7), ValueFormat::Integer)}},
        {true,
         0,
         {field(QStringLiteral("02.01.2026 03:04:05"),
                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(5 * 3600)), ValueFormat::DateTime),
          field(QStringLiteral("12.3%"), 12.3, ValueFormat::Percent),
          field(QStringLiteral("-1.5°C"), -1.5, ValueFormat::Celsius), text(QString()),
          text(QStringLiteral("уровень 2"))}},
        // The store's single-precision columns: the decimal the meter showed comes back.
        {true,
         1,
         {field(QStringLiteral("31.12.2025 23:59:59"),
                QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC), ValueFormat::DateTime),
          field(QStringLiteral(".5%"), double(0.5f), ValueFormat::Percent),
          field(QStringLiteral("21.1°C"), double(21.1f), ValueFormat::Celsius)}},
    };
    return report;
}

TEST(XlsWriter, NumbersAndDatesStayTypedWithTheGridsFormats)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xls"));
    {
        // An old file is replaced without a question.
        QFile old(path);
        // A stale file of 15 bytes sits at the target path first. If writeXls only overwrote from
        // the start, the leftover would not be a readable compound file.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    writeXls(moistureReport(), path);

    const std::vector<ReadSheet> sheets = readBack(path).sheets;
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Wyniki wilgotności"));
    // The expected format strings as xlrd reports them. The % and °C are quoted literals, so 12.3
    // shows as 12.3% rather than being multiplied by 100 as an unquoted % would be.
    const QString percent = QStringLiteral(" @#.0\"%\"");
    const QString celsius = QStringLiteral(" @#.0\"°C\"");
    const QString dateTime = QStringLiteral(" @yyyy-mm-dd hh:mm:ss");
    // Integer cells come back as 7.0 with format "0", because xlrd holds every number as a float.
    EXPECT_THAT(sheets[0].rows,
                ElementsAre(QStringList{QStringLiteral("text:Próbka 7: Partia 3, żółta"),
                                        QStringLiteral("text:Арабика"), QStringLiteral("number:7.0 @0")},
                            QStringList{QStringLiteral("date:2026-01-02 03:04:05") + dateTime,
                                        QStringLiteral("number:12.3") + percent,
                                        QStringLiteral("number:-1.5") + celsius, QStringLiteral("empty:"),
                                        QStringLiteral("text:уровень 2")},
                            QStringList{QStringLiteral("date:2025-12-31 23:59:59") + dateTime,
                                        QStringLiteral("number:0.5") + percent,
                                        QStringLiteral("number:21.1") + celsius}));
}

TEST(XlsWriter, AReportWithoutRowsIsOneEmptySheet)
{
    // A title with no rows at all.
    PreparedReport report;
    report.title = QStringLiteral("Результаты");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xls"));
    // The writer is still expected to emit one sheet, named after the title, with no rows.
    writeXls(report, path);
    const ReadWorkbook workbook = readBack(path);
    ASSERT_EQ(workbook.sheets.size(), 1u);
    EXPECT_EQ(workbook.sheets[0].name, QStringLiteral("Результаты"));
    EXPECT_TRUE(workbook.sheets[0].rows.empty());
    // A shorter stream would be kept in the compound file's mini-stream, which not every
    // reader follows.
    EXPECT_GE(workbook.stream, 4096);
}

TEST(XlsWriter, GnumericReadsTheCellsAsShown)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("report.xls"));
    const QString csv = dir.filePath(QStringLiteral("report.csv"));
    writeXls(moistureReport(), xls);
    // Looks up ssconvert on PATH rather than at a fixed path, unlike python3 in readBack.
    QProcess ssconvert;
    // Cells as they are shown, through the number formats.
    ssconvert.start(QStringLiteral("ssconvert"),
                    {QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"), QStringLiteral("-O"),
                     QStringLiteral("format=preserve separator=,"), xls, csv});
    // The converter's standard error is printed only when it times out or exits nonzero.
    ASSERT_TRUE(ssconvert.waitForFinished(60000) && ssconvert.exitCode() == 0)
        << ssconvert.readAllStandardError().toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Gnumeric shows a minus sign as U+2212 and fills rows to the used range.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("\"Próbka 7: Partia 3, żółta\",Арабика,7,,\n"
                             "\"2026-01-02 03:04:05\",12.3%,\u22121.5°C,,\"уровень 2\"\n"
                             "\"2025-12-31 23:59:59\",.5%,21.1°C,,\n"));
}

TEST(XlsWriter, RowsBeyondASheetContinueOnTheNext)
{
    // 65536 is the row limit of a BIFF8 sheet. Rows 0..65535 fill the first sheet, and the
    // remaining 3 rows go to a second one.
    constexpr int kRows = 65536 + 3;
    PreparedReport report;
    // Characters a sheet name may not hold, and more than it may be long.
    report.title = QStringLiteral("Moisture: lot 3/2026 [Arabica] from the dryer");
    report.rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        report.rows.push_back(
            {i % 10 != 0, i / 40, {field(QString::number(i), qint64(i), ValueFormat::Integer)}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    writeXls(report, path);

    const std::vector<ReadSheet> sheets = readBack(path).sheets;
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Moisture lot 3 2026 Arabica fro"));
    EXPECT_EQ(sheets[1].name, QStringLiteral("Moisture lot 3 2026 Arabica (2)"));
    std::vector<QStringList> expected[2];
    for (int i = 0; i < kRows; ++i)
        expected[i / 65536].push_back({QStringLiteral("number:%1.0 @0").arg(i)});
    // Compared with == instead of a matcher so that a failure prints only the row count, not 65536
    // rows.
    EXPECT_TRUE(sheets[0].rows == expected[0]) << "first sheet: " << sheets[0].rows.size() << " rows";
    EXPECT_THAT(sheets[1].rows, ElementsAreArray(expected[1]));
}

TEST(XlsWriter, ALargeStringTableReadsBackWhole)
{
    QStringList texts;
    // 3000 distinct short strings, cycling through Polish, Russian and ASCII stems, build a string
    // table far larger than one record.
    for (int i = 0; i < 3000; ++i) {
        const char* stem[] = {"Próbka %1, partia", "Образец %1", "Sample %1"};
        texts << QString::fromUtf8(stem[i % 3]).arg(i);
    }
    // Strings longer than a record, compressed and not, and characters outside the BMP,
    // whose surrogate pairs land on record boundaries.
    texts << QString(20000, QLatin1Char('x')) << QString(9000, QChar(0x0416))
          << QStringLiteral("\U0001F331").repeated(7000);
    PreparedReport report;
    report.title = QStringLiteral("Strings");
    for (const QString& t : texts)
        report.rows.push_back({false, 0, {text(t), text(QStringLiteral("Sample 1"))}});
    // Longer than a cell holds: cut, not splitting the last pair.
    report.rows.push_back({false, 0, {text(QStringLiteral("\U0001F331").repeated(20000))}});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xls"));
    writeXls(report, path);
    const std::vector<ReadSheet> sheets = readBack(path).sheets;
    ASSERT_EQ(sheets.size(), 1u);
    // 3003 text rows plus the truncated row: 3004 rows.
    ASSERT_EQ(sheets[0].rows.size(), std::size_t(texts.size()) + 1);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QStringList expected{QStringLiteral("text:") + texts[i], QStringLiteral("text:Sample 1")};
        // Stops at the first bad row and prints 200 characters of it, so that strings tens of
        // thousands long do not flood the log.
        if (sheets[0].rows[std::size_t(i)] != expected) {
            ADD_FAILURE() << "row " << i << " reads "
                          << sheets[0].rows[std::size_t(i)].join(u'|').left(200).toStdString();
            break;
        }
    }
    EXPECT_EQ(sheets[0].rows.back(),
              QStringList{QStringLiteral("text:") + QStringLiteral("\U0001F331").repeated(16383)});
}

}  // namespace
}  // namespace nx::reports::test
