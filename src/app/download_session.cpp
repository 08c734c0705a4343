#include "app/download_session.h"

#include "base/clock.h"
#include "lang/runtime_texts.h"
#include "session/program.h"
#include "session/termination.h"
#include "store/database.h"

#include <QCoreApplication>

namespace nx::app {

namespace {

// How often a pause looks whether the program was asked to end.
constexpr Clock::Ms kPauseStep{50};

}  // namespace

DownloadSession::DownloadSession(session::Program& program, usb::tftdichip& link, DownloadView& view,
                                 QObject* parent)
    : QObject(parent), program_(program), link_(link), view_(view)
{
}

meter::DownloadSummary DownloadSession::run() { return program_.download(link_, *this); }

bool DownloadSession::running() { return meter::downloadRunning(); }

void DownloadSession::openProgress() { view_.openProgress(); }

void DownloadSession::showText(meter::ProgressText text) { view_.showText(text); }

void DownloadSession::setBar(int position) { view_.setBar(position); }

void DownloadSession::setMeterAnswered(bool answered) { emit meterAnswered(answered); }

void DownloadSession::meterIdentified(const meter::MeterIdentity& meter) { emit meterFound(meter); }

void DownloadSession::setBusy(bool busy) { view_.setBusy(busy); }

void DownloadSession::pumpEvents() { QCoreApplication::processEvents(); }

bool DownloadSession::stopRequested() const { return session::terminationSignal() != 0; }

void DownloadSession::reportSkipped(int count)
{
    view_.showMessage(lang::runtimeText(lang::RuntimeText::SkippedRecords).arg(count));
    pumpEvents();
    pauseUnless(Clock::Ms(meter::kMessagePauseMs), kPauseStep, [this] { return stopRequested(); });
}

void DownloadSession::dataChanged()
{
    // Both devices may have new objects and results; each view reloads the one it shows.
    store::DataNotifier& notifier = program_.database()->notifier();
    notifier.announceDeviceData(store::kMoistureDevice);
    notifier.announceDeviceData(store::kTemperatureDevice);
}

void DownloadSession::closeProgress() { view_.closeProgress(); }

}  // namespace nx::app
