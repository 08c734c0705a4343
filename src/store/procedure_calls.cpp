/*
 * Binds the inputs of the import procedures by position into queries prepared once, and reads back
 * the IDOBJ a procedure returns. ObjectProcedure and SampleProcedure share bindObject, and
 * ResultProcedure and SampleProcedure share bindResult. SampleProcedure lays both blocks side by
 * side in one statement. Each class is built once and then called any number of times, and every
 * call rebinds all inputs before it executes. returnedObject always calls finish() on the query
 * before it returns or throws.
 */
#include "procedure_calls.h"

#include "base/exception.h"
#include "store/sql_util.h"

namespace nx::store {

namespace {

// The inputs of P_UPDATEOBIEKT from `first` on.
void bindObject(QSqlQuery& query, int first, const ObjectParams& p)
{
    query.bindValue(first, p.iddev);
    query.bindValue(first + 1, p.idoIndev);
    query.bindValue(first + 2, textValue(p.nazwaDev));
    query.bindValue(first + 3, textValue(p.nazwaLong));
    query.bindValue(first + 4, textValue(p.opis));
    query.bindValue(first + 5, p.rezi1);
}

// The inputs of P_WYNIKI_UI after IDOB, from `first` on.
void bindResult(QSqlQuery& query, int first, const ResultParams& p)
{
    query.bindValue(first, p.dataczas);
    query.bindValue(first + 1, double(p.dane1));
    query.bindValue(first + 2, double(p.dane2));
    query.bindValue(first + 3, p.dane3);
    query.bindValue(first + 4, p.dane4);
    query.bindValue(first + 5, p.rezi1);
    query.bindValue(first + 6, textValue(p.rezc));
}

// IDOBJ of a procedure just run; an error when it gave no object.
int returnedObject(QSqlQuery& query, const char* procedure)
{
    // A missing row and a NULL first column both count as no object, so the function returns 0
    // only on the path that throws.
    const bool found = query.next() && !query.value(0).isNull();
    const int idob = found ? query.value(0).toInt() : 0;
    // Calling finish() before the throw releases the result even on failure, so the same prepared
    // query can run again on the next call.
    query.finish();
    if (!found)
        throw Exception(QStringLiteral("%1 returned no object.").arg(QString::fromLatin1(procedure)));
    return idob;
}

}  // namespace

ObjectProcedure::ObjectProcedure(const QSqlDatabase& db, const char* procedure)
    : procedure_(procedure),
      query_(writeQuery(
          db, QStringLiteral("execute procedure %1(?, ?, ?, ?, ?, ?)").arg(QString::fromLatin1(procedure)),
          procedure))
{
}

int ObjectProcedure::call(const ObjectParams& p)
{
    // The six inputs fill positions 0 to 5, which are all six placeholders of the statement.
    bindObject(query_, 0, p);
    execute(query_, procedure_);
    return returnedObject(query_, procedure_);
}

ResultProcedure::ResultProcedure(const QSqlDatabase& db)
    : query_(writeQuery(db, QStringLiteral("execute procedure P_WYNIKI_UI(?, ?, ?, ?, ?, ?, ?, ?)"),
                        "P_WYNIKI_UI"))
{
}

void ResultProcedure::call(const ResultParams& p)
{
    query_.bindValue(0, p.idob);
    // IDOB takes position 0, so the result block takes positions 1 to 7, eight placeholders in
    // all.
    bindResult(query_, 1, p);
    execute(query_, "P_WYNIKI_UI");
    // No row is read back here, so finish() closes the statement before the next call executes it
    // again.
    query_.finish();
}

SampleProcedure::SampleProcedure(const QSqlDatabase& db)
    : query_(writeQuery(
          db,
          QStringLiteral("execute procedure P_UPDATEOBIEKT_WYNIKI(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          "P_UPDATEOBIEKT_WYNIKI"))
{
}

int SampleProcedure::call(const ObjectParams& sample, const ResultParams& result)
{
    bindObject(query_, 0, sample);
    // The object block takes positions 0 to 5 and the result block 6 to 12, which makes thirteen
    // placeholders; result.idob is bound nowhere.
    bindResult(query_, 6, result);
    execute(query_, "P_UPDATEOBIEKT_WYNIKI");
    return returnedObject(query_, "P_UPDATEOBIEKT_WYNIKI");
}

}  // namespace nx::store
