#pragma once

// The import procedures, bound in one place whoever calls them: the one-off calls of the
// database and the import batch prepare them in their transaction and call them here.

#include "store/database.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace nx::store {

// P_UPDATEOBIEKT or P_UPDATEOBIEKT_TEMP, prepared in the open transaction.
class ObjectProcedure {
public:
    ObjectProcedure(const QSqlDatabase& db, const char* procedure);
    // Every input bound by position; returns IDOBJ. A call that gives no object is an error.
    int call(const ObjectParams& params);

private:
    const char* procedure_;
    QSqlQuery query_;
};

// P_WYNIKI_UI, prepared in the open transaction.
class ResultProcedure {
public:
    explicit ResultProcedure(const QSqlDatabase& db);
    void call(const ResultParams& params);

private:
    QSqlQuery query_;
};

// P_UPDATEOBIEKT_WYNIKI: P_UPDATEOBIEKT, then P_WYNIKI_UI with the IDOBJ it returned, in
// one statement; prepared in the open transaction.
class SampleProcedure {
public:
    explicit SampleProcedure(const QSqlDatabase& db);
    // The result's own IDOB is not used; returns the sample's IDOBJ.
    int call(const ObjectParams& sample, const ResultParams& result);

private:
    QSqlQuery query_;
};

}  // namespace nx::store
