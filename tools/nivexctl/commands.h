#pragma once

#include "session/program.h"
#include "usb/tftdichip.h"

#include <QStringList>

// One function per command; each prints its results and returns the exit status.
namespace nivexctl {

// No meter answered: the same status for every command that looks for one.
inline constexpr int kNoMeterStatus = 3;
// The database is open in another program (another NivexDataCoff or nivexctl).
inline constexpr int kDatabaseInUseStatus = 6;

int runDevices(const QStringList& args);
int runMeters(const QStringList& args);
int runDownload(const QStringList& args);
int runMark(const QStringList& args);
int runExport(const QStringList& args);
int runListen(const QStringList& args);
int runChart(const QStringList& args);

// --verbose: the commands that use the database say which file they open.
void setVerbose(bool verbose);
// Opens the program's database, saying first which file under --verbose.
nx::store::Database& openDatabase(nx::session::Program& program);

// A shell command ends its process, so it gives the chip back; the window's download
// leaves the link open for the next one.
class LinkCloser {
public:
    explicit LinkCloser(nx::usb::tftdichip& link) : link_(link) {}
    ~LinkCloser()
    {
        if (link_.fconnected)
            link_.closeDevice();
    }
    LinkCloser(const LinkCloser&) = delete;
    LinkCloser& operator=(const LinkCloser&) = delete;

private:
    nx::usb::tftdichip& link_;
};

}  // namespace nivexctl
