// The database file meeting what users and other programs do to it: a file that is no
// database of this program, and a file deleted, replaced or made read-only while the
// program has it open. The engine writes on into the file it opened, so without a look
// a download into a deleted file would report success with everything gone.

#include "base/exception.h"
#include "store/import_batch.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include <gmock/gmock.h>

#include <functional>

namespace nx::store::test {
namespace {

using ::testing::HasSubstr;

// Opens a fresh Database on the program folder and returns the exception text, or "(opened)" when
// the open succeeds. The HasSubstr checks then fail with the real outcome shown instead of an
// uncaught exception ending the test.
std::string openError(const QString& programPath)
{
    Database db;
    try {
        db.open(programPath);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(opened)";
}

// A Firebird database of some other program, made with the engine's own isql.
void makeForeignDatabase(const QString& file)
{
    QProcess isql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // FIREBIRD_LOCK points at the database's own folder, so isql keeps its lock files beside the
    // file it creates.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), QFileInfo(file).absolutePath());
    isql.setProcessEnvironment(environment);
    isql.start(QStringLiteral(NX_ISQL), {QStringLiteral("-q")});
    isql.write(QStringLiteral("create database '%1' user 'SYSDBA';\n"
                              "create table PLANTS (NAME varchar(20));\ncommit;\n")
                   .arg(file)
                   .toUtf8());
    // Closing the write channel ends isql's input, so it runs the script and exits instead of
    // waiting for more commands.
    isql.closeWriteChannel();
    // ASSERT_* in a void helper returns only from the helper; the calling test goes on, but the
    // failure is recorded.
    ASSERT_TRUE(isql.waitForFinished(60000));
    ASSERT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString();
}

TEST(DatabaseFileFaults, AFileThatIsNoDatabaseOfThisProgramIsSaidSoAndLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const ProgramCopy&)> make;
        const char* words;
    };
    // Builds a case maker that overwrites NXbase.fb in the copy. The bytes are captured by value,
    // so each returned lambda keeps its own content after write returns.
    const auto write = [](const QByteArray& bytes) {
        return [bytes](const ProgramCopy& copy) { copy.writeFile(QStringLiteral("NXbase.fb"), bytes); };
    };
    // Each byte is (i*7919+13)%251, so every value lies in 0..250; byte 0 is 13 and byte 1 is
    // 7932%251 = 151. The result is 300000 bytes of non-text content that is the same on every
    // run.
    QByteArray noise(300000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // Reads the database shipped in the built program folder. If it cannot be opened, whole is
    // empty and the "first half" case becomes the empty case.
    const QByteArray whole = [] {
        QFile shipped(nx::test::builtProgramFolder() + QStringLiteral("/NXbase.fb"));
        return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
    }();
    const Case cases[] = {
        {"empty", write({}), "It is not a NivexDataCoff database, or it is damaged"},
        {"text", write(QByteArray("not a database\n").repeated(1000)),
         "It is not a NivexDataCoff database, or it is damaged"},
        {"binary noise", write(noise), "It is not a NivexDataCoff database, or it is damaged"},
        {"the first half of a database", write(whole.first(whole.size() / 2)),
         "It is not a NivexDataCoff database, or it is damaged"},
        {"another program's database",
         [](const ProgramCopy& copy) {
             // The file is removed first because create database does not overwrite an existing
             // file.
             QFile::remove(copy.database());
             makeForeignDatabase(copy.database());
         },
         "It is a Firebird database, but not one of NivexDataCoff"},
    };
    // Each case gets a new ProgramCopy, so a file damaged by one case never reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramCopy copy;
        c.make(copy);
        const std::string message = openError(copy.path());
        // Every case must name the file in quotes and then give that case's own reason.
        EXPECT_THAT(message, HasSubstr("Cannot open the database \"" + copy.database().toStdString() + "\""));
        EXPECT_THAT(message, HasSubstr(c.words));
    }

    // The other program's database is not brought up to date with this one's tables.
    const ProgramCopy copy;
    // Repeats the foreign-database case outside the loop so the file can be inspected after the
    // refused open. openError's result is ignored here because the loop already checked it.
    QFile::remove(copy.database());
    makeForeignDatabase(copy.database());
    openError(copy.path());
    // A separate named QIBASE connection looks at the file directly rather than through Database,
    // so the count below reflects what is really in the file.
    QSqlDatabase foreign = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("foreign"));
    foreign.setDatabaseName(copy.database());
    foreign.setUserName(QStringLiteral("sysdba"));
    ASSERT_TRUE(foreign.open());
    {
        QSqlQuery tables(foreign);
        ASSERT_TRUE(
            tables.exec(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0")));
        ASSERT_TRUE(tables.next());
        EXPECT_EQ(tables.value(0).toInt(), 1) << "PLANTS alone";
    }
    // The connection is closed and the handle reset before removeDatabase, since Qt warns when a
    // connection is removed while a QSqlDatabase still refers to it.
    foreign.close();
    foreign = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
}

TEST(DatabaseFileFaults, AFileDeletedReplacedOrMadeReadOnlyWhileOpenTakesNoMoreWritesAndSaysWhy)
{
    // Each case pairs a fault done to the file while it is open with a mend that brings the same
    // file back, plus the words the refusal must contain.
    struct Case {
        const char* name;
        std::function<void(const ProgramCopy&)> fault;
        std::function<void(const ProgramCopy&)> mend;
        const char* words;
    };
    // The moved file stays in the copy's folder under the name aside.fb, so the mend can rename it
    // back.
    const auto aside = [](const ProgramCopy& copy) { return copy.filePath(QStringLiteral("aside.fb")); };
    const Case cases[] = {
        {"deleted (moved away)",
         [&](const ProgramCopy& copy) { ASSERT_TRUE(QFile::rename(copy.database(), aside(copy))); },
         [&](const ProgramCopy& copy) { ASSERT_TRUE(QFile::rename(aside(copy), copy.database())); },
         "was deleted or moved while the program was running"},
        {"replaced by another copy",
         [&](const ProgramCopy& copy) {
             // After the rename and copy, the path holds a new file with the same content, while
             // the aside file is the one the engine opened. Only the file's identity differs.
             ASSERT_TRUE(QFile::rename(copy.database(), aside(copy)));
             ASSERT_TRUE(QFile::copy(aside(copy), copy.database()));
         },
         [&](const ProgramCopy& copy) {
             // Removing the copy and renaming the original back restores the very file the engine
             // has open.
             ASSERT_TRUE(QFile::remove(copy.database()));
             ASSERT_TRUE(QFile::rename(aside(copy), copy.database()));
         },
         "was replaced by another file while the program was running"},
        {"made read-only",
         [](const ProgramCopy& copy) {
             // Owner write permission is dropped; the mend restores only owner read and write.
             ASSERT_TRUE(QFile::setPermissions(copy.database(), QFile::ReadOwner | QFile::ReadGroup));
         },
         [](const ProgramCopy& copy) {
             ASSERT_TRUE(QFile::setPermissions(copy.database(), QFile::ReadOwner | QFile::WriteOwner));
         },
         "was made read-only while the program was running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramCopy copy;
        Database db;
        // One write before the fault shows that the file is good and the connection is live, so
        // every later refusal comes from the fault.
        db.open(copy.path());
        db.writeLanguage(1);
        c.fault(copy);

        // Runs a write that must throw; reaching ADD_FAILURE means the write went through. The
        // message must name the file with native separators and give the case's reason.
        const auto expectRefused = [&](const char* what, const std::function<void()>& write) {
            SCOPED_TRACE(what);
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const Exception& e) {
                EXPECT_THAT(e.what(), HasSubstr(QDir::toNativeSeparators(copy.database()).toStdString()));
                EXPECT_THAT(e.what(), HasSubstr(c.words));
            }
        };
        expectRefused("a single change", [&] { db.writeLanguage(2); });
        // A whole import batch must be refused as well, not only single statements, since a
        // download stores through ImportBatch.
        expectRefused("a download's records", [&] {
            ImportBatch batch(db);
            batch.begin({});
            // One moisture sample with one reading is stored; finish would commit it.
            batch.storeSample({kMoistureDevice, 1, {}, QStringLiteral("Arabica"), {}, 7},
                              {0, QDateTime(QDate(2026, 1, 2), QTime(8, 0)), 11.5f, 20.0f, 1, 0, 0, {}});
            batch.finish();
        });

        // The file back as it was: the program goes on where it stopped.
        c.mend(copy);
        // After the mend, the same db writes again without reopening. A second Database then reads
        // the value back from the file, showing that the write reached the mended file.
        db.writeLanguage(3);
        Database again;
        again.open(copy.path());
        EXPECT_EQ(again.readLanguage(), 3);
    }
}

}  // namespace
}  // namespace nx::store::test
