// The database the user's settings file names, and the file kept to its owner once it
// holds a password.

#include "session/database_settings.h"
#include "session/ini_file.h"
#include "support/qt_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace nx::session::test {
namespace {

const bool qt = nx::test::useQt<QCoreApplication>();

// Masks off the file type and the setuid, setgid and sticky bits. When stat fails, info stays
// zeroed and the result is 0.
mode_t modeOf(const QString& file)
{
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return info.st_mode & 0777;
}

class DatabaseSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The config folder does not exist yet; the FIFO test creates it itself, while the other tests
    // leave that to the code under test.
    QString path = dir.filePath(QStringLiteral("config/Velmar.cfp"));
};

TEST_F(DatabaseSettings, AServerIsStoredBesideTheWindowsSettingsForItsOwnerAlone)
{
    // The window's settings are there first, readable by all as any new file is.
    {
        QSettings window(path, QSettings::IniFormat);
        window.setValue(QStringLiteral("MainUniNXFormCF/Width"), 1411);
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    const DatabaseSettingsFile file(path);
    EXPECT_TRUE(file.load().location.isEmpty());

    // A host with a port, and a password holding ";", "=" and square brackets, characters that INI
    // syntax treats specially.
    const store::ServerDatabase server{QStringLiteral("lab/3051:/srv/nivex.fdb"), QStringLiteral("LAB"),
                                       QStringLiteral("p=ss; [word]")};
    file.save(server);
    EXPECT_EQ(modeOf(path), 0600u);
    const store::ServerDatabase loaded = file.load();
    EXPECT_EQ(loaded.location, server.location);
    EXPECT_EQ(loaded.user, server.user);
    EXPECT_EQ(loaded.password, server.password);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("MainUniNXFormCF/Width")).toInt(),
              1411);

    // Back to the program's own file: the section goes, password and all.
    file.save({});
    EXPECT_TRUE(file.load().location.isEmpty());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // "word" occurs only in the password, so its absence shows the password text is gone from the
    // file.
    EXPECT_FALSE(written.readAll().contains("word"));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(DatabaseSettings, TheWindowsSectionRewrittenKeepsTheServerAndTheOwnersMode)
{
    // Escapes keep a password's backslash, line break and spaces at either end.
    const store::ServerDatabase server{QStringLiteral("lab:nivex"), QStringLiteral("LAB"),
                                       QStringLiteral(" a\\b\nc=d; ")};
    DatabaseSettingsFile(path).save(server);
    const IniFile file(path);
    file.replaceSection(QLatin1String("MainUniNXFormCF"),
                        {{QStringLiteral("Width"), QStringLiteral("1411")}});
    // Replacing the same section twice must leave one copy of it, which the count of headers below
    // checks.
    file.replaceSection(QLatin1String("MainUniNXFormCF"),
                        {{QStringLiteral("Width"), QStringLiteral("1200")}});
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(DatabaseSettingsFile(path).load().password, server.password);
    EXPECT_EQ(file.section(QLatin1String("MainUniNXFormCF")).value(QStringLiteral("Width")),
              QStringLiteral("1200"));
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll().count("[MainUniNXFormCF]"), 1);
}

TEST_F(DatabaseSettings, AFifoInPlaceOfTheFileReadsAsNothingAtOnce)
{
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    // Opening a FIFO for reading normally waits for a writer, so a blocking read here would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_TRUE(DatabaseSettingsFile(path).load().location.isEmpty());
}

TEST_F(DatabaseSettings, ANewFileIsTheOwnersFromTheStart)
{
    DatabaseSettingsFile(path).save(
        {QStringLiteral("lab:nivex"), QStringLiteral("LAB"), QStringLiteral("pw")});
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(DatabaseSettingsFile(path).load().location, QStringLiteral("lab:nivex"));
}

TEST_F(DatabaseSettings, OnlyServerLocationsNameAServer)
{
    struct Case {
        const char* location;
        bool server;
    };
    // A host, optionally with "/" and a numeric port or a bracketed IPv6 address, then ":" and a
    // non-empty database part counts as a server. A bare path, a bare name, an empty part after
    // ":" and a non-numeric port do not.
    const Case cases[] = {
        {"labserver:/var/lib/firebird/data/nivex.fdb", true},
        {"labserver/3051:/var/lib/firebird/data/nivex.fdb", true},
        {"192.168.1.20:nivex", true},
        {"[::1]/3050:nivex", true},
        {"lab-server.example:C:\\data\\nivex.fdb", true},
        {"/var/lib/firebird/data/nivex.fdb", false},
        {"nivex", false},
        {"labserver:", false},
        {"labserver/port:nivex", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::isServerLocation(QString::fromLatin1(c.location)), c.server) << c.location;
        // The same file is rewritten for each case, and load must give an empty location for every
        // value the check rejects.
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/Location"), QString::fromLatin1(c.location));
        s.setValue(QStringLiteral("Database/User"), QStringLiteral("LAB"));
        s.sync();
        EXPECT_EQ(DatabaseSettingsFile(path).load().location.isEmpty(), !c.server) << c.location;
    }
}

TEST_F(DatabaseSettings, TheDatabaseIsNamedByTheServersLocationOrTheFile)
{
    EXPECT_EQ(databaseName(QStringLiteral("/opt/nivex/"), {QStringLiteral("lab:nivex"), {}, {}}),
              QStringLiteral("lab:nivex"));
    // With no server, the name is the folder as passed, with its trailing slash, plus NXbase.fb.
    EXPECT_EQ(databaseName(dir.path() + QStringLiteral("/"), {}), dir.filePath(QStringLiteral("NXbase.fb")));
}

}  // namespace
}  // namespace nx::session::test
