/*
 * Manages one named Qt SQL connection to a Firebird measurement database, either a local file
 * opened by the engine inside this process or a database on a server. open and openServer validate
 * the target and then call attach. attach connects, checks the tables, upgrades the schema, reads
 * the configuration row and the device list and probes a write; any failure there disconnects
 * again. Writes run in transactions whose begin and commit check that the opened file is still in
 * place, and reconnectIfLost re-attaches with the remembered name and credentials.
 * SchemaConnection is a separate bare connection to the same kind of database.
 */
#include "store/database.h"

#include "base/exception.h"
#include "database_file.h"
#include "procedure_calls.h"
#include "store/database_errors.h"
#include "store/schema.h"
#include "store/sql_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QStandardPaths>

#include <atomic>

namespace nx::store {

namespace {

const char* const kUser = "sysdba";
const char* const kPassword = "pindulwax";
const char* const kLocationForm =
    "A database on a server is named host:path, host/port:path, host:alias or host/port:alias.";

// The embedded engine keeps its lock files in one folder per machine, by default one
// that the first user to run it owns. Unless told otherwise, use a folder of our own.
void useOwnLockFolder()
{
    // A lock folder already given in FIREBIRD_LOCK is kept, and without a runtime location the
    // engine's default is left too.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QString folder = runtime + QStringLiteral("/firebird");
    // The variable is set only when the folder exists or could be made; open and SchemaConnection
    // set it before any connection is opened.
    if (QDir().mkpath(folder))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

QString nextConnectionName()
{
    // Atomic, so every Database and SchemaConnection gets its own name, nx_store_1, nx_store_2 and
    // so on, even when made on different threads.
    static std::atomic<int> counter{0};
    return QStringLiteral("nx_store_%1").arg(++counter);
}

// Opens the named connection; on failure it is removed again and the database's reason
// leaves as nx::Exception.
void connect(const QString& connectionName, const QString& databaseName, const QString& user,
             const QString& password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    if (!db.isValid()) {
        // The handle is dropped before removeDatabase, which otherwise finds the connection still
        // in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw Exception(QStringLiteral("The Firebird database driver (QIBASE) is not installed."));
    }
    db.setDatabaseName(databaseName);
    db.setUserName(user);
    db.setPassword(password);
    // The connection talks UTF-8 with the engine.
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        // The reason is taken from the handle before the handle is dropped.
        const QString reason = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw Exception(reason);
    }
}

void disconnect(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen()) {
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
}

Exception cannotOpen(const QString& name, const QString& reason)
{
    return Exception(QStringLiteral("Cannot open the database \"%1\". %2").arg(name, reason));
}

}  // namespace

// The models are made over this object at once, but nothing is connected until open or openServer
// succeeds.
Database::Database()
    : connectionName_(nextConnectionName()), file_(std::make_unique<DatabaseFile>()),
      objects_(std::make_unique<ObjectsModel>(*this)), results_(std::make_unique<ResultsModel>(*this))
{
}

Database::~Database()
{
    // The views' cursors belong to the connection and go first.
    objects_.reset();
    results_.reset();
    disconnect(connectionName_);
}

void Database::open(const QString& programPath)
{
    if (isOpen())
        throw Exception("The measurement database is already open.");
    // programPath is expected to end in a separator, as Program's folders do: "/opt/nx/" gives
    // "/opt/nx/" followed by kFileName.
    fileName_ = programPath + QString::fromLatin1(kFileName);
    const QString native = QDir::toNativeSeparators(fileName_);
    auto failureText = [&](const QString& reason) {
        return QStringLiteral("Cannot open the database \"%1\". %2").arg(native, reason);
    };
    auto failure = [&](const QString& reason) { return Exception(failureText(reason)); };

    // The file is checked before the engine sees it, so each common fault gets its own message
    // instead of the engine's text.
    const QFileInfo file(fileName_);
    if (!file.exists())
        throw failure(QStringLiteral("The file does not exist."));
    if (!file.isFile())
        throw failure(QStringLiteral("It is not a file."));
    if (!file.isReadable())
        throw failure(QStringLiteral("The file cannot be read (permission denied)."));
    // The engine opens a file it may not write, then fails at the first change.
    if (!file.isWritable())
        throw failure(QStringLiteral("The file is read-only; the program stores every download in it."));

    useOwnLockFolder();
    try {
        // No host name: the engine runs inside this process.
        attach(native, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    } catch (const Exception& e) {
        // The engine's message decides the case. A held lock becomes DatabaseInUse, a distinct
        // type a caller can catch apart, and a bad first page becomes the not-a-database message.
        // Any other text is passed on inside the generic failure.
        switch (classifyOpenFault(e.message())) {
        case OpenFault::InUse:
            throw DatabaseInUse(
                failureText(QStringLiteral("Another NivexDataCoff or nivexctl has it open: close that "
                                           "program, or wait until it has finished, and try again. (%1)")
                                .arg(e.message())));
        case OpenFault::NotADatabase:
            throw failure(QStringLiteral("It is not a NivexDataCoff database, or it is damaged (%1).")
                              .arg(e.message()));
        case OpenFault::Other:
            break;
        }
        throw failure(e.message());
    }
    // Only a local file that was attached is recorded, so checkFile and the disk checks refer to
    // the file actually opened.
    file_->remember(fileName_);
}

bool isServerLocation(const QString& location)
{
    // A host is a bracketed address or letters, digits, dots, underscores and hyphens, optionally
    // followed by a slash and 1 to 5 port digits, then a colon and a non-blank path or alias:
    // "srv/3050:meas" matches, while "srv:" and "srv: x" do not.
    static const QRegularExpression shape(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+)(/[0-9]{1,5})?:\\S.*$"));
    return shape.match(location).hasMatch();
}

void Database::openServer(const ServerDatabase& server)
{
    if (isOpen())
        throw Exception("The measurement database is already open.");
    // Location and user are checked before any connection is tried; an empty password is let
    // through.
    auto failure = [&](const QString& reason) { return cannotOpen(server.location, reason); };
    if (!isServerLocation(server.location))
        throw failure(QString::fromLatin1(kLocationForm));
    if (server.user.isEmpty())
        throw failure(QStringLiteral("No user is given to log in to the server with."));
    fileName_ = server.location;
    // onServer_ is set before attach so that attach skips the table check meant for local files.
    onServer_ = true;
    try {
        attach(server.location, server.user, server.password);
    } catch (const Exception& e) {
        throw failure(e.message());
    }
}

void Database::attach(const QString& databaseName, const QString& user, const QString& password)
{
    // The credentials are kept after a successful connect so that reconnectIfLost can attach again
    // with them.
    connect(connectionName_, databaseName, user, password);
    user_ = user;
    password_ = password;

    try {
        // Another program's Firebird file by this name is left as it is, not given ours.
        if (!onServer_)
            checkOwnTables();
        upgradeSchema(connection());
        QSqlQuery configuration =
            readQuery(connection(), "select IDD from KONFIGURACJA order by IDD", "Reading the configuration");
        execute(configuration, "Reading the configuration");
        if (!configuration.next())
            throw Exception("The configuration table KONFIGURACJA has no row.");
        configurationId_ = configuration.value(0).toInt();
        // finish frees the cursor before the next query on the same connection.
        configuration.finish();

        QSqlQuery devices =
            readQuery(connection(), "select IDDEV from VLMDEVICES order by IDDEV", "Reading the devices");
        execute(devices, "Reading the devices");
        devices_.clear();
        while (devices.next())
            devices_.append(devices.value(0).toInt());
        checkFetched(devices, "Reading the devices");
        devices.finish();
        // Both device kinds must exist, and the current device starts as the lowest IDDEV read.
        if (!devices_.contains(kMoistureDevice) || !devices_.contains(kTemperatureDevice))
            throw Exception("The device table VLMDEVICES lacks device 1 or 2.");
        currentDevice_ = devices_.first();

        // A file that is read-only underneath (a read-only medium, a file the engine
        // could only open for reading) shows itself at the first write: find it now,
        // not in the middle of a download. The write changes nothing.
        inTransaction("Checking that the database can be written", [&] {
            QSqlQuery probe = writeQuery(connection(), "update KONFIGURACJA set LANG = LANG where IDD = ?",
                                         "Checking that the database can be written");
            probe.addBindValue(configurationId_);
            execute(probe, "Checking that the database can be written");
        });
    } catch (const Exception&) {
        disconnect(connectionName_);
        devices_.clear();
        currentDevice_ = 0;
        throw;
    }
}

bool Database::isOpen() const
{
    // contains is checked first so an unknown name is not looked up, and database(name, false)
    // does not try to open.
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

QSqlDatabase Database::connection() const
{
    // Used as the guard of every query: a closed database throws here instead of reaching the
    // driver.
    if (!isOpen())
        throw Exception("The measurement database is not open.");
    return QSqlDatabase::database(connectionName_, false);
}

void Database::checkFile() const
{
    // problem returns a null string when all is well, so isNull, not isEmpty, is the test.
    if (const QString problem = file_->problem(); !problem.isNull())
        throw Exception(problem);
}

void Database::checkDiskSpace() const
{
    if (file_->diskFull())
        throw Exception(file_->diskFullMessage());
}

Exception Database::writeError(const char* what, const QString& reason) const
{
    // With little room left on the file's disk, the disk message replaces the engine's. Otherwise
    // the text reads like "Storing the language: <engine reason>".
    if (file_->diskFull())
        return Exception(file_->diskFullMessage());
    return Exception(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), reason));
}

void Database::begin(const char* what)
{
    // The file is checked before the transaction opens, so nothing is started on a file that was
    // deleted, replaced or made read-only.
    checkFile();
    QSqlDatabase db = connection();
    if (!db.transaction())
        throw writeError(what, errorText(db.lastError()));
}

void Database::commit(const char* what)
{
    QSqlDatabase db = connection();
    if (!db.commit())
        throw writeError(what, errorText(db.lastError()));
    // Committed into a file that is gone, the change is lost with it: say so now.
    checkFile();
}

void Database::checkOwnTables()
{
    // Another program's Firebird database by this name is left as it is, not brought up
    // to date with this program's tables.
    const char* const what = "Looking for the program's tables";
    // The four names are counted in the engine's table list; anything but exactly 4 means a
    // foreign database.
    QSqlQuery tables = readQuery(connection(),
                                 "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in "
                                 "('KONFIGURACJA', 'VLMDEVICES', 'OBIEKTY', 'WYNIKI')",
                                 what);
    execute(tables, what);
    if (!tables.next() || tables.value(0).toInt() != 4)
        throw Exception("It is a Firebird database, but not one of NivexDataCoff: its tables are missing.");
}

void Database::rollback() noexcept
{
    // It is noexcept and lacks the open check of connection(), so it can run on cleanup paths even
    // after the connection has closed.
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::database(connectionName_, false).rollback();
}

bool Database::reachable()
{
    if (!isOpen())
        return false;
    QSqlQuery probe(connection());
    // A one-row query against the engine's one-row system table; a closed database counts as
    // unreachable without any query.
    return probe.exec(QStringLiteral("select 1 from RDB$DATABASE")) && probe.next();
}

void Database::reconnectIfLost()
{
    if (reachable())
        return;
    // The views' cursors belong to the dead connection.
    objects_->clear();
    results_->clear();
    // The device is saved because attach resets currentDevice_ to the lowest device.
    const int device = currentDevice_;
    disconnect(connectionName_);
    try {
        // attach runs again with the remembered name and credentials. onServer_ is unchanged, so a
        // local file is checked for its tables again.
        attach(fileName_, user_, password_);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Cannot reach the database \"%1\" again. %2")
                            .arg(QDir::toNativeSeparators(fileName_), e.message()));
    }
    // The old device is kept only if it still exists; otherwise attach's choice stands.
    if (devices_.contains(device))
        currentDevice_ = device;
    // Whatever shows the data reads it again, and whatever others changed meanwhile.
    notifier_.announceDeviceData(DataNotifier::kEveryDevice);
}

int Database::readLanguage()
{
    QSqlQuery query =
        readQuery(connection(), "select LANG from KONFIGURACJA where IDD = ?", "Reading the language");
    query.addBindValue(configurationId_);
    execute(query, "Reading the language");
    if (!query.next()) {
        checkFetched(query, "Reading the language");
        throw Exception("Reading the language: the configuration row is gone.");
    }
    // A NULL language reads as 0.
    return query.value(0).isNull() ? 0 : query.value(0).toInt();
}

void Database::writeLanguage(int index)
{
    inTransaction("Storing the language", [&] {
        QSqlQuery query = writeQuery(connection(), "update KONFIGURACJA set LANG = ? where IDD = ?",
                                     "Storing the language");
        query.addBindValue(index);
        query.addBindValue(configurationId_);
        execute(query, "Storing the language");
        // Exactly one row must change; none means the configuration row was deleted.
        if (query.numRowsAffected() != 1)
            throw Exception("Storing the language: the configuration row is gone.");
    });
}

void Database::selectDevice(int iddev)
{
    // Called only for its throw when the database is closed.
    connection();
    if (!devices_.contains(iddev))
        throw Exception(QStringLiteral("There is no device %1 in the database.").arg(iddev));
    currentDevice_ = iddev;
}

int Database::currentDevice() const
{
    connection();
    return currentDevice_;
}

int Database::callObjectProcedure(const char* procedure, const ObjectParams& params)
{
    // Each object procedure runs in a transaction of its own and returns the integer the procedure
    // gives back.
    return inTransaction(procedure, [&] { return ObjectProcedure(connection(), procedure).call(params); });
}

int Database::updateObiekt(const ObjectParams& params)
{
    return callObjectProcedure("P_UPDATEOBIEKT", params);
}

int Database::updateObiektTemp(const ObjectParams& params)
{
    return callObjectProcedure("P_UPDATEOBIEKT_TEMP", params);
}

void Database::wynikiUi(const ResultParams& params)
{
    inTransaction("P_WYNIKI_UI", [&] { ResultProcedure(connection()).call(params); });
}

void Database::callMarkProcedure(const char* procedure, int iddx, int sele)
{
    // The procedure name is placed into the text and the two values are bound; callers here pass
    // only fixed names.
    const QString sql = QStringLiteral("execute procedure %1(?, ?)").arg(QString::fromLatin1(procedure));
    inTransaction(procedure, [&] {
        QSqlQuery query = writeQuery(connection(), sql, procedure);
        query.addBindValue(iddx);
        query.addBindValue(sele);
        execute(query, procedure);
    });
}

void Database::selectObjects(int iddx, int sele)
{
    callMarkProcedure("P_SELECT_OBJECTS", iddx, sele);
    notifier_.announceMarks(iddx);
}

void Database::selectWyniki(int iddx, int sele)
{
    callMarkProcedure("P_SELECT_WYNIKI", iddx, sele);
    // Announces the current device, not iddx.
    notifier_.announceMarks(currentDevice_);
}

void Database::selectDates(QDate from, QDate toExclusive)
{
    inTransaction("P_SELECTDATES", [&] {
        QSqlQuery query = writeQuery(connection(), "execute procedure P_SELECTDATES(?, ?)", "P_SELECTDATES");
        query.addBindValue(from);
        query.addBindValue(toExclusive);
        execute(query, "P_SELECTDATES");
    });
    // Every device is announced after the date marks change.
    notifier_.announceMarks(DataNotifier::kEveryDevice);
}

int Database::rememberedDeletions(int iddev)
{
    QSqlQuery query = readQuery(connection(), "select count(*) from USUNIETE where IDDEV = ?",
                                "Counting the deleted records");
    query.addBindValue(iddev);
    execute(query, "Counting the deleted records");
    // count(*) gives one row. If the fetch still fails and checkFetched returns, value(0) on no
    // row gives an invalid value, read as 0.
    if (!query.next())
        checkFetched(query, "Counting the deleted records");
    return query.value(0).toInt();
}

void Database::forgetDeletions(int iddev)
{
    inTransaction("Forgetting the deleted records", [&] {
        QSqlQuery query = writeQuery(connection(), "delete from USUNIETE where IDDEV = ?",
                                     "Forgetting the deleted records");
        query.addBindValue(iddev);
        execute(query, "Forgetting the deleted records");
    });
}

QList<int> Database::objectIds(int iddev)
{
    QSqlQuery query = readQuery(connection(), "select IDOB from OBIEKTY where IDDEV = ? order by IDOB",
                                "Reading the objects");
    query.addBindValue(iddev);
    execute(query, "Reading the objects");
    QList<int> ids;
    while (query.next())
        ids.append(query.value(0).toInt());
    checkFetched(query, "Reading the objects");
    return ids;
}

Database::MarkCount Database::markCount(int iddev)
{
    // One row of four counts for a device: its objects, its objects with REZI2 = 1, its results,
    // and its results with REZI1 = 1; RDB$DATABASE supplies the single row.
    QSqlQuery query = readQuery(connection(),
                                "select (select count(*) from OBIEKTY where IDDEV = ?), "
                                "(select count(*) from OBIEKTY where IDDEV = ? and REZI2 = 1), "
                                "(select count(*) from WYNIKI w join OBIEKTY o on o.IDOB = w.IDOB "
                                " where o.IDDEV = ?), "
                                "(select count(*) from WYNIKI w join OBIEKTY o on o.IDOB = w.IDOB "
                                " where o.IDDEV = ? and w.REZI1 = 1) "
                                "from RDB$DATABASE",
                                "Counting the marks");
    // The same device fills all four placeholders, one per subquery.
    for (int i = 0; i < 4; ++i)
        query.addBindValue(iddev);
    execute(query, "Counting the marks");
    if (!query.next()) {
        checkFetched(query, "Counting the marks");
        // No row yields a value-initialised MarkCount.
        return {};
    }
    return {query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt()};
}

namespace {

bool anyRow(const QSqlDatabase& db, const char* sql, int parameter, const char* what)
{
    // first 1 stops the engine at the first match, so this only asks whether a row exists; the
    // query goes to checkFetched before the answer false.
    QSqlQuery query = readQuery(db, QString::fromLatin1(sql), what);
    query.addBindValue(parameter);
    execute(query, what);
    if (query.next())
        return true;
    checkFetched(query, what);
    return false;
}

}  // namespace

bool Database::hasMarkedObjects(int iddev)
{
    return anyRow(connection(), "select first 1 1 from OBIEKTY where IDDEV = ? and REZI2 = 1", iddev,
                  "Looking for marked objects");
}

bool Database::hasMarkedResults(int idob)
{
    return anyRow(connection(), "select first 1 1 from WYNIKI where IDOB = ? and REZI1 >= 1", idob,
                  "Looking for marked results");
}

int Database::resultCount()
{
    QSqlQuery query = readQuery(connection(), "select count(*) from WYNIKI", "Counting the results");
    execute(query, "Counting the results");
    if (!query.next())
        checkFetched(query, "Counting the results");
    return query.value(0).toInt();
}

std::vector<ChartPoint> Database::chartData(int iddev)
{
    QSqlQuery query = readQuery(connection(),
                                "select * from WYNIKI \n"
                                "left join OBIEKTY on OBIEKTY.IDOB = WYNIKI.IDOB \n"
                                "where IDDEV = :IDdev\n"
                                "order by DATACZAS",
                                "Reading the chart data");
    // The named placeholder :IDdev is filled by position, as the driver allows.
    query.addBindValue(iddev);
    execute(query, "Reading the chart data");
    const QSqlRecord record = query.record();
    // Column positions are looked up once by name from the joined record rather than assumed.
    const int dataczas = record.indexOf(QStringLiteral("DATACZAS"));
    const int dane1 = record.indexOf(QStringLiteral("DANE1"));
    const int dane2 = record.indexOf(QStringLiteral("DANE2"));
    std::vector<ChartPoint> points;
    while (query.next())
        points.push_back({query.value(dataczas).toDateTime(), query.value(dane1).toDouble(),
                          query.value(dane2).toDouble()});
    checkFetched(query, "Reading the chart data");
    return points;
}

QList<QSqlRecord> Database::reportObjects(int iddev)
{
    QSqlQuery query = readQuery(connection(),
                                "select * from OBIEKTY \n"
                                "where IDDEV = :IDdev and REZI2 = 1\n"
                                "order by REZI1, NAZWA_LONG",
                                "Reading the report objects");
    query.addBindValue(iddev);
    execute(query, "Reading the report objects");
    return fetchRecords(query, "Reading the report objects");
}

QList<QSqlRecord> Database::reportResults(int idob)
{
    QSqlQuery query = readQuery(connection(),
                                "select * from WYNIKI \n"
                                "where IDOB = :IDobj and REZI1 = 1\n"
                                "order by DATACZAS",
                                "Reading the report results");
    query.addBindValue(idob);
    execute(query, "Reading the report results");
    return fetchRecords(query, "Reading the report results");
}

// A bare connection: unlike Database::open it checks only that the file exists, and runs no table
// check, schema upgrade or write probe.
SchemaConnection::SchemaConnection(const QString& programPath)
    : connectionName_(nextConnectionName()),
      name_(QDir::toNativeSeparators(programPath + QString::fromLatin1(Database::kFileName)))
{
    if (!QFileInfo::exists(name_))
        throw cannotOpen(name_, QStringLiteral("The file does not exist."));
    useOwnLockFolder();
    try {
        connect(connectionName_, name_, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    } catch (const Exception& e) {
        throw cannotOpen(name_, e.message());
    }
}

// The server form checks the location's shape but, unlike openServer, not that a user is given.
SchemaConnection::SchemaConnection(const ServerDatabase& server)
    : connectionName_(nextConnectionName()), name_(server.location)
{
    if (!isServerLocation(server.location))
        throw cannotOpen(name_, QString::fromLatin1(kLocationForm));
    try {
        connect(connectionName_, name_, server.user, server.password);
    } catch (const Exception& e) {
        throw cannotOpen(name_, e.message());
    }
}

SchemaConnection::~SchemaConnection() { disconnect(connectionName_); }

// Returns the handle without checking that it is open.
QSqlDatabase SchemaConnection::connection() const { return QSqlDatabase::database(connectionName_, false); }

}  // namespace nx::store
