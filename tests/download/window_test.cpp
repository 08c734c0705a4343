// START in the real main window, offscreen, against a copy of the program folder and
// emulated meters, in virtual time.

#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/measurement_views.h"
#include "app/progres_form.h"
#include "base/clock.h"
#include "base/exception.h"
#include "lang/language_manager.h"
#include "meter/download.h"
#include "meter/meter_link.h"
#include "store/database.h"
#include "support/find_child.h"
#include "support/program_copy.h"
#include "support/qt_environment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

#include <memory>

using namespace nx;
using nx::app::TMainUniNXFormCF;

namespace {

using nx::test::child;

// Initialized at static-initialization time, before any test or fixture runs, so whatever
// useQt<QApplication> prepares is in place by the time StartButton builds its window.
const bool qt = nx::test::useQt<QApplication>();

// Two moisture records and one temperature object holding one reading: a full download of this
// image stores three results, the 3 the tests below expect, and a download stopped before the
// temperature reading leaves two.
const char* const meterJson = R"({
    "usbSerial": "PP004711",
    "identity": {"serialText": "TC004711", "firmware": "1.05"},
    "moisture": [
        {"record": 1, "time": "2026-09-01T08:10:00", "moisture": 11.2, "temperature": 22.0, "species": 1, "sample": 3},
        {"record": 2, "time": "2026-09-01T08:12:00", "moisture": 11.4, "temperature": 22.2, "species": 2, "sample": 4}
    ],
    "temperatureObjects": [{"number": 1, "name": "Silo A", "records": [
        {"record": 1, "time": "2026-09-02T08:00:00", "temperature": 19.5}]}]
})";

// Each test gets its own copy of the program folder, a virtual clock made current for the whole
// test, and a shown main window on that folder. Members are built in declaration order, so the
// clock is installed before the window exists; the window itself is built in the constructor body,
// after every member.
class StartButton : public ::testing::Test {
protected:
    StartButton()
    {
        // The window is given the copied folder and the copy's Velmar.cfp.
        window = std::make_unique<TMainUniNXFormCF>(dir.folder(), dir.filePath(QStringLiteral("Velmar.cfp")));
        // Shown, so the visibility, size and centring checks in the tests have a real window
        // geometry to compare against.
        window->show();
    }
    ~StartButton() override
    {
        // The window goes before the emulated-meter variable is cleared; the clock and the folder
        // copy, destroyed only after this body, outlive it.
        window.reset();
        // The variable is process-wide; clearing it keeps the next test from finding this test's
        // image.
        qunsetenv("NIVEX_EMULATED_METERS");
    }

    void attach(const QJsonObject& image)
    {
        // Each call rewrites the same meter.json, so a later attach changes what the next START
        // finds; the variable points the emulated backend at that file.
        dir.writeFile(QStringLiteral("meter.json"), QJsonDocument(image).toJson());
        qputenv("NIVEX_EMULATED_METERS", dir.filePath(QStringLiteral("meter.json")).toLocal8Bit());
    }
    static QJsonObject meter(const QJsonObject& replies = {})
    {
        // A fresh copy of meterJson on each call; a non-empty replies object goes under "replies",
        // whose commands then answer with the given bytes instead of the generated ones, and an
        // empty string leaves that command silent.
        QJsonObject image = QJsonDocument::fromJson(meterJson).object();
        if (!replies.isEmpty())
            image[QStringLiteral("replies")] = replies;
        return image;
    }
    int results()
    {
        QSqlQuery q(window->database()->connection());
        // Counts through the window's own connection, so it sees what the window stored; a failed
        // query or missing row gives -1, so a broken query never passes as a count of 0.
        return q.exec(QStringLiteral("select count(*) from WYNIKI")) && q.next() ? q.value(0).toInt() : -1;
    }
    void expectMeterTexts(const char* nazwa, const char* sn, const char* fv)
    {
        EXPECT_EQ(child<QLabel>(window.get(), "LabNazwa")->text(), QString::fromUtf8(nazwa));
        EXPECT_EQ(child<QLabel>(window.get(), "LabSN")->text(), QString::fromUtf8(sn));
        EXPECT_EQ(child<QLabel>(window.get(), "LabFV")->text(), QString::fromUtf8(fv));
    }
    // The download is over: window closed, cursor back, START usable again.
    void expectAllClear()
    {
        EXPECT_FALSE(progresForm()->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(startButton()->isEnabled());
        EXPECT_FALSE(meter::downloadRunning());
    }
    // Each of these helpers looks its child up by object name on every call rather than keeping a
    // pointer.
    QPushButton* startButton() const { return child<QPushButton>(window.get(), "ButtonConnect"); }
    app::TProgresForm* progresForm() const { return child<app::TProgresForm>(window.get(), "ProgresForm"); }
    QLabel* progressLabel(const char* name) const { return child<QLabel>(progresForm(), name); }
    // The bar keeps its value after the progress form hides, so tests read it both mid-download
    // (0) and after the download (100).
    int bar() const { return child<QProgressBar>(progresForm(), "ProgressBar1")->value(); }

    // Built first among the members, so the window opens on files already copied.
    nx::test::ProgramCopy dir{nx::test::kProgramFiles};
    // Made current by useClock for the fixture's lifetime, so the window's timers and the emulated
    // line run in virtual time.
    VirtualClock clock;
    ScopedClock useClock{clock};
    std::unique_ptr<TMainUniNXFormCF> window;
};

}  // namespace

// A successful download, checked mid-download from inside the event loop and again after it ends.
TEST_F(StartButton, DownloadFillsTheGridsAndTheMeterTextsStay)
{
    ASSERT_NE(window->database(), nullptr);
    ASSERT_TRUE(startButton()->isEnabled());
    QTimer* timer = child<QTimer>(window.get(), "Timer1");
    ASSERT_TRUE(timer->isActive());
    // Timer1 runs from construction; the test later calls its slot directly instead of advancing
    // virtual time to a tick.
    EXPECT_EQ(timer->interval(), 3000);
    attach(meter());

    // At the first pumping point: the progress window is up, START is off, a second press
    // starts nothing and the window does not close.
    bool checked = false;
    // Queued with a zero timeout, this can run only when ButtonConnectClick pumps events, so
    // checked being true afterwards shows the download turns the event loop while it runs.
    QTimer::singleShot(0, window.get(), [&] {
        checked = true;
        app::TProgresForm* form = progresForm();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(progressLabel("LabSearch")->isVisible());
        EXPECT_EQ(progressLabel("LabSearch")->text(), QStringLiteral("Searching"));
        EXPECT_EQ(bar(), 0);
        EXPECT_EQ(form->size(), QSize(413, 108));
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(form->isModal());
        EXPECT_EQ(progressLabel("LabSearch")->font().pixelSize(), 19);
        // Centred to the pixel: odd sizes round.
        EXPECT_LE((form->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2);
        EXPECT_FALSE(startButton()->isEnabled());
        // A second press from inside the running download; the later results() of 3 shows it added
        // nothing.
        window->ButtonConnectClick();
        // Closing now would free the link under the download.
        EXPECT_FALSE(window->close());
    });
    // Returns only once the download is over, so every check after it sees the finished state.
    window->ButtonConnectClick();
    EXPECT_TRUE(checked);
    expectAllClear();
    EXPECT_TRUE(window->FlagaJest);
    EXPECT_EQ(bar(), 100);
    EXPECT_EQ(results(), 3);
    EXPECT_EQ(window->views()->objects().rowCount(), 2);
    expectMeterTexts("Nivex coffee & cocoa", "TC004711", "1.05");
    EXPECT_EQ(window->USBPortSerial, "PP004711");
    EXPECT_EQ(window->DevFirmWare, "1.05");

    // The tick slot called directly: after a successful download it leaves the meter texts as they
    // are.
    window->Timer1Timer();
    expectMeterTexts("Nivex coffee & cocoa", "TC004711", "1.05");

    // A second press adds nothing.
    window->ButtonConnectClick();
    EXPECT_EQ(results(), 3);
}

TEST_F(StartButton, TimerBlanksTheTextsAfterAFailedDownload)
{
    // The empty L reply leaves the temperature object list silent, so the download fails after the
    // moisture records are stored: two results and the error label.
    attach(meter(QJsonObject{{"L", ""}}));
    window->ButtonConnectClick();
    expectAllClear();
    EXPECT_FALSE(window->FlagaJest);
    // isVisibleTo, since the progress form itself is hidden by now; this asks whether the label
    // would show inside it.
    EXPECT_TRUE(progressLabel("LabError")->isVisibleTo(progresForm()));
    // Until the next tick the meter's texts stay.
    expectMeterTexts("Nivex coffee & cocoa", "TC004711", "1.05");
    EXPECT_EQ(results(), 2);
    window->Timer1Timer();
    // After a failed download the tick sets each of the three labels to a single space.
    expectMeterTexts(" ", " ", " ");
}

TEST_F(StartButton, RefusedTemperatureObjectRestoresEverythingBeforeTheErrorIsShown)
{
    {
        // Committed in its own transaction before any download, so the procedure is gone for the
        // whole download that follows.
        QSqlDatabase c = window->database()->connection();
        ASSERT_TRUE(c.transaction());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("drop procedure P_UPDATEOBIEKT_TEMP")));
        ASSERT_TRUE(c.commit());
    }
    attach(meter());
    // Storing the temperature object fails and the Exception escapes ButtonConnectClick; the
    // checks after it show the progress form, cursor, START and download flag restored and the two
    // moisture records kept.
    EXPECT_THROW(window->ButtonConnectClick(), Exception);
    expectAllClear();
    EXPECT_TRUE(window->FlagaJest);
    EXPECT_EQ(results(), 2);
}

TEST_F(StartButton, NoMeterEndsWithDeviceNotConnected)
{
    // A chip whose serial does not begin with PP is listed by the backend but is not taken as a
    // meter, so nothing is stored.
    attach(QJsonObject{{"usbSerial", "A5000001"}});
    window->ButtonConnectClick();
    EXPECT_TRUE(progressLabel("LabNodevice")->isVisibleTo(progresForm()));
    EXPECT_EQ(progressLabel("LabNodevice")->text(), QStringLiteral("Device not connected"));
    expectAllClear();
    EXPECT_FALSE(window->FlagaJest);
    EXPECT_EQ(results(), 0);
}

TEST_F(StartButton, TheStatusLineTellsWhatEachDownloadDidUntilTheNext)
{
    QLabel* status = child<QLabel>(window.get(), "LabStatus");
    // Empty before the first download.
    EXPECT_EQ(status->text(), QString());
    struct Case {
        const char* name;
        QJsonObject image;
        const char* status;
    };
    // Record 5 of species 3 as it should be, then the same with day 0.
    const QJsonObject skipping = meter(QJsonObject{
        {"H", "05 00 00 7B 29 64 74 7B 00 F1 FF 02 0E 06 00 00 60 29 64 74 7B 00 F1 FF 02 0E 2A"}});
    // The cases run in order on one window and database: the second finds the first's three
    // results already stored, hence 0 new, and the third's replaced moisture reply brings one new
    // record and one skipped.
    const Case cases[] = {
        {"first download", meter(), "Downloaded 3 results from meter TC004711: 3 new"},
        {"the same again", meter(), "Downloaded 3 results from meter TC004711: 0 new"},
        {"a bad record, no hold for it", skipping,
         "Downloaded 3 results from meter TC004711: 1 new, 1 records skipped"},
        {"no meter: what to do on a line of its own", QJsonObject{{"usbSerial", "A5000001"}},
         "Device not connected\nAn FTDI device is attached, but it is not a Nivex meter: its serial number "
         "A5000001 does not begin with PP. Plug in the meter and switch it on"},
        {"no FTDI device at all", QJsonObject{}, "Device not connected"},
        {"import error", meter(QJsonObject{{"L", ""}}), "Import error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.image);
        window->ButtonConnectClick();
        expectAllClear();
        EXPECT_EQ(status->text().toStdString(), c.status);
        // The status line stays while the window is used.
        window->ReloadObjects(QString());
        EXPECT_EQ(status->text().toStdString(), c.status);
    }
    // It follows the language.
    ASSERT_TRUE(window->languages().switchToCode(QStringLiteral("pl")));
    EXPECT_EQ(status->text(), QStringLiteral("Błąd importu"));
}

TEST_F(StartButton, ATricklingMeterLeavesTheWindowAliveAndCancelEndsTheDownload)
{
    // One byte every 0.9 s: the moisture reply takes 23 s, each temperature reply 7 s.
    QJsonObject trickling = meter();
    // The gap applies to every reply of this image, not only the moisture one.
    trickling[QStringLiteral("byteGapMs")] = 900;
    attach(trickling);

    // The window's event loop, as the user would feel it: when it turned, in the meter's
    // time, and whether the window painted meanwhile.
    std::vector<std::chrono::milliseconds> turns;
    int paints = 0;
    // Counts paint events reaching the window; returning false lets every event through to it.
    struct PaintCounter final : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter(paints);
    window->installEventFilter(&counter);
    // A zero-interval timer fires on each turn of the event loop the download allows; each firing
    // records the virtual time and asks for a repaint, so turns holds the gaps the user would feel
    // and paints whether the window redrew.
    QTimer loop;
    loop.setInterval(0);
    bool cancelled = false;
    QObject::connect(&loop, &QTimer::timeout, [&] {
        turns.push_back(clock.now());
        window->update();
        // The temperature object's readings are on their way: the user has had enough.
        if (!cancelled && bar() == 80 && clock.now() - turns.front() > std::chrono::seconds(60)) {
            cancelled = true;
            QTest::mouseClick(progresForm()->cancelButton(), Qt::LeftButton);
        }
    });
    loop.start();
    window->ButtonConnectClick();
    loop.stop();

    // The click happened once, so the download lasted long enough to reach the temperature
    // readings.
    ASSERT_TRUE(cancelled);
    expectAllClear();
    EXPECT_EQ(child<QLabel>(window.get(), "LabStatus")->text(),
              QStringLiteral("Download cancelled. 2 new results from meter TC004711 were stored"));
    // The two moisture records were stored before the cancel; only the temperature reading is
    // missing.
    EXPECT_EQ(results(), 2) << "what was stored stays";
    EXPECT_FALSE(window->FtdiRS->fconnected) << "the link is closed";
    EXPECT_TRUE(progresForm()->cancelButton()->text() == QStringLiteral("Cancel"));
    // Never longer than the link's settling pause without the window's events.
    std::chrono::milliseconds longest{0};
    for (std::size_t i = 1; i < turns.size(); ++i)
        longest = std::max(longest, turns[i] - turns[i - 1]);
    // The largest gap between two recorded turns, in virtual time.
    EXPECT_LE(longest, meter::MeterLink::settleDelay);
    // Over 60 s of meter time passed with more than 100 paints, so the bound above held across a
    // long download.
    EXPECT_GT(turns.back() - turns.front(), std::chrono::seconds(60));
    EXPECT_GT(paints, 100);

    // The next download starts afresh and brings the rest.
    trickling.remove(QStringLiteral("byteGapMs"));
    // The same image without the gap; the third result, the temperature reading, arrives now.
    attach(trickling);
    window->ButtonConnectClick();
    EXPECT_EQ(results(), 3);
}

TEST_F(StartButton, DeletedRecordsStayDeletedAcrossDownloadsUntilRestored)
{
    // Records 1 and 2 share species 1 and sample 3, record 3 alone has species 2 and sample 4, and
    // with the temperature reading that makes four results.
    const QJsonObject image = QJsonDocument::fromJson(R"({
        "usbSerial": "PP004711",
        "identity": {"serialText": "TC004711", "firmware": "1.05"},
        "moisture": [
            {"record": 1, "time": "2026-09-01T08:10:00", "moisture": 11.2, "temperature": 22.0, "species": 1, "sample": 3},
            {"record": 2, "time": "2026-09-01T08:12:00", "moisture": 11.4, "temperature": 22.2, "species": 1, "sample": 3},
            {"record": 3, "time": "2026-09-01T08:14:00", "moisture": 11.6, "temperature": 22.4, "species": 2, "sample": 4}
        ],
        "temperatureObjects": [{"number": 1, "name": "Silo A", "records": [
            {"record": 1, "time": "2026-09-02T08:00:00", "temperature": 19.5}]}]
    })")
                                  .object();
    attach(image);
    window->ButtonConnectClick();
    ASSERT_EQ(results(), 4);
    app::MeasurementViews& views = *window->views();
    app::TPytForm confirmation;
    // Only the middle slot gets a form; the test answers it with confirm() before each delete.
    window->setForms({nullptr, &confirmation, nullptr});
    // Queues an accept for the next event-loop turn, which comes while the delete action is
    // running; accepting directly here would come before the action uses the form.
    const auto confirm = [&] { QTimer::singleShot(0, [&] { confirmation.accept(); }); };

    // The first result of the first sample goes; then the second sample whole.
    ASSERT_EQ(views.objects().value(0, QStringLiteral("REZI1")).toInt(), 3);
    // One marked result deleted, then the whole second sample, which holds only record 3: 4 - 1 -
    // 1 leaves 2.
    views.toggleResultMark(0);
    confirm();
    window->actDelRekordExecute();
    views.setCurrentObjectRow(1);
    confirm();
    window->actDelObjectExecute();
    ASSERT_EQ(results(), 2);

    // The meter still holds all four; the download reports 4 results and 0 new, so the deleted
    // ones are remembered rather than re-added.
    window->ButtonConnectClick();
    EXPECT_EQ(results(), 2) << "the deleted records did not come back";
    EXPECT_EQ(views.objects().rowCount(), 1);
    EXPECT_EQ(child<QLabel>(window.get(), "LabStatus")->text(),
              QStringLiteral("Downloaded 4 results from meter TC004711: 0 new"));

    // After restoring, the next download stores all four again and the second sample's row is
    // back.
    window->actRestoreDeletedExecute();
    window->ButtonConnectClick();
    EXPECT_EQ(results(), 4) << "restored, the next download brings everything back";
    EXPECT_EQ(views.objects().rowCount(), 2);
}
