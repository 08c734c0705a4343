/*
 * Supports download tests against emulated meters. RecordingProgress logs each progress call
 * together with the clock time. meterImage builds the JSON image of one meter. DownloadTest sets
 * up the database copy and species table, writes images for the emulator, runs a download into the
 * database, and reads or alters the database afterwards. Because attach only sets the variable the
 * emulator reads, images must be attached before download is called. The events and times lists
 * stay index-aligned, with one time per event.
 */
#include "download_fixture.h"

#include "store/sql_util.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace nx::download::test {

using meter::ProgressText;

void RecordingProgress::showText(ProgressText text)
{
    // A value outside these cases records nothing.
    switch (text) {
    case ProgressText::None:
        note("text:None");
        break;
    case ProgressText::Searching:
        note("text:Searching");
        break;
    case ProgressText::NoDevice:
        note("text:NoDevice");
        break;
    case ProgressText::Importing:
        note("text:Importing");
        break;
    case ProgressText::ImportError:
        note("text:ImportError");
        break;
    }
}

std::vector<std::string> RecordingProgress::only(std::initializer_list<const char*> prefixes) const
{
    std::vector<std::string> out;
    for (const std::string& e : events) {
        for (const char* p : prefixes) {
            // rfind with position 0 tests whether the event starts with the prefix. The break adds
            // each event at most once, so "bar:40" with prefixes "bar" and "b" appears a single
            // time.
            if (e.rfind(p, 0) == 0) {
                out.push_back(e);
                break;
            }
        }
    }
    return out;
}

bool RecordingProgress::saw(const std::string& event) const
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

std::chrono::milliseconds RecordingProgress::timeOf(const std::string& event) const
{
    // note pushes to events and times together, so the found index also selects the time. A
    // repeated event reports its earliest time, and an absent one throws.
    const auto it = std::find(events.begin(), events.end(), event);
    if (it == events.end())
        throw std::runtime_error("no event " + event);
    return times[static_cast<std::size_t>(it - events.begin())];
}

QJsonObject meterImage(const std::vector<MoistureEntry>& moisture,
                       const std::vector<std::pair<int, QString>>& objects,
                       const std::vector<std::vector<TempEntry>>& objectRecords)
{
    QJsonArray m;
    for (const MoistureEntry& e : moisture)
        m.append(QJsonObject{{"record", e.record},
                             {"time", e.time},
                             {"moisture", e.moisture},
                             {"temperature", e.temperature},
                             {"species", e.species},
                             {"sample", e.sample}});
    QJsonArray t;
    // An object without a matching entry in objectRecords gets an empty records array. Entries of
    // objectRecords past the last object are ignored.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        QJsonArray records;
        if (i < objectRecords.size()) {
            for (const TempEntry& r : objectRecords[i])
                records.append(
                    QJsonObject{{"record", r.record}, {"time", r.time}, {"temperature", r.temperature}});
        }
        t.append(
            QJsonObject{{"number", objects[i].first}, {"name", objects[i].second}, {"records", records}});
    }
    // Every image carries the same fixed serials and firmware.
    return QJsonObject{{"usbSerial", "PP000123"},
                       {"identity", QJsonObject{{"serialText", "TC000123"}, {"firmware", "1.05"}}},
                       {"moisture", m},
                       {"temperatureObjects", t}};
}

DownloadTest::DownloadTest()
{
    db.open(dir.path());
    // The byte-order mark keeps the names UTF-8; without one the file is read as 8-bit.
    dir.writeFile(QStringLiteral("species.txt"),
                  "\xef\xbb\xbf"
                  "1#Arabica#Arabika#Arabica#Arabica#Ar\xc3\xa1"
                  "bica#\xd0\x90\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb8\xd0\xba\xd0\xb0#\r\n"
                  "2#Robusta#Robusta#Robusta#Robusta#Robusta#Robusta#\r\n"
                  "7#A name far too long for the object table's fifty characters#x#x#x#x#x#\r\n");
    // The file must be written before it is loaded.
    species.load(dir.filePath(QStringLiteral("species.txt")));
}

DownloadTest::~DownloadTest()
{
    // The device is closed only if the link is still connected.
    if (link.fconnected)
        link.closeDevice();
    // Clearing the variable keeps the next test from seeing this test's meters.
    qunsetenv("NIVEX_EMULATED_METERS");
}

void DownloadTest::attach(const std::vector<QJsonObject>& images)
{
    QStringList paths;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Image i goes to meter<i>.json, and the paths are joined with ':' in attach order. A
        // later call replaces the whole list.
        const QString path = dir.filePath(QStringLiteral("meter%1.json").arg(i));
        QFile file(path);
        // ASSERT_TRUE returns from attach on failure, before the variable is set.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(images[i]).toJson());
        paths << path;
    }
    qputenv("NIVEX_EMULATED_METERS", paths.join(QLatin1Char(':')).toLocal8Bit());
}

meter::DownloadSummary DownloadTest::download(int languageNumber)
{
    session::StoreSink sink(db);
    // progress and replyLimit are fixture fields, so a test can adjust them before calling
    // download. The sink lives only for this call.
    meter::DownloadRequest request{
        link, sink, species, languageNumber, QStringLiteral("Nivex coffee & cocoa"), progress, replyLimit};
    return meter::runDownload(request);
}

QVariant DownloadTest::value(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = store::readQuery(db.connection(), sql, "test query");
    for (const QVariant& v : values)
        query.addBindValue(v);
    store::execute(query, "test query");
    // An empty QVariant is returned when the query gives no row.
    return query.next() ? query.value(0) : QVariant();
}

int DownloadTest::rowCount(const char* table)
{
    // The table name is pasted into the SQL text, not bound, so it must be a plain table name.
    return value(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
}

std::vector<std::string> DownloadTest::rows(const QString& sql)
{
    QSqlQuery query = store::readQuery(db.connection(), sql, "test query");
    store::execute(query, "test query");
    std::vector<std::string> out;
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            // Timestamps are written in ISO 8601 form so that the row strings stay fixed.
            columns << (v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate)
                                                           : v.toString());
        }
        out.push_back(columns.join(QLatin1Char('|')).toStdString());
    }
    return out;
}

void DownloadTest::change(const QString& sql)
{
    QSqlDatabase c = db.connection();
    ASSERT_TRUE(c.transaction());
    QSqlQuery query(c);
    ASSERT_TRUE(query.exec(sql)) << store::errorText(query.lastError()).toStdString();
    ASSERT_TRUE(c.commit());
}

void DownloadTest::refuseResultNumber(int record)
{
    // The exception is created first because the procedure body raises it. Creating it twice
    // fails, so call this at most once per database.
    change(QStringLiteral("create exception NX_REFUSED 'result refused by the test'"));
    // The new procedure raises NX_REFUSED when DANE3 equals the record and otherwise inserts the
    // row unchanged into WYNIKI. For example, refuseResultNumber(5) refuses only results whose
    // DANE3 is 5.
    change(QStringLiteral("alter procedure P_WYNIKI_UI (IDOB integer, DATACZAS timestamp, DANE1 float, DANE2 "
                          "float, DANE3 integer, DANE4 integer, REZI1 integer, REZC varchar(50)) as begin "
                          "if (DANE3 = %1) then exception NX_REFUSED; "
                          "insert into WYNIKI (IDOB, DATACZAS, DANE1, DANE2, DANE3, DANE4, REZI1, REZC) "
                          "values (:IDOB, :DATACZAS, :DANE1, :DANE2, :DANE3, :DANE4, :REZI1, :REZC); end")
               .arg(record));
}

}  // namespace nx::download::test
