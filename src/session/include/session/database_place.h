#pragma once

// Which "NXbase.fb" the program works in. An installed program folder belongs to root and
// its users may not write the shipped database, so each of them gets a copy of their own.

#include <QString>

namespace nx::session {

// The user's data folder of the program, with a trailing separator:
// $XDG_DATA_HOME/NivexDataCoff/ (~/.local/share/NivexDataCoff/ when unset).
QString userDataPath();

struct DatabasePlace {
    // The folder the database is opened in, with a trailing separator.
    QString folder;
    // The database shipped in the program folder.
    QString shippedFile;
    // The database is the user's own copy of the shipped one.
    bool userCopy = false;

    QString file() const;
};

// The program folder's database when this user may write it; also when it is missing or
// no file, so that opening it says what is wrong. Otherwise the user's copy in userPath.
// Nothing is created or changed.
DatabasePlace chooseDatabasePlace(const QString& programPath, const QString& userPath = userDataPath());

// Copies the shipped database into place.folder unless the copy is there already; the
// copy may be read and written by the user alone. Returns whether it made the copy. On
// failure (nx::Exception naming both files) no partial copy remains.
bool makeUserCopy(const DatabasePlace& place);

}  // namespace nx::session
