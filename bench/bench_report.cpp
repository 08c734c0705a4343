// bench_report: 100,000 marked results of 200 samples, as "Report", "Export to PDF" and
// "Export data" take them. Prints the time to prepare the English moisture report and to
// write it in each format, each against the time to read the same rows through the report
// queries, and the peak memory of the process. No goal is checked here; the figures are for
// reading.

#include "reports/data_report.h"
#include "reports/text_writers.h"
#include "reports/writers.h"
#include "reports/xls_writer.h"
#include "store/database.h"
#include "support/program_copy.h"

#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kObjects = 200;
constexpr int kResultsPerObject = 500;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Set-up only: every row marked, inserted in one transaction.
void fill(nx::store::Database& db)
{
    for (int o = 1; o <= kObjects; ++o)
        db.updateObiekt({nx::store::kMoistureDevice,
                         1 + o % 16,
                         {},
                         QStringLiteral("Arabica"),
                         QStringLiteral("Lot %1").arg(o),
                         o});
    db.inTransaction("filling", [&] {
        QSqlQuery q(db.connection());
        if (!q.exec(QStringLiteral(
                        "execute block as declare id integer; declare i integer; begin "
                        "for select IDOB from OBIEKTY into :id do begin i = 0; "
                        "while (i < %1) do begin "
                        "insert into WYNIKI (IDOB, DATACZAS, DANE1, DANE2, DANE3, DANE4, REZI1, REZC) values "
                        "(:id, dateadd(60 * :i second to timestamp '2026-01-01 06:00:00'), 9 + mod(:i, 40) / "
                        "10e0, "
                        "18 + mod(:i, 120) / 10e0, :i, 0, 1, ''); i = i + 1; end end end")
                        .arg(kResultsPerObject)))
            throw std::runtime_error("cannot fill the results");
        if (!q.exec(QStringLiteral("update OBIEKTY set REZI2 = 1")))
            throw std::runtime_error("cannot mark the objects");
    });
}

// What the report reads: the marked objects, and for each its marked results.
int readRows(nx::store::Database& db)
{
    int rows = 0;
    for (const QSqlRecord& object : db.reportObjects(nx::store::kMoistureDevice))
        rows += int(db.reportResults(object.value(QStringLiteral("IDOB")).toInt()).size());
    return rows;
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        nx::test::ProgramCopy copy({QStringLiteral("NXbase.fb"), QStringLiteral("VelmarNXrep_enH.fr3")});
        nx::store::Database db;
        db.open(copy.path());
        fill(db);

        auto start = Clock::now();
        const int rows = readRows(db);
        const double read = seconds(Clock::now() - start);

        nx::reports::DataReport report(db, copy.path());
        start = Clock::now();
        report.prepareData(nx::store::kMoistureDevice, 0);
        const nx::reports::PreparedReport& prepared = report.report().prepare();
        const double prepare = seconds(Clock::now() - start);

        QTemporaryDir dir;
        start = Clock::now();
        nx::reports::writePdf(prepared, dir.filePath(QStringLiteral("report.pdf")));
        const double pdf = seconds(Clock::now() - start);
        start = Clock::now();
        nx::reports::writeSeparatedText(prepared, dir.filePath(QStringLiteral("report.txt")));
        const double text = seconds(Clock::now() - start);
        start = Clock::now();
        nx::reports::writeXls(prepared, dir.filePath(QStringLiteral("report.xls")));
        const double xls = seconds(Clock::now() - start);

        std::printf("%d marked results of %d samples: %zu pages\n", rows, kObjects, prepared.pages.size());
        std::printf("read through the report queries: %.2f s\n", read);
        std::printf("prepare: %.2f s, prepare / read %.2f (goal <= 3)\n", prepare, prepare / read);
        std::printf("PDF export: %.2f s, PDF / read %.2f (goal <= 10)\n", pdf, pdf / read);
        std::printf("text file export: %.2f s, text / read %.2f (goal <= 1.5)\n", text, text / read);
        std::printf("XLS export: %.2f s, XLS / read %.2f (goal <= 2)\n", xls, xls / read);
        std::printf("peak memory: %ld MB (goal < 300)\n", peakMegabytes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
    return 0;
}
