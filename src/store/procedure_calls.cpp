#include "procedure_calls.h"

#include "base/exception.h"
#include "store/sql_util.h"

namespace nx::store {

ObjectProcedure::ObjectProcedure(const QSqlDatabase& db, const char* procedure)
    : procedure_(procedure),
      query_(writeQuery(
          db, QStringLiteral("execute procedure %1(?, ?, ?, ?, ?, ?)").arg(QString::fromLatin1(procedure)),
          procedure))
{
}

int ObjectProcedure::call(const ObjectParams& p)
{
    query_.bindValue(0, p.iddev);
    query_.bindValue(1, p.idoIndev);
    query_.bindValue(2, textValue(p.nazwaDev));
    query_.bindValue(3, textValue(p.nazwaLong));
    query_.bindValue(4, textValue(p.opis));
    query_.bindValue(5, p.rezi1);
    execute(query_, procedure_);
    const bool found = query_.next() && !query_.value(0).isNull();
    const int idob = found ? query_.value(0).toInt() : 0;
    query_.finish();
    if (!found)
        throw Exception(QStringLiteral("%1 returned no object.").arg(QString::fromLatin1(procedure_)));
    return idob;
}

ResultProcedure::ResultProcedure(const QSqlDatabase& db)
    : query_(writeQuery(db, QStringLiteral("execute procedure P_WYNIKI_UI(?, ?, ?, ?, ?, ?, ?, ?)"),
                        "P_WYNIKI_UI"))
{
}

void ResultProcedure::call(const ResultParams& p)
{
    query_.bindValue(0, p.idob);
    query_.bindValue(1, p.dataczas);
    query_.bindValue(2, double(p.dane1));
    query_.bindValue(3, double(p.dane2));
    query_.bindValue(4, p.dane3);
    query_.bindValue(5, p.dane4);
    query_.bindValue(6, p.rezi1);
    query_.bindValue(7, textValue(p.rezc));
    execute(query_, "P_WYNIKI_UI");
    query_.finish();
}

}  // namespace nx::store
