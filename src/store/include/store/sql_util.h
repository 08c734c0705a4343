#pragma once

#include "base/exception.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace nx::store {

// Another connection holds, or has just changed, what a statement needed: an update
// conflict, a deadlock, a unique key another connection took meanwhile. The same work in
// a fresh transaction sees what the other one did.
class ConflictError : public Exception {
public:
    using Exception::Exception;
};

// The database server cannot be reached any more; what was committed stays on it.
class ConnectionLost : public Exception {
public:
    using Exception::Exception;
};

// The database's own reason for a failure, as the user is shown it.
QString errorText(const QSqlError& error);

// A text parameter: a null QString would be bound as NULL, but the columns hold texts,
// empty ones included.
QVariant textValue(const QString& text);

// A prepared forward-only SELECT (rows are read once, none are cached).
QSqlQuery readQuery(const QSqlDatabase& db, const QString& sql, const char* what);
// A prepared statement that changes data. Prepare it after the transaction has begun:
// the Firebird driver binds a statement to the transaction open when it is prepared.
QSqlQuery writeQuery(const QSqlDatabase& db, const QString& sql, const char* what);
// exec() and next() failures as nx::Exception "<what>: <reason>", a ConflictError when
// another connection was in the way.
void execute(QSqlQuery& query, const char* what);
void checkFetched(const QSqlQuery& query, const char* what);
QList<QSqlRecord> fetchRecords(QSqlQuery& query, const char* what);

}  // namespace nx::store
