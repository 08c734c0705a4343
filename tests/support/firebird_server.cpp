/*
 * Builds and runs a private Firebird server for tests. The constructor lays out root, lock, tmp
 * and data folders in a temporary directory, links the packaged engine files into root, and
 * rewrites the copied firebird.conf. It then creates a security database holding a random SYSDBA
 * password and starts the server. start picks a port and retries through startOn, which writes the
 * port into the configuration, launches the server and polls it with fbsvcmgr until it answers
 * with that password. run launches client tools and turns a nonzero exit, crash or stderr output
 * into an exception.
 */
#include "support/firebird_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace nx::test {

namespace {

// Turns a message into std::runtime_error; being [[noreturn]], callers need no else branch after
// it.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// 200 attempts with a 50 ms pause give a server about ten seconds to answer, plus whatever time
// each probe itself takes.
constexpr int kReadyAttempts = 200;  // of 50 ms
// Attempts start makes before giving up; with samePort every attempt reuses port_.
constexpr int kPortAttempts = 5;

}  // namespace

FirebirdServer::FirebirdServer()
{
    // Checked first, so a missing package gives an install hint rather than a start failure later.
    if (!QFileInfo(QStringLiteral(NX_FIREBIRD_SERVER)).isExecutable())
        fail(QStringLiteral("no Firebird server at %1: install firebird3.0-server (scripts/setup.sh)")
                 .arg(QStringLiteral(NX_FIREBIRD_SERVER)));
    // QTemporaryDir removes the folder and its contents when the member is destroyed, which
    // happens after the destructor body has stopped the server.
    if (!dir_.isValid())
        fail(QStringLiteral("no temporary folder: %1").arg(dir_.errorString()));
    for (const char* folder : {"root", "lock", "tmp", "data"})
        QDir(dir_.path()).mkpath(QLatin1String(folder));
    const QString root = dir_.filePath(QStringLiteral("root"));

    // The packaged engine's folder (intl, plugins, messages) seen through links, with a
    // configuration of our own beside them.
    const QDir engine(QStringLiteral(NX_FIREBIRD_ENGINE_DIR));
    // Every engine entry except .conf files is symlinked into root, so the configuration files in
    // root are plain copies that can be edited without touching the package.
    for (const QFileInfo& entry : engine.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.suffix() != QLatin1String("conf"))
            QFile::link(entry.absoluteFilePath(), root + QLatin1Char('/') + entry.fileName());
    const QDir config(QStringLiteral(NX_FIREBIRD_CONFIG_DIR));
    // Each *.conf of the configuration folder is copied; a failed copy throws, naming the source
    // file.
    for (const QString& name : config.entryList({QStringLiteral("*.conf")}, QDir::Files))
        if (!QFile::copy(config.filePath(name), root + QLatin1Char('/') + name))
            fail(QStringLiteral("cannot copy %1").arg(config.filePath(name)));
    QFile conf(root + QStringLiteral("/firebird.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no firebird.conf in %1").arg(config.path()));
    // The first occurrence of a setting wins: Debian's own bind address goes.
    QString text = QString::fromUtf8(conf.readAll());
    conf.close();
    // Only uncommented RemoteBindAddress lines match, since a leading # breaks the pattern.
    text.remove(QRegularExpression(QStringLiteral("^\\s*RemoteBindAddress\\s*=.*$"),
                                   QRegularExpression::MultilineOption));
    // The appended settings keep the security database and temporary files under dir_, away from
    // the system's Firebird folders.
    text += QStringLiteral("\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %1\nTempDirectories = %2\n"
                           "ServerMode = Super\n")
                .arg(dir_.filePath(QStringLiteral("security3.fdb")), dir_.filePath(QStringLiteral("tmp")));
    // Reopening with Truncate replaces the old text wholly, so the removed lines cannot survive
    // past the new end.
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write(text.toUtf8()) < 0)
        fail(QStringLiteral("cannot write %1").arg(conf.fileName()));
    conf.close();

    // A random 64-bit value written in base 36, up to 13 characters of digits and lowercase
    // letters; e.g. 35 becomes "z".
    password_ = QString::number(QRandomGenerator::global()->generate64(), 36);
    // The security database is made with the embedded engine before the server runs; the
    // administrator's password goes into it, not into the system's.
    run(QStringLiteral(NX_ISQL), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
        QStringLiteral("create database '%1';\n")
            .arg(dir_.filePath(QStringLiteral("security3.fdb")))
            .toUtf8(),
        serverEnvironment());
    // Runs only after the first call returned, since run waits for isql to exit; the database must
    // exist before the user can be stored in it.
    run(QStringLiteral(NX_ISQL),
        {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
         dir_.filePath(QStringLiteral("security3.fdb"))},
        QStringLiteral("create user SYSDBA password '%1'; commit;\n").arg(password_).toUtf8(),
        serverEnvironment());
    // false: no port is known yet, so start draws random ones.
    start(false);
}

// A destructor must not let an exception escape, so anything from stop is swallowed here.
FirebirdServer::~FirebirdServer()
{
    try {
        stop();
    } catch (const std::exception&) {
        // Killed already: nothing is left to stop.
    }
}

// Used for the server and the embedded isql calls: FIREBIRD points the engine at root, where the
// edited firebird.conf and linked files are, and lock and temp files go under dir_.
QProcessEnvironment FirebirdServer::serverEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), dir_.filePath(QStringLiteral("root")));
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), dir_.filePath(QStringLiteral("lock")));
    environment.insert(QStringLiteral("FIREBIRD_TMP"), dir_.filePath(QStringLiteral("tmp")));
    return environment;
}

// Firebird clients read ISC_USER and ISC_PASSWORD when no -user or -password is given, so isql
// connects as SYSDBA without the password on its command line.
QProcessEnvironment FirebirdServer::administrator() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), password_);
    return environment;
}

// Feeds input on stdin, waits up to two minutes, and treats any non-blank stderr as failure even
// when the exit code is 0.
QString FirebirdServer::run(const QString& program, const QStringList& arguments, const QByteArray& input,
                            const QProcessEnvironment& environment) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        fail(QStringLiteral("cannot start %1").arg(program));
    process.write(input);
    // Without closing the write channel isql would wait for more statements and waitForFinished
    // would run into its timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        fail(QStringLiteral("%1 did not end").arg(program));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !errors.trimmed().isEmpty())
        fail(QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')), errors));
    // Only stdout is returned; stderr was already required to be blank.
    return QString::fromUtf8(process.readAllStandardOutput());
}

void FirebirdServer::start(bool samePort)
{
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // Random ports fall in 20000..59999, since bounded(40000) yields 0..39999.
        const int port = samePort ? port_ : 20000 + int(QRandomGenerator::global()->bounded(40000));
        if (startOn(port)) {
            // port_ changes only on success, so a failed attempt leaves the previous port in
            // place.
            port_ = port;
            return;
        }
    }
    fail(QStringLiteral("the Firebird server did not come up"));
}

bool FirebirdServer::startOn(int port)
{
    // "-p PORT" would listen on every interface: the port goes into the configuration.
    const QString conf = dir_.filePath(QStringLiteral("root/firebird.conf"));
    QFile file(conf);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(conf));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // DotMatchesEverythingOption lets .* run to the end of the text, so the marker and everything
    // after it are cut; as the block is always appended last, exactly one RemoteServicePort block
    // remains.
    text.remove(QRegularExpression(QStringLiteral("\\n# port of this test's server\\n.*$"),
                                   QRegularExpression::DotMatchesEverythingOption));
    text += QStringLiteral("\n# port of this test's server\nRemoteServicePort = %1\n").arg(port);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        fail(QStringLiteral("cannot write %1").arg(conf));
    file.close();

    // Each attempt gets a fresh QProcess; assigning it destroys the previous one.
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(serverEnvironment());
    // Both streams append to one server.log under dir_, so the output of every attempt and restart
    // stays together.
    server_->setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    server_->setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    server_->setStandardInputFile(QProcess::nullDevice());
    // Out of the test's session: a terminal's signals are not the server's. A test that
    // dies takes its server with it.
    server_->setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    server_->start(QStringLiteral(NX_FIREBIRD_SERVER), {});
    if (!server_->waitForStarted())
        fail(QStringLiteral("cannot start %1").arg(QStringLiteral(NX_FIREBIRD_SERVER)));

    // A port another program holds does not end the server (it keeps trying): it is
    // ready when it answers an administrator's call with this password.
    for (int i = 0; i < kReadyAttempts; ++i) {
        // Each probe may take up to ten seconds; a failed probe is followed by a check that the
        // server still runs, then a 50 ms pause.
        QProcess probe;
        probe.start(QStringLiteral(NX_FBSVCMGR),
                    {QStringLiteral("127.0.0.1/%1:service_mgr").arg(port), QStringLiteral("-user"),
                     QStringLiteral("SYSDBA"), QStringLiteral("-password"), password_,
                     QStringLiteral("-info_server_version")});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return true;
        // A server that exited will never answer, so the remaining attempts are skipped and this
        // port counts as failed.
        if (server_->state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    // Kills a server still running after all probes, so the next attempt does not start a second
    // one beside it.
    kill();
    return false;
}

void FirebirdServer::kill()
{
    // Does nothing before the first start or once the process has ended, so kill, stop and the
    // destructor can be called in any order.
    if (!server_ || server_->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(server_->processId()), SIGKILL);
    // Waiting lets QProcess collect the exit, so state() reads NotRunning afterwards.
    server_->waitForFinished(10000);
}

void FirebirdServer::stop()
{
    if (!server_ || server_->state() == QProcess::NotRunning)
        return;
    // Open transactions are rolled back; a server that takes too long is killed.
    ::kill(static_cast<pid_t>(server_->processId()), SIGTERM);
    // Ten seconds for an orderly exit before falling back to SIGKILL.
    if (!server_->waitForFinished(10000))
        kill();
}

void FirebirdServer::restart()
{
    // kill rather than stop, so a restart is a crash; start(true) reuses port_ on every attempt,
    // so locations handed out earlier stay valid.
    kill();
    start(true);
}

QString FirebirdServer::file(const QString& name) const
{
    // All databases live under dir_/data, the folder made in the constructor.
    return dir_.filePath(QStringLiteral("data/") + name);
}

QString FirebirdServer::location(const QString& name) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(file(name));
}

QString FirebirdServer::isql(const QString& location, const QString& sql) const
{
    return run(QStringLiteral(NX_ISQL), {QStringLiteral("-q"), location}, sql.toUtf8(), administrator());
}

long long FirebirdServer::number(const QString& location, const QString& sql) const
{
    // The statement is terminated here, so callers pass SQL without the semicolon.
    const QString out = isql(location, sql + QStringLiteral(";\n"));
    // Finds the first line ending in a signed integer that starts the line or follows whitespace;
    // e.g. output with a COUNT heading, a rule of "=" and a line " 42" yields 42.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("(?:^|\\s)(-?\\d+)\\s*$"), QRegularExpression::MultilineOption)
            .match(out);
    if (!m.hasMatch())
        fail(QStringLiteral("no number from \"%1\": %2").arg(sql, out));
    return m.captured(1).toLongLong();
}

QString FirebirdServer::createDatabase(const QString& name) const
{
    const QString where = location(name);
    // isql starts with no database: the statement names the remote location, so the running server
    // makes the file, with SYSDBA coming from administrator().
    run(QStringLiteral(NX_ISQL), {QStringLiteral("-q")},
        QStringLiteral("create database '%1' default character set UTF8; commit;\n").arg(where).toUtf8(),
        administrator());
    return where;
}

void FirebirdServer::createUser(const QString& user, const QString& password) const
{
    // Any database of the server takes the statement; the user goes to its security database.
    const QString where = createDatabase(QStringLiteral("users-%1.fdb").arg(user));
    // Each user gets a database named after it, e.g. user tester gets users-tester.fdb.
    isql(where, QStringLiteral("create user %1 password '%2'; commit;\n").arg(user, password));
}

QString FirebirdServer::validate(const QString& location) const
{
    // Not run through run: its output is still read when gfix exits nonzero.
    QProcess gfix;
    gfix.start(QStringLiteral(NX_GFIX),
               {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                QStringLiteral("SYSDBA"), QStringLiteral("-password"), password_, location});
    if (!gfix.waitForFinished(120000))
        fail(QStringLiteral("gfix did not end"));
    const QString report =
        QString::fromUtf8(gfix.readAllStandardOutput() + gfix.readAllStandardError()).trimmed();
    // A nonzero exit with no output leaves nothing to parse, so the status itself becomes the
    // error text.
    if (gfix.exitCode() != 0 && report.isEmpty())
        return QStringLiteral("gfix failed with status %1").arg(gfix.exitCode());
    static const QRegularExpression warning(QStringLiteral("^\\s*Number of .* warnings\\s*:"));
    QStringList errors;
    // Every line except the warning counts is kept, the summary heading included.
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (!warning.match(line).hasMatch())
            errors.append(line);
    }
    // A report reduced to the summary heading alone means no errors; any further line makes the
    // whole remainder the result.
    if (errors == QStringList{QStringLiteral("Summary of validation errors")})
        return {};
    return errors.join(QLatin1Char('\n'));
}

}  // namespace nx::test
