// The database every data command opens, and --verbose saying which one that is: a
// database on a server (--database or the settings file), the program folder's file, or
// the user's own copy when the program folder is not theirs to write.

#include "base/exception.h"
#include "commands.h"
#include "session/database_settings.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace nivexctl {
namespace {

bool verboseOutput = false;
QString databaseLocation;

}  // namespace

void setVerbose(bool verbose) { verboseOutput = verbose; }

void setDatabaseLocation(const QString& location) { databaseLocation = location; }

nx::store::ServerDatabase chosenServer()
{
    const nx::store::ServerDatabase settings = nx::session::DatabaseSettingsFile().load();
    nx::store::ServerDatabase server = settings;
    if (!databaseLocation.isEmpty() && databaseLocation != settings.location)
        server = {databaseLocation, QString(), QString()};
    // Firebird's own variables, as its tools take them.
    if (!server.location.isEmpty() && !qEnvironmentVariableIsEmpty("ISC_USER")) {
        server.user = qEnvironmentVariable("ISC_USER");
        server.password = qEnvironmentVariable("ISC_PASSWORD");
    }
    if (!server.location.isEmpty() && server.user.isEmpty())
        throw nx::Exception(
            QStringLiteral("no user to log in to %1 with: name it in ISC_USER and its password in "
                           "ISC_PASSWORD, or choose this database in the window program")
                .arg(server.location));
    return server;
}

void chooseDatabase(nx::session::Program& program)
{
    program.setServer(chosenServer());
    if (verboseOutput) {
        const nx::store::ServerDatabase& server = program.server();
        const nx::session::DatabasePlace place = program.databasePlace();
        const QString file = QDir::toNativeSeparators(place.file());
        if (!server.location.isEmpty()) {
            // Never the password.
            std::fprintf(stderr, "nivexctl: database %s on a Firebird server, as user %s\n",
                         qPrintable(server.location), qPrintable(server.user));
        } else if (!place.userCopy) {
            std::fprintf(stderr, "nivexctl: database %s\n", qPrintable(file));
        } else {
            const char* copy = QFileInfo::exists(place.file()) ? "this user's copy of" : "copied now from";
            std::fprintf(stderr, "nivexctl: database %s (%s %s, which this user may not write)\n",
                         qPrintable(file), copy, qPrintable(QDir::toNativeSeparators(place.shippedFile)));
        }
    }
}

nx::store::Database& openDatabase(nx::session::Program& program)
{
    chooseDatabase(program);
    return program.openDatabase();
}

}  // namespace nivexctl
