#include "session/database_place.h"

#include "base/exception.h"
#include "session/program.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace nx::session {

QString userDataPath()
{
    return withTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/NivexDataCoff"));
}

QString DatabasePlace::file() const { return folder + QLatin1String(store::Database::kFileName); }

DatabasePlace chooseDatabasePlace(const QString& programPath, const QString& userPath)
{
    DatabasePlace place;
    place.shippedFile = programPath + QLatin1String(store::Database::kFileName);
    const QFileInfo shipped(place.shippedFile);
    if (!shipped.isFile() || shipped.isWritable()) {
        place.folder = programPath;
        return place;
    }
    place.folder = userPath;
    place.userCopy = true;
    return place;
}

bool makeUserCopy(const DatabasePlace& place)
{
    if (!place.userCopy || QFileInfo::exists(place.file()))
        return false;
    auto failure = [&](const QString& reason) {
        return Exception(QStringLiteral("Cannot make your own copy of the database \"%1\" as \"%2\". %3")
                             .arg(QDir::toNativeSeparators(place.shippedFile),
                                  QDir::toNativeSeparators(place.file()), reason));
    };
    if (!QDir().mkpath(place.folder))
        throw failure(QStringLiteral("The folder cannot be created."));
    QFile shipped(place.shippedFile);
    if (!shipped.open(QIODevice::ReadOnly))
        throw failure(shipped.errorString());

    // Written under another name and renamed only when whole, so a failed copy never
    // passes for a database. The temporary file is the user's alone, and so the copy.
    QTemporaryFile copy(place.file() + QStringLiteral(".XXXXXX"));
    if (!copy.open())
        throw failure(copy.errorString());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = shipped.read(buffer, sizeof buffer);
        if (got < 0)
            throw failure(shipped.errorString());
        if (got == 0)
            break;
        if (copy.write(buffer, got) != got)
            throw failure(copy.errorString());
    }
    // On the disk before it takes the database's name: a crash must not leave a name
    // without its contents.
    if (!copy.flush())
        throw failure(copy.errorString());
    if (::fsync(copy.handle()) != 0)
        throw failure(qt_error_string(errno));
    // The rename never replaces a file: a copy another start made meanwhile stays.
    if (!copy.rename(place.file())) {
        if (QFileInfo::exists(place.file()))
            return false;
        throw failure(copy.errorString());
    }
    copy.setAutoRemove(false);
    return true;
}

}  // namespace nx::session
