#include "session/database_settings.h"

#include "base/exception.h"
#include "session/database_place.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace nx::session {

namespace {

constexpr const char* keyLocation = "Location";
constexpr const char* keyUser = "User";
constexpr const char* keyPassword = "Password";

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

}  // namespace

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/Velmar.cfp");
}

DatabaseSettingsFile::DatabaseSettingsFile(QString path) : path_(std::move(path)) {}

store::ServerDatabase DatabaseSettingsFile::load() const
{
    if (!QFileInfo(path_).isReadable())
        return {};
    const QSettings s(path_, QSettings::IniFormat);
    const QString group = QLatin1String(section) + QLatin1Char('/');
    store::ServerDatabase server{s.value(group + QLatin1String(keyLocation)).toString().trimmed(),
                                 s.value(group + QLatin1String(keyUser)).toString().trimmed(),
                                 s.value(group + QLatin1String(keyPassword)).toString()};
    if (!store::isServerLocation(server.location))
        return {};
    return server;
}

void DatabaseSettingsFile::save(const store::ServerDatabase& server) const
{
    auto failure = [&] {
        return Exception(
            QStringLiteral("Cannot write the settings file \"%1\".").arg(QDir::toNativeSeparators(path_)));
    };
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Made the owner's alone while it holds no password yet; rewriting it keeps that.
    if (!QFileInfo::exists(path_)) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly))
            throw failure();
    }
    if (!QFile::setPermissions(path_, kOwnerOnly))
        throw failure();
    QSettings s(path_, QSettings::IniFormat);
    s.remove(QLatin1String(section));
    if (!server.location.isEmpty()) {
        s.beginGroup(QLatin1String(section));
        s.setValue(QLatin1String(keyLocation), server.location);
        s.setValue(QLatin1String(keyUser), server.user);
        s.setValue(QLatin1String(keyPassword), server.password);
        s.endGroup();
    }
    s.sync();
    if (s.status() != QSettings::NoError || (QFile::permissions(path_) & kOthers))
        throw failure();
}

ServerCheck checkServerDatabase(const store::ServerDatabase& server)
{
    ServerCheck check;
    try {
        const store::SchemaConnection connection(server);
        check.schemaVersion = store::inspectSchema(connection.connection()).version;
        check.reached = true;
    } catch (const Exception& e) {
        check.error = e.message();
    }
    return check;
}

QString databaseName(const QString& programPath, const store::ServerDatabase& server)
{
    if (!server.location.isEmpty())
        return server.location;
    return QDir::toNativeSeparators(chooseDatabasePlace(programPath).file());
}

}  // namespace nx::session
