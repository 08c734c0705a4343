/*
 * Prepares and runs QSqlQuery statements and turns every failure into an Exception whose text
 * names the step that failed. Callers prepare with readQuery or writeQuery, run with execute, read
 * with next() or fetchRecords, and call checkFetched when next() stops. fail() throws
 * ConflictError instead when Firebird reports an update conflict, a deadlock or a duplicate key,
 * so callers can catch those apart.
 */
#include "store/sql_util.h"

namespace nx::store {

namespace {

// Firebird's SQLCODE of an update conflict or deadlock, and of a duplicate unique key.
constexpr const char* kConflictCodes[] = {"-913", "-803"};

[[noreturn]] void fail(const char* what, const QSqlError& error)
{
    // The message reads "<what>: <error text>", for example "Opening the view: <driver text>:
    // <database text>".
    const QString message = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), errorText(error));
    // Codes are compared as text with the driver's native error code. Any other code, or none,
    // gives a plain Exception.
    for (const char* code : kConflictCodes)
        if (error.nativeErrorCode() == QLatin1String(code))
            throw ConflictError(message);
    throw Exception(message);
}

}  // namespace

QString errorText(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    // When both texts are present they are joined as "driver: database". When only one is present
    // it is returned on its own.
    if (database.isEmpty())
        return driver;
    if (driver.isEmpty())
        return database;
    return driver + QStringLiteral(": ") + database;
}

// A null QString is replaced by an empty one, so a text input is never bound from a null string.
QVariant textValue(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

QSqlQuery readQuery(const QSqlDatabase& db, const QString& sql, const char* what)
{
    QSqlQuery query(db);
    // Rows are read once and in order, so a forward-only query spares the driver from keeping rows
    // already passed.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(what, query.lastError());
    return query;
}

QSqlQuery writeQuery(const QSqlDatabase& db, const QString& sql, const char* what)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        fail(what, query.lastError());
    return query;
}

void execute(QSqlQuery& query, const char* what)
{
    if (!query.exec())
        fail(what, query.lastError());
}

void checkFetched(const QSqlQuery& query, const char* what)
{
    // next() returns false both at the end of the rows and on an error, and only lastError() tells
    // the two apart.
    if (query.lastError().isValid())
        fail(what, query.lastError());
}

QList<QSqlRecord> fetchRecords(QSqlQuery& query, const char* what)
{
    QList<QSqlRecord> records;
    while (query.next())
        records.append(query.record());
    // This check runs after the loop, so a read that fails midway throws and the rows already
    // copied are dropped.
    checkFetched(query, what);
    return records;
}

}  // namespace nx::store
