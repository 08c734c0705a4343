// The one line that tells the user what a download did, in English (no language loaded).

#include "session/download_status.h"

#include <gtest/gtest.h>

namespace nx::session::test {
namespace {

using meter::DownloadOutcome;

// Fills only the fields downloadStatus reads. fresh becomes newResults, and meter defaults to a
// serial so that most cases need not name one.
DownloadResult result(DownloadOutcome outcome, int moisture, int temperature, int skipped, int fresh,
                      const char* meter = "TC004711")
{
    DownloadResult r;
    r.summary.outcome = outcome;
    r.summary.moistureResults = moisture;
    r.summary.temperatureResults = temperature;
    r.summary.skipped = skipped;
    r.summary.meterSerial = QString::fromLatin1(meter);
    r.newResults = fresh;
    return r;
}

TEST(DownloadStatus, EveryOutcomeIsToldInWholeSentences)
{
    struct Case {
        const char* name;
        DownloadResult result;
        const char* status;
    };
    // The "Downloaded" count is moisture plus temperature plus skipped: 800 + 75 + 3 = 878. The
    // "stored" sentence is left out when no new results were stored, and AlreadyRunning gives an
    // empty status.
    const Case cases[] = {
        {"done", result(DownloadOutcome::Done, 800, 78, 0, 12),
         "Downloaded 878 results from meter TC004711: 12 new"},
        {"done with skipped records", result(DownloadOutcome::Done, 800, 75, 3, 12),
         "Downloaded 878 results from meter TC004711: 12 new, 3 records skipped"},
        {"nothing new", result(DownloadOutcome::Done, 5, 0, 0, 0),
         "Downloaded 5 results from meter TC004711: 0 new"},
        {"no meter", result(DownloadOutcome::NoDevice, 0, 0, 0, 0, ""), "Device not connected"},
        {"import error after storing", result(DownloadOutcome::ImportError, 40, 0, 1, 40),
         "Import error. 40 new results from meter TC004711 were stored. 1 records could not be read and were "
         "skipped"},
        {"import error with nothing new", result(DownloadOutcome::ImportError, 0, 0, 0, 0), "Import error"},
        {"cancelled", result(DownloadOutcome::Stopped, 200, 0, 0, 150),
         "Download cancelled. 150 new results from meter TC004711 were stored"},
        {"cancelled before the meter answered", result(DownloadOutcome::Stopped, 0, 0, 0, 0, ""),
         "Download cancelled"},
        {"database gone", result(DownloadOutcome::StoreLost, 300, 40, 0, 320),
         "The connection to the database was lost; the next download stores what is missing. 320 new results "
         "from meter TC004711 were stored"},
        {"never started", result(DownloadOutcome::AlreadyRunning, 0, 0, 0, 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadStatus(c.result).toStdString(), c.status) << c.name;
}

TEST(DownloadStatus, NoMeterIsFollowedByWhatToDoOnALineOfItsOwn)
{
    using Cause = meter::ConnectionHint::Cause;
    struct Case {
        const char* name;
        meter::ConnectionHint hint;
        const char* line;
    };
    // The two NoPermission cases differ in the named port and in the last field, and each gets its
    // own advice.
    const Case cases[] = {
        {"a port this user may not open",
         {Cause::NoPermission, "/dev/ttyUSB0", true},
         "This user may not open the meter's port /dev/ttyUSB0: add the user to the dialout group (sudo "
         "usermod "
         "-aG dialout $USER), then log out and in again"},
        {"a chip on USB this user may not open",
         {Cause::NoPermission, "", false},
         "This user may not open the meter's FTDI chip on USB: install the udev rule 70-nivex-ftdi.rules "
         "(see "
         "the README), then plug the meter in again"},
        {"the meter open in another program",
         {Cause::Busy, "PP004711", false},
         "The meter PP004711 is open in another program (another NivexDataCoff, nivexctl or a terminal "
         "program): close it and try again"},
        {"a chip that is no meter",
         {Cause::NotAMeter, "A50285BI", false},
         "An FTDI device is attached, but it is not a Nivex meter: its serial number A50285BI does not begin "
         "with PP. Plug in the meter and switch it on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadResult r = result(DownloadOutcome::NoDevice, 0, 0, 0, 0, "");
        // The hint travels inside the summary, so the full status is expected to be the NoDevice
        // sentence, a line break, then the hint's own line.
        r.summary.hint = c.hint;
        EXPECT_EQ(connectionHintText(c.hint).toStdString(), c.line);
        EXPECT_EQ(downloadStatus(r).toStdString(), std::string("Device not connected\n") + c.line);
    }
}

}  // namespace
}  // namespace nx::session::test
