// Deleted records stay deleted: the meter is never cleared, so every download offers again
// what the user deleted. Downloads here store through the import batch in the download's
// own order; the deleting goes through the views, as the window's commands do.

#include "base/clock.h"
#include "store/import_batch.h"
#include "store_fixture.h"

#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace nx::store::test {
namespace {

const QDateTime kMorning(QDate(2024, 5, 6), QTime(9, 30, 12));

struct MoistureRecord {
    int species;
    int sampleNumber;
    int record;
};

struct TempObject {
    int number;
    const char* name;
    std::vector<int> readings;  // record numbers
};

// What a meter holds, as the download stores it.
struct Meter {
    std::vector<MoistureRecord> moisture;
    std::vector<TempObject> objects;
};

class DeletionTest : public StoreTest {
protected:
    void download(const Meter& meter)
    {
        ImportBatch batch(db);
        batch.begin({});
        for (const MoistureRecord& m : meter.moisture)
            ASSERT_TRUE(batch.storeSample(sample(m.species, m.sampleNumber), at(m.record)));
        batch.finish();
        for (const TempObject& t : meter.objects) {
            const int idob = batch.storeTempObject(tempObject(t.number, QString::fromLatin1(t.name)));
            batch.begin({});
            for (int record : t.readings) {
                ResultParams reading = at(record);
                reading.idob = idob;
                ASSERT_TRUE(batch.storeResult(reading));
            }
            batch.finish();
        }
    }

    static ResultParams at(int record)
    {
        return result(0, kMorning.addSecs(60 * record), 11.5f, 20.0f, record);
    }

    // Record numbers of the object's results, or nothing when there is no such object.
    std::vector<int> records(int iddev, int number, int sampleNumber = 0)
    {
        const QVariant idob =
            observe("select IDOB from OBIEKTY where IDDEV = ? and IDO_INDEV = ? and REZI1 = ?",
                    {iddev, number, sampleNumber});
        if (!idob.isValid())
            return {-1};
        std::vector<int> out;
        QSqlQuery query(db.connection());
        query.prepare(QStringLiteral("select DANE3 from WYNIKI where IDOB = ? order by DANE3"));
        query.addBindValue(idob);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        while (query.next())
            out.push_back(query.value(0).toInt());
        return out;
    }

    // Makes the object of the device with this number current in the views.
    int standOnObject(int iddev, int number)
    {
        db.selectDevice(iddev);
        db.objects().reload(iddev);
        for (int row = 0; row < db.objects().rowCount(); ++row)
            if (db.objects().value(row, QStringLiteral("IDO_INDEV")).toInt() == number) {
                db.results().reload(db.objects().key(row));
                return row;
            }
        ADD_FAILURE() << "no object " << number << " on device " << iddev;
        return -1;
    }

    void deleteResults(int iddev, int number, const std::vector<int>& recordNumbers)
    {
        standOnObject(iddev, number);
        for (int row = 0; row < db.results().rowCount(); ++row)
            for (int record : recordNumbers)
                if (db.results().value(row, QStringLiteral("DANE3")).toInt() == record)
                    db.results().toggleMark(row);
        db.results().deleteMarked();
    }

    void deleteObject(int iddev, int number) { db.objects().deleteRow(standOnObject(iddev, number)); }

    static constexpr int kNone = -1;  // what records() gives for a missing object
};

using Records = std::vector<int>;

TEST_F(DeletionTest, DeletedResultsAreNotStoredAgainTheOthersStay)
{
    const Meter meter{{{1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {2, 1, 4}}, {{1, "Silo A", {10, 11, 12}}}};
    download(meter);
    deleteResults(kMoistureDevice, 1, {2});
    deleteResults(kTemperatureDevice, 1, {10, 12});
    EXPECT_EQ(db.rememberedDeletions(kMoistureDevice), 1);
    EXPECT_EQ(db.rememberedDeletions(kTemperatureDevice), 2);

    download(meter);
    EXPECT_EQ(records(kMoistureDevice, 1, 1), (Records{1, 3}));
    EXPECT_EQ(records(kMoistureDevice, 2, 1), (Records{4}));
    EXPECT_EQ(records(kTemperatureDevice, 1), (Records{11}));
    // The object that kept results is the same one.
    EXPECT_EQ(observe("select count(*) from OBIEKTY").toInt(), 3);
}

TEST_F(DeletionTest, DeletedObjectsComeBackOnlyWithNewRecords)
{
    const Meter first{{{1, 1, 1}, {1, 1, 2}, {2, 1, 3}},
                      {{1, "Silo A", {10, 11}}, {2, "Empty bin", {}}, {3, "Silo C", {20}}}};
    download(first);
    deleteObject(kMoistureDevice, 1);
    deleteObject(kTemperatureDevice, 1);
    deleteObject(kTemperatureDevice, 2);

    download(first);
    EXPECT_EQ(records(kMoistureDevice, 1, 1), (Records{kNone})) << "a sample of deleted results only";
    EXPECT_EQ(records(kTemperatureDevice, 1), (Records{kNone})) << "an object of deleted readings only";
    EXPECT_EQ(records(kTemperatureDevice, 2), (Records{kNone})) << "a deleted object without readings";
    EXPECT_EQ(records(kMoistureDevice, 2, 1), (Records{3}));
    EXPECT_EQ(records(kTemperatureDevice, 3), (Records{20}));

    // The meter took new measurements of the same sample and object, and has a new empty one.
    Meter later = first;
    later.moisture.push_back({1, 1, 5});
    later.objects[0].readings.push_back(13);
    later.objects.push_back({4, "New bin", {}});
    download(later);
    EXPECT_EQ(records(kMoistureDevice, 1, 1), (Records{5}));
    EXPECT_EQ(records(kTemperatureDevice, 1), (Records{13}));
    EXPECT_EQ(records(kTemperatureDevice, 2), (Records{kNone}));
    EXPECT_EQ(records(kTemperatureDevice, 4), (Records{})) << "never deleted, so kept though empty";
    // Once back, the objects stay for good, like any other.
    download(later);
    EXPECT_EQ(observe("select count(*) from OBIEKTY").toInt(), 5);
}

TEST_F(DeletionTest, AnObjectTheUserKeptEmptyIsNotTakenAway)
{
    const Meter meter{{{1, 1, 1}}, {{1, "Silo A", {10}}}};
    download(meter);
    deleteResults(kMoistureDevice, 1, {1});
    deleteResults(kTemperatureDevice, 1, {10});
    download(meter);
    EXPECT_EQ(records(kMoistureDevice, 1, 1), (Records{}));
    EXPECT_EQ(records(kTemperatureDevice, 1), (Records{}));
}

TEST_F(DeletionTest, ForgettingADevicesDeletionsBringsThemBackAtTheNextDownload)
{
    const Meter meter{{{1, 1, 1}, {1, 1, 2}}, {{1, "Silo A", {10, 11}}}};
    download(meter);
    deleteObject(kMoistureDevice, 1);
    deleteResults(kTemperatureDevice, 1, {11});
    db.forgetDeletions(kMoistureDevice);
    EXPECT_EQ(db.rememberedDeletions(kMoistureDevice), 0);
    EXPECT_EQ(db.rememberedDeletions(kTemperatureDevice), 1);

    download(meter);
    EXPECT_EQ(records(kMoistureDevice, 1, 1), (Records{1, 2}));
    EXPECT_EQ(records(kTemperatureDevice, 1), (Records{10}));
}

}  // namespace
}  // namespace nx::store::test
