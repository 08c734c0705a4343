// nivexctl download: the window program's download from a shell. It stores into the
// program's database (its own folder's, or the server's) with that folder's species table
// and the stored language.

#include "base/exception.h"
#include "base/text8.h"
#include "commands.h"
#include "lang/runtime_texts.h"
#include "meter/download.h"
#include "session/download_status.h"
#include "session/program.h"
#include "session/termination.h"
#include "usb/tftdichip.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace nivexctl {
namespace {

using nx::meter::ProgressText;

void say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

class ConsoleProgress final : public nx::meter::DownloadProgress {
public:
    void openProgress() override
    {
        say(QStringLiteral("Searching"));
        setBar(0);
    }
    void showText(ProgressText text) override
    {
        switch (text) {
        case ProgressText::None:
            return;
        case ProgressText::Searching:
            return;  // said when the progress opened
        case ProgressText::NoDevice:
            say(QStringLiteral("Device not connected"));
            return;
        case ProgressText::Importing:
            say(QStringLiteral("Importing data"));
            return;
        case ProgressText::ImportError:
            say(QStringLiteral("Import error"));
            return;
        }
    }
    void setBar(int position) override { say(QStringLiteral("%1%").arg(position, 3)); }
    void setMeterAnswered(bool) override {}
    void meterIdentified(const nx::meter::MeterIdentity& meter) override
    {
        say(QStringLiteral("Device: %1  SN: %2  FV: %3  (USB %4)")
                .arg(meter.deviceName, meter.serialText, meter.firmware, nx::fromText8(meter.usbSerial)));
    }
    void setBusy(bool) override {}
    void pumpEvents() override { QCoreApplication::processEvents(); }
    // Ctrl-C cancels as the progress window's Cancel does: at the next wait or pumping
    // point, with what was stored kept.
    bool stopRequested() const override { return nx::session::terminationSignal() != 0; }
    void dataChanged() override {}
    void closeProgress() override {}
};

}  // namespace

int runDownload(const QStringList& args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "nivexctl download: takes no arguments\n");
        return 2;
    }
    nx::session::Program program;
    openDatabase(program);
    try {
        program.loadSpecies();
    } catch (const nx::Exception& e) {
        // As in the window: the species read so far stay usable, the download goes on.
        std::fprintf(stderr, "nivexctl download: %s\n", qPrintable(e.message()));
    }
    program.restoreLanguage();

    nx::usb::tftdichip link;
    const LinkCloser closer(link);
    ConsoleProgress progress;
    const nx::session::DownloadResult result = program.download(link, progress);
    const nx::meter::DownloadSummary& summary = result.summary;
    // The window's status line, then what a script wants to read.
    if (const QString status = nx::session::downloadStatus(result); !status.isEmpty())
        say(status);

    switch (summary.outcome) {
    case nx::meter::DownloadOutcome::Done:
        break;
    case nx::meter::DownloadOutcome::NoDevice:
        std::fprintf(stderr, "nivexctl download: Device not connected\n");
        return kNoMeterStatus;
    case nx::meter::DownloadOutcome::ImportError:
        std::fprintf(stderr, "nivexctl download: Import error\n");
        return 4;
    case nx::meter::DownloadOutcome::AlreadyRunning:
        std::fprintf(stderr, "nivexctl download: another download is running\n");
        return 5;
    case nx::meter::DownloadOutcome::StoreLost:
        std::fprintf(stderr, "nivexctl download: %s\n", qPrintable(summary.storeError));
        return kStoreLostStatus;
    case nx::meter::DownloadOutcome::Stopped:
        std::fprintf(stderr, "nivexctl download: stopped; the %d new results stored before stay\n",
                     result.newResults);
        return nx::session::exitStatusFor(nx::session::terminationSignal());
    }
    std::printf("moisture results: %d, temperature objects: %d, temperature results: %d, "
                "new results stored: %d, records skipped: %d\n",
                summary.moistureResults, summary.temperatureObjects, summary.temperatureResults,
                result.newResults, summary.skipped);
    return 0;
}

}  // namespace nivexctl
