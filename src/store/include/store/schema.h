#pragma once

// The measurement database's schema, one script per release that changed it
// (schema_1.sql, schema_2.sql, ...): the build runs them all into the shipped file, and
// the program runs the same scripts on an empty server database and on a database made
// before the later ones.

#include <QSqlDatabase>
#include <QStringList>

namespace nx::store {

// The schema version this program works with: the number of the last script.
inline constexpr int kSchemaVersion = 3;

struct SchemaState {
    // 0: the database holds none of the program's tables.
    int version = 0;
    // What bringing it to kSchemaVersion would do, a sentence each; empty when current.
    QStringList upgrade;
};

// The version of the database's schema and what an upgrade would change, records that a
// newer version stores only once included. Reads only.
SchemaState inspectSchema(const QSqlDatabase& db);

// Makes the whole schema in a database that holds no table of its own yet, and sets its
// default character set to UTF8 first. A failure part-way leaves part of the schema: the
// error says so.
void createSchema(const QSqlDatabase& db);

// Runs the scripts a database of an older version lacks, each in one transaction, so a
// database is never left half changed. Another program may bring it up to date at the
// same moment: a failure that leaves the database current is no failure. A database
// without the program's tables is an error. Returns whether it changed anything.
bool upgradeSchema(const QSqlDatabase& db);

}  // namespace nx::store
