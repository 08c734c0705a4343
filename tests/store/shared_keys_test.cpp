// The unique keys that let several programs store into one database at once, the schema
// versions, and a file of an earlier release with records stored twice brought up to date.

#include "store/schema.h"
#include "store_fixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace nx::store::test {
namespace {

using SharedKeysTest = StoreTest;

// A row inserted by hand, past the procedures: whether the database takes it.
bool taken(Database& db, const QString& sql)
{
    // Starts false, so an insert refused either by exec or by inTransaction throwing Exception
    // counts as not taken.
    bool ok = false;
    try {
        db.inTransaction("test", [&] {
            QSqlQuery q(db.connection());
            ok = q.exec(sql);
        });
    } catch (const Exception&) {
        ok = false;
    }
    return ok;
}

TEST_F(SharedKeysTest, KeysRefuseWhatTheProceduresWouldFindAndTakeTheRest)
{
    // The literal rows below repeat the keys of what is stored here. The sample has device, number
    // and sample number. The temperature object has device, number and meter name. The result has
    // object, time and record number.
    const int idob = db.updateObiekt(sample(2, 5));
    db.updateObiektTemp(tempObject(1, QStringLiteral("Silo A")));
    db.wynikiUi(result(idob, QDateTime(QDate(2026, 9, 1), QTime(8, 0)), 11.0f, 20.0f, 7));
    struct Case {
        const char* name;
        const char* sql;
        bool taken;
    };
    // The cases show the shape of each key. A sample repeated under another meter name is still
    // refused, and a temperature object with another sample number is still refused. A different
    // or missing sample number is a new row, and so is a different or missing meter name. An empty
    // name and a null name do not clash with each other.
    const Case cases[] = {
        {"the same sample", "insert into OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV, REZI1) values (1, 2, 'x', 5)",
         false},
        {"another sample number", "insert into OBIEKTY (IDDEV, IDO_INDEV, REZI1) values (1, 2, 6)", true},
        {"no sample number", "insert into OBIEKTY (IDDEV, IDO_INDEV) values (1, 2)", true},
        {"the same temperature object",
         "insert into OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV, REZI1) values (2, 1, "
         "'Silo A', 3)",
         false},
        {"the same number, another meter name",
         "insert into OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV) values (2, 1, "
         "'Silo B')",
         true},
        {"an empty name beside none", "insert into OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV) values (2, 1, '')",
         true},
        {"none beside an empty name", "insert into OBIEKTY (IDDEV, IDO_INDEV) values (2, 1)", true},
        {"the same result", "insert into WYNIKI (IDOB, DATACZAS, DANE3) values (1, '2026-09-01 08:00', 7)",
         false},
        {"another record number",
         "insert into WYNIKI (IDOB, DATACZAS, DANE3) values (1, '2026-09-01 08:00', 8)", true},
    };
    // The WYNIKI literals name object 1, so the sample must have received IDOB 1.
    ASSERT_EQ(idob, 1);
    for (const Case& c : cases)
        EXPECT_EQ(taken(db, QString::fromLatin1(c.sql)), c.taken) << c.name;
}

TEST_F(SharedKeysTest, TheShippedFileIsCurrentAndGetsNoSecondSchema)
{
    // Opens its own schema connection on the fixture's copy, beside the fixture's `db`.
    const SchemaConnection connection(copy.path());
    const SchemaState state = inspectSchema(connection.connection());
    EXPECT_EQ(state.version, kSchemaVersion);
    // A current file plans no upgrade steps. Any steps it does plan are printed.
    EXPECT_TRUE(state.upgrade.isEmpty()) << state.upgrade.join(QLatin1Char('\n')).toStdString();
    try {
        // createSchema must refuse a database that already has tables, with a message containing
        // "not empty", and must not build a second schema over them.
        createSchema(connection.connection());
        FAIL() << "a database with tables was given the schema";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not empty"))) << e.what();
    }
    // False means upgradeSchema found nothing to do.
    EXPECT_FALSE(upgradeSchema(connection.connection()));
}

// Records the procedures of old would have found were stored twice by hand (or by another
// program) in a file of the first release: opening it merges them into the first.
TEST(SharedKeysUpgrade, RecordsStoredTwiceInAnOldFileAreMergedIntoTheFirst)
{
    ProgramCopy copy;
    // The copy's database is replaced by the first-release file, which becomes writable by its
    // owner so the engine can store into it.
    QFile::remove(copy.database());
    ASSERT_TRUE(QFile::copy(QStringLiteral(NX_FIRST_RELEASE_DATABASE), copy.database()));
    QFile::setPermissions(copy.database(), QFile::ReadOwner | QFile::WriteOwner);
    {
        // This connection is scoped to the block and closes before Database opens the file and
        // upgrades it.
        const SchemaConnection old(copy.path());
        QSqlDatabase db = old.connection();
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        // Objects 1 and 2 share one sample key, and objects 3 and 4 share one temperature key;
        // object 5 differs by number. Once 2 merges into 1 and 4 into 3, results 2 and 4 repeat
        // results 1 and 3 (same object, time and record). That gives the two counts of 2 below.
        for (const char* sql :
             {"insert into OBIEKTY (IDOB, IDDEV, IDO_INDEV, REZI1, OPIS, REZI2) values (1, 1, 4, 9, 'first', "
              "0)",
              "insert into OBIEKTY (IDOB, IDDEV, IDO_INDEV, REZI1, OPIS, REZI2) values (2, 1, 4, 9, "
              "'second', 1)",
              "insert into OBIEKTY (IDOB, IDDEV, IDO_INDEV, NAZWA_DEV) values (3, 2, 1, 'Silo')",
              "insert into OBIEKTY (IDOB, IDDEV, IDO_INDEV, NAZWA_DEV) values (4, 2, 1, 'Silo')",
              "insert into OBIEKTY (IDOB, IDDEV, IDO_INDEV, NAZWA_DEV) values (5, 2, 2, 'Silo')",
              "insert into WYNIKI (IDWYN, IDOB, DATACZAS, DANE3, REZI1) values (1, 1, '2024-05-06 09:30', 1, "
              "0)",
              "insert into WYNIKI (IDWYN, IDOB, DATACZAS, DANE3, REZI1) values (2, 2, '2024-05-06 09:30', 1, "
              "1)",
              "insert into WYNIKI (IDWYN, IDOB, DATACZAS, DANE3, REZI1) values (3, 2, '2024-05-06 09:32', 2, "
              "1)",
              "insert into WYNIKI (IDWYN, IDOB, DATACZAS, DANE3, REZI1) values (4, 2, '2024-05-06 09:32', 2, "
              "0)",
              "insert into WYNIKI (IDWYN, IDOB, DATACZAS, DANE3, REZI1) values (5, 4, '2024-05-06 10:00', 1, "
              "0)",
              "insert into WYNIKI (IDWYN, IDOB, DATACZAS, DANE3, REZI1) values (6, 5, '2024-05-06 10:00', 1, "
              "0)"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql)))
                << sql << ": " << q.lastError().text().toStdString();
        // Releases the statement's result before the transaction is committed.
        q.finish();
        ASSERT_TRUE(db.commit());
        // Inspection on the old file reports version 1 and lists the planned steps as text with
        // their counts.
        const SchemaState state = inspectSchema(db);
        EXPECT_EQ(state.version, 1);
        EXPECT_TRUE(state.upgrade.contains(
            QStringLiteral("merge 2 objects stored twice into the first of each, with their results")))
            << state.upgrade.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(state.upgrade.contains(
            QStringLiteral("remove 2 results stored twice, keeping the first of each")))
            << state.upgrade.join(QLatin1Char('\n')).toStdString();
    }

    Database db;
    ASSERT_NO_THROW(db.open(copy.path()));
    const auto rows = [&](const char* sql) {
        QSqlQuery q(db.connection());
        EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    };
    // The first object of each pair survives with its own OPIS. 'second' is dropped with object 2.
    EXPECT_EQ(rows("select IDOB || ':' || coalesce(OPIS, '') from OBIEKTY order by IDOB"),
              QStringLiteral("1:first,3:,5:"));
    // The first result of each pair is kept whole: result 3 keeps REZI1 1 although its repeat had
    // 0. Result 5 moves from object 4 to object 3.
    EXPECT_EQ(rows("select IDWYN || '@' || IDOB || ':' || REZI1 from WYNIKI order by IDWYN"),
              QStringLiteral("1@1:0,3@1:1,5@3:0,6@5:0"));
    // And the procedures find the merged ones.
    EXPECT_EQ(db.updateObiekt({kMoistureDevice, 4, {}, {}, {}, 9}), 1);
    EXPECT_EQ(db.updateObiektTemp({kTemperatureDevice, 1, QStringLiteral("Silo"), {}, {}, 0}), 3);
}

}  // namespace
}  // namespace nx::store::test
