// Window-free pieces of the windows: the settings file, the spreadsheet check, sorting,
// access keys, the contact details.

#include "app/access_keys.h"
#include "app/contact_details.h"
#include "app/form_settings.h"
#include "app/grid_sort.h"
#include "app/spreadsheet_apps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nx::app;

class AppLogicTest : public QObject {
    Q_OBJECT

private slots:
    void iniBooleans_data();
    void iniBooleans();
    void settingsRoundTrip();
    void settingsFileMissingOrDamaged_data();
    void settingsFileMissingOrDamaged();
    void geometryFitsTheScreen_data();
    void geometryFitsTheScreen();
    void defaultFileFollowsConfigHome();
    void unwritableSettingsFileIsAnError();
    void sortRequests();
    void spreadsheetProgramsFromDesktopFiles();
    void contactByLanguageNumber_data();
    void contactByLanguageNumber();
    void contactMailAndNetworksAreTheSameInEveryLanguage();
    void contactAddressesReachNoOne();
    void accessKeys_data();
    void accessKeys();
};

// Only the words TRUE, yes, Y, false, NO and n are read as booleans, written in upper or lower
// case and with surrounding spaces allowed, as the padded row shows; a digit or empty text leaves
// the caller's fallback.
void AppLogicTest::iniBooleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // 1 true, 0 false, -1 the fallback
    QTest::newRow("TRUE") << "TRUE" << 1;
    QTest::newRow("yes") << "yes" << 1;
    QTest::newRow("Y") << "Y" << 1;
    QTest::newRow("false") << "false" << 0;
    QTest::newRow("NO") << "NO" << 0;
    QTest::newRow("n padded") << " n " << 0;
    QTest::newRow("1 is no spelling of the file") << "1" << -1;
    QTest::newRow("empty") << "" << -1;
}

void AppLogicTest::iniBooleans()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Each row is run with both fallbacks, which tells a value read from the text apart from the
    // fallback: a known word gives the same answer twice, while an unknown one returns false and
    // then true.
    for (bool fallback : {false, true})
        QCOMPARE(parseIniBool(text, fallback), expected < 0 ? fallback : expected == 1);
}

// Settings written by save come back unchanged from load, and the file holds them under the
// MainUniNXFormCF section in the key spellings checked at the end.
void AppLogicTest::settingsRoundTrip()
{
    QTemporaryDir dir;
    // The path lies in a sub folder of the temporary one, which the test makes itself before
    // writing the damaged file there.
    const FormSettingsFile file(dir.filePath(QStringLiteral("sub/Velmar.cfp")));
    MainFormSettings s;
    s.normalGeometry = QRect(10, 20, 1500, 800);
    s.maximized = true;
    // A leap day shows that a date which exists only in some years survives the round trip.
    s.dateFrom = QDate(2024, 2, 29);
    s.dateTo = QDate(2024, 3, 1);
    s.panel6Width = 700;
    s.panel8Width = 333;
    // Saving replaces a damaged file whole, without reading it.
    QDir().mkpath(QFileInfo(file.path()).absolutePath());
    QFile damaged(file.path());
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The damaged file has a Left value from which no number can be read, next to a section this
    // program does not use.
    damaged.write("[MainUniNXFormCF]\nLeft=@Variant(\\0\\0\\0\\x9\\0\\xff\\xff\\xff\\xf0)\n[Other]\nx=1\n");
    damaged.close();
    // The second argument is written as PixelsPerInch, read back as 120 below.
    file.save(s, 120);
    // All six fields set on s must match in the settings load returns.
    QCOMPARE(file.load(), s);
    QSettings raw(file.path(), QSettings::IniFormat);
    // A boolean is written as the word TRUE, one of the spellings parseIniBool accepts.
    QCOMPARE(raw.value("MainUniNXFormCF/Maximized").toString(), QStringLiteral("TRUE"));
    QCOMPARE(raw.value("MainUniNXFormCF/PixelsPerInch").toInt(), 120);
    // FormVersion is written as 0 although no field of s sets it.
    QCOMPARE(raw.value("MainUniNXFormCF/FormVersion").toInt(), 0);
    QCOMPARE(raw.value("MainUniNXFormCF/Panel8_Width").toInt(), 333);
    // Dates are stored as year-month-day text; the end date is kept under dtpDataDo_Date and the
    // start date under dtpDataOd_Date, as the damaged rows use it.
    QCOMPARE(raw.value("MainUniNXFormCF/dtpDataDo_Date").toString(), QStringLiteral("2024-03-01"));
}

// Each row gives the file contents and what load must make of them: the read value where an item
// is good, and otherwise the defaults of 2017-05-30, panel widths 553 and 572, and no geometry.
void AppLogicTest::settingsFileMissingOrDamaged_data()
{
    QTest::addColumn<QByteArray>("contents");  // empty: no file at all
    QTest::addColumn<QDate>("dateFrom");
    QTest::addColumn<int>("panel6");
    QTest::addColumn<int>("panel8");
    QTest::addColumn<bool>("geometry");
    const QDate design(2017, 5, 30);
    QTest::newRow("no file") << QByteArray() << design << 553 << 572 << false;
    // Items count only in the MainUniNXFormCF section; the same key in another section leaves 553.
    QTest::newRow("other section only")
        << QByteArray("[Other]\nPanel6_Width=900\n") << design << 553 << 572 << false;
    // A day.month.year date with an impossible day, a width that is no number, a zero width and a
    // geometry without Height all fall back to their defaults, so zero is not taken as a panel
    // width.
    QTest::newRow("damaged items") << QByteArray(
                                          "[MainUniNXFormCF]\ndtpDataOd_Date=31.02.2020\nPanel6_Width=wide\n"
                                          "Panel8_Width=0\nLeft=1\nTop=2\nWidth=3\n")
                                   << design << 553 << 572 << false;
    // A good date and a good width are taken, while the items left out keep their defaults.
    QTest::newRow("some items") << QByteArray(
                                       "[MainUniNXFormCF]\ndtpDataOd_Date=2020-01-31\nPanel8_Width=601\n")
                                << QDate(2020, 1, 31) << 553 << 601 << false;
    // The size 9 is passed because the bytes begin with a zero byte: without it the array would be
    // empty, and the row would then mean no file at all.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[[[=\n\x01", 9) << design << 553 << 572 << false;
    // A typed value of another program's INI reader is no number here (decoded, this one
    // would ask for a list of 4 billion items).
    QTest::newRow("typed value")
        << QByteArray("[MainUniNXFormCF]\nPanel6_Width=@Variant(\\0\\0\\0\\x9\\0\\xff\\xff\\xff\\xf0)\n")
        << design << 553 << 572 << false;
    // A rectangle whose right edge would lie beyond what an int holds is not kept.
    QTest::newRow("geometry beyond any desktop")
        << QByteArray("[MainUniNXFormCF]\nLeft=2147483647\nTop=0\nWidth=2147483647\nHeight=700\n") << design
        << 553 << 572 << false;
    // An oversized but otherwise sound rectangle is still kept by load; shrinking it to a screen
    // is what fitToScreen does in the next test.
    QTest::newRow("geometry larger than any screen")
        << QByteArray("[MainUniNXFormCF]\nLeft=0\nTop=0\nWidth=100000\nHeight=100000\n") << design << 553
        << 572 << true;
}

void AppLogicTest::settingsFileMissingOrDamaged()
{
    QFETCH(QByteArray, contents);
    QFETCH(QDate, dateFrom);
    QFETCH(int, panel6);
    QFETCH(int, panel8);
    QFETCH(bool, geometry);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmar.cfp"));
    // With empty contents no file is written, so load reads a path that does not exist.
    if (!contents.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is closed when f leaves the block, before load opens the same path.
        f.write(contents);
    }
    const MainFormSettings s = FormSettingsFile(path).load();
    QCOMPARE(s.dateFrom, dateFrom);
    // No row sets the end date, so it keeps 2017-05-30 in every row.
    QCOMPARE(s.dateTo, QDate(2017, 5, 30));
    QCOMPARE(s.panel6Width, panel6);
    QCOMPARE(s.panel8Width, panel8);
    // Only validity is checked here; the values of a kept rectangle are the ones in the file.
    QCOMPARE(s.normalGeometry.isValid(), geometry);
}

void AppLogicTest::geometryFitsTheScreen_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placed");
    // A work area below a 32-pixel panel.
    QTest::newRow("fits") << QRect(40, 50, 1300, 700) << QRect(40, 50, 1300, 700);
    // A rectangle larger than the work area becomes the work area itself.
    QTest::newRow("wider and taller") << QRect(10, 10, 100000, 100000) << QRect(0, 32, 1920, 1048);
    // An x of -1500 is moved to the area's left edge at 0, and the size is kept.
    QTest::newRow("on a screen left of this one") << QRect(-1500, 100, 1300, 700) << QRect(0, 100, 1300, 700);
    // A top at 0 would lie under the panel, so it is pushed down to 32.
    QTest::newRow("under the panel") << QRect(100, 0, 800, 600) << QRect(100, 32, 800, 600);
    // Right edge 1800 + 800 = 2600 lies past 1920, so x becomes 1920 - 800 = 1120; bottom 1000 +
    // 600 = 1600 lies past 32 + 1048 = 1080, so y becomes 1080 - 600 = 480.
    QTest::newRow("past the bottom right") << QRect(1800, 1000, 800, 600) << QRect(1120, 480, 800, 600);
}

void AppLogicTest::geometryFitsTheScreen()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, placed);
    QCOMPARE(fitToScreen(saved, QRect(0, 32, 1920, 1048)), placed);
}

void AppLogicTest::defaultFileFollowsConfigHome()
{
    QTemporaryDir dir;
    // The value read is put back at the end for the tests that follow; for a variable that was not
    // set, that value is empty.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // The default file sits directly in XDG_CONFIG_HOME, with no sub folder.
    QCOMPARE(FormSettingsFile().path(), dir.path() + QStringLiteral("/Velmar.cfp"));
    qputenv("XDG_CONFIG_HOME", old);
}

void AppLogicTest::unwritableSettingsFileIsAnError()
{
    QTemporaryDir dir;
    // A folder where the file should be: nothing can be written there.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Velmar.cfp"))));
    const FormSettingsFile file(dir.filePath(QStringLiteral("Velmar.cfp")));
    bool failed = false;
    // save reports the failure by throwing, and only a message that names the file passes.
    try {
        file.save(MainFormSettings(), 96);
    } catch (const std::exception& e) {
        // If nothing is thrown, failed stays false; a std::exception whose message lacks the file
        // name fails the test as well.
        failed = QString::fromUtf8(e.what()).contains(QStringLiteral("Velmar.cfp"));
    }
    QVERIFY(failed);
}

void AppLogicTest::sortRequests()
{
    // The clause ends with a space after asc or desc.
    QCOMPARE(sortClause(QStringLiteral("OPIS"), true), QStringLiteral("OPIS asc "));
    QCOMPARE(sortClause(QStringLiteral("DATACZAS"), false), QStringLiteral("DATACZAS desc "));
    GridSortState state;
    // A fresh state shows no arrow on any column.
    QVERIFY(!state.hasArrow());
    // A step is a click on a column, whether the sorting it asks for is accepted, and the
    // direction the click must request.
    struct Step {
        int column;
        bool accept;
        bool ascending;  // the request made
    };
    // A declined request leaves the arrow, so the next click on that column asks the same.
    const Step steps[] = {{2, true, true}, {2, true, false}, {0, false, true},  {2, true, true},
                          {3, true, true}, {2, true, true},  {2, false, false}, {2, true, false}};
    int n = 0;
    // Trace: 2 asks asc, then desc; 0 asks asc and is declined, so 2 stays desc; 2 then asks asc;
    // 3 asks asc; 2 again asks asc; a declined desc is followed by desc again, which is accepted,
    // leaving column 2 descending.
    for (const Step& step : steps) {
        const GridSortState::Request request = state.requestFor(step.column);
        QVERIFY2(request.ascending == step.ascending, qPrintable(QStringLiteral("step %1").arg(n)));
        if (step.accept)
            state.accept(request);
        ++n;
    }
    QCOMPARE(state.column(), 2);
    QVERIFY(!state.ascending());
}

void AppLogicTest::spreadsheetProgramsFromDesktopFiles()
{
    // GIO reads its desktop folders once per process: one program opens ODS, none XLS.
    QTemporaryDir dir;
    // XDG_DATA_HOME is pointed at dir/data below, so desktop files are looked up in its
    // applications folder.
    const QString apps = dir.filePath(QStringLiteral("data/applications"));
    QVERIFY(QDir().mkpath(apps));
    QFile desktop(apps + QStringLiteral("/calc-like.desktop"));
    QVERIFY(desktop.open(QIODevice::WriteOnly));
    desktop.write("[Desktop Entry]\nType=Application\nName=Calc-like\nExec=/bin/true %f\n"
                  "MimeType=application/vnd.oasis.opendocument.spreadsheet;\n");
    desktop.close();
    // An archive program opens the type the Excel type is derived from, not the Excel type.
    QFile archive(apps + QStringLiteral("/archive-like.desktop"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.write("[Desktop Entry]\nType=Application\nName=Archive-like\nExec=/bin/true %f\n"
                  "MimeType=application/x-ole-storage;\n");
    archive.close();
    // The type-to-program index the desktop's update-desktop-database keeps.
    QFile cache(apps + QStringLiteral("/mimeinfo.cache"));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write("[MIME Cache]\napplication/vnd.oasis.opendocument.spreadsheet=calc-like.desktop;\n"
                "application/x-ole-storage=archive-like.desktop;\n");
    cache.close();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data/mime"))));
    QFile subclasses(dir.filePath(QStringLiteral("data/mime/subclasses")));
    QVERIFY(subclasses.open(QIODevice::WriteOnly));
    // Declares the Excel type to be derived from the OLE storage type.
    subclasses.write("application/vnd.ms-excel application/x-ole-storage\n");
    subclasses.close();
    // These are set only after every file exists, just before the first lookup.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    // The system folders point at a path that does not exist, so only the files written here are
    // seen.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    // Keeps the user's own configuration out of the lookup.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    const SpreadsheetApps found = detectSpreadsheetApps();
    QVERIFY(found.IsOpenOffExport);
    // A program that opens only the parent type does not make Excel export available.
    QVERIFY(!found.IsExcelExport);
    // The archive program is still found for its own type.
    QVERIFY(hasApplicationFor("application/x-ole-storage"));
    QVERIFY(!hasApplicationFor("application/x-nothing-opens-this"));
}

// Numbers 0 to 5 each choose their own logo and site, and only 1 shows the national contact; 6 and
// -1 fall back to the logo and site of 0.
void AppLogicTest::contactByLanguageNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("logo");
    QTest::addColumn<bool>("national");
    QTest::addColumn<QString>("site");
    QTest::newRow("English") << 0 << 0 << false << "https://velmar.example/";
    QTest::newRow("Polish") << 1 << 1 << true << "https://velmar.pl.example/";
    QTest::newRow("German") << 2 << 2 << false << "https://velmar.de.example/";
    QTest::newRow("French") << 3 << 3 << false << "https://velmar.fr.example/";
    QTest::newRow("Spanish") << 4 << 4 << false << "https://velmar.es.example/";
    QTest::newRow("Russian") << 5 << 5 << false << "https://velmar.ru.example/";
    QTest::newRow("beyond the six") << 6 << 0 << false << "https://velmar.example/";
    QTest::newRow("negative") << -1 << 0 << false << "https://velmar.example/";
}

void AppLogicTest::contactByLanguageNumber()
{
    QFETCH(int, number);
    QFETCH(int, logo);
    QFETCH(bool, national);
    QFETCH(QString, site);
    QCOMPARE(contactLogo(number), logo);
    QCOMPARE(showsNationalContact(number), national);
    QCOMPARE(contactUrl(ContactLink::WebSite, number), QUrl(site));
}

void AppLogicTest::contactMailAndNetworksAreTheSameInEveryLanguage()
{
    const std::pair<ContactLink, const char*> expected[] = {
        {ContactLink::Mail, "mailto:contact@velmar.example"},
        {ContactLink::Facebook, "https://www.facebook.example/velmar.sa"},
        {ContactLink::LinkedIn, "https://www.linkedin.example/company/velmar-sa"},
        {ContactLink::YouTube, "https://www.youtube.example/@velmar-sa"},
        {ContactLink::Instagram, "https://www.instagram.example/velmar.sa"},
    };
    // The range -1 to 6 takes in one number beyond each end of the six languages.
    for (int number = -1; number <= 6; ++number)
        for (const auto& [link, url] : expected)
            QVERIFY2(contactUrl(link, number) == QUrl(QLatin1String(url)),
                     qPrintable(QStringLiteral("%1 in language %2").arg(QLatin1String(url)).arg(number)));
}

void AppLogicTest::contactAddressesReachNoOne()
{
    // The .example top-level name is reserved, so no address under it reaches anyone.
    const auto reserved = [](const QString& host) { return host.endsWith(QLatin1String(".example")); };
    for (int number = 0; number < 6; ++number) {
        for (ContactLink link : {ContactLink::WebSite, ContactLink::Mail, ContactLink::Facebook,
                                 ContactLink::LinkedIn, ContactLink::YouTube, ContactLink::Instagram}) {
            const QUrl url = contactUrl(link, number);
            // A mailto address has no host, so the part of its path after the @ is taken instead.
            const QString host =
                url.scheme() == QLatin1String("mailto") ? url.path().section(u'@', 1) : url.host();
            QVERIFY2(url.isValid() && reserved(host), qPrintable(url.toString()));
            // Only the mail link uses mailto; every other link uses https.
            QVERIFY2(url.scheme() == QLatin1String(link == ContactLink::Mail ? "mailto" : "https"),
                     qPrintable(url.toString()));
        }
    }
    // The domains shown are the sites the clicks open.
    QCOMPARE(contactUrl(ContactLink::WebSite, 1).host(), kVelmarContact.nationalDomain.toString());
    QCOMPARE(contactUrl(ContactLink::WebSite, 0).host(), kVelmarContact.internationalDomain.toString());
    // The international forms are the national ones with the country added.
    QCOMPARE(kVelmarContact.nationalAddress.count(u'\n'), 1);
    QCOMPARE(kVelmarContact.internationalAddress.count(u'\n'), 2);
    QVERIFY(kVelmarContact.internationalAddress.startsWith(kVelmarContact.nationalAddress));
    QCOMPARE(kVelmarContact.internationalTelephone.toString(),
             QStringLiteral("+48 ") + kVelmarContact.nationalTelephone.toString());
}

// Builds a main that runs the tests under a QCoreApplication, without widgets.
QTEST_GUILESS_MAIN(AppLogicTest)

#include "app_logic_test.moc"

void AppLogicTest::accessKeys_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("keyed");
    // First letters of words are taken first: R and E go to the first two texts, and with E
    // already used, Export data gets the d of its second word.
    QTest::newRow("first letters of words first") << QStringList{"Report", "Export to PDF", "Export data"}
                                                  << QStringList{"&Report", "&Export to PDF", "Export &data"};
    // The two three-character texts choose first and take o and d; Delete object then finds D and
    // o used and gets e.
    QTest::newRow("shortest texts choose first")
        << QStringList{"Delete object", "od:", "do:"} << QStringList{"D&elete object", "&od:", "&do:"};
    // a b finds both of its letters used by the shorter texts, so it gets no key.
    QTest::newRow("no letter left: no key")
        << QStringList{"ab", "ba", "a b"} << QStringList{"&ab", "&ba", "a b"};
    // An ampersand already in the text is dropped before keys are chosen, while a doubled one
    // stays as a literal ampersand.
    QTest::newRow("Cyrillic, keys chosen again, && kept")
        << QStringList{"&Отмена", "От && до"} << QStringList{"О&тмена", "&От && до"};
}

void AppLogicTest::accessKeys()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, keyed);
    QCOMPARE(withAccessKeys(texts), keyed);
}
