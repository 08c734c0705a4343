/*
 * Runs a meter download through session::Program, passing its progress calls to a DownloadView and
 * its meter events out as signals. run refuses to start while meter::downloadRunning reports a
 * download. cancel only sets a mark on a running download. stopRequested reports that mark or a
 * termination signal.
 */
#include "app/download_session.h"

#include "session/program.h"
#include "session/termination.h"
#include "store/database.h"
#include "usb/tftdichip.h"

#include <QCoreApplication>

namespace nx::app {

DownloadSession::DownloadSession(session::Program& program, usb::tftdichip& link, DownloadView& view,
                                 QObject* parent)
    : QObject(parent), program_(program), link_(link), view_(view)
{
}

session::DownloadResult DownloadSession::run()
{
    if (running()) {
        session::DownloadResult none;
        // A refused run returns a result whose outcome says a download is already running.
        none.summary.outcome = meter::DownloadOutcome::AlreadyRunning;
        return none;
    }
    cancelled_ = false;
    session::DownloadResult result = program_.download(link_, *this);
    // After a cancelled download, the link is closed if it is still connected.
    if (cancelled_ && link_.fconnected)
        link_.closeDevice();
    return result;
}

bool DownloadSession::running() { return meter::downloadRunning(); }

void DownloadSession::cancel()
{
    if (running())
        cancelled_ = true;
}

void DownloadSession::openProgress() { view_.openProgress(); }

void DownloadSession::showText(meter::ProgressText text) { view_.showText(text); }

void DownloadSession::setBar(int position) { view_.setBar(position); }

void DownloadSession::setMeterAnswered(bool answered) { emit meterAnswered(answered); }

void DownloadSession::meterIdentified(const meter::MeterIdentity& meter) { emit meterFound(meter); }

void DownloadSession::setBusy(bool busy) { view_.setBusy(busy); }

// Handles pending events, such as a Cancel click, while the download holds this thread.
void DownloadSession::pumpEvents() { QCoreApplication::processEvents(); }

bool DownloadSession::stopRequested() const { return cancelled_ || session::terminationSignal() != 0; }

void DownloadSession::dataChanged()
{
    // Both devices may have new objects and results; each view reloads the one it shows.
    store::DataNotifier& notifier = program_.database()->notifier();
    notifier.announceDeviceData(store::kMoistureDevice);
    notifier.announceDeviceData(store::kTemperatureDevice);
}

void DownloadSession::closeProgress() { view_.closeProgress(); }

}  // namespace nx::app
