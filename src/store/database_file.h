#pragma once

// The database file as the engine opened it, and what may have become of it since: the
// engine keeps writing to the file it opened, so a file deleted or replaced under it takes
// everything stored from then on with it, and a file made read-only is written all the same.

#include <QString>

#include <sys/types.h>

namespace nx::store {

class DatabaseFile {
public:
    // Notes the file at `path` as the one opened.
    void remember(const QString& path);
    void forget() { known_ = false; }

    // Null while the file at the path is still the one opened and may be written; else
    // what happened to it, for the user.
    QString problem() const;

    // Whether the disk holding the file has no room left to speak of. The engine tells a
    // full disk only in its log; this is asked when a write has failed.
    bool diskFull() const;
    // The message for a full disk.
    QString diskFullMessage() const;

private:
    QString path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool known_ = false;
};

// What the engine's refusal to open a file means.
enum class OpenFault {
    Other,
    InUse,         // another process's engine holds the file
    NotADatabase,  // the file is no database, or is damaged beyond opening
};
OpenFault classifyOpenFault(const QString& engineText);

}  // namespace nx::store
