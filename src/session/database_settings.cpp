/*
 * Keeps the server-database choice in the [Database] section of the user's settings file, read and
 * rewritten through IniFile, and names the database the program works in. load hands back an empty
 * ServerDatabase unless the stored location has a server's form; save writes all three keys, or
 * drops the section for an empty location, and passes kOwnerOnly on every call.
 * checkServerDatabase connects and reads the schema version, turning an nx::Exception into a
 * filled error field.
 */
#include "session/database_settings.h"

#include "base/exception.h"
#include "session/database_place.h"
#include "session/ini_file.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace nx::session {

namespace {

constexpr const char* keyLocation = "Location";
constexpr const char* keyUser = "User";
constexpr const char* keyPassword = "Password";

// Passed on every save, so the file is owner-only even when the section is removed and no password
// remains.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

}  // namespace

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/Velmar.cfp");
}

DatabaseSettingsFile::DatabaseSettingsFile(QString path) : path_(std::move(path)) {}

store::ServerDatabase DatabaseSettingsFile::load() const
{
    const QHash<QString, QString> items = IniFile(path_).section(QLatin1String(section));
    // Location and user are trimmed; the password is taken as stored, spaces at either end
    // included.
    store::ServerDatabase server{items.value(QLatin1String(keyLocation)).trimmed(),
                                 items.value(QLatin1String(keyUser)).trimmed(),
                                 items.value(QLatin1String(keyPassword))};
    // A location of another form drops user and password with it, so the caller falls back to the
    // program's own file.
    if (!store::isServerLocation(server.location))
        return {};
    return server;
}

void DatabaseSettingsFile::save(const store::ServerDatabase& server) const
{
    IniFile::Items items;
    if (!server.location.isEmpty())
        items = {{QLatin1String(keyLocation), server.location},
                 {QLatin1String(keyUser), server.user},
                 {QLatin1String(keyPassword), server.password}};
    // The owner's alone from the start, and kept so with or without a password.
    IniFile(path_).replaceSection(QLatin1String(section), items, kOwnerOnly);
}

ServerCheck checkServerDatabase(const store::ServerDatabase& server)
{
    ServerCheck check;
    try {
        const store::SchemaConnection connection(server);
        check.schemaVersion = store::inspectSchema(connection.connection()).version;
        check.reached = true;
    } catch (const Exception& e) {
        // Only nx::Exception is caught; reached stays false and schemaVersion stays 0.
        check.error = e.message();
    }
    return check;
}

QString databaseName(const QString& programPath, const store::ServerDatabase& server)
{
    if (!server.location.isEmpty())
        return server.location;
    // The default userPath applies, so for a user who may not write the program folder's database
    // this names their own copy.
    return QDir::toNativeSeparators(chooseDatabasePlace(programPath).file());
}

}  // namespace nx::session
