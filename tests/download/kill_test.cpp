// A real `nivexctl download` killed part-way, again and again, then run to the end: the
// database must open and hold every record of the meter exactly once. Real time here, on
// purpose: the kill has to land in a running process.

#include "store/database.h"
#include "store/sql_util.h"
#include "support/program_copy.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// 300 + 3 × 120 = 660 results are expected once the downloads are over.
constexpr int kMoisture = 300;
constexpr int kObjects = 3;
constexpr int kReadings = 120;

// At 4000 bytes a second the download runs long enough for a kill to land while replies arrive or
// records are stored.
QJsonObject slowMeter()
{
    const QDateTime start(QDate(2026, 9, 1), QTime(8, 0));
    QJsonArray moisture;
    for (int i = 0; i < kMoisture; ++i)
        moisture.append(QJsonObject{{"record", i + 1},
                                    {"time", start.addSecs(120 * i).toString(Qt::ISODate)},
                                    {"moisture", 10.5},
                                    {"temperature", 21.0},
                                    {"species", 1 + i % 3},
                                    {"sample", i % 20}});
    QJsonArray objects;
    for (int o = 0; o < kObjects; ++o) {
        QJsonArray readings;
        for (int r = 0; r < kReadings; ++r)
            readings.append(QJsonObject{{"record", r + 1},
                                        {"time", start.addSecs(600 * r).toString(Qt::ISODate)},
                                        {"temperature", 15.5}});
        objects.append(QJsonObject{
            {"number", o + 1}, {"name", QStringLiteral("Silo %1").arg(o + 1)}, {"records", readings}});
    }
    // usbSerial and identity are what the emulated meter presents when the program searches for
    // it.
    return QJsonObject{{"usbSerial", "PP000777"},
                       {"identity", QJsonObject{{"serialText", "TC000777"}, {"firmware", "1.05"}}},
                       {"moisture", moisture},
                       {"temperatureObjects", objects},
                       {"bytesPerSecond", 4000}};
}

class KilledDownload : public ::testing::Test {
protected:
    // Copies nivexctl into the temporary directory and points it at meter.json through
    // NIVEX_EMULATED_METERS.
    void SetUp() override
    {
        // nivexctl stores into the database beside itself.
        dir.addFile(QStringLiteral(NX_NIVEXCTL));
        nivexctl = dir.filePath(QStringLiteral("nivexctl"));
        dir.writeFile(QStringLiteral("meter.json"), QJsonDocument(slowMeter()).toJson());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIVEX_EMULATED_METERS"),
                           dir.filePath(QStringLiteral("meter.json")));
    }

    // Starts a download and kills it `afterMs` after it printed `line`; false when the
    // download ended before.
    bool killAfter(const QByteArray& line, int afterMs)
    {
        // Reads standard output in waits of up to 50 ms until the line appears. It returns false
        // if the process ended before the line or ended during the sleep. The result is whether
        // the process was still running just before the kill.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(nivexctl, {QStringLiteral("download")});
        if (!process.waitForStarted())
            return false;
        QByteArray out;
        while (!out.contains(line) && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
        }
        if (process.state() != QProcess::Running)
            return false;
        QThread::msleep(static_cast<unsigned long>(afterMs));
        const bool killed = process.state() == QProcess::Running;
        process.kill();
        process.waitForFinished();
        return killed;
    }

    // The copied directory holds the database and the species file beside the program.
    nx::test::ProgramCopy dir{{QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt")}};
    QString nivexctl;
    QProcessEnvironment environment;
};

QVariant first(nx::store::Database& db, const char* sql)
{
    // Returns the first column of the first row, or an empty QVariant when the query yields no
    // row.
    QSqlQuery query = nx::store::readQuery(db.connection(), QString::fromLatin1(sql), "test query");
    nx::store::execute(query, "test query");
    return query.next() ? query.value(0) : QVariant();
}

}  // namespace

TEST_F(KilledDownload, EveryRecordOnceAfterKillsPartWay)
{
    struct Kill {
        const char* line;
        int afterMs;
    };
    // While the moisture reply arrives, while it is stored, between and inside the
    // temperature objects.
    const Kill kills[] = {
        {"Importing data", 200}, {" 40%", 0}, {" 40%", 3}, {" 40%", 15}, {" 80%", 0}, {" 80%", 900}};
    int landed = 0;
    for (const Kill& k : kills) {
        SCOPED_TRACE(std::string("kill after ") + k.line + " + " + std::to_string(k.afterMs) + " ms");
        if (killAfter(k.line, k.afterMs))
            ++landed;
    }
    // Real timing can let a download end before a kill, so only four of the six kills have to
    // land.
    EXPECT_GE(landed, 4) << "the kills should land in running downloads";

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(nivexctl, {QStringLiteral("download")});
    // The final run must finish within 60 s and exit with code 0, or its standard error is shown.
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    nx::store::Database db;
    // The database is opened only after every process has ended, so the counts show what the kills
    // left behind.
    db.open(dir.path());
    EXPECT_EQ(first(db, "select count(*) from WYNIKI").toInt(), kMoisture + kObjects * kReadings);
    EXPECT_EQ(first(db, "select count(*) from (select IDOB, DATACZAS, DANE3 from WYNIKI "
                        "group by IDOB, DATACZAS, DANE3 having count(*) > 1)")
                  .toInt(),
              0);
    // Species i % 3 and sample i % 20 repeat together every 60 records: 60 samples.
    EXPECT_EQ(first(db, "select count(*) from OBIEKTY where IDDEV = 1").toInt(), 60);
    EXPECT_EQ(first(db, "select count(*) from OBIEKTY where IDDEV = 2").toInt(), kObjects);
}
