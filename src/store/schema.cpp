#include "store/schema.h"

#include "base/exception.h"
#include "store/sql_util.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace nx::store {

namespace {

struct SchemaStep {
    int version;
    const char* script;
    // Counts what only a database of this version or later has.
    const char* marker;
    // What the step does, as an upgrade tells it.
    const char* change;
};

constexpr SchemaStep kSteps[] = {
    {1, ":/store/schema_1.sql", "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'OBIEKTY'",
     "make the tables, the configuration row, the two devices and the marking procedures"},
    {2, ":/store/schema_2.sql", "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'USUNIETE'",
     "remember deleted records so that downloads leave them out, and find marked results by an index"},
    {3, ":/store/schema_3.sql",
     "select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'UQ_WYNIKI_RECORD'",
     "add unique keys for samples, temperature objects and results, so that PCs downloading at the "
     "same time store each record once, and let every user of the server work in the database"},
};
static_assert(std::size(kSteps) == kSchemaVersion);

// Two objects are the same when the procedures would find one for the other: a sample by
// species and sample number, a temperature object by number and meter name.
const char* const kSameObject = "K.IDDEV = D.IDDEV AND K.IDO_INDEV = D.IDO_INDEV "
                                "AND (D.IDDEV = 1 AND K.REZI1 IS NOT DISTINCT FROM D.REZI1 "
                                "OR D.IDDEV = 2 AND K.NAZWA_DEV IS NOT DISTINCT FROM D.NAZWA_DEV)";

int count(const QSqlDatabase& db, const QString& sql, const char* what)
{
    QSqlQuery query = readQuery(db, sql, what);
    execute(query, what);
    if (!query.next())
        checkFetched(query, what);
    return query.value(0).toInt();
}

int versionOf(const QSqlDatabase& db)
{
    int version = 0;
    for (const SchemaStep& step : kSteps)
        if (count(db, QString::fromLatin1(step.marker), "Reading the schema version") > 0)
            version = step.version;
    return version;
}

// The statements of a script written for isql: each ends with the current terminator at
// the end of a line, "SET TERM <new> <old>" changes the terminator, and lines that begin
// with "--" are comments. COMMIT is the caller's: it runs a script as a whole or every
// statement on its own.
QStringList scriptStatements(const char* resource)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("The schema script %1 is missing.").arg(QString::fromLatin1(resource)));
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s+\\S+\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString statement;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")))
            continue;
        if (const QRegularExpressionMatch m = setTerm.match(line); m.hasMatch()) {
            terminator = m.captured(1);
            continue;
        }
        if (!trimmed.endsWith(terminator)) {
            statement += line + QLatin1Char('\n');
            continue;
        }
        statement += trimmed.left(trimmed.size() - terminator.size());
        if (!statement.trimmed().isEmpty() &&
            statement.trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) != 0)
            statements << statement;
        statement.clear();
    }
    return statements;
}

void runStatement(QSqlQuery& query, const QString& sql, const char* what)
{
    if (!query.exec(sql))
        throw Exception(
            QStringLiteral("%1: %2").arg(QString::fromLatin1(what), errorText(query.lastError())));
}

// One step in one transaction: all or nothing.
void runStep(QSqlDatabase db, const SchemaStep& step)
{
    const char* const what = "Bringing the database up to date";
    const QStringList statements = scriptStatements(step.script);
    if (!db.transaction())
        throw Exception(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), errorText(db.lastError())));
    try {
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            runStatement(query, sql, what);
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString reason = errorText(db.lastError());
        db.rollback();
        throw Exception(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), reason));
    }
}

// What the merging of records stored twice would take away.
QStringList duplicates(const QSqlDatabase& db)
{
    const char* const what = "Counting the records stored twice";
    const int objects = count(db,
                              QStringLiteral("select count(*) from OBIEKTY D where exists "
                                             "(select 1 from OBIEKTY K where K.IDOB < D.IDOB and %1)")
                                  .arg(QLatin1String(kSameObject)),
                              what);
    // A result goes when the same object, or one stored twice with it, has an older one of
    // the same time and record number.
    const int results =
        count(db,
              QStringLiteral("select count(*) from WYNIKI W join OBIEKTY D on D.IDOB = W.IDOB where exists "
                             "(select 1 from WYNIKI E join OBIEKTY K on K.IDOB = E.IDOB "
                             " where E.IDWYN < W.IDWYN and E.DATACZAS = W.DATACZAS and E.DANE3 = W.DANE3 "
                             " and %1)")
                  .arg(QLatin1String(kSameObject)),
              what);
    QStringList lines;
    if (objects > 0)
        lines << QStringLiteral("merge %1 objects stored twice into the first of each, with their results")
                     .arg(objects);
    if (results > 0)
        lines << QStringLiteral("remove %1 results stored twice, keeping the first of each").arg(results);
    return lines;
}

}  // namespace

SchemaState inspectSchema(const QSqlDatabase& db)
{
    SchemaState state;
    state.version = versionOf(db);
    for (const SchemaStep& step : kSteps) {
        if (step.version <= state.version)
            continue;
        state.upgrade << QString::fromLatin1(step.change);
        // Records stored twice are merged by the step that makes them unique.
        if (step.version == kSchemaVersion && state.version > 0)
            state.upgrade << duplicates(db);
    }
    return state;
}

void createSchema(const QSqlDatabase& db)
{
    const char* const what = "Making the schema";
    const int tables =
        count(db, QStringLiteral("select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"),
              what);
    if (tables > 0)
        throw Exception(QStringLiteral("%1: the database is not empty, it holds %2 tables of its own (schema "
                                       "version %3). Only an empty database is given the schema.")
                            .arg(QString::fromLatin1(what))
                            .arg(tables)
                            .arg(versionOf(db)));
    // The tables keep their texts in six languages; the build's file is made in UTF8.
    // The first script makes tables and then fills them: each statement is committed on
    // its own, as isql does.
    QSqlQuery query(db);
    try {
        runStatement(query, QStringLiteral("ALTER DATABASE SET DEFAULT CHARACTER SET UTF8"), what);
        for (const QString& sql : scriptStatements(kSteps[0].script))
            runStatement(query, sql, what);
    } catch (const Exception& e) {
        throw Exception(e.message() + QStringLiteral(" The database now holds part of the schema: make it "
                                                     "anew, empty, and try again."));
    }
    upgradeSchema(db);
}

bool upgradeSchema(const QSqlDatabase& db)
{
    const int version = versionOf(db);
    if (version == 0)
        throw Exception(
            QStringLiteral("The database holds none of the program's tables: \"nivexctl db create\" "
                           "makes them in an empty database."));
    bool changed = false;
    for (const SchemaStep& step : kSteps) {
        if (step.version <= version)
            continue;
        try {
            runStep(db, step);
            changed = true;
        } catch (const Exception& e) {
            // Another program may have run the same step just now.
            if (versionOf(db) < step.version)
                throw Exception(e.message() +
                                QStringLiteral(" Its owner or SYSDBA brings it up to date with \"nivexctl db "
                                               "upgrade\"."));
        }
    }
    return changed;
}

}  // namespace nx::store
