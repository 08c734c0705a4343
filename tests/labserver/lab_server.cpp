/*
 * Builds the meter images and result counts the lab server tests share, and provides the fixture
 * that creates a database on the test's own Firebird server. The fixture connects as SYSDBA, can
 * give the database the program's schema, counts rows with SQL, and checks that no object or
 * result was stored twice. The images of different days share samples and temperature objects, so
 * downloads from them meet on the same rows.
 */
#include "lab_server.h"

#include "store/schema.h"
#include "support/qt_environment.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace nx::labserver::test {

namespace {

// The value itself is unused; its initializer runs useQt once when the test binary loads.
const bool qt = nx::test::useQt<QCoreApplication>();

}  // namespace

QJsonObject meterImage(const char* serial, int day, int moisture, int readings, int bytesPerSecond)
{
    // The day picks the date, so images of different days hold different times for the same
    // samples and objects.
    const QDateTime start(QDate(2026, 9, day), QTime(6, 0));
    QJsonArray records;
    // The species and sample pair repeats every 60 records: i = 0 gives species 1, sample 0, and
    // so does i = 60.
    for (int i = 0; i < moisture; ++i)
        records.append(QJsonObject{{"record", i + 1},
                                   {"time", start.addSecs(60 * i).toString(Qt::ISODate)},
                                   {"moisture", 10.5},
                                   {"temperature", 21.0},
                                   {"species", 1 + i % 3},
                                   {"sample", i % 20}});
    QJsonArray objects;
    // The three objects have the same numbers and names in every image, so downloads from
    // different meters meet on them.
    for (int o = 0; o < 3; ++o) {
        QJsonArray logged;
        for (int r = 0; r < readings; ++r)
            logged.append(QJsonObject{{"record", r + 1},
                                      {"time", start.addSecs(300 * r).toString(Qt::ISODate)},
                                      {"temperature", 15.5}});
        objects.append(QJsonObject{
            {"number", o + 1}, {"name", QStringLiteral("Silo %1").arg(o + 1)}, {"records", logged}});
    }
    return QJsonObject{
        {"usbSerial", QStringLiteral("PP%1").arg(QLatin1String(serial))},
        {"identity", QJsonObject{{"serialText", QStringLiteral("TC%1").arg(QLatin1String(serial))},
                                 {"firmware", "1.05"}}},
        {"moisture", records},
        {"temperatureObjects", objects},
        {"bytesPerSecond", bytesPerSecond}};
}

int resultsOf(const QJsonObject& meter)
{
    // Moisture records plus each object's logged records: meterImage(…, 600, 200, …) gives 600 + 3
    // × 200 = 1200.
    int results = int(meter[QLatin1String("moisture")].toArray().size());
    for (const QJsonValue& object : meter[QLatin1String("temperatureObjects")].toArray())
        results += int(object[QLatin1String("records")].toArray().size());
    return results;
}

// location can use server here because server is declared before it in the class, so it is
// constructed first.
LabServer::LabServer() : location(server.createDatabase(QStringLiteral("lab.fdb"))) {}

store::ServerDatabase LabServer::administrator() const
{
    return {location, QStringLiteral("SYSDBA"), server.password()};
}

void LabServer::createSchema() const
{
    const store::SchemaConnection connection(administrator());
    store::createSchema(connection.connection());
}

void LabServer::expectEachRecordOnce() const
{
    // Any group with more than one row is a duplicate; each query must therefore count zero
    // groups.
    EXPECT_EQ(count("select count(*) from (select IDOB, DATACZAS, DANE3 from WYNIKI "
                    "group by IDOB, DATACZAS, DANE3 having count(*) > 1)"),
              0);
    EXPECT_EQ(count("select count(*) from (select IDO_INDEV, REZI1 from OBIEKTY where IDDEV = 1 "
                    "group by IDO_INDEV, REZI1 having count(*) > 1)"),
              0);
    EXPECT_EQ(count("select count(*) from (select IDO_INDEV, NAZWA_DEV from OBIEKTY where IDDEV = 2 "
                    "group by IDO_INDEV, NAZWA_DEV having count(*) > 1)"),
              0);
    // The test expects an empty string from validate when the database has no errors.
    EXPECT_EQ(server.validate(location), QString());
}

}  // namespace nx::labserver::test
