/*
 * Builds a temporary home with data, config, cache and runtime folders and starts programs inside
 * it with HOME and the XDG variables pointing there. When the effective user is root, the home and
 * its folders are handed to kNobody, and each started child drops its groups and identity to
 * kNobody before the program runs; otherwise everything stays with the current user. Variables
 * given through setVariable are merged last, so they override the defaults. The static helpers
 * change permissions on test folders outside the home, so the started user can read them or write
 * one file.
 */
#include "user_home.h"

#include <QDir>
#include <QFile>

#include <grp.h>
#include <stdexcept>
#include <unistd.h>

namespace nx::test {

namespace {

constexpr uid_t kNobody = 65534;

bool asRoot() { return geteuid() == 0; }

void own(const QString& path)
{
    // Only root may give files away, so a non-root run skips this: its files already belong to the
    // user the programs run as.
    if (asRoot() && ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        throw std::runtime_error("cannot hand " + path.toStdString() + " to nobody");
}

const QStringList kFolders = {QStringLiteral("data"), QStringLiteral("config"), QStringLiteral("cache"),
                              QStringLiteral("runtime")};

}  // namespace

UserHome::UserHome()
{
    if (!home_.isValid())
        throw std::runtime_error("no temporary folder for the user's home");
    own(home_.path());
    for (const QString& name : kFolders) {
        const QString folder = home_.filePath(name);
        QDir().mkpath(folder);
        // Owner-only access, so another account cannot read or change the user's settings or
        // runtime files.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        own(folder);
    }
}

QString UserHome::dataPath() const { return home_.filePath(QStringLiteral("data/NivexDataCoff/")); }

QString UserHome::runtimeFolder() const { return home_.filePath(QStringLiteral("runtime")); }

void UserHome::start(QProcess& process, const QString& program, const QStringList& arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    // The store picks the lock folder of this user.
    environment.remove(QStringLiteral("FIREBIRD_LOCK"));
    // Inserted after the defaults, so a variable from setVariable replaces even HOME or an XDG
    // folder.
    environment.insert(variables_);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home_.path());
    if (asRoot())
        process.setChildProcessModifier([] {
            // The order matters: groups and gid must be changed while still root, because after
            // setuid they can no longer be. If any step fails, the child exits without starting
            // the program.
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(70);
        });
    process.start(program, arguments);
}

void UserHome::openToUser(const QString& folder)
{
    // The folder becomes readable and traversable by everyone, but only its owner may add or
    // remove entries.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QString file = QDir(folder).filePath(name);
        // Every file loses write permission for all; execute is granted to all only if the owner
        // already had it, so programs stay runnable.
        QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (QFile::permissions(file) & QFile::ExeOwner)
            readable |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(file, readable);
    }
}

void UserHome::letUserWrite(const QString& file)
{
    // Adds owner write to the existing bits, then hands the file to the user under root.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
    own(file);
}

}  // namespace nx::test
