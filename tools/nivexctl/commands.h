#pragma once

#include "session/program.h"
#include "usb/tftdichip.h"

#include <QStringList>

// One function per command; each prints its results and returns the exit status.
namespace nivexctl {

// No meter answered: the same status for every command that looks for one.
inline constexpr int kNoMeterStatus = 3;
// The database server went away during the command; what was committed stays.
inline constexpr int kStoreLostStatus = 6;
// The database is open in another program (another NivexDataCoff or nivexctl).
inline constexpr int kDatabaseInUseStatus = 7;

int runDevices(const QStringList& args);
int runMeters(const QStringList& args);
int runDownload(const QStringList& args);
int runMark(const QStringList& args);
int runExport(const QStringList& args);
int runListen(const QStringList& args);
int runChart(const QStringList& args);
int runDb(const QStringList& args);

// --verbose: the commands that use the database say which one they open.
void setVerbose(bool verbose);
// --database LOCATION: a database on a server (host[/port]:path or host[/port]:alias)
// instead of the one the settings file names, or the program's own file.
void setDatabaseLocation(const QString& location);
// The server database the command works in: --database, else the settings file's. The
// user and password are ISC_USER and ISC_PASSWORD when set, else the settings file's for
// the same location. An empty location: the program's own file.
nx::store::ServerDatabase chosenServer();
// Gives the program the database chosenServer() names, saying which under --verbose.
void chooseDatabase(nx::session::Program& program);
// Chooses the program's database and opens it.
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
