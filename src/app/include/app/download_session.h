#pragma once

// START: one download from the meter, shown in a passive progress view, with the meter's
// news handed to whoever listens and the stored data announced on the database's
// notifier. No widgets here.

#include "meter/download.h"
#include "session/download_status.h"

#include <QObject>
#include <QString>

namespace nx::session {
class Program;
}
namespace nx::usb {
class tftdichip;
}

namespace nx::app {

// The progress window as the download sees it: it shows what it is told, nothing more.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    // "Searching", the bar at 0, the window up.
    virtual void openProgress() = 0;
    virtual void showText(meter::ProgressText text) = 0;
    virtual void setBar(int position) = 0;
    // The hourglass for the whole program.
    virtual void setBusy(bool busy) = 0;
    virtual void closeProgress() = 0;
};

class DownloadSession final : public QObject, private meter::DownloadProgress {
    Q_OBJECT
public:
    DownloadSession(session::Program& program, usb::tftdichip& link, DownloadView& view,
                    QObject* parent = nullptr);

    // Runs one download; AlreadyRunning at once while one is under way. The window's
    // events run at every wait and pumping point, the exchange's waits included.
    session::DownloadResult run();
    static bool running();
    // Ends the download under way at its next wait or pumping point: what was stored
    // stays, and the link is closed, so that the meter's unread rest goes with it.
    void cancel();

signals:
    // A meter answered the identity command (true), or none has (false).
    void meterAnswered(bool answered);
    // Its chip, serial number, firmware and the device name to show.
    void meterFound(const meter::MeterIdentity& meter);

private:
    void openProgress() override;
    void showText(meter::ProgressText text) override;
    void setBar(int position) override;
    void setMeterAnswered(bool answered) override;
    void meterIdentified(const meter::MeterIdentity& meter) override;
    void setBusy(bool busy) override;
    void pumpEvents() override;
    bool stopRequested() const override;
    void dataChanged() override;
    void closeProgress() override;

    session::Program& program_;
    usb::tftdichip& link_;
    DownloadView& view_;
    bool cancelled_ = false;
};

}  // namespace nx::app
