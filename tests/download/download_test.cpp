// The whole download against emulated meters in virtual time; the database copy is
// read back afterwards to see what really was stored.

#include "base/exception.h"
#include "download_fixture.h"

#include <gmock/gmock.h>

using namespace nx;
using namespace nx::download::test;
using meter::DownloadOutcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Ms = std::chrono::milliseconds;

namespace {

// Reads back every column the download writes for an object. Ordering by IDOB follows the order in
// which objects were added, so the expected lists below also check that order. The expected
// strings join the columns with "|" and leave empty columns blank.
const QString objectsSql =
    QStringLiteral("select IDDEV, IDO_INDEV, NAZWA_DEV, NAZWA_LONG, OPIS, REZI1 from OBIEKTY order by IDOB");
// DANE1 and DANE2 are rounded to one decimal and then cast to text, so stored floating values
// compare as exact strings such as "12.3" and "-1.5". The join brings in IDDEV, IDO_INDEV and
// REZI1 of each result's object. Ordering by IDWYN follows insertion order.
const QString resultsSql = QStringLiteral(
    "select o.IDDEV, o.IDO_INDEV, o.REZI1, w.DATACZAS, cast(cast(w.DANE1 as numeric(6, 1)) as varchar(9)), "
    "cast(cast(w.DANE2 as numeric(6, 1)) as varchar(9)), w.DANE3, w.DANE4, w.REZI1, w.REZC "
    "from WYNIKI w join OBIEKTY o on o.IDOB = w.IDOB order by w.IDWYN");

// Species 1 and 2 are named in the fixture's table, 3 is not.
QJsonObject fullMeter()
{
    // Four moisture records and two temperature objects. The first object has two readings and the
    // second has none. The first two records share species and sample, so they yield three
    // moisture objects with four results between them.
    return meterImage({{5, "2019-11-27T14:35:08", 12.3, -1.5, 1, 7},
                       {6, "2019-11-27T14:40:10", 11.8, 20.5, 1, 7},
                       {7, "2020-03-01T09:00:00", 6.5, 25.0, 2, 1},
                       {8, "2020-03-01T09:05:00", 7.0, 25.0, 3, 1}},
                      {{3, QStringLiteral("Silo \u00c4")}, {13, QStringLiteral("Dryer")}},
                      {{{1, "2020-01-02T08:00:00", 21.4}, {2, "2020-01-02T08:10:00", -0.5}}, {}});
}

// A 17-byte identity reply: the serial text overlaps the "PPTTC" signature.
const char* const goodIdentity = "50 50 54 54 43 30 30 30 31 32 33 20 31 2E 30 35 0D";

}  // namespace

// The whole path in one run: identification, progress events, the summary counts, and the rows
// written by the database procedures.
TEST_F(DownloadTest, FullMeterIsStoredWithTheProceduresValues)
{
    // attach installs the given images as the emulated meters that the next download finds.
    attach({fullMeter()});
    const meter::DownloadSummary summary = download();

    EXPECT_EQ(summary.outcome, DownloadOutcome::Done);
    EXPECT_EQ(summary.moistureResults, 4);
    // Object 13 has no readings and still counts as a stored object, so there are 2 temperature
    // objects but only 2 results, both from object 3.
    EXPECT_EQ(summary.temperatureObjects, 2);
    EXPECT_EQ(summary.temperatureResults, 2);
    EXPECT_EQ(summary.skipped, 0);
    // only keeps the events that start with one of these prefixes, in the order they happened. The
    // bar climbs in five steps of 20, and dataChanged comes before busy:0 and close.
    EXPECT_THAT(progress.only({"open", "text:", "bar:", "busy:", "answered:", "identified", "dataChanged",
                               "skipped", "close"}),
                ElementsAre("open", "text:Searching", "answered:0", "busy:1", "text:None", "text:Importing",
                            "answered:1", "identified", "bar:20", "bar:40", "bar:60", "bar:80", "bar:100",
                            "dataChanged", "busy:0", "close"));
    EXPECT_EQ(progress.identity.usbSerial, "PP000123");
    EXPECT_EQ(progress.identity.serialText, QStringLiteral("TC000123"));
    EXPECT_EQ(progress.identity.firmware, QStringLiteral("1.05"));
    EXPECT_EQ(progress.identity.deviceName, QStringLiteral("Nivex coffee & cocoa"));

    // Two records of one species and sample share the object the procedure found.
    EXPECT_THAT(rows(objectsSql), ElementsAre("1|1||Arabica||7", "1|2||Robusta||1", "1|3||||1",
                                              "2|3|Silo \u00c4|||0", "2|13|Dryer|||0"));
    // In temperature rows DANE1 is 0.0 and DANE2 holds the reading. In moisture rows DANE1 is
    // moisture and DANE2 temperature. In both, DANE3 is the meter's record number.
    EXPECT_THAT(rows(resultsSql), ElementsAre("1|1|7|2019-11-27T14:35:08|12.3|-1.5|5|0|0|",
                                              "1|1|7|2019-11-27T14:40:10|11.8|20.5|6|0|0|",
                                              "1|2|1|2020-03-01T09:00:00|6.5|25.0|7|0|0|",
                                              "1|3|1|2020-03-01T09:05:00|7.0|25.0|8|0|0|",
                                              "2|3|0|2020-01-02T08:00:00|0.0|21.4|1|0|0|",
                                              "2|3|0|2020-01-02T08:10:00|0.0|-0.5|2|0|0|"));
}

// Keeps row snapshots from a first full download so that the second download can be compared
// against them row for row.
TEST_F(DownloadTest, SecondDownloadOfTheSameMeterAddsNothing)
{
    attach({fullMeter()});
    ASSERT_EQ(download().outcome, DownloadOutcome::Done);
    const std::vector<std::string> objects = rows(objectsSql);
    const std::vector<std::string> results = rows(resultsSql);

    const meter::DownloadSummary again = download();
    EXPECT_EQ(again.outcome, DownloadOutcome::Done);
    // The count still reports 4 moisture results, although no rows were added: it counts records
    // handled, not rows inserted.
    EXPECT_EQ(again.moistureResults, 4);
    EXPECT_EQ(rows(objectsSql), objects);
    EXPECT_EQ(rows(resultsSql), results);
}

// Even with no records, all five bar steps are reported and the view is told to refresh.
TEST_F(DownloadTest, EmptyMeterEndsAtHundredAndRefreshes)
{
    attach({meterImage({})});
    const meter::DownloadSummary summary = download();
    EXPECT_EQ(summary.outcome, DownloadOutcome::Done);
    EXPECT_THAT(progress.only({"bar:", "dataChanged"}),
                ElementsAre("bar:20", "bar:40", "bar:60", "bar:80", "bar:100", "dataChanged"));
    EXPECT_EQ(rowCount("OBIEKTY"), 0);
    EXPECT_EQ(rowCount("WYNIKI"), 0);
}

TEST_F(DownloadTest, SpeciesNamesFollowTheLanguageOfEachDownload)
{
    struct Case {
        int language;
        const char* name;
    };
    // Each language number is paired with the long name the object must carry after a download in
    // that language.
    const Case cases[] = {{0, "Arabica"},
                          {1, "Arabika"},
                          {4, "Ar\u00e1bica"},
                          {5, "\u0410\u0440\u0430\u0431\u0438\u043a\u0430"}};
    attach({meterImage({{5, "2019-11-27T14:35:08", 12.3, -1.5, 1, 7}})});
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        // Deleting the objects first makes each round create the object anew, so its name is the
        // one written by this round's download.
        change(QStringLiteral("delete from OBIEKTY"));
        ASSERT_EQ(download(c.language).outcome, DownloadOutcome::Done);
        EXPECT_THAT(rows(QStringLiteral("select NAZWA_LONG from OBIEKTY")), ElementsAre(c.name));
    }
}

TEST_F(DownloadTest, ObjectWhoseResultsReplyIsALoneStarIsStoredWithoutResults)
{
    // A temperature object with one reading, whose results reply is then replaced through
    // "replies". The object row must still be stored, with no results.
    QJsonObject image = meterImage({}, {{3, QStringLiteral("Silo A")}}, {{{1, "2020-01-02T08:00:00", 21.4}}});
    image[QStringLiteral("replies")] = QJsonObject{{"M03", "2A"}};
    attach({image});
    ASSERT_EQ(download().outcome, DownloadOutcome::Done);
    EXPECT_THAT(rows(objectsSql), ElementsAre("2|3|Silo A|||0"));
    EXPECT_EQ(rowCount("WYNIKI"), 0);
}

TEST_F(DownloadTest, RejectedListingRepliesEndInImportError)
{
    struct Case {
        const char* name;
        QJsonObject replies;
        std::size_t replyLimit;
        // Objects counts both the moisture objects and the temperature object written before the
        // failing reply.
        int objects;  // stored before the error
        int results;
    };
    // Three moisture records, one object with ten readings: 40 + 26 + 90 bytes.
    std::vector<MoistureEntry> moisture = {{1, "2020-03-01T09:00:00", 6.5, 25.0, 2, 1},
                                           {2, "2020-03-01T09:02:00", 6.6, 25.0, 2, 1},
                                           {3, "2020-03-01T09:04:00", 6.7, 25.0, 2, 2}};
    std::vector<TempEntry> readings;
    for (int i = 1; i <= 10; ++i)
        readings.push_back({i, "2020-01-02T08:00:00", 20.0 + i});
    // In the image below, the moisture reply is 40 bytes, the object reply 26 and the results
    // reply 90. A reply limit of 30 cuts the first and a limit of 60 cuts the third. Moisture
    // records 1 and 2 share species 2 and sample 1, and record 3 has sample 2. So an error in the
    // object reply leaves 2 objects and 3 results. An error in the results reply leaves 3 objects,
    // the temperature object included, and still 3 results.
    const Case cases[] = {
        {"moisture reply empty", QJsonObject{{"H", ""}}, meter::MeterLink::defaultReplyLimit, 0, 0},
        {"moisture reply without star", QJsonObject{{"H", "05 00 00 7B 29 64 74 7B 00 F1 FF 02 0E"}},
         meter::MeterLink::defaultReplyLimit, 0, 0},
        {"moisture reply cut short", QJsonObject{}, 30, 0, 0},
        {"object reply without star",
         QJsonObject{{"L", QString(QStringLiteral("03 ") + QStringLiteral("41 ").repeated(24))}},
         meter::MeterLink::defaultReplyLimit, 2, 3},
        {"object reply empty", QJsonObject{{"L", ""}}, meter::MeterLink::defaultReplyLimit, 2, 3},
        {"results reply cut short", QJsonObject{}, 60, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change(QStringLiteral("delete from OBIEKTY"));
        // A fresh recorder per case, so saw and timeOf see only this round's events.
        progress = RecordingProgress();
        QJsonObject image = meterImage(moisture, {{3, QStringLiteral("Silo A")}}, {readings});
        if (!c.replies.isEmpty())
            image[QStringLiteral("replies")] = c.replies;
        attach({image});
        // A fixture field read by download; cases that leave it at the default rely on a broken
        // reply instead.
        replyLimit = c.replyLimit;

        const Ms before = clock.now();
        EXPECT_EQ(download().outcome, DownloadOutcome::ImportError);
        EXPECT_TRUE(progress.saw("text:ImportError"));
        // The error text stays up for exactly kMessagePauseMs of virtual time before the window
        // closes.
        EXPECT_EQ(progress.timeOf("close") - progress.timeOf("text:ImportError"), Ms(meter::kMessagePauseMs));
        EXPECT_GT(progress.timeOf("text:ImportError"), before);
        // Both flags end false, so the window is left neither answered nor busy after an import
        // error.
        EXPECT_FALSE(progress.meterAnswered);
        EXPECT_FALSE(progress.busy);
        EXPECT_FALSE(progress.saw("dataChanged"));
        EXPECT_EQ(progress.events.back(), "close");
        EXPECT_EQ(rowCount("OBIEKTY"), c.objects);
        EXPECT_EQ(rowCount("WYNIKI"), c.results);
    }
}

TEST_F(DownloadTest, IdentityNotAcceptedMeansNoDevice)
{
    struct Case {
        const char* name;
        const char* reply;
    };
    // The first case is goodIdentity without its last byte, and the second differs from it in one
    // byte.
    const Case cases[] = {
        {"sixteen bytes", "50 50 54 54 43 30 30 30 31 32 33 20 31 2E 30 35"},
        {"wrong signature", "50 50 58 54 43 30 30 30 31 32 33 20 31 2E 30 35 0D"},
        {"silent", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = RecordingProgress();
        QJsonObject image = fullMeter();
        image[QStringLiteral("replies")] = QJsonObject{{"I", c.reply}};
        attach({image});

        EXPECT_EQ(download().outcome, DownloadOutcome::NoDevice);
        // The search begins (busy:1, text:None) but never reaches "identified"; NoDevice is shown
        // while busy is still set.
        EXPECT_THAT(progress.only({"text:", "busy:", "answered:", "identified", "close"}),
                    ElementsAre("text:Searching", "answered:0", "busy:1", "text:None", "text:NoDevice",
                                "busy:0", "close"));
        EXPECT_EQ(progress.timeOf("close") - progress.timeOf("text:NoDevice"), Ms(meter::kMessagePauseMs));
        EXPECT_EQ(rowCount("OBIEKTY"), 0);
        // The link stays open for the next download.
        EXPECT_TRUE(link.fconnected);
    }
    // The reply check itself: the good reply passes with the same image.
    progress = RecordingProgress();
    // Running the same image with goodIdentity shows that the cases failed on the identity reply
    // alone.
    QJsonObject image = fullMeter();
    image[QStringLiteral("replies")] = QJsonObject{{"I", goodIdentity}};
    attach({image});
    EXPECT_EQ(download().outcome, DownloadOutcome::Done);
}

TEST_F(DownloadTest, NoMeterAtAllLeavesTheCursorAlone)
{
    // An FTDI chip that is not a meter, and nothing else.
    attach({QJsonObject{{"usbSerial", "A5012345"}}});
    EXPECT_EQ(download().outcome, DownloadOutcome::NoDevice);
    // Unlike an unanswered identity, no busy event is raised at all, and the link is left closed.
    EXPECT_THAT(progress.only({"open", "text:", "busy:", "answered:", "close"}),
                ElementsAre("open", "text:Searching", "answered:0", "text:NoDevice", "close"));
    EXPECT_EQ(progress.timeOf("close") - progress.timeOf("text:NoDevice"), Ms(meter::kMessagePauseMs));
    EXPECT_FALSE(link.fconnected);
}

TEST_F(DownloadTest, RefusedTemperatureObjectEndsWithTheDatabasesMessage)
{
    // The procedure is altered to raise a database exception. The download then throws instead of
    // returning an outcome, and the exception's text must carry the database's message.
    change(QStringLiteral("create exception NX_REFUSED 'object refused by the test'"));
    change(QStringLiteral("alter procedure P_UPDATEOBIEKT_TEMP (IDDEV integer, IDO_INDEV integer, "
                          "NAZWA_DEV varchar(20), NAZWA_LONG varchar(50), OPIS varchar(250), REZI1 integer) "
                          "returns (IDOBJ integer) as begin exception NX_REFUSED; end"));
    attach({fullMeter()});
    try {
        download();
        FAIL() << "the refusal was not passed on";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("object refused by the test"));
    }
    // Even when it throws, the download closes the window and clears busy. It keeps the answered
    // flag and sends neither the refresh nor the last bar step.
    EXPECT_EQ(progress.events.back(), "close");
    EXPECT_FALSE(progress.busy);
    EXPECT_TRUE(progress.meterAnswered);
    EXPECT_FALSE(progress.saw("dataChanged"));
    EXPECT_FALSE(progress.saw("bar:100"));
    // The moisture side was committed before the refusal.
    EXPECT_EQ(rowCount("WYNIKI"), 4);
    // No temperature object survives the refusal.
    EXPECT_EQ(value(QStringLiteral("select count(*) from OBIEKTY where IDDEV = 2")).toInt(), 0);
}

TEST_F(DownloadTest, SkippedRecordsAreUndoneAloneAndReported)
{
    // P_WYNIKI_UI refuses record number 666: its object, just added, must go with it.
    refuseResultNumber(666);
    // Only the "H" and "M03" replies are replaced; the object "Silo A" comes from the image.
    QJsonObject image = meterImage({}, {{3, QStringLiteral("Silo A")}});
    image[QStringLiteral("replies")] = QJsonObject{
        {"H",
         "05 00 00 7B 29 64 74 7B 00 F1 FF 02 0E"  // record 5, species 3, sample 7: stored
         "06 00 00 60 29 64 74 7B 00 F1 FF 02 0E"  // day 0
         "07 00 00 7B 29 00 C8 7B 00 F1 FF 02 0E"  // hour 25
         "08 00 00 7B 29 64 74 7B 00 F1 FF 06 0E"  // species 7: its long name is cut to fit
         "9A 02 00 7B 29 64 74 7B 00 F1 FF 00 12"  // record 666, species 1, sample 9: refused
         "2A"},
        {"M03",
         "01 00 00 22 2A 00 40 D6 00"    // record 1, 2020-01-02 08:00:00, 21.4
         "02 00 00 22 2A 80 47 D6 00"},  // minute 60
    };
    attach({image});

    const meter::DownloadSummary summary = download();
    // Two moisture records are stored (5 and species 7's record 8) and one temperature reading
    // (record 1). Day 0, hour 25, record 666 and minute 60 are skipped. results() adds the skipped
    // ones: 2 + 1 + 4 = 7.
    EXPECT_EQ(summary.outcome, DownloadOutcome::Done);
    EXPECT_EQ(summary.moistureResults, 2);
    EXPECT_EQ(summary.temperatureResults, 1);
    EXPECT_EQ(summary.skipped, 4);
    EXPECT_EQ(summary.results(), 7);
    // They are told after the download: the progress window is not held for them.
    EXPECT_THAT(progress.only({"dataChanged", "close"}), ElementsAre("dataChanged", "close"));
    // The same virtual time for both events shows that no message pause comes between the refresh
    // and the close.
    EXPECT_EQ(progress.timeOf("close"), progress.timeOf("dataChanged"));
    // There is no row for species 1 and sample 9: the object created for record 666 was undone
    // along with it.
    EXPECT_THAT(rows(objectsSql),
                ElementsAre("1|3||||7", "1|7||A name far too long for the object table's fifty c||7",
                            "2|3|Silo A|||0"));
    EXPECT_THAT(rows(QStringLiteral("select DANE3 from WYNIKI order by DANE3")), ElementsAre("1", "5", "8"));
}

TEST_F(DownloadTest, RefusedTemperatureResultIsSkippedAndItsNeighboursStay)
{
    // P_WYNIKI_UI refuses record number 666 only; the readings around it in the same
    // reply must all be stored.
    refuseResultNumber(666);
    QJsonObject image = meterImage({}, {{3, QStringLiteral("Silo A")}});
    image[QStringLiteral("replies")] = QJsonObject{
        {"M03",
         "01 00 00 22 2A 00 40 D6 00"    // record 1, 2020-01-02 08:00:00, 21.4
         "9A 02 00 22 2A 00 41 D6 00"    // record 666: refused
         "03 00 00 22 2A 00 42 D6 00"},  // record 3, 08:16:00
    };
    attach({image});

    const meter::DownloadSummary summary = download();
    EXPECT_EQ(summary.outcome, DownloadOutcome::Done);
    // Records 1 and 3 are stored and 666 alone is skipped, so one refusal does not end the reply.
    EXPECT_EQ(summary.temperatureResults, 2);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_THAT(rows(QStringLiteral("select DANE3 from WYNIKI order by DANE3")), ElementsAre("1", "3"));
}

TEST_F(DownloadTest, RecordsSkippedBeforeAnImportErrorAreStillCounted)
{
    // A moisture record with day 0 is skipped, then the object reply lacks its "*".
    QJsonObject image = meterImage({});
    image[QStringLiteral("replies")] = QJsonObject{
        {"H", "05 00 00 7B 29 64 74 7B 00 F1 FF 02 0E 06 00 00 60 29 64 74 7B 00 F1 FF 02 0E 2A"}, {"L", ""}};
    attach({image});

    // Record 5 is committed and the day 0 record is skipped before the object reply fails. The
    // summary keeps both the skip and the meter's serial.
    const meter::DownloadSummary summary = download();
    EXPECT_EQ(summary.outcome, DownloadOutcome::ImportError);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.meterSerial, QStringLiteral("TC000123"));
    EXPECT_EQ(progress.timeOf("close") - progress.timeOf("text:ImportError"), Ms(meter::kMessagePauseMs));
    EXPECT_EQ(rowCount("WYNIKI"), 1);
}

TEST_F(DownloadTest, ASecondDownloadCannotStartAtAPumpingPoint)
{
    attach({fullMeter()});
    std::vector<DownloadOutcome> nested;
    // onPump runs each time the download pumps the window. A download started from there must be
    // refused while the first one runs.
    progress.onPump = [&] {
        EXPECT_TRUE(meter::downloadRunning());
        nested.push_back(download().outcome);
    };
    EXPECT_EQ(download().outcome, DownloadOutcome::Done);
    ASSERT_FALSE(nested.empty());
    for (DownloadOutcome o : nested)
        EXPECT_EQ(o, DownloadOutcome::AlreadyRunning);
    // A single "open" shows that the refused nested calls never opened a window of their own.
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "open"), 1);
    EXPECT_FALSE(meter::downloadRunning());
    // The six rows are just those of fullMeter, so the nested calls stored nothing.
    EXPECT_EQ(rowCount("WYNIKI"), 6);
}

namespace {

// Every look at the time costs a millisecond, so storing takes time as it would for real.
class TickingClock final : public Clock {
public:
    // Each call moves the clock forward by 1 ms, so code that checks the time while storing sees
    // time pass. now_ is mutable because now() is const.
    Ms now() const override { return now_ += Ms(1); }
    // Sleeping only moves the virtual time forward and never blocks.
    void sleep(Ms duration) override { now_ += duration; }
    // A fixed wall time keeps wall-clock values the same from run to run.
    QDateTime wallNow() const override { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); }

private:
    mutable Ms now_{0};
};

}  // namespace

TEST_F(DownloadTest, StoringPumpsTheWindowWithNoTransactionOpen)
{
    TickingClock ticking;
    // Installs the ticking clock for the rest of this test through the ScopedClock object.
    const ScopedClock useTicking(ticking);
    std::vector<MoistureEntry> moisture;
    for (int i = 0; i < 450; ++i)
        moisture.push_back({i + 1, "2020-03-01T09:00:00", 6.5, 25.0, 1 + i % 2, i % 100});
    attach({meterImage(moisture)});

    int pumpsWhileStoring = 0;
    progress.onPump = [&] {
        // Storing runs between bar:40 and bar:60. Counting only those pumps shows that storing
        // gives way to the window at least three times.
        if (progress.saw("bar:40") && !progress.saw("bar:60")) {
            ++pumpsWhileStoring;
            // A command the user starts now stores its own change at once.
            db.writeLanguage(db.readLanguage());
        }
    };
    ASSERT_EQ(download().outcome, DownloadOutcome::Done);
    EXPECT_GE(pumpsWhileStoring, 3);
    EXPECT_EQ(rowCount("WYNIKI"), 450);
}

TEST_F(DownloadTest, AStopRequestEndsTheDownloadWhereverItWaits)
{
    // A meter that takes 13 s to send its moisture reply.
    std::vector<MoistureEntry> moisture;
    // 100 records at 100 bytes a second: about 13 s for the moisture reply.
    for (int i = 0; i < 100; ++i)
        moisture.push_back({i + 1, "2020-03-01T09:00:00", 6.5, 25.0, 1, i});
    QJsonObject slow = meterImage(moisture);
    slow[QStringLiteral("bytesPerSecond")] = 100;
    struct Case {
        const char* name;
        QJsonObject image;
        const char* after;  // the stop is asked for 500 ms after this event
    };
    const Case cases[] = {
        {"looking for a meter a second time", QJsonObject{{"usbSerial", "A5000001"}}, "open"},
        {"while a long reply arrives", slow, "bar:20"},
        {"while \"Device not connected\" is shown", QJsonObject{{"usbSerial", "A5000001"}}, "text:NoDevice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = RecordingProgress();
        attach({c.image});
        const std::string after = c.after;
        // after is copied into a local string that lives through the download, so the lambda,
        // which captures it by reference, reads valid data each time it is polled.
        progress.stopAsked = [&] {
            return progress.saw(after) && clock.now() >= progress.timeOf(after) + Ms(500);
        };
        EXPECT_EQ(download().outcome, DownloadOutcome::Stopped);
        ASSERT_TRUE(progress.saw("close"));
        // The close must follow the stop within one poll period of the moment it was asked for:
        // the 500 ms after the event plus pollPeriod.
        EXPECT_LE(progress.timeOf("close") - progress.timeOf(after), Ms(500) + meter::MeterLink::pollPeriod);
        EXPECT_FALSE(progress.busy);
        EXPECT_FALSE(progress.saw("dataChanged"));
        EXPECT_EQ(rowCount("WYNIKI"), 0);
    }
}

TEST_F(DownloadTest, StoppedWhileStoringKeepsWhatWasCommittedAndTheNextDownloadStoresTheRest)
{
    TickingClock ticking;
    const ScopedClock useTicking(ticking);
    std::vector<MoistureEntry> moisture;
    for (int i = 0; i < 450; ++i)
        moisture.push_back({i + 1, "2020-03-01T09:00:00", 6.5, 25.0, 1 + i % 2, i % 100});
    attach({meterImage(moisture, {{3, QStringLiteral("Silo A")}}, {{{1, "2020-01-02T08:00:00", 21.4}}})});

    // Asks for the stop once storing has begun and pumped more than five times, so part of the 450
    // records is committed and part is not.
    progress.stopAsked = [&] { return progress.saw("bar:40") && progress.pumps > 5; };
    EXPECT_EQ(download().outcome, DownloadOutcome::Stopped);
    EXPECT_FALSE(progress.saw("bar:60"));
    EXPECT_FALSE(progress.saw("dataChanged"));
    EXPECT_EQ(progress.events.back(), "close");
    const int kept = rowCount("WYNIKI");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 450);
    // Nothing is left open: a change of the user's commits on its own.
    db.writeLanguage(3);
    EXPECT_EQ(db.readLanguage(), 3);

    progress = RecordingProgress();
    EXPECT_EQ(download().outcome, DownloadOutcome::Done);
    // 451 is the 450 moisture results plus the one temperature reading. The duplicate query shows
    // that the second run added only what the first had not stored.
    EXPECT_EQ(rowCount("WYNIKI"), 451);
    EXPECT_EQ(value(QStringLiteral("select count(*) from (select IDOB, DATACZAS, DANE3 from WYNIKI "
                                   "group by IDOB, DATACZAS, DANE3 having count(*) > 1)"))
                  .toInt(),
              0);
}

TEST_F(DownloadTest, MeterTimesAreStoredAsTheyStandEvenWhereLocalClocksSkipAnHour)
{
    // The meter's clock knows no zone: 02:30 on the morning the clocks go forward in
    // Warsaw does not exist there locally, yet it is what the meter wrote.
    const QByteArray oldZone = qgetenv("TZ");
    // The zone is changed only for the download and the read-back. It is restored before the
    // checks, so it is back whatever they find.
    qputenv("TZ", "Europe/Warsaw");
    QJsonObject image = meterImage({});
    image[QStringLiteral("replies")] = QJsonObject{{"H", "09 00 00 7D 36 C0 13 7B 00 F1 FF 02 0E 2A"}};
    attach({image});
    const meter::DownloadSummary summary = download();
    const std::vector<std::string> stored = rows(QStringLiteral(
        "select extract(hour from DATACZAS) || ':' || extract(minute from DATACZAS) from WYNIKI"));
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    EXPECT_EQ(summary.skipped, 0);
    EXPECT_THAT(stored, ElementsAre("2:30"));
}
