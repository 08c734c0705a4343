// The database a user works in. A program folder they may write keeps its database, as it
// always did; an installed one, which they may not, gives each user a copy of the shipped
// database in their data folder, made on first use and kept from then on.

#include "base/exception.h"
#include "session/database_place.h"
#include "support/program_copy.h"
#include "support/qt_environment.h"
#include "user_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gmock/gmock.h>

#include <functional>

namespace {

using nx::test::ProgramCopy;
using nx::test::UserHome;
using ::testing::HasSubstr;

const bool qt = nx::test::useQt<QCoreApplication>();

// Gives empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Outcome {
    // Stays -1 only for an Outcome never filled from a process.
    int status = -1;
    std::string out;
    std::string errors;
};

// nivexctl in a program folder of its own, run by an ordinary user.
class UserCopy : public ::testing::Test {
protected:
    UserCopy()
    {
        folder.addFile(QStringLiteral(NX_NIVEXCTL));
        // Read before any run, as the bytes the last check of the first test compares against.
        shipped = contents(folder.database());
        UserHome::openToUser(folder.folder());
    }

    Outcome nivexctl(const QStringList& arguments)
    {
        QProcess p;
        user.start(p, folder.filePath(QStringLiteral("nivexctl")), arguments);
        // A run that has not ended within two minutes is killed, and its outcome is taken from the
        // killed process.
        if (!p.waitForFinished(120000))
            p.kill();
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }

    std::string userCopy() const { return (user.dataPath() + QStringLiteral("NXbase.fb")).toStdString(); }

    // The program copy holds only these three files; the constructor adds nivexctl to them.
    ProgramCopy folder{
        {QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt"), QStringLiteral("demo-meter.json")}};
    UserHome user;
    QByteArray shipped;
};

TEST_F(UserCopy, ReadOnlyProgramFolderGivesTheUserACopyMadeOnceAndKept)
{
    Outcome first = nivexctl({"--verbose", "mark", "--device", "1", "--all"});
    ASSERT_EQ(first.status, 0) << first.errors;
    // With --verbose, nivexctl says on its error stream which database it uses and why.
    EXPECT_THAT(first.errors,
                HasSubstr("nivexctl: database " + userCopy() + " (copied now from " +
                          folder.database().toStdString() + ", which this user may not write)"));
    const QFileInfo copy(QString::fromStdString(userCopy()));
    ASSERT_TRUE(copy.isFile());
    // No group or other bits may be set on the user's copy.
    EXPECT_EQ(copy.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions())
        << "the measurements are the user's own";

    // The download stores into the copy; the next command finds it there.
    user.setVariable(QStringLiteral("NIVEX_EMULATED_METERS"),
                     folder.filePath(QStringLiteral("demo-meter.json")));
    Outcome download = nivexctl({"download"});
    ASSERT_EQ(download.status, 0) << download.errors;
    Outcome again = nivexctl({"mark", "--device", "1", "--all", "--verbose"});
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_THAT(again.errors, HasSubstr("nivexctl: database " + userCopy() + " (this user's copy of " +
                                        folder.database().toStdString()));
    // A mark over the user's copy after the download must not report zero objects.
    EXPECT_THAT(again.out, ::testing::Not(HasSubstr("of 0 objects"))) << "the download went elsewhere";

    // After the download and both marks, the shipped database must still match its bytes from
    // before the first run, byte for byte.
    EXPECT_EQ(contents(folder.database()), shipped) << "the shipped database was changed";
}

TEST_F(UserCopy, WritableProgramFolderKeepsItsDatabase)
{
    UserHome::letUserWrite(folder.database());
    Outcome run = nivexctl({"--verbose", "mark", "--device", "2", "--none"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The newline right after the path means no note about a copy follows it.
    EXPECT_THAT(run.errors, HasSubstr("nivexctl: database " + folder.database().toStdString() + "\n"));
    EXPECT_FALSE(QFileInfo::exists(user.dataPath())) << "nothing is copied for a folder the user may write";
}

// The copy itself, made by hand from a shipped file.
class MakeUserCopy : public ::testing::Test {
protected:
    nx::session::DatabasePlace placeIn(const QString& userPath) const
    {
        // Pairs a user folder with the program copy's shipped database.
        return {userPath, program.database(), true};
    }
    QTemporaryDir data;
    ProgramCopy program;
};

TEST_F(MakeUserCopy, CopiesTheShippedFileOnceAndNeverOverwritesTheUsersData)
{
    // The folder does not exist yet, so makeUserCopy must make every missing level of it.
    const nx::session::DatabasePlace place = placeIn(data.filePath(QStringLiteral("deep/NivexDataCoff/")));
    ASSERT_TRUE(nx::session::makeUserCopy(place));
    EXPECT_EQ(contents(place.file()), contents(program.database()));
    // With the user bits masked out, only owner read and write may remain: no execute, group or
    // other bits.
    EXPECT_EQ(QFile::permissions(place.file()) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    {
        QFile f(place.file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("the user's measurements");
    }
    // The second call finds a file already there, returns false and leaves it as written.
    EXPECT_FALSE(nx::session::makeUserCopy(place));
    EXPECT_EQ(contents(place.file()), QByteArray("the user's measurements"));
    // Hidden files are listed too, so any temporary file left behind by the copy counts.
    EXPECT_EQ(QDir(place.folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("NXbase.fb")})
        << "a temporary file was left";
}

TEST_F(MakeUserCopy, FailureNamesBothFilesAndLeavesNoPartialCopy)
{
    struct Case {
        const char* name;
        std::function<nx::session::DatabasePlace()> place;
    };
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("shipped-folder")));
    QFile file(data.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Closed at once, leaving an empty regular file that the first case tries to use as a folder.
    file.close();
    const Case cases[] = {
        {"the data folder cannot be made",
         [&] { return placeIn(data.filePath(QStringLiteral("a-file/NivexDataCoff/"))); }},
        {"the shipped database is a folder",
         [&] {
             return nx::session::DatabasePlace{data.filePath(QStringLiteral("copy/")),
                                               data.filePath(QStringLiteral("shipped-folder")), true};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nx::session::DatabasePlace place = c.place();
        try {
            nx::session::makeUserCopy(place);
            ADD_FAILURE() << "no error";
        } catch (const nx::Exception& e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr("Cannot make your own copy of the database \"" +
                                                             place.shippedFile.toStdString() + "\" as \"" +
                                                             place.file().toStdString() + "\". "));
        }
        // Whichever step failed, the place's folder must hold no file, hidden or not.
        EXPECT_TRUE(QDir(place.folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

}  // namespace
