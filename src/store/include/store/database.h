#pragma once

#include "base/exception.h"
#include "store/data_notifier.h"
#include "store/sql_util.h"
#include "store/views.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <memory>
#include <type_traits>
#include <vector>

namespace nx::store {

class DatabaseFile;

// Device numbers of the two fixed rows of VLMDEVICES.
inline constexpr int kMoistureDevice = 1;
inline constexpr int kTemperatureDevice = 2;

// Longest texts of the two names a user may edit, in characters: OPIS (sample name) and
// NAZWA_LONG (species name of a sample, my name of a temperature object).
inline constexpr int kOpisLength = 250;
inline constexpr int kNazwaLongLength = 50;

// Inputs of P_UPDATEOBIEKT and P_UPDATEOBIEKT_TEMP, in call order.
struct ObjectParams {
    int iddev = 0;
    int idoIndev = 0;
    QString nazwaDev;
    QString nazwaLong;
    QString opis;
    int rezi1 = 0;
};

// Inputs of P_WYNIKI_UI, in call order.
struct ResultParams {
    int idob = 0;
    QDateTime dataczas;
    float dane1 = 0;
    float dane2 = 0;
    int dane3 = 0;
    int dane4 = 0;
    int rezi1 = 0;
    QString rezc;
};

// A database on a Firebird server, and who logs in to it.
struct ServerDatabase {
    // host[/port]:path or host[/port]:alias, as the server's clients name a database.
    QString location;
    QString user;
    QString password;
};

// Whether `location` names a database on a server: a host (a name, an address or an IPv6
// address in brackets), an optional port after "/", then ":" and the path or alias.
bool isServerLocation(const QString& location);

struct ChartPoint {
    QDateTime dataczas;
    double dane1 = 0;
    double dane2 = 0;
};

// The measurement database: one Firebird connection for the whole run, embedded to
// ProgramPath + "NXbase.fb" or to a database on a server. Every change is committed on its
// own before the call returns, so a failure later keeps what was stored before it; a
// change that met another connection's is run again in a fresh transaction. Errors are
// nx::Exception with the database's own reason in the text.
class Database {
public:
    static constexpr const char* kFileName = "NXbase.fb";

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Connects to programPath + "NXbase.fb" (programPath ends with a separator), brings a
    // file made by an earlier release up to date in place, and opens the configuration
    // row and the device rows; the current device is then the first in key order (1). A
    // missing, unreadable, read-only, locked or damaged file is an error naming the file.
    // Call once.
    void open(const QString& programPath);
    // Connects to the server's database as its user and brings an older schema up to date
    // (when the user may change it), then as open() goes on. A location of another form,
    // a server that does not answer, a refused login or a database without the program's
    // tables is an error naming the location. Call once, instead of open().
    void openServer(const ServerDatabase& server);
    bool isOpen() const;
    bool onServer() const { return onServer_; }
    // The file, or the server's location, the connection goes to.
    QString fileName() const { return fileName_; }
    // Whether the database still answers. A server may have gone away since the last
    // statement (restarted, unplugged); the embedded engine always answers.
    bool reachable();
    // Connects again as before, when the database no longer answers, and announces every
    // device's data as changed, since the views lost their rows with the connection. An
    // error when it still cannot.
    void reconnectIfLost();
    // Throws the reason when the file at fileName() is no longer the one opened (deleted,
    // moved, replaced) or was made read-only while the program ran: what would be stored
    // then would be lost, or stored against the user's wish.
    void checkFile() const;
    // Throws the plain words for a full disk when the disk holding the file has no room
    // left: the engine says so only in its log. Asked when a write has failed.
    void checkDiskSpace() const;
    // The error of a failed write: a full disk said as such, else "<what>: <reason>".
    Exception writeError(const char* what, const QString& reason) const;
    // The connection, for statements that belong to other layers (set-based deletes and
    // the like). Change data only inside begin/commit so the change is really committed.
    QSqlDatabase connection() const;

    // KONFIGURACJA.LANG of the configuration row; 0 when null.
    int readLanguage();
    // Stores LANG at once; the next start reads it back.
    void writeLanguage(int index);

    // IDDEV of the device rows in PK_VLMDEVICES order.
    const QList<int>& devices() const { return devices_; }
    // Makes the row with this IDDEV the current device; an unknown number is an error.
    void selectDevice(int iddev);
    int currentDevice() const;

    // The two shared views (objects of the current device, results of one object).
    ObjectsModel& objects() { return *objects_; }
    ResultsModel& results() { return *results_; }
    // Where every committed change of the measurements is announced.
    DataNotifier& notifier() { return notifier_; }

    // How many results are stored, of every object.
    int resultCount();
    // The objects of a device, in key order.
    QList<int> objectIds(int iddev);
    // How many objects and results the device has, and how many of each are marked.
    struct MarkCount {
        int objects = 0;
        int markedObjects = 0;
        int results = 0;
        int markedResults = 0;
    };
    MarkCount markCount(int iddev);
    // Whether any object of the device, or any result of the object, is marked; at once,
    // however many the object has (an index serves the question).
    bool hasMarkedObjects(int iddev);
    bool hasMarkedResults(int idob);

    // Deletions the user made are remembered, so that the next download does not store
    // those records again. How many objects and results of the device are remembered;
    // forgetting them lets the next download bring everything back.
    int rememberedDeletions(int iddev);
    void forgetDeletions(int iddev);

    // One-off calls of the import procedures, each committed on its own; a download
    // stores through an ImportBatch, which binds them the same way.
    // P_UPDATEOBIEKT: finds or adds the moisture sample; returns its IDOB (IDOBJ). A new
    // sample keeps the first kNazwaLongLength characters of a longer species name.
    int updateObiekt(const ObjectParams& params);
    // P_UPDATEOBIEKT_TEMP: finds or adds the temperature object; returns its IDOB.
    int updateObiektTemp(const ObjectParams& params);
    // P_WYNIKI_UI: stores one result unless the same one is already stored.
    void wynikiUi(const ResultParams& params);
    // P_SELECT_OBJECTS: marks of all objects of device iddx := 1 - sele.
    void selectObjects(int iddx, int sele);
    // P_SELECT_WYNIKI: marks of all results of object iddx (of the current device) := 1 - sele.
    void selectWyniki(int iddx, int sele);
    // P_SELECTDATES: marks exactly the results with from <= DATACZAS < toExclusive and the
    // objects owning a marked result, on every device; everything else is unmarked.
    void selectDates(QDate from, QDate toExclusive);

    // Every result of the device's objects, oldest first (chart query).
    std::vector<ChartPoint> chartData(int iddev);
    // Marked objects of the device by sample number, then name (report master).
    QList<QSqlRecord> reportObjects(int iddev);
    // Marked results of the object, oldest first (report detail).
    QList<QSqlRecord> reportResults(int idob);

    // How often a change that met another connection's is tried in all.
    static constexpr int kConflictAttempts = 5;

    // Used by the views: runs `work` in one transaction begun before anything is
    // prepared in it, commits, and rolls back on any error. Work that met another
    // connection's change (ConflictError) is rolled back and run again in a fresh
    // transaction, which sees that change: it must not count on side effects of the
    // attempt before.
    template <typename Work> auto inTransaction(const char* what, Work&& work);

private:
    void begin(const char* what);
    void commit(const char* what);
    void rollback() noexcept;
    // Opens the connection to `databaseName` and reads what the program needs from it.
    void attach(const QString& databaseName, const QString& user, const QString& password);
    void checkOwnTables();
    int callObjectProcedure(const char* procedure, const ObjectParams& params);
    void callMarkProcedure(const char* procedure, int iddx, int sele);

    DataNotifier notifier_;
    QString connectionName_;
    QString fileName_;
    bool onServer_ = false;
    // For a connection made again.
    QString user_;
    QString password_;
    std::unique_ptr<DatabaseFile> file_;
    int configurationId_ = 0;
    QList<int> devices_;
    int currentDevice_ = 0;
    std::unique_ptr<ObjectsModel> objects_;
    std::unique_ptr<ResultsModel> results_;
};

// A bare connection for looking after the schema (see store/schema.h): nothing is read
// or changed when it opens. Errors name the file or location, as Database's do.
class SchemaConnection {
public:
    // The embedded programPath + "NXbase.fb".
    explicit SchemaConnection(const QString& programPath);
    explicit SchemaConnection(const ServerDatabase& server);
    ~SchemaConnection();
    SchemaConnection(const SchemaConnection&) = delete;
    SchemaConnection& operator=(const SchemaConnection&) = delete;

    QSqlDatabase connection() const;
    // The file, or the server's location.
    const QString& name() const { return name_; }

private:
    QString connectionName_;
    QString name_;
};

template <typename Work> auto Database::inTransaction(const char* what, Work&& work)
{
    for (int attempt = 1;; ++attempt) {
        begin(what);
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit(what);
                return;
            } else {
                auto result = work();
                commit(what);
                return result;
            }
        } catch (const ConflictError&) {
            rollback();
            if (attempt == kConflictAttempts)
                throw;
        } catch (...) {
            rollback();
            checkDiskSpace();
            throw;
        }
    }
}

}  // namespace nx::store
