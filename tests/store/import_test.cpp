// The import batch, the one way the download stores: what another connection sees of it
// and when, and that nothing is left half-done on any way out.

#include "base/clock.h"
#include "base/exception.h"
#include "store/import_batch.h"
#include "store_fixture.h"

namespace nx::store::test {
namespace {

const QDateTime kMorning(QDate(2024, 5, 6), QTime(9, 30, 12));

class ImportTest : public StoreTest {
protected:
    int committedResults() { return observe(QStringLiteral("select count(*) from WYNIKI")).toInt(); }
    ResultParams reading(int record) { return result(0, kMorning.addSecs(2 * record), 11.5f, 20.0f, record); }

    VirtualClock clock;
    ScopedClock useClock{clock};
};

TEST_F(ImportTest, EachSliceIsCommittedBeforeTheWindowEventsRun)
{
    ImportBatch batch(db);
    std::vector<int> seenAtSliceEnds;
    int stored = 0;
    batch.begin([&] { seenAtSliceEnds.push_back(committedResults()); });
    for (int record = 1; record <= 7; ++record) {
        ASSERT_TRUE(batch.storeSample(sample(1, 1), reading(record)));
        ++stored;
        if (record % 3 == 0)
            clock.advance(ImportBatch::kSlice);
        // Within a slice nothing is visible to anyone else yet.
        EXPECT_EQ(committedResults(), seenAtSliceEnds.empty() ? 0 : seenAtSliceEnds.back()) << record;
    }
    EXPECT_EQ(seenAtSliceEnds, (std::vector<int>{4, 7}))
        << "a slice ends at the first record after its time is up";
    batch.finish();
    EXPECT_EQ(committedResults(), stored);
}

TEST_F(ImportTest, RefusedTemperatureObjectKeepsWhatWasStoredBeforeIt)
{
    change(QStringLiteral("create exception NX_REFUSED 'object refused by the test'"));
    change(QStringLiteral("alter procedure P_UPDATEOBIEKT_TEMP (IDDEV integer, IDO_INDEV integer, "
                          "NAZWA_DEV varchar(20), NAZWA_LONG varchar(50), OPIS varchar(250), REZI1 integer) "
                          "returns (IDOBJ integer) as begin exception NX_REFUSED; end"));
    ImportBatch batch(db);
    batch.begin({});
    ASSERT_TRUE(batch.storeSample(sample(1, 1), reading(1)));
    ASSERT_TRUE(batch.storeSample(sample(2, 1), reading(2)));
    try {
        batch.storeTempObject(tempObject(3, QStringLiteral("Silo A")));
        FAIL() << "the refusal was not passed on";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("object refused by the test"))) << e.what();
    }
    EXPECT_EQ(committedResults(), 2);
    // The batch goes on after the refusal.
    ASSERT_TRUE(batch.storeSample(sample(1, 1), reading(3)));
    batch.finish();
    EXPECT_EQ(committedResults(), 3);
}

TEST_F(ImportTest, ABatchLeftUnfinishedLeavesNothingOpen)
{
    {
        ImportBatch batch(db);
        batch.begin({});
        ASSERT_TRUE(batch.storeSample(sample(1, 1), reading(1)));
        const int idob = batch.storeTempObject(tempObject(3, QStringLiteral("Silo A")));
        ASSERT_TRUE(batch.storeResult(result(idob, kMorning, 0, 19.5f, 1)));
    }
    // The object was committed with what came before it; the reading after it was not.
    EXPECT_EQ(committedResults(), 1);
    EXPECT_EQ(observe(QStringLiteral("select count(*) from OBIEKTY where IDDEV = 2")).toInt(), 1);
    // No transaction is left open on the connection: the next change commits on its own.
    db.writeLanguage(4);
    EXPECT_EQ(observe(QStringLiteral("select LANG from KONFIGURACJA")).toInt(), 4);
}

TEST_F(ImportTest, ObjectsAreFoundAsTheOneOffCallsFindThem)
{
    const int fromOneOff = db.updateObiekt(sample(4, 9, QStringLiteral("Liberica")));
    ImportBatch batch(db);
    batch.begin({});
    ASSERT_TRUE(batch.storeSample(sample(4, 9, QStringLiteral("Либерика")), reading(1)));
    const int temp = batch.storeTempObject(tempObject(2, QStringLiteral("Dryer")));
    batch.finish();
    EXPECT_EQ(observe(QStringLiteral("select IDOB from WYNIKI")).toInt(), fromOneOff);
    EXPECT_EQ(db.updateObiektTemp(tempObject(2, QStringLiteral("Dryer"))), temp);
    EXPECT_EQ(observe(QStringLiteral("select count(*) from OBIEKTY")).toInt(), 2);
}

}  // namespace
}  // namespace nx::store::test
