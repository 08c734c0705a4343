// nivexctl db create|check|upgrade: the schema of the database, from the same scripts the
// build runs into the shipped file. "create" gives an empty server database the whole
// schema, "check" says which version a database has and what an upgrade would change,
// "upgrade" makes that change (which opening the database also does, as a user who may).

#include "commands.h"
#include "options.h"
#include "session/program.h"
#include "store/schema.h"

#include <QString>

#include <cstdio>
#include <memory>

namespace nivexctl {

namespace {

std::unique_ptr<nx::store::SchemaConnection> connectForSchema()
{
    nx::session::Program program;
    chooseDatabase(program);
    if (!program.server().location.isEmpty())
        return std::make_unique<nx::store::SchemaConnection>(program.server());
    return std::make_unique<nx::store::SchemaConnection>(program.databasePlace().folder);
}

void printState(const nx::store::SchemaConnection& db, const nx::store::SchemaState& state)
{
    std::printf("%s: schema version %d (this program's: %d)\n", qPrintable(db.name()), state.version,
                nx::store::kSchemaVersion);
    if (state.version == 0) {
        std::printf("no schema: \"nivexctl db create\" makes it\n");
        return;
    }
    if (state.upgrade.isEmpty()) {
        std::printf("up to date\n");
        return;
    }
    std::printf("an upgrade would:\n");
    for (const QString& change : state.upgrade)
        std::printf("  - %s\n", qPrintable(change));
}

}  // namespace

int runDb(const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError("say create, check or upgrade");
    const QString action = args.first();
    if (action != QLatin1String("create") && action != QLatin1String("check") &&
        action != QLatin1String("upgrade"))
        throw UsageError(
            QStringLiteral("unknown action \"%1\": say create, check or upgrade").arg(action).toStdString());

    const std::unique_ptr<nx::store::SchemaConnection> db = connectForSchema();
    if (action == QLatin1String("create")) {
        nx::store::createSchema(db->connection());
        std::printf("%s: schema version %d made\n", qPrintable(db->name()), nx::store::kSchemaVersion);
        return 0;
    }
    const nx::store::SchemaState state = nx::store::inspectSchema(db->connection());
    printState(*db, state);
    if (action == QLatin1String("upgrade") && state.version > 0 && !state.upgrade.isEmpty()) {
        nx::store::upgradeSchema(db->connection());
        std::printf("upgraded to schema version %d\n", nx::store::kSchemaVersion);
    }
    return 0;
}

}  // namespace nivexctl
