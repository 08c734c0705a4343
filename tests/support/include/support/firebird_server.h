#pragma once

// A Firebird 3 server of the test's own (Debian's firebird3.0-server, no system service):
// its own configuration, security database, lock and temporary folders under a temporary
// folder, listening on a free port of the loopback address only. It starts in the
// constructor and is stopped and removed in the destructor; it can be killed and started
// again on the same port in between. Failures throw std::runtime_error with the reason.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace nx::test {

class FirebirdServer {
public:
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    int port() const { return port_; }
    // The administrator SYSDBA's password, made up for this server.
    const QString& password() const { return password_; }
    // "127.0.0.1/<port>:<path>" of a database file `name` in the server's data folder.
    QString location(const QString& name) const;
    // The server's path of that file.
    QString file(const QString& name) const;

    // Makes an empty database in the UTF8 character set, as an administrator would with
    // isql-fb, and returns its location.
    QString createDatabase(const QString& name) const;
    // Makes a user of the server.
    void createUser(const QString& user, const QString& password) const;
    // Runs the SQL text with isql-fb as SYSDBA on the database, returns what it printed.
    QString isql(const QString& location, const QString& sql) const;
    // The first number isql-fb prints for a query such as "select count(*) ...".
    long long number(const QString& location, const QString& sql) const;
    // The errors of Firebird's full validation of the database; empty when it found none.
    // Warnings are left out: a killed server leaves stale page flags that gfix counts as
    // warnings, which are no damage.
    QString validate(const QString& location) const;

    // A client's environment that logs in as SYSDBA (ISC_USER, ISC_PASSWORD).
    QProcessEnvironment administrator() const;

    // SIGKILL, as a crash or a power cut ends it.
    void kill();
    // SIGTERM, waiting for it to end.
    void stop();
    // Starts it again on the same port.
    void restart();

private:
    void start(bool samePort);
    bool startOn(int port);
    QProcessEnvironment serverEnvironment() const;
    QString run(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QProcessEnvironment& environment) const;

    QTemporaryDir dir_;
    QString password_;
    int port_ = 0;
    std::unique_ptr<QProcess> server_;
};

}  // namespace nx::test
