#include "database_file.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace nx::store {
namespace {

// Less than this left on the disk is a full disk: the engine grows the file by pages
// and more, and a failed write with this little room left was the disk's doing.
constexpr unsigned long long kFullBelowBytes = 1 << 20;

}  // namespace

void DatabaseFile::remember(const QString& path)
{
    path_ = path;
    struct stat st {};
    known_ = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

QString DatabaseFile::problem() const
{
    if (!known_)
        return {};
    const QString file = QDir::toNativeSeparators(path_);
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0)
        return QStringLiteral("The database file \"%1\" was deleted or moved while the program was running. "
                              "Nothing more can be stored: what would be stored now would be lost with it. "
                              "Close the program, put the file back, and start the program again.")
            .arg(file);
    if (st.st_dev != device_ || st.st_ino != inode_)
        return QStringLiteral("The database file \"%1\" was replaced by another file while the program was "
                              "running. Nothing more can be stored in the file the program opened: close "
                              "the program and start it again to work in the new file.")
            .arg(file);
    // The permission bits as the user set them (root would be let write anyway), and
    // what this user may do.
    const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                          ::faccessat(AT_FDCWD, QFile::encodeName(path_).constData(), W_OK, AT_EACCESS) == 0;
    if (!writable)
        return QStringLiteral("The database file \"%1\" was made read-only while the program was running. "
                              "Nothing can be stored in it until it may be written again.")
            .arg(file);
    return {};
}

bool DatabaseFile::diskFull() const
{
    // The file's own disk, wherever a link to it may lie.
    struct statvfs fs {};
    if (path_.isEmpty() || ::statvfs(QFile::encodeName(path_).constData(), &fs) != 0)
        return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kFullBelowBytes;
}

QString DatabaseFile::diskFullMessage() const
{
    return QStringLiteral(
               "The disk holding the database \"%1\" is full. Free some space on it and try again: "
               "what was stored before stays, and the next download stores the rest.")
        .arg(QDir::toNativeSeparators(path_));
}

OpenFault classifyOpenFault(const QString& engineText)
{
    // The engine's words (its messages are English): a file another engine instance holds
    // fails its lock; a file that is no database fails its first page.
    if (engineText.contains(QLatin1String("\"lock\" operation")))
        return OpenFault::InUse;
    static const char* const notADatabase[] = {"is not a valid database", "File size is less than expected",
                                               "wrong page type", "unsupported on-disk structure",
                                               "database file appears corrupt"};
    for (const char* words : notADatabase) {
        if (engineText.contains(QLatin1String(words), Qt::CaseInsensitive))
            return OpenFault::NotADatabase;
    }
    return OpenFault::Other;
}

}  // namespace nx::store
