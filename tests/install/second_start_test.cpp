// A second start of the window program, as a user double-clicks its icon again while it
// runs: the running window comes to the front and the second start ends, instead of
// failing on the database the first one holds. Run by an ordinary user in a program
// folder they may not write, so the window works in the user's own copy of the database.

#include "support/program_copy.h"
#include "user_home.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using nx::test::ProgramCopy;
using nx::test::UserHome;

class SecondStart : public ::testing::Test {
protected:
    SecondStart()
    {
        folder.addFile(QStringLiteral(NX_SECOND_START_PROGRAM));
        UserHome::openToUser(folder.folder());
    }

    void start(QProcess& process) const
    {
        user.start(process, folder.filePath(QStringLiteral("second_start_program")), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits until the process printed `line`, `times` times in all; false when it ended
    // first or a minute passed.
    static bool waitForLine(QProcess& process, QByteArray& out, const QByteArray& line, int times = 1)
    {
        QDeadlineTimer deadline(60000);
        while (out.count(line) < times && process.state() == QProcess::Running && !deadline.hasExpired()) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
        }
        return out.count(line) >= times;
    }

    static void endBy(QProcess& process, int signal)
    {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        if (!process.waitForFinished(60000))
            process.kill();
    }

    ProgramCopy folder{nx::test::kProgramFiles};
    UserHome user;
};

TEST_F(SecondStart, BringsTheRunningWindowToTheFrontAndEnds)
{
    QProcess first;
    start(first);
    QByteArray out;
    ASSERT_TRUE(waitForLine(first, out, "shown")) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(user.dataPath() + QStringLiteral("NXbase.fb")))
        << "the window did not take the user's own copy";

    for (int again = 1; again <= 2; ++again) {
        QProcess second;
        start(second);
        ASSERT_TRUE(second.waitForFinished(30000)) << "start " << again << " did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.readAllStandardOutput(), QByteArray()) << "start " << again << " showed its window";
        EXPECT_TRUE(second.readAllStandardError().contains("already running"));
        ASSERT_TRUE(waitForLine(first, out, "front", again)) << "start " << again;
    }

    endBy(first, SIGTERM);
    EXPECT_EQ(first.exitCode(), 128 + SIGTERM) << first.readAllStandardError().toStdString();
}

TEST_F(SecondStart, StartAfterAKilledOneOpensItsOwnWindow)
{
    QProcess killed;
    start(killed);
    QByteArray out;
    ASSERT_TRUE(waitForLine(killed, out, "shown")) << killed.readAllStandardError().toStdString();
    endBy(killed, SIGKILL);

    QProcess next;
    start(next);
    QByteArray nextOut;
    EXPECT_TRUE(waitForLine(next, nextOut, "shown")) << next.readAllStandardError().toStdString();
    endBy(next, SIGTERM);
}

}  // namespace
