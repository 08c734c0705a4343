// The real programs as processes, downloading from a slow emulated meter into their own
// program folder, ended part-way: by SIGKILL again and again, or asked to end by SIGTERM
// and SIGINT. Afterwards the database must be valid, and a download run to the end must
// hold every record of the meter exactly once. Real time here, on purpose: the signals
// have to land in running processes.

#include "store/database.h"
#include "store/sql_util.h"
#include "support/program_copy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr int kObjects = 3;

// The meter: moisture records with samples that repeat every 60 records, and temperature
// objects; `bytesPerSecond` sets how long the download takes.
QJsonObject slowMeter(int moistureRecords, int readings, int bytesPerSecond)
{
    const QDateTime start(QDate(2026, 9, 1), QTime(8, 0));
    QJsonArray moisture;
    for (int i = 0; i < moistureRecords; ++i)
        moisture.append(QJsonObject{{"record", i + 1},
                                    {"time", start.addSecs(120 * i).toString(Qt::ISODate)},
                                    {"moisture", 10.5},
                                    {"temperature", 21.0},
                                    {"species", 1 + i % 3},
                                    {"sample", i % 20}});
    QJsonArray objects;
    for (int o = 0; o < kObjects; ++o) {
        QJsonArray records;
        for (int r = 0; r < readings; ++r)
            records.append(QJsonObject{{"record", r + 1},
                                       {"time", start.addSecs(600 * r).toString(Qt::ISODate)},
                                       {"temperature", 15.5}});
        objects.append(QJsonObject{
            {"number", o + 1}, {"name", QStringLiteral("Silo %1").arg(o + 1)}, {"records", records}});
    }
    return QJsonObject{{"usbSerial", "PP000777"},
                       {"identity", QJsonObject{{"serialText", "TC000777"}, {"firmware", "1.05"}}},
                       {"moisture", moisture},
                       {"temperatureObjects", objects},
                       {"bytesPerSecond", bytesPerSecond}};
}

// How a process ended.
struct Ended {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = 0;
    Ms afterSignal{0};  // from the signal to the end
    std::string errors;
    std::string output;  // what it printed after the signal
};

class MeterProcess : public ::testing::Test {
protected:
    MeterProcess()
    {
        // Both programs store into the database beside themselves.
        for (const char* program : {NX_NIVEXCTL, NX_WINDOW_PROGRAM})
            dir.addFile(QString::fromLocal8Bit(program));
        environment.insert(QStringLiteral("NIVEX_EMULATED_METERS"),
                           dir.filePath(QStringLiteral("meter.json")));
        // The window program keeps its settings here, not in the user's folder.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    }

    void attach(const QJsonObject& meter)
    {
        image = meter;
        dir.writeFile(QStringLiteral("meter.json"), QJsonDocument(meter).toJson());
        moistureRecords = meter[QLatin1String("moisture")].toArray().size();
        readings = 0;
        for (const QJsonValue& object : meter[QLatin1String("temperatureObjects")].toArray())
            readings += object[QLatin1String("records")].toArray().size();
    }

    void start(QProcess& process, const char* program, const QStringList& arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(dir.filePath(QString::fromLatin1(program)), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits until the process printed `line`; false when it ended first.
    static bool waitForLine(QProcess& process, const QByteArray& line)
    {
        QByteArray out;
        while (!out.contains(line) && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
        }
        return process.state() == QProcess::Running;
    }

    // Sends `signal` `afterMs` after the process printed `line`; nothing when it ended
    // before. SIGKILL ends it as it stands; other signals are given 60 s to be honoured.
    static std::optional<Ended> signalAfter(QProcess& process, const QByteArray& line, int afterMs,
                                            int signal)
    {
        if (!waitForLine(process, line))
            return std::nullopt;
        QThread::msleep(static_cast<unsigned long>(afterMs));
        if (process.state() != QProcess::Running)
            return std::nullopt;
        const auto sent = SteadyClock::now();
        ::kill(static_cast<pid_t>(process.processId()), signal);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        return Ended{process.exitStatus(), process.exitCode(),
                     std::chrono::duration_cast<Ms>(SteadyClock::now() - sent),
                     process.readAllStandardError().toStdString(),
                     process.readAllStandardOutput().toStdString()};
    }

    // The download run to its end, then the database checked whole. The meter holds the
    // same records; it only sends them faster now.
    void expectEveryRecordOnceAfterAFullDownload()
    {
        QJsonObject fast = image;
        fast[QLatin1String("bytesPerSecond")] = 100000;
        attach(fast);
        QProcess last;
        start(last, "nivexctl", {QStringLiteral("download")});
        ASSERT_TRUE(last.waitForFinished(120000));
        ASSERT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
        expectValidDatabase();

        nx::store::Database db;
        db.open(dir.path());
        EXPECT_EQ(first(db, "select count(*) from WYNIKI").toInt(), moistureRecords + readings);
        EXPECT_EQ(first(db, "select count(*) from (select IDOB, DATACZAS, DANE3 from WYNIKI "
                            "group by IDOB, DATACZAS, DANE3 having count(*) > 1)")
                      .toInt(),
                  0);
        // Species i % 3 and sample i % 20 repeat together every 60 records.
        EXPECT_EQ(first(db, "select count(*) from OBIEKTY where IDDEV = 1").toInt(),
                  std::min(moistureRecords, 60));
        EXPECT_EQ(first(db, "select count(*) from OBIEKTY where IDDEV = 2").toInt(), kObjects);
    }

    // Firebird's own full validation finds no error. Right after kills it may warn of
    // pages the killed engine had taken and not yet used (the engine's to tidy), nothing
    // worse; after a clean end it reports nothing at all.
    void expectValidDatabase(bool afterKills = false)
    {
        QProcess gfix;
        QProcessEnvironment gfixEnvironment = environment;
        gfixEnvironment.insert(QStringLiteral("FIREBIRD_LOCK"), dir.folder());
        gfix.setProcessEnvironment(gfixEnvironment);
        gfix.start(QStringLiteral(NX_GFIX),
                   {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), dir.database()});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        const QByteArray report = gfix.readAllStandardOutput() + gfix.readAllStandardError();
        EXPECT_EQ(gfix.exitCode(), 0) << report.toStdString();
        if (!afterKills) {
            EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString();
            return;
        }
        std::printf("gfix -v -full after the kills:\n%s\n",
                    report.isEmpty() ? "(nothing)" : report.constData());
        EXPECT_FALSE(QRegularExpression(QStringLiteral("errors?\\s*:\\s*[1-9]"))
                         .match(QString::fromLatin1(report))
                         .hasMatch())
            << report.toStdString();
    }

    static QVariant first(nx::store::Database& db, const char* sql)
    {
        QSqlQuery query = nx::store::readQuery(db.connection(), QString::fromLatin1(sql), "test query");
        nx::store::execute(query, "test query");
        return query.next() ? query.value(0) : QVariant();
    }

    nx::test::ProgramCopy dir{{QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt")}};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QJsonObject image;
    int moistureRecords = 0;
    int readings = 0;
};

TEST_F(MeterProcess, KilledDownloadsLeaveEveryRecordOnceForTheNextOne)
{
    attach(slowMeter(300, 120, 4000));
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
        QProcess process;
        start(process, "nivexctl", {QStringLiteral("download")});
        if (signalAfter(process, k.line, k.afterMs, SIGKILL))
            ++landed;
    }
    EXPECT_GE(landed, 4) << "the kills should land in running downloads";
    expectValidDatabase(true);
    expectEveryRecordOnceAfterAFullDownload();
}

TEST_F(MeterProcess, NivexctlAskedToEndStopsAtOnceWithTheSignalsStatus)
{
    attach(slowMeter(600, 200, 2000));
    struct Ask {
        const char* line;
        int afterMs;
        int signal;
    };
    // While the identity and the moisture reply arrive, while the moisture records are
    // stored, and inside the temperature objects.
    const Ask asks[] = {{"Searching", 0, SIGTERM},
                        {"Importing data", 1000, SIGINT},
                        {" 40%", 20, SIGTERM},
                        {" 80%", 500, SIGINT}};
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::string(strsignal(a.signal)) + " after " + a.line + " + " +
                     std::to_string(a.afterMs) + " ms");
        QProcess process;
        start(process, "nivexctl", {QStringLiteral("download")});
        const std::optional<Ended> ended = signalAfter(process, a.line, a.afterMs, a.signal);
        ASSERT_TRUE(ended) << "the download ended before the signal";
        EXPECT_EQ(ended->status, QProcess::NormalExit) << "the signal must be honoured, not die of it";
        EXPECT_EQ(ended->exitCode, 128 + a.signal) << ended->errors;
        EXPECT_NE(ended->errors.find("stopped"), std::string::npos)
            << "not run to its end: " << ended->errors;
        // Ctrl-C cancels as the window's Cancel does, and says so the same way.
        EXPECT_NE(ended->output.find("Download cancelled"), std::string::npos) << ended->output;
        EXPECT_LT(ended->afterSignal, Ms(5000));
        expectValidDatabase();
    }
    expectEveryRecordOnceAfterAFullDownload();
}

TEST_F(MeterProcess, WindowProgramAskedToEndStopsItsDownloadAndCloses)
{
    attach(slowMeter(600, 200, 500));
    {
        QProcess window;
        start(window, "window_program", {QStringLiteral("start")});
        const std::optional<Ended> ended = signalAfter(window, "shown", 2500, SIGTERM);
        ASSERT_TRUE(ended) << "the download ended before the signal";
        EXPECT_EQ(ended->status, QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode, 128 + SIGTERM) << ended->errors;
        EXPECT_LT(ended->afterSignal, Ms(5000));
    }
    {
        QProcess window;
        start(window, "window_program", {});
        const std::optional<Ended> ended = signalAfter(window, "shown", 200, SIGINT);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->status, QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode, 128 + SIGINT) << ended->errors;
        EXPECT_LT(ended->afterSignal, Ms(5000));
    }
    expectValidDatabase();
    expectEveryRecordOnceAfterAFullDownload();
}

}  // namespace
