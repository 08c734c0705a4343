// bench_report: 100,000 marked results of 200 samples, as "Report", "Export to PDF" and
// "Export data" take them. Prints the time to prepare the English moisture report and to
// write it in each format, each against the time to read the same rows through the report
// queries, and the peak memory of each step. No goal is checked here; the figures are for
// reading.

#include "reports/data_report.h"
#include "reports/ods_writer.h"
#include "reports/text_writers.h"
#include "reports/writers.h"
#include "reports/xls_writer.h"
#include "store/database.h"
#include "support/program_copy.h"

#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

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

// The peak resident memory since the last reset, from Linux's high-water mark; 0 where
// the kernel does not tell.
long peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs one step, and prints its time against the read and its own peak memory.
void step(const char* name, double read, double goal, const std::function<void()>& run)
{
    resetPeak();
    const auto start = Clock::now();
    run();
    const double took = seconds(Clock::now() - start);
    std::printf("%s: %.2f s, %s / read %.2f (goal <= %g), peak memory %ld MB (goal < 300)\n", name, took,
                name, took / read, goal, peakMegabytes());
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

        std::printf("read through the report queries: %d marked results of %d samples in %.2f s\n", rows,
                    kObjects, read);
        nx::reports::DataReport report(db, copy.path());
        const nx::reports::PreparedReport* prepared = nullptr;
        step("prepare", read, 3, [&] {
            report.prepareData(nx::store::kMoistureDevice, 0);
            prepared = &report.report().prepare();
        });
        std::printf("%zu pages\n", prepared->pages.size());
        QTemporaryDir dir;
        step("PDF", read, 10,
             [&] { nx::reports::writePdf(*prepared, dir.filePath(QStringLiteral("report.pdf"))); });
        step("text file", read, 1.5,
             [&] { nx::reports::writeSeparatedText(*prepared, dir.filePath(QStringLiteral("report.txt"))); });
        step("XLS", read, 2,
             [&] { nx::reports::writeXls(*prepared, dir.filePath(QStringLiteral("report.xls"))); });
        step("ODS", read, 3,
             [&] { nx::reports::writeOds(*prepared, dir.filePath(QStringLiteral("report.ods"))); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
    return 0;
}
