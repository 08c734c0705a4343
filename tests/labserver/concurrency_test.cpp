// Two connections to one server database in one process, in the orders two PCs can meet
// in: storing the same records, marking a row another has just changed, deleting what the
// other is downloading; and the window's download when the server goes and comes back.

#include "base/clock.h"
#include "lab_server.h"
#include "meter/download.h"
#include "session/program.h"
#include "store/import_batch.h"
#include "support/program_copy.h"
#include "usb/tftdichip.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <thread>
#include <utility>

namespace nx::labserver::test {
namespace {

const QDateTime kMorning(QDate(2026, 9, 1), QTime(8, 0));

store::ObjectParams sample(int species, int sampleNumber)
{
    return {store::kMoistureDevice, species, QString(), QStringLiteral("Robusta"), QString(), sampleNumber};
}

store::ResultParams reading(int record)
{
    return {0, kMorning.addSecs(60 * record), 11.5f, 20.5f, record, 0, 0, QString()};
}

class SharedDatabase : public LabServer {
protected:
    SharedDatabase() { createSchema(); }

    // A connection the way a PC's program makes it.
    std::unique_ptr<store::Database> connect() const
    {
        auto db = std::make_unique<store::Database>();
        db->openServer(administrator());
        return db;
    }

    // Waits until the other PC is about to meet this one's work, then a while more: true
    // when it got through meanwhile, which it must not.
    static bool getsThrough(const std::atomic<bool>& ready, const std::atomic<bool>& done)
    {
        while (!ready && !done)
            QThread::msleep(5);
        QThread::msleep(500);
        return done;
    }
};

// The other PC adds the same sample and result while this one's transaction holds them:
// it waits, meets the unique keys, and finds both stored; its own new result is stored.
TEST_F(SharedDatabase, RecordsAnotherPcStoresMeanwhileCountAsAlreadyStored)
{
    // Slices never end on their own: the transactions end where the test says.
    VirtualClock clock;
    const ScopedClock useClock(clock);
    const std::unique_ptr<store::Database> mine = connect();
    store::ImportBatch batch(*mine);
    batch.begin({});
    ASSERT_TRUE(batch.storeSample(sample(1, 7), reading(1)));

    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    bool sameStored = false;
    bool newStored = false;
    int otherStored = -1;
    std::string otherError;
    std::thread otherPc([&] {
        try {
            const std::unique_ptr<store::Database> theirs = connect();
            store::ImportBatch other(*theirs);
            other.begin({});
            ready = true;
            sameStored = other.storeSample(sample(1, 7), reading(1));
            newStored = other.storeSample(sample(1, 7), reading(2));
            other.finish();
            otherStored = other.storedResults();
        } catch (const std::exception& e) {
            otherError = e.what();
        }
        done = true;
    });
    EXPECT_FALSE(getsThrough(ready, done))
        << "the other PC should wait for this one's sample: " << otherError;
    batch.finish();
    otherPc.join();
    EXPECT_EQ(otherError, "");
    EXPECT_TRUE(sameStored);
    EXPECT_TRUE(newStored);
    EXPECT_EQ(batch.storedResults(), 1);
    EXPECT_EQ(otherStored, 1) << "only its second result was new";
    EXPECT_EQ(count("select count(*) from OBIEKTY"), 1);
    EXPECT_EQ(count("select count(*) from WYNIKI"), 2);
}

// A mark set while another PC changes the same row: the change waits for the other one
// and is made after it, not refused.
TEST_F(SharedDatabase, AMarkMeetingAnotherPcsChangeIsMadeAfterIt)
{
    const std::unique_ptr<store::Database> mine = connect();
    const int idob = mine->updateObiekt(sample(2, 3));
    QSqlDatabase theirs = QSqlDatabase::cloneDatabase(mine->connection(), QStringLiteral("other pc"));
    ASSERT_TRUE(theirs.open());
    ASSERT_TRUE(theirs.transaction());
    {
        QSqlQuery rename(theirs);
        ASSERT_TRUE(
            rename.exec(QStringLiteral("update OBIEKTY set OPIS = 'North bay' where IDOB = %1").arg(idob)));
    }

    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    std::string error;
    std::thread markingPc([&] {
        try {
            const std::unique_ptr<store::Database> marking = connect();
            marking->objects().reload(store::kMoistureDevice);
            ready = true;
            marking->objects().toggleMark(0);
        } catch (const std::exception& e) {
            error = e.what();
        }
        done = true;
    });
    EXPECT_FALSE(getsThrough(ready, done)) << "the mark should wait for the other change: " << error;
    ASSERT_TRUE(theirs.commit());
    markingPc.join();
    theirs.close();
    EXPECT_EQ(error, "");
    EXPECT_EQ(count("select REZI2 from OBIEKTY"), 1);
    EXPECT_EQ(server.isql(location, QStringLiteral("select OPIS from OBIEKTY;"))
                  .contains(QStringLiteral("North bay")),
              true);
}

// A result deleted on one PC while another downloads the same meter: the download's
// transaction still sees it and leaves it; the next download knows it was deleted.
TEST_F(SharedDatabase, WhatOnePcDeletesDuringAnothersDownloadStaysDeleted)
{
    VirtualClock clock;
    const ScopedClock useClock(clock);
    const std::unique_ptr<store::Database> downloading = connect();
    const std::unique_ptr<store::Database> deleting = connect();
    {
        store::ImportBatch first(*downloading);
        first.begin({});
        ASSERT_TRUE(first.storeSample(sample(1, 1), reading(1)));
        ASSERT_TRUE(first.storeSample(sample(1, 1), reading(2)));
        first.finish();
    }

    store::ImportBatch again(*downloading);
    again.begin({});
    ASSERT_TRUE(again.storeSample(sample(1, 1), reading(1)));
    // Now, between two records of the download, the other PC deletes the second result.
    deleting->objects().reload(store::kMoistureDevice);
    deleting->results().reload(deleting->objects().key(0));
    ASSERT_EQ(deleting->results().rowCount(), 2);
    deleting->results().deleteRow(1);
    ASSERT_TRUE(again.storeSample(sample(1, 1), reading(2)));
    again.finish();
    EXPECT_EQ(again.storedResults(), 0);
    EXPECT_EQ(count("select count(*) from WYNIKI"), 1);

    store::ImportBatch next(*downloading);
    next.begin({});
    ASSERT_TRUE(next.storeSample(sample(1, 1), reading(2)));
    next.finish();
    EXPECT_EQ(next.storedResults(), 0);
    EXPECT_EQ(count("select count(*) from WYNIKI"), 1);
}

class KillingProgress final : public meter::DownloadProgress {
public:
    explicit KillingProgress(std::function<void()> atEighty) : atEighty_(std::move(atEighty)) {}
    void openProgress() override {}
    void showText(meter::ProgressText) override {}
    void setBar(int position) override { bar_ = position; }
    void setMeterAnswered(bool) override {}
    void meterIdentified(const meter::MeterIdentity&) override {}
    void setBusy(bool) override {}
    void pumpEvents() override
    {
        // Once the temperature objects are being stored: the first one is.
        if (bar_ == 80 && ++pumpsAtEighty_ == 2 && atEighty_)
            std::exchange(atEighty_, nullptr)();
    }
    bool stopRequested() const override { return false; }
    void dataChanged() override {}
    void closeProgress() override {}

private:
    std::function<void()> atEighty_;
    int bar_ = 0;
    int pumpsAtEighty_ = 0;
};

// The window's download: the server goes during a download and is back for the next
// START, which connects again by itself and stores exactly the rest.
TEST_F(SharedDatabase, TheWindowsNextDownloadConnectsAgainAndStoresTheRest)
{
    // The meter's pauses in virtual time; the server goes in real time.
    VirtualClock clock;
    const ScopedClock useClock(clock);
    nx::test::ProgramCopy folder{{QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt")}};
    const QJsonObject meter = meterImage("000404", 4, 120, 80, 100000);
    folder.writeFile(QStringLiteral("meter.json"), QJsonDocument(meter).toJson());
    qputenv("NIVEX_EMULATED_METERS", folder.filePath(QStringLiteral("meter.json")).toLocal8Bit());
    auto program = std::make_unique<session::Program>(folder.folder());
    program->setServer(administrator());
    ASSERT_TRUE(program->openDatabase().onServer());
    usb::tftdichip link;

    KillingProgress killing([this] { server.kill(); });
    const session::DownloadResult lost = program->download(link, killing);
    EXPECT_EQ(lost.summary.outcome, meter::DownloadOutcome::StoreLost);
    EXPECT_FALSE(lost.summary.storeError.isEmpty());
    server.restart();
    const long long kept = count("select count(*) from WYNIKI");
    EXPECT_EQ(lost.newResults, kept) << "what was counted was committed";

    KillingProgress calm({});
    const session::DownloadResult next = program->download(link, calm);
    EXPECT_EQ(next.summary.outcome, meter::DownloadOutcome::Done) << next.summary.storeError.toStdString();
    EXPECT_EQ(next.newResults, resultsOf(meter) - kept);
    EXPECT_EQ(count("select count(*) from WYNIKI"), resultsOf(meter));
    if (link.fconnected)
        link.closeDevice();
    // Validation wants the database to itself.
    program.reset();
    expectEachRecordOnce();
}

}  // namespace
}  // namespace nx::labserver::test
