/*
 * Checks how Database::open reports a missing, damaged, in-use, read-only or unreadable file, a
 * database marked read-only, and a second open. It also checks that a first-release database is
 * brought up to date once, in place. Holder runs NX_DB_HOLDER in a separate process, optionally as
 * another user, and keeps the first line that process prints: "open" or an error line. This lets a
 * test hold the file open elsewhere or try it under another user's rights. openError returns the
 * exception text and checks that a failed open leaves the Database closed.
 */
#include "base/exception.h"
#include "store/database_errors.h"
#include "store_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

namespace nx::store::test {
namespace {

// The holder opens the database in another process and keeps it open.
class Holder {
public:
    // The constructor blocks until the holder prints a line, or for at most about 60 seconds. With
    // user 0 the holder runs with this process's environment and rights.
    explicit Holder(const QString& programPath, uid_t user = 0, const QString& lockFolder = {})
    {
        if (user != 0) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Without a lock folder the store picks one of the user's own.
            if (lockFolder.isEmpty())
                environment.remove(QStringLiteral("FIREBIRD_LOCK"));
            else
                environment.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder);
            // XDG_RUNTIME_DIR is removed so the other user does not inherit this user's runtime
            // folder.
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            process_.setProcessEnvironment(environment);
            // The modifier runs in the child between fork and exec. setgid comes before setuid
            // because, once root has switched to another user, the group can no longer be changed.
            // Either failure makes the child exit with 70.
            process_.setChildProcessModifier([user] {
                if (setgid(user) != 0 || setuid(user) != 0)
                    _exit(70);
            });
        }
        // Another user may not reach the build tree (a private clone): the holder runs from
        // the program folder, which the test opens to everyone.
        QString holder = QStringLiteral(NX_DB_HOLDER);
        if (user != 0) {
            // The holder is copied into the program folder once and reused by later Holders of the
            // same copy.
            const QString copy = programPath + QStringLiteral("db_holder");
            if (!QFile::exists(copy))
                QFile::copy(holder, copy);
            holder = copy;
        }
        process_.start(holder, {programPath});
        process_.waitForStarted();
        // readLine returns whatever has arrived, so firstLine_ is empty if the holder printed
        // nothing in time.
        process_.waitForReadyRead(60000);
        firstLine_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Holder()
    {
        // Closing the holder's input lets it exit. If it has not finished within 60 seconds it is
        // killed, so the test never hangs in the destructor.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000))
            process_.kill();
    }
    QString firstLine() const { return firstLine_; }

private:
    QProcess process_;
    QString firstLine_;
};

// Returns the exception text of a failed open, or an empty string when the open succeeds. A failed
// open must also leave the Database closed.
std::string openError(const QString& programPath)
{
    Database db;
    try {
        db.open(programPath);
    } catch (const Exception& e) {
        EXPECT_FALSE(db.isOpen());
        return e.what();
    }
    return {};
}

// Used as both uid and gid for the second user in Holder.
constexpr uid_t kNobody = 65534;

TEST(OpenTest, MissingFileNamesTheFile)
{
    ProgramCopy copy;
    QFile::remove(copy.database());
    const std::string message = openError(copy.path());
    EXPECT_NE(message.find(copy.database().toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
}

TEST(OpenTest, DamagedFileNamesTheFileAndTheDatabasesReason)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"not a database", QByteArray("this is not a database file\n").repeated(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramCopy copy;
        QFile file(copy.database());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        const std::string message = openError(copy.path());
        EXPECT_NE(message.find("Cannot open the database \"" + copy.database().toStdString() + "\""),
                  std::string::npos)
            << message;
        // "Cannot open the database" with the quoted path is 27 characters more than the path.
        // Requiring more than 30 extra characters means some reason from the database follows.
        EXPECT_GT(message.size(), copy.database().size() + 30u) << "the reason is missing: " << message;
    }
}

TEST(OpenTest, FileOpenInAnotherProcessIsReportedInPlainWords)
{
    ProgramCopy copy;
    Holder holder(copy.path());
    // The holder must already have the file open, or the second open would not meet another
    // process.
    ASSERT_EQ(holder.firstLine(), QStringLiteral("open"));
    Database db;
    try {
        db.open(copy.path());
        FAIL() << "opened while another process holds it";
    } catch (const DatabaseInUse& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(copy.database().toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("Another NivexDataCoff or nivexctl has it open"), std::string::npos)
            << message;
    }
}

TEST(OpenTest, AnotherUserCanOpenAWritableCopyButNotAReadOnlyOrUnreadableOne)
{
    ProgramCopy copy;
    QTemporaryDir lock;
    // Root ignores file permissions, so under root the refusals are tried as another user.
    const bool root = geteuid() == 0;
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // The copy folder and the lock folder are opened to everyone, so the other user can create the
    // holder copy and its lock files there.
    QFile::setPermissions(copy.folder(), everyone | QFile::WriteGroup | QFile::WriteOther);
    QFile::setPermissions(lock.path(), everyone | QFile::WriteGroup | QFile::WriteOther);

    const auto readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                           QFile::ReadOther | QFile::WriteOther;
    // Only root can switch to another user, so the checks that another user can open a writable
    // copy run only as root.
    if (root) {
        QFile::setPermissions(copy.database(), readWrite);
        {
            Holder user(copy.path(), kNobody, lock.path());
            EXPECT_EQ(user.firstLine(), QStringLiteral("open")) << "a user other than the builder";
        }
        // Without a lock folder, Holder removes FIREBIRD_LOCK and the store picks a folder of its
        // own.
        Holder ownLocks(copy.path(), kNobody);
        EXPECT_EQ(ownLocks.firstLine(), QStringLiteral("open")) << "with the lock folder the store chose";
    }

    // Root may read and write anything, so as root the refusals are checked as nobody.
    struct Case {
        const char* name;
        QFile::Permissions permissions;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, "The file is read-only"},
        {"unreadable", QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther, "The file cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::setPermissions(copy.database(), c.permissions);
        // The holder prints "error: " before the message. The non-root branch adds the same
        // prefix, so both branches compare alike.
        const QString expected = QStringLiteral("error: Cannot open the database \"%1\". %2")
                                     .arg(copy.database(), QString::fromLatin1(c.reason));
        QString line;
        if (root) {
            Holder user(copy.path(), kNobody, lock.path());
            line = user.firstLine();
        } else {
            line = QString::fromStdString("error: " + openError(copy.path()));
        }
        // startsWith allows more text after the reason.
        EXPECT_TRUE(line.startsWith(expected)) << line.toStdString();
    }
}

TEST(OpenTest, DatabaseMarkedReadOnlyIsFoundAtOpenNotAtTheFirstWrite)
{
    ProgramCopy copy;
    QProcess gfix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // gfix uses the copy's folder for its locks.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), copy.folder());
    gfix.setProcessEnvironment(environment);
    // gfix -mode read_only marks the database itself read-only while the file stays writable on
    // disk, so the open must learn it from the database.
    gfix.start(QStringLiteral(NX_GFIX), {QStringLiteral("-mode"), QStringLiteral("read_only"),
                                         QStringLiteral("-user"), QStringLiteral("SYSDBA"), copy.database()});
    ASSERT_TRUE(gfix.waitForFinished(60000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    const std::string message = openError(copy.path());
    // rfind(..., 0) returning 0 means the message begins with that prefix.
    EXPECT_EQ(message.rfind("Cannot open the database \"" + copy.database().toStdString() + "\".", 0), 0u)
        << message;
    EXPECT_NE(message.find("read-only"), std::string::npos) << message;
}

// A measurement file made by the first release, with a download in it, opened by this one.
TEST(OpenTest, FileOfTheFirstReleaseIsBroughtUpToDateInPlace)
{
    ProgramCopy copy;
    QFile::remove(copy.database());
    // A database made by the first release replaces the one shipped with the copy.
    ASSERT_TRUE(QFile::copy(QStringLiteral(NX_FIRST_RELEASE_DATABASE), copy.database()));
    // QFile::copy keeps the source's permissions, so the copy is set to owner read and write
    // before it is opened for writing.
    QFile::setPermissions(copy.database(), QFile::ReadOwner | QFile::WriteOwner);
    // A lock folder is set only if the environment has none, and qputenv keeps it for the rest of
    // the process.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", copy.folder().toLocal8Bit());
    const QDateTime morning(QDate(2024, 5, 6), QTime(9, 30));
    {
        // The file is filled through a plain QIBASE connection with the first release's own
        // procedures, before this release touches it.
        QSqlDatabase old =
            QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("first release"));
        old.setDatabaseName(copy.database());
        old.setUserName(QStringLiteral("sysdba"));
        old.setPassword(QStringLiteral("pindulwax"));
        ASSERT_TRUE(old.open()) << old.lastError().text().toStdString();
        ASSERT_TRUE(old.transaction());
        QSqlQuery q(old);
        // A sample stored while the species list was missing, named by the user, with two results.
        for (const char* sql :
             {"execute procedure P_UPDATEOBIEKT(1, 4, '', '', '', 9)",
              "update OBIEKTY set OPIS = 'North terrace'",
              "execute procedure P_WYNIKI_UI(1, '2024-05-06 09:30:00', 11.5, 20.0, 1, 0, 0, '')",
              "execute procedure P_WYNIKI_UI(1, '2024-05-06 09:32:00', 11.7, 20.0, 2, 0, 1, '')"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql)))
                << sql << ": " << q.lastError().text().toStdString();
        // finish releases the statement so no query is still active when the transaction is
        // committed.
        q.finish();
        ASSERT_TRUE(old.commit());
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("first release"));

    {
        Database db;
        ASSERT_NO_THROW(db.open(copy.path()));
        db.objects().reload(kMoistureDevice);
        ASSERT_EQ(db.objects().rowCount(), 1);
        EXPECT_EQ(db.objects().value(0, QStringLiteral("OPIS")).toString(), QStringLiteral("North terrace"));
        // The procedures are this release's: the missing species name is filled in ...
        const int idob = db.updateObiekt({kMoistureDevice, 4, {}, QStringLiteral("Liberica"), {}, 9});
        EXPECT_EQ(idob, db.objects().key(0));
        db.objects().reload(kMoistureDevice);
        EXPECT_EQ(db.objects().value(0, QStringLiteral("NAZWA_LONG")).toString(), QStringLiteral("Liberica"));
        // ... and a deleted result stays deleted.
        db.results().reload(idob);
        ASSERT_EQ(db.results().rowCount(), 2);
        // One of the two stored results is deleted, as deleteMarked's return of 1 shows.
        EXPECT_EQ(db.results().deleteMarked(), 1);
        // The deleted result, record 2 at 09:32 (morning plus 120 s), is downloaded again. It must
        // stay deleted, so one result remains and one deletion is remembered.
        db.wynikiUi({idob, morning.addSecs(120), 11.7f, 20.0f, 2, 0, 0, {}});
        EXPECT_EQ(db.resultCount(), 1);
        EXPECT_EQ(db.rememberedDeletions(kMoistureDevice), 1);
    }
    // Brought up to date once: the next start opens it as it is.
    Database again;
    ASSERT_NO_THROW(again.open(copy.path()));
    EXPECT_EQ(again.rememberedDeletions(kMoistureDevice), 1);
    EXPECT_EQ(again.resultCount(), 1);
}

TEST(OpenTest, OpenTwiceIsRefused)
{
    ProgramCopy copy;
    Database db;
    db.open(copy.path());
    // The second open throws, but the first connection stays open.
    EXPECT_THROW(db.open(copy.path()), Exception);
    EXPECT_TRUE(db.isOpen());
}

}  // namespace
}  // namespace nx::store::test
