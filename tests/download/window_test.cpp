// START in the real main window, offscreen, against a copy of the program folder and
// emulated meters, in virtual time.

#include "app/main_form.h"
#include "app/measurement_views.h"
#include "app/progres_form.h"
#include "base/clock.h"
#include "base/exception.h"
#include "meter/download.h"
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

#include <gtest/gtest.h>

#include <memory>

using namespace nx;
using nx::app::TMainUniNXFormCF;

namespace {

using nx::test::child;

const bool qt = nx::test::useQt<QApplication>();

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

class StartButton : public ::testing::Test {
protected:
    StartButton()
    {
        window = std::make_unique<TMainUniNXFormCF>(dir.folder(), dir.filePath(QStringLiteral("Velmar.cfp")));
        window->show();
    }
    ~StartButton() override
    {
        window.reset();
        qunsetenv("NIVEX_EMULATED_METERS");
    }

    void attach(const QJsonObject& image)
    {
        dir.writeFile(QStringLiteral("meter.json"), QJsonDocument(image).toJson());
        qputenv("NIVEX_EMULATED_METERS", dir.filePath(QStringLiteral("meter.json")).toLocal8Bit());
    }
    static QJsonObject meter(const QJsonObject& replies = {})
    {
        QJsonObject image = QJsonDocument::fromJson(meterJson).object();
        if (!replies.isEmpty())
            image[QStringLiteral("replies")] = replies;
        return image;
    }
    int results()
    {
        QSqlQuery q(window->database()->connection());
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
    QPushButton* startButton() const { return child<QPushButton>(window.get(), "ButtonConnect"); }
    app::TProgresForm* progresForm() const { return child<app::TProgresForm>(window.get(), "ProgresForm"); }
    QLabel* progressLabel(const char* name) const { return child<QLabel>(progresForm(), name); }
    int bar() const { return child<QProgressBar>(progresForm(), "ProgressBar1")->value(); }

    nx::test::ProgramCopy dir{nx::test::kProgramFiles};
    VirtualClock clock;
    ScopedClock useClock{clock};
    std::unique_ptr<TMainUniNXFormCF> window;
};

}  // namespace

TEST_F(StartButton, DownloadFillsTheGridsAndTheMeterTextsStay)
{
    ASSERT_NE(window->database(), nullptr);
    ASSERT_TRUE(startButton()->isEnabled());
    QTimer* timer = child<QTimer>(window.get(), "Timer1");
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    attach(meter());

    // At the first pumping point: the progress window is up, START is off, a second press
    // starts nothing and the window does not close.
    bool checked = false;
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
        window->ButtonConnectClick();
        // Closing now would free the link under the download.
        EXPECT_FALSE(window->close());
    });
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

    window->Timer1Timer();
    expectMeterTexts("Nivex coffee & cocoa", "TC004711", "1.05");

    // A second press adds nothing.
    window->ButtonConnectClick();
    EXPECT_EQ(results(), 3);
}

TEST_F(StartButton, TimerBlanksTheTextsAfterAFailedDownload)
{
    attach(meter(QJsonObject{{"L", ""}}));
    window->ButtonConnectClick();
    expectAllClear();
    EXPECT_FALSE(window->FlagaJest);
    EXPECT_TRUE(progressLabel("LabError")->isVisibleTo(progresForm()));
    // Until the next tick the meter's texts stay.
    expectMeterTexts("Nivex coffee & cocoa", "TC004711", "1.05");
    EXPECT_EQ(results(), 2);
    window->Timer1Timer();
    expectMeterTexts(" ", " ", " ");
}

TEST_F(StartButton, RefusedTemperatureObjectRestoresEverythingBeforeTheErrorIsShown)
{
    {
        QSqlDatabase c = window->database()->connection();
        ASSERT_TRUE(c.transaction());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("drop procedure P_UPDATEOBIEKT_TEMP")));
        ASSERT_TRUE(c.commit());
    }
    attach(meter());
    EXPECT_THROW(window->ButtonConnectClick(), Exception);
    expectAllClear();
    EXPECT_TRUE(window->FlagaJest);
    EXPECT_EQ(results(), 2);
}

TEST_F(StartButton, NoMeterEndsWithDeviceNotConnected)
{
    attach(QJsonObject{{"usbSerial", "A5000001"}});
    window->ButtonConnectClick();
    EXPECT_TRUE(progressLabel("LabNodevice")->isVisibleTo(progresForm()));
    EXPECT_EQ(progressLabel("LabNodevice")->text(), QStringLiteral("Device not connected"));
    expectAllClear();
    EXPECT_FALSE(window->FlagaJest);
    EXPECT_EQ(results(), 0);
}

TEST_F(StartButton, SkippedRecordsAreToldBeforeTheWindowCloses)
{
    // Record 5 as it should be, then the same with day 0.
    attach(meter(QJsonObject{
        {"H", "05 00 00 7B 29 64 74 7B 00 F1 FF 02 0E 06 00 00 60 29 64 74 7B 00 F1 FF 02 0E 2A"}}));
    window->ButtonConnectClick();
    expectAllClear();
    EXPECT_TRUE(progressLabel("LabSkipped")->isVisibleTo(progresForm()));
    EXPECT_EQ(progressLabel("LabSkipped")->text(),
              QStringLiteral("1 records could not be read and were skipped"));
    EXPECT_EQ(results(), 2);
}
