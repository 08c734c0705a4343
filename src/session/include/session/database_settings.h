#pragma once

// Which database the program works in, as the user's settings file says: the embedded
// "NXbase.fb" of the program folder (the default), or a database on a Firebird server
// shared by several PCs.

#include "store/database.h"

#include <QString>

namespace nx::session {

// The user's settings file, "Velmar.cfp" in $XDG_CONFIG_HOME (~/.config when unset).
QString settingsFilePath();

// The section [Database] of the settings file: Location, User, Password. The file then
// holds a password, so it is kept readable by its owner alone.
class DatabaseSettingsFile {
public:
    static constexpr const char* section = "Database";

    explicit DatabaseSettingsFile(QString path = settingsFilePath());

    const QString& path() const { return path_; }
    // The server database the file names; an empty location (no section, or a location of
    // another form) means the program's own file.
    store::ServerDatabase load() const;
    // Stores the server database, or removes the section for an empty location. The file
    // is made readable and writable by its owner alone before the password is written.
    // An error (nx::Exception) names the file.
    void save(const store::ServerDatabase& server) const;

private:
    QString path_;
};

// What a test of a server database found.
struct ServerCheck {
    bool reached = false;
    int schemaVersion = 0;  // 0: none of the program's tables
    QString error;          // the database's reason when it was not reached
};

// Logs in, reads the schema version and logs out; changes nothing. It waits as long as
// the server takes to answer or the client to give up: run it off the window's thread.
ServerCheck checkServerDatabase(const store::ServerDatabase& server);

// What the program works in, as the user is told and as a second start of the window
// program is compared by: the server's location, else the embedded file's path.
QString databaseName(const QString& programPath, const store::ServerDatabase& server);

}  // namespace nx::session
