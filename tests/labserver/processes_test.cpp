// nivexctl as the PCs of a lab run it against one database on a real Firebird server:
// the schema made and checked, downloads at the same moment, a server that goes away.

#include "lab_server.h"
#include "support/program_copy.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gmock/gmock.h>

#include <array>

namespace nx::labserver::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// status stays -1 unless it is filled from a finished process.
struct Outcome {
    int status = -1;
    QString out;
    QString errors;
};

class LabProcesses : public LabServer {
protected:
    LabProcesses()
    {
        // Copies the nivexctl binary into the program folder, where start runs it.
        folder.addFile(QStringLiteral(NX_NIVEXCTL));
        // No settings of the user's: every command names its database.
        QDir().mkpath(folder.filePath(QStringLiteral("config")));
        // Points the config folder at an empty one, so no settings file of the user running the
        // tests is read.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    }

    // A meter image file of its own for one process.
    QString meterFile(const QJsonObject& meter, const QString& name) const
    {
        folder.writeFile(name, QJsonDocument(meter).toJson());
        return folder.filePath(name);
    }

    void start(QProcess& process, const QStringList& arguments, const QString& meter = {}) const
    {
        // A copy, so the meter variable of one process does not leak into the next one started.
        QProcessEnvironment env = environment;
        if (!meter.isEmpty())
            env.insert(QStringLiteral("NIVEX_EMULATED_METERS"), meter);
        process.setProcessEnvironment(env);
        // --database comes before every command, so each one names the test's database.
        process.start(folder.filePath(QStringLiteral("nivexctl")),
                      QStringList{"--database", location} + arguments);
        // An ASSERT failure only returns from start; the caller still goes on with the process.
        ASSERT_TRUE(process.waitForStarted());
    }

    static Outcome finish(QProcess& process)
    {
        // A process still running after 180 seconds is killed, and the second wait collects it
        // before its output is read.
        if (!process.waitForFinished(180000))
            process.kill();
        process.waitForFinished();
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    Outcome run(const QStringList& arguments, const QString& meter = {}) const
    {
        QProcess process;
        start(process, arguments, meter);
        return finish(process);
    }

    static int newResults(const Outcome& download)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("new results stored: (\\d+)")).match(download.out);
        // -1 when the line is missing, so a sum of these counts cannot match the expected total by
        // accident.
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    nx::test::ProgramCopy folder{{QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt")}};
    // Every process starts from the server's administrator environment, unless a test changes it.
    QProcessEnvironment environment = server.administrator();
};

TEST_F(LabProcesses, DbCreateMakesTheBuildsSchemaAndCheckSaysSo)
{
    // A database without tables is reported as version 0, and check still exits with status 0.
    Outcome check = run({"db", "check"});
    EXPECT_EQ(check.status, 0) << check.errors.toStdString();
    EXPECT_THAT(check.out.toStdString(), HasSubstr("schema version 0"));

    Outcome create = run({"db", "create"});
    ASSERT_EQ(create.status, 0) << create.errors.toStdString();
    check = run({"db", "check"});
    EXPECT_THAT(check.out.toStdString(), HasSubstr("schema version 3 (this program's: 3)\nup to date"));
    // The same tables, keys and procedures as the file the build ships.
    const char* const objects = "select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0";
    EXPECT_EQ(count(objects), 5);
    EXPECT_EQ(count("select count(*) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"), 8);
    EXPECT_EQ(count("select count(*) from VLMDEVICES"), 2);
    EXPECT_EQ(count("select count(*) from KONFIGURACJA"), 1);
    EXPECT_EQ(count("select count(*) from RDB$INDICES where RDB$INDEX_NAME in "
                    "('UX_OBIEKTY_SAMPLE', 'UX_OBIEKTY_TEMP', 'IX_USUNIETE', 'IX_WYNIKI_MARK')"),
              4);

    // A database with tables is not given the schema again.
    create = run({"db", "create"});
    // A second create is refused with status 1, and the count of tables stays unchanged.
    EXPECT_EQ(create.status, 1);
    EXPECT_THAT(create.errors.toStdString(), HasSubstr("not empty"));
    EXPECT_EQ(count(objects), 5);
}

TEST_F(LabProcesses, CheckTellsWhatAnUpgradeWouldMergeAndUpgradeDoesIt)
{
    // A database of the second version, as isql makes it from the same scripts, holding a
    // sample and a result stored twice.
    server.isql(
        location,
        QStringLiteral("input '%1/schema_1.sql';\ninput '%1/schema_2.sql';\n"
                       "insert into OBIEKTY (IDDEV, IDO_INDEV, REZI1, NAZWA_DEV) values (1, 2, 5, '');\n"
                       "insert into OBIEKTY (IDDEV, IDO_INDEV, REZI1, NAZWA_DEV) values (1, 2, 5, '');\n"
                       "insert into WYNIKI (IDOB, DATACZAS, DANE3) values (1, '2026-09-01 08:00', 7);\n"
                       "insert into WYNIKI (IDOB, DATACZAS, DANE3) values (2, '2026-09-01 08:00', 7);\n"
                       "insert into WYNIKI (IDOB, DATACZAS, DANE3) values (2, '2026-09-01 08:02', 8);\n"
                       "commit;\n")
            .arg(QStringLiteral(NX_SCHEMA_DIR)));
    // The two identical OBIEKTY rows get IDOB 1 and 2. Merging them makes the results (1, 08:00,
    // 7) and (2, 08:00, 7) duplicates, so one of them goes, and 2 results under IDOB 1 remain.
    const Outcome check = run({"db", "check"});
    EXPECT_EQ(check.status, 0) << check.errors.toStdString();
    EXPECT_THAT(check.out.toStdString(),
                HasSubstr("schema version 2 (this program's: 3)\nan upgrade would:\n"));
    EXPECT_THAT(check.out.toStdString(), HasSubstr("merge 1 objects stored twice"));
    EXPECT_THAT(check.out.toStdString(), HasSubstr("remove 1 results stored twice"));
    EXPECT_EQ(count("select count(*) from WYNIKI"), 3) << "check changes nothing";

    // A user of the server who may not change the schema is told who may.
    server.createUser(QStringLiteral("LAB"), QStringLiteral("lab-pc"));
    // Keeps the administrator environment so it can be restored once the LAB user has been
    // refused.
    QProcessEnvironment administrator = environment;
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("LAB"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("lab-pc"));
    // The mark is refused because the schema is out of date and LAB may not upgrade it.
    const Outcome refused = run({"mark", "--device", "1", "--all"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors.toStdString(),
                HasSubstr("Its owner or SYSDBA brings it up to date with \"nivexctl db upgrade\"."));
    environment = administrator;

    const Outcome upgrade = run({"db", "upgrade"});
    EXPECT_EQ(upgrade.status, 0) << upgrade.errors.toStdString();
    EXPECT_EQ(count("select count(*) from OBIEKTY"), 1);
    EXPECT_EQ(count("select count(*) from WYNIKI where IDOB = 1"), 2);
    EXPECT_THAT(run({"db", "check"}).out.toStdString(), HasSubstr("up to date"));
}

// Two PCs with two meters, and a third with the first one's meter, at the same moment.
TEST_F(LabProcesses, DownloadsAtTheSameMomentStoreEveryRecordOnce)
{
    // Each command here runs as SYSDBA; only the downloads below log in as LAB.
    ASSERT_EQ(run({"db", "create"}).status, 0);
    // A user of the server, not its administrator, as a lab's PCs log in.
    server.createUser(QStringLiteral("LAB"), QStringLiteral("lab-pc"));
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("LAB"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("lab-pc"));

    // Each image holds 600 + 3 × 200 = 1200 results, so 2400 in all. first-again repeats first's
    // records exactly.
    const QJsonObject first = meterImage("000101", 1, 600, 200, 50000);
    const QJsonObject second = meterImage("000202", 2, 600, 200, 50000);
    const std::array<QString, 3> meters{meterFile(first, QStringLiteral("first.json")),
                                        meterFile(second, QStringLiteral("second.json")),
                                        meterFile(first, QStringLiteral("first-again.json"))};
    // All three processes start before any is waited for, so the downloads overlap.
    std::array<QProcess, 3> downloads;
    for (std::size_t i = 0; i < downloads.size(); ++i)
        start(downloads[i], {"download"}, meters[i]);
    int stored = 0;
    for (QProcess& download : downloads) {
        const Outcome outcome = finish(download);
        EXPECT_EQ(outcome.status, 0) << outcome.errors.toStdString();
        EXPECT_THAT(outcome.out.toStdString(), HasSubstr("records skipped: 0"));
        // Every result must be counted as new by exactly one process, so the sum equals 2400 only
        // if no result is counted twice.
        stored += newResults(outcome);
    }
    const int results = resultsOf(first) + resultsOf(second);
    EXPECT_EQ(count("select count(*) from WYNIKI"), results);
    // Each result is new to exactly one of them.
    EXPECT_EQ(stored, results);
    // The meters share their 60 samples and 3 objects.
    EXPECT_EQ(count("select count(*) from OBIEKTY where IDDEV = 1"), 60);
    // One row per shared temperature object, however many meters stored it.
    EXPECT_EQ(count("select count(*) from OBIEKTY where IDDEV = 2"), 3);
    expectEachRecordOnce();
}

TEST_F(LabProcesses, ServerGoneMidDownloadEndsClearlyAndTheNextDownloadStoresTheRest)
{
    ASSERT_EQ(run({"db", "create"}).status, 0);
    // The temperature objects come one by one, each reply taking a while.
    const QJsonObject slow = meterImage("000303", 3, 300, 300, 3000);
    QProcess download;
    start(download, {"download"}, meterFile(slow, QStringLiteral("slow.json")));
    QByteArray out;
    // Reads the output until it shows 80% or the process ends, whichever comes first.
    while (!out.contains(" 80%") && download.state() == QProcess::Running) {
        download.waitForReadyRead(50);
        out += download.readAllStandardOutput();
    }
    ASSERT_EQ(download.state(), QProcess::Running) << "the download ended before the server went";
    // Waits a while into the temperature phase, so some objects are stored before the server is
    // killed.
    QThread::msleep(1500);
    server.kill();
    const Outcome lost = finish(download);
    // The test expects exit status 6 for a download that lost its connection while storing.
    EXPECT_EQ(lost.status, 6) << lost.errors.toStdString();
    EXPECT_THAT(
        (QString::fromLocal8Bit(out) + lost.out).toStdString(),
        HasSubstr("The connection to the database was lost; the next download stores what is missing"));
    EXPECT_THAT(lost.errors.toStdString(), HasSubstr("nivexctl download: Storing the download"));

    server.restart();
    const long long kept = count("select count(*) from WYNIKI");
    // kept lies between 300 and 1200: all the moisture results, plus part of the temperature ones.
    EXPECT_GE(kept, 300) << "the moisture results were committed before the server went";
    EXPECT_LT(kept, resultsOf(slow));

    // The same records at a higher rate, so the next download has exactly the missing results left
    // to store.
    QJsonObject fast = slow;
    fast[QLatin1String("bytesPerSecond")] = 100000;
    const Outcome next = run({"download"}, meterFile(fast, QStringLiteral("fast.json")));
    EXPECT_EQ(next.status, 0) << next.errors.toStdString();
    EXPECT_EQ(newResults(next), resultsOf(slow) - kept);
    EXPECT_EQ(count("select count(*) from WYNIKI"), resultsOf(slow));
    expectEachRecordOnce();
}

TEST_F(LabProcesses, TheSettingsFileNamesTheServerAndThePasswordIsNeverPrinted)
{
    ASSERT_EQ(run({"db", "create"}).status, 0);
    // Written under the config folder the fixture points XDG_CONFIG_HOME at.
    QFile settings(folder.filePath(QStringLiteral("config/Velmar.cfp")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[Database]\nLocation=%1\nUser=SYSDBA\nPassword=%2\n")
                       .arg(location, server.password())
                       .toUtf8());
    settings.close();
    // Without ISC_USER and ISC_PASSWORD, the settings file is the only source of the credentials.
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));

    QProcess mark;
    mark.setProcessEnvironment(environment);
    // --verbose makes nivexctl print its connection on stderr, which is checked below.
    mark.start(folder.filePath(QStringLiteral("nivexctl")), {"--verbose", "mark", "--device", "2", "--all"});
    const Outcome marked = finish(mark);
    EXPECT_EQ(marked.status, 0) << marked.errors.toStdString();
    EXPECT_THAT(
        marked.errors.toStdString(),
        HasSubstr(
            QStringLiteral("database %1 on a Firebird server, as user SYSDBA").arg(location).toStdString()));
    EXPECT_THAT((marked.out + marked.errors).toStdString(), Not(HasSubstr(server.password().toStdString())));

    // A wrong password: refused, and still not printed.
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("[Database]\nLocation=%1\nUser=SYSDBA\nPassword=not-%2\n")
                       .arg(location, server.password())
                       .toUtf8());
    settings.close();
    // The QProcess is reused, and it keeps the environment set above.
    mark.start(folder.filePath(QStringLiteral("nivexctl")), {"--verbose", "mark", "--device", "2", "--all"});
    const Outcome refused = finish(mark);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.errors.toStdString(), HasSubstr("Your user name and password are not defined"));
    EXPECT_THAT((refused.out + refused.errors).toStdString(),
                Not(HasSubstr(server.password().toStdString())));
}

}  // namespace
}  // namespace nx::labserver::test
