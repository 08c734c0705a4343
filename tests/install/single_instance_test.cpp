// The window program's look-out for a second start of the same database.

#include "app/single_instance.h"
#include "support/qt_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using nx::app::SingleInstance;

const bool qt = nx::test::useQt<QCoreApplication>();

class SingleInstanceTest : public ::testing::Test {
protected:
    // A fresh folder for each test, so a socket file left by one test cannot reach another;
    // database is only a name, and no test here creates that file.
    QTemporaryDir runtime;
    const QString database = QStringLiteral("/opt/one/NXbase.fb");
};

TEST_F(SingleInstanceTest, SecondStartHandsOverToTheFirstWhichIsAskedToComeToTheFront)
{
    SingleInstance first(database, runtime.path());
    ASSERT_TRUE(first.isListening());
    EXPECT_FALSE(first.handedOver());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(database, runtime.path());
        EXPECT_TRUE(later.handedOver()) << "start " << start;
        EXPECT_FALSE(later.isListening());
        // The request may already have arrived while later was built, so the spy waits only when
        // the count is still short of start.
        ASSERT_TRUE(asked.count() >= start || asked.wait(5000)) << "start " << start;
    }
    // Exactly one request for each of the two later starts.
    EXPECT_EQ(asked.count(), 2);
}

TEST_F(SingleInstanceTest, AnotherDatabaseIsAnotherProgram)
{
    SingleInstance first(database, runtime.path());
    // Both listen: only instances for the same database path hand over.
    SingleInstance other(QStringLiteral("/home/someone/.local/share/NivexDataCoff/NXbase.fb"),
                         runtime.path());
    EXPECT_TRUE(first.isListening());
    EXPECT_TRUE(other.isListening());
    EXPECT_FALSE(other.handedOver());
}

TEST_F(SingleInstanceTest, StartAfterTheFirstEndedOrWasKilledTakesOver)
{
    QString socketFile;
    {
        SingleInstance ended(database, runtime.path());
        ASSERT_TRUE(ended.isListening());
        // The socket is the one System entry in the runtime folder; its name is kept for the stale
        // socket below.
        const QStringList sockets = QDir(runtime.path()).entryList(QDir::System);
        ASSERT_EQ(sockets.size(), 1) << sockets.join(QLatin1Char(' ')).toStdString();
        socketFile = runtime.filePath(sockets.first());
    }
    {
        SingleInstance afterEnd(database, runtime.path());
        EXPECT_TRUE(afterEnd.isListening());
        EXPECT_FALSE(afterEnd.handedOver());
    }

    // A killed start leaves its socket file behind, with nobody listening on it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketFile);
    // address was zero-filled, so a path shorter than sun_path keeps its terminating zero.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    // Bound but never listening, then closed: the file stays, and connecting to it is refused, as
    // after a kill.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFileInfo::exists(socketFile));

    SingleInstance afterKill(database, runtime.path());
    EXPECT_TRUE(afterKill.isListening());
    EXPECT_FALSE(afterKill.handedOver());
}

}  // namespace
