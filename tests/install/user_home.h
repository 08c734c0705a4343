#pragma once

// An ordinary user for the programs a test starts. Root may write any file, so under root
// the programs run as nobody; either way in a home of their own, with their own data,
// settings, cache and runtime folders.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace nx::test {

class UserHome {
public:
    UserHome();

    // $XDG_DATA_HOME/NivexDataCoff/: where the user's own copy of the database goes.
    QString dataPath() const;
    QString runtimeFolder() const;
    // An environment variable of every program started from now on.
    void setVariable(const QString& name, const QString& value) { variables_.insert(name, value); }
    // Starts `program` as the user, in their home.
    void start(QProcess& process, const QString& program, const QStringList& arguments) const;

    // Lets the user into a folder of the test and read its files; the database stays
    // read-only to them.
    static void openToUser(const QString& folder);
    // The user may write the database of a program folder.
    static void letUserWrite(const QString& file);

private:
    QTemporaryDir home_;
    QProcessEnvironment variables_;
};

}  // namespace nx::test
