// Storing moisture records the way the download does (the import batch: one
// P_UPDATEOBIEKT_WYNIKI call a record, committed in slices) against a plain INSERT
// of the same rows in one transaction, on fresh copies of the shipped database file.
//
//   bench_store [--records=N] [google benchmark options]     (N defaults to 10000)
#include "store/database.h"
#include "store/import_batch.h"
#include "support/program_copy.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using nx::store::Database;

// Read by both benchmarks for their record count; main sets it from --records= before any
// benchmark runs.
int gRecords = 10000;
// The last timed iteration of each benchmark stays here for the summary in main; if a benchmark
// did not run, its figure stays 0 and no summary is printed.
double gBatchSeconds = 0;
double gInsertSeconds = 0;

struct Record {
    int species;
    int sampleNumber;
    QDateTime when;
    float moisture;
    float temperature;
    int recordNumber;
};

// Twenty results per sample, species 1..16, two seconds apart as the meter stores them.
Record record(int i)
{
    // For example, i = 45 gives species 45 % 16 + 1 = 14, sample 45 / 20 + 1 = 3, 90 seconds after
    // 06:00, moisture 10 + 45 / 10 = 14.5 and temperature 20 + 45 % 7 = 23.
    return {i % 16 + 1,
            i / 20 + 1,
            QDateTime(QDate(2024, 1, 1), QTime(6, 0)).addSecs(2 * i),
            10.0f + float(i % 50) / 10,
            20.0f + float(i % 7),
            i};
}

// Turns a failed statement into an exception, which main catches and reports with exit code 1.
void check(bool ok, const QSqlQuery& query)
{
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString());
}

// Each iteration gets a new copy and connection; the clock starts only after the open, so copying
// and opening the file are not counted.
void BM_ImportBatch(benchmark::State& state)
{
    for (auto _ : state) {
        nx::test::ProgramCopy copy;
        Database db;
        db.open(copy.path());
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner scope makes the batch's destruction fall before the clock stops, so any
            // work it does then is counted.
            nx::store::ImportBatch batch(db);
            batch.begin({});
            for (int i = 0; i < gRecords; ++i) {
                const Record r = record(i);
                batch.storeSample({nx::store::kMoistureDevice, r.species, QString(),
                                   QStringLiteral("Arabica"), QString(), r.sampleNumber},
                                  {0, r.when, r.moisture, r.temperature, r.recordNumber, 0, 0, QString()});
            }
            batch.finish();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        gBatchSeconds = took.count();
        // With UseManualTime this figure, not the loop's own wall time, is what the benchmark
        // reports.
        state.SetIterationTime(took.count());
    }
    // With Iterations(1) the last iteration is the only one, so this is its cost per record.
    state.counters["us_per_record"] = gBatchSeconds * 1e6 / gRecords;
}

void BM_PlainInsert(benchmark::State& state)
{
    for (auto _ : state) {
        nx::test::ProgramCopy copy;
        Database db;
        db.open(copy.path());
        QSqlDatabase connection = db.connection();
        const auto start = std::chrono::steady_clock::now();
        // The transaction opens inside the timed span, and the commit below also falls inside it,
        // so both are counted as in the batch.
        if (!connection.transaction())
            throw std::runtime_error(connection.lastError().text().toStdString());
        {
            QSqlQuery object(connection);
            check(object.prepare(
                      "insert into OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV, NAZWA_LONG, OPIS, REZI1, REZI2, "
                      "DATA_DODANIA) values (1, ?, '', 'Arabica', '', ?, 0, current_timestamp) "
                      "returning IDOB"),
                  object);
            QSqlQuery result(connection);
            check(result.prepare(
                      "insert into WYNIKI (IDOB, DATACZAS, DATA_IMPORT, DANE1, DANE2, DANE3, DANE4, REZI1, "
                      "REZC) values (?, ?, current_timestamp, ?, ?, ?, 0, 0, '')"),
                  result);
            // Maps a species and sample pair to its IDOB, so each sample's object is inserted once
            // and its twenty records reuse it.
            QHash<qint64, int> objects;
            for (int i = 0; i < gRecords; ++i) {
                const Record r = record(i);
                // Species in the high 32 bits, sample number in the low ones: species 14, sample 3
                // gives 14 × 2^32 + 3.
                const qint64 sampleKey = (qint64(r.species) << 32) | r.sampleNumber;
                auto found = objects.find(sampleKey);
                if (found == objects.end()) {
                    object.bindValue(0, r.species);
                    object.bindValue(1, r.sampleNumber);
                    // The returning clause yields one row; next() moves onto it so value(0) can
                    // read the new IDOB.
                    check(object.exec() && object.next(), object);
                    found = objects.insert(sampleKey, object.value(0).toInt());
                }
                result.bindValue(0, *found);
                result.bindValue(1, r.when);
                result.bindValue(2, double(r.moisture));
                result.bindValue(3, double(r.temperature));
                result.bindValue(4, r.recordNumber);
                check(result.exec(), result);
            }
        }
        if (!connection.commit())
            throw std::runtime_error(connection.lastError().text().toStdString());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        gInsertSeconds = took.count();
        state.SetIterationTime(took.count());
    }
    state.counters["us_per_record"] = gInsertSeconds * 1e6 / gRecords;
}

BENCHMARK(BM_ImportBatch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInsert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Removes each --records= argument so benchmark::Initialize does not see it: the later
    // arguments shift left, argc drops and i steps back to look at the argument that moved into
    // its place.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0) {
            // atoi yields 0 for text that is not a number, which the check below rejects.
            gRecords = std::atoi(argv[i] + 10);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    // Exits with 64 before any benchmark runs.
    if (gRecords <= 0) {
        std::fprintf(stderr, "bench_store: --records wants a positive number\n");
        return 64;
    }
    benchmark::Initialize(&argc, argv);
    try {
        // check and the transaction calls throw out of a running benchmark; the exception ends the
        // whole run here.
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    // The ratio needs both timings, so it is printed only when both benchmarks ran.
    if (gBatchSeconds > 0 && gInsertSeconds > 0) {
        std::printf("\n%d moisture records\n", gRecords);
        std::printf("  import batch (the download's path): %10.1f us per record\n",
                    gBatchSeconds * 1e6 / gRecords);
        std::printf("  plain insert, one commit:           %10.1f us per record\n",
                    gInsertSeconds * 1e6 / gRecords);
        std::printf("  ratio import batch / insert:        %10.2f\n", gBatchSeconds / gInsertSeconds);
    }
    return 0;
}
