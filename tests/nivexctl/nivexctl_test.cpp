// nivexctl mark and export as a shell user runs them, in a program folder of their own.

#include "store/database.h"
#include "support/program_copy.h"
#include "support/qt_environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gmock/gmock.h>

#include <functional>

namespace {

using ::testing::HasSubstr;

// Runs during static initialisation, before any test body starts.
const bool qt = nx::test::useQt<QCoreApplication>();

// What a single run of the program left behind: its exit status and everything it wrote to
// standard output and standard error. status starts at -1, so an Outcome that was never filled in
// does not pass as a success.
struct Outcome {
    int status = -1;
    std::string out;
    std::string errors;
};

// Every test gets a program folder of its own with a fresh database. The constructor fills that
// database before the test body runs.
class Nivexctl : public ::testing::Test {
protected:
    Nivexctl()
    {
        // The program is copied into the folder, and run() starts it from there, so each run works
        // on this test's own files.
        folder.addFile(QStringLiteral(NX_NIVEXCTL));
        // db is local to the constructor and goes out of scope when the constructor returns,
        // before any run starts.
        nx::store::Database db;
        db.open(folder.path());
        for (int s = 1; s <= 3; ++s) {
            // Object s is named "Arabica s". The later runs count 3 objects and 12 results for
            // device 1, and these three objects with four results each are exactly those.
            const int idob = db.updateObiekt({1, s, {}, QStringLiteral("Arabica %1").arg(s), {}, 10 * s});
            // Result r of object s is dated day s of September 2026 at 08:0r. Marking only
            // 2026-09-02 therefore takes object 2 and its four results: 1 of 3 objects and 4 of 12
            // results.
            for (int r = 0; r < 4; ++r)
                db.wynikiUi({idob,
                             QDateTime(QDate(2026, 9, s), QTime(8, r)),
                             11.5f + float(r),
                             21.0f,
                             100 * s + r,
                             0,
                             0,
                             {}});
        }
    }

    // Starts the copied program with the given arguments, waits for it to end, and collects its
    // status and both outputs, which QProcess holds until they are read.
    Outcome run(const QStringList& arguments)
    {
        QProcess p;
        // Neither the user's settings nor Firebird's login variables.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Whatever a run keeps in its settings stays inside this test's folder, under config.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        // With these variables removed, a server database has no user to log in with; the "server
        // without a user" case depends on this.
        environment.remove(QStringLiteral("ISC_USER"));
        environment.remove(QStringLiteral("ISC_PASSWORD"));
        p.setProcessEnvironment(environment);
        p.start(folder.filePath(QStringLiteral("nivexctl")), arguments);
        // A run still going after 60 s is killed, so the test moves on and fails on the status
        // checks instead of hanging.
        if (!p.waitForFinished(60000))
            p.kill();
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }

    // The exit status is not checked here. If the tool fails, the text comes back empty and the
    // content checks fail with it.
    static QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The English moisture report only: the others are missing here.
    nx::test::ProgramCopy folder{{QStringLiteral("NXbase.fb"), QStringLiteral("VelmarNXrep_enH.fr3")}};
};

TEST_F(Nivexctl, MarkThenExportWritesTheMarkedDataInEveryFormat)
{
    // --from and --to are the same day, so only that day's samples are marked.
    Outcome marked = run({"mark", "--device", "1", "--from", "2026-09-02", "--to", "2026-09-02"});
    EXPECT_EQ(marked.status, 0) << marked.errors;
    EXPECT_THAT(marked.out, HasSubstr("device 1: 1 of 3 objects and 4 of 12 results marked"));

    // format serves both as the --format value and as the output file's suffix; read turns the
    // written file back into searchable text.
    struct Case {
        const char* format;
        std::function<QString(const QString& file)> read;
    };
    const auto plain = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // gnumeric's converter reads the workbooks back.
    const auto sheetCells = [&](const QString& file) {
        const QString csv = file + QStringLiteral(".csv");
        QProcess p;
        p.start(QStringLiteral("ssconvert"), {file, csv});
        p.waitForFinished(60000);
        return plain(csv);
    };
    // "txt" and "text" are both tried and read as plain bytes, while the two workbook formats are
    // first converted to CSV.
    const Case cases[] = {
        {"pdf", pdfText}, {"xls", sheetCells}, {"ods", sheetCells}, {"txt", plain}, {"text", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString file = folder.filePath(QStringLiteral("report.") + QLatin1String(c.format));
        Outcome exported =
            run({"export", "--device", "1", "--format", c.format, "--output", file, "--language", "en"});
        ASSERT_EQ(exported.status, 0) << exported.errors;
        const QString text = c.read(file);
        EXPECT_TRUE(text.contains(QStringLiteral("Arabica 2"))) << text.toStdString();
        // Only object 2 was marked, so object 1's name must not appear. Object 3 is not checked.
        EXPECT_FALSE(text.contains(QStringLiteral("Arabica 1"))) << "unmarked samples stay out";
    }

    // These runs come after the exports, so the exports saw only the one day's marking. --all and
    // --none then move the totals to 3/12 and 0/0.
    Outcome all = run({"mark", "--device", "1", "--all"});
    EXPECT_THAT(all.out, HasSubstr("3 of 3 objects and 12 of 12 results marked"));
    Outcome none = run({"mark", "--device", "1", "--none"});
    EXPECT_THAT(none.out, HasSubstr("0 of 3 objects and 0 of 12 results marked"));
}

TEST_F(Nivexctl, BadOptionsAndFailuresSayWhatIsWrong)
{
    // The folder in this path does not exist, so writing the report fails while the program runs,
    // not when it parses its options.
    const QString unwritable = folder.filePath(QStringLiteral("no such folder/report.pdf"));
    struct Case {
        const char* name;
        QStringList arguments;
        int status;
        const char* message;
    };
    // Status 2 means the command line itself is wrong. Status 1 means the command line is valid
    // but the run fails: the Polish template is not in the folder, the target cannot be written,
    // or there is no user to log in to the server because run() removed the login variables.
    const Case cases[] = {
        {"no device", {"export", "--format", "pdf", "--output", "x.pdf"}, 2, "--device 1 (moisture) or 2"},
        {"another format",
         {"export", "--device", "1", "--format", "doc", "--output", "x.pdf"},
         2,
         "--format \"doc\" is not one of"},
        {"no output", {"export", "--device", "1", "--format", "pdf"}, 2, "--output FILE is needed"},
        {"unknown language",
         {"export", "--device", "1", "--format", "pdf", "--output", "x", "--language", "it"},
         2,
         "--language is one of"},
        {"unknown option", {"mark", "--device", "1", "--every"}, 2, "unknown option --every"},
        {"two markings", {"mark", "--device", "1", "--all", "--none"}, 2, "say --all, --none"},
        {"bad date",
         {"mark", "--device", "1", "--from", "1.9.2026", "--to", "2026-09-02"},
         2,
         "--from wants a date"},
        {"missing template",
         {"export", "--device", "1", "--format", "pdf", "--output", "x.pdf", "--language", "pl"},
         1,
         "VelmarNXrep_plH.fr3"},
        {"unwritable target",
         {"export", "--device", "1", "--format", "pdf", "--output", unwritable},
         1,
         "Cannot write"},
        {"listening no time", {"listen", "--seconds", "0"}, 2, "--seconds is a whole number"},
        {"database not on a server",
         {"--database", "/srv/nivex.fdb", "mark", "--device", "1", "--all"},
         2,
         "--database wants a server database, host[/port]:path or host[/port]:alias, not \"/srv/nivex.fdb\""},
        {"database without its location",
         {"mark", "--device", "1", "--all", "--database"},
         2,
         "--database wants"},
        {"server without a user",
         {"--database", "127.0.0.1/1:/srv/nivex.fdb", "mark", "--device", "1", "--all"},
         1,
         "no user to log in to 127.0.0.1/1:/srv/nivex.fdb with"},
        {"schema action unknown", {"db", "drop"}, 2, "unknown action \"drop\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_THAT(r.errors, HasSubstr(c.message));
    }
}

// Status 7 with its own message is expected from every one of the three commands while the file is
// held.
TEST_F(Nivexctl, ADatabaseAnotherProgramHoldsIsSaidInPlainWordsWithItsOwnStatus)
{
    // This test's process plays the other program: its engine holds the file.
    nx::store::Database holder;
    // holder stays open until the test ends, so the database is held during every run below.
    holder.open(folder.path());
    for (const QStringList& arguments : {QStringList{"mark", "--device", "1", "--all"},
                                         QStringList{"export", "--device", "1", "--format", "txt", "--output",
                                                     folder.filePath(QStringLiteral("x.txt"))},
                                         QStringList{"download"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome r = run(arguments);
        EXPECT_EQ(r.status, 7) << r.errors;
        EXPECT_THAT(r.errors, HasSubstr("Another NivexDataCoff or nivexctl has it open"));
    }
}

TEST_F(Nivexctl, MetersSaysWhyNoMeterWasReached)
{
    // Emulated meter images, passed to the program through NIVEX_EMULATED_METERS. The first is a
    // device whose serial number does not begin with PP; the second is marked as one the user is
    // denied access to.
    folder.writeFile(QStringLiteral("chip.json"), R"({"usbSerial": "FT004242"})");
    folder.writeFile(QStringLiteral("denied.json"), R"({"usbSerial": "PP004243", "access": "denied",
        "identity": {"serialText": "TC004243", "firmware": "1.05"}})");
    struct Case {
        const char* name;
        const char* image;
        const char* line;
    };
    const Case cases[] = {
        {"a chip that is no meter", "chip.json",
         "Device not connected\nAn FTDI device is attached, but it is not a Nivex meter: its serial number "
         "FT004242 does not begin with PP"},
        {"a meter this user may not open", "denied.json",
         "Device not connected\nThis user may not open the meter's FTDI chip on USB: install the udev rule "
         "70-nivex-ftdi.rules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Started by hand rather than through run(), so the config folder and the login variables
        // are the system's own. Status 3 is what "meters" gives when no meter is reached.
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NIVEX_EMULATED_METERS"), folder.filePath(QLatin1String(c.image)));
        p.setProcessEnvironment(environment);
        p.start(folder.filePath(QStringLiteral("nivexctl")), {"meters"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 3);
        EXPECT_THAT(p.readAllStandardOutput().toStdString(), HasSubstr(c.line));
    }
}

// The demo meter's line: the identity command going out, its reply coming in, and the
// emptied send queue, each with its time.
TEST(NivexctlListen, ShowsTheDemoMetersLine)
{
    // This test has no fixture: the program is started from its build path, and the demo meter
    // image is taken from the folder that NX_PROGRAM_DIR names in the test's environment.
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVEX_EMULATED_METERS"),
                       qEnvironmentVariable("NX_PROGRAM_DIR") + QStringLiteral("/demo-meter.json"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(NX_NIVEXCTL), {"listen", "--seconds", "1"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_THAT(out, HasSubstr("listening to PP004711"));
    // Each traffic line gives its byte count, the bytes in hex, two spaces, and then the bytes
    // again as text.
    EXPECT_THAT(out, HasSubstr("sent 2 bytes: 49 0d  I."));
    EXPECT_THAT(
        out, HasSubstr(
                 "received 17 bytes: 50 50 54 54 43 30 30 34 37 31 31 20 31 2e 30 35 0d  PPTTC004711 1.05."));
    EXPECT_THAT(out, HasSubstr("send queue empty"));
    // Every event line begins with a time of day to the millisecond, followed by two spaces and
    // the event.
    EXPECT_THAT(out,
                ::testing::ContainsRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9]  received"));
}

// A part of a picture that is all one grey: nothing drawn there.
bool blank(const QImage& picture, const QRect& area)
{
    // A spread under 16 grey levels counts as blank, which allows for the small shifts that JPEG
    // compression leaves in an even area. An empty area keeps lowest at 255 and highest at 0, so
    // it also counts as blank.
    const QImage part = picture.copy(area).convertToFormat(QImage::Format_Grayscale8);
    int lowest = 255;
    int highest = 0;
    for (int row = 0; row < part.height(); ++row)
        for (int col = 0; col < part.width(); ++col) {
            lowest = std::min<int>(lowest, part.constScanLine(row)[col]);
            highest = std::max<int>(highest, part.constScanLine(row)[col]);
        }
    return highest - lowest < 16;
}

TEST_F(Nivexctl, ChartWritesTheFirstViewOverAnOldPicture)
{
    // The chart template is copied in for this test only and removed near its end, to see the
    // missing-template error.
    folder.addFile(nx::test::builtProgramFolder() + QStringLiteral("/VelmarNXchart.fr3"));
    const QString picture = folder.filePath(QStringLiteral("chart.jpg"));
    // A file that is not a JPEG stands at the target. If the program did not replace it, QImage
    // would load nothing and the check below would fail.
    folder.writeFile(QStringLiteral("chart.jpg"), "an old file");

    const Outcome drawn = run({"chart", "--device", "1", "--output", picture, "--language", "de"});
    ASSERT_EQ(drawn.status, 0) << drawn.errors;
    EXPECT_THAT(drawn.out, HasSubstr("the chart of 12 results of device 1"));
    const QImage written(picture, "JPEG");
    ASSERT_FALSE(written.isNull()) << "the old file is still there";
    // 1754 x 1240 is an A4 page lying across at 150 dpi: 297 mm / 25.4 x 150 = 1754, and 210 mm
    // gives 1240.
    EXPECT_EQ(written.size(), QSize(1754, 1240));
    // The chart template's picture (273 x 165 mm at 13 and 12 mm, 150 dpi) holds the chart.
    const QRect chart(77, 71, 1612, 974);
    EXPECT_FALSE(blank(written, chart));
    // The strip from 0 to 60 lies wholly above the picture, which starts at y 71.
    EXPECT_TRUE(blank(written, QRect(0, 0, 1754, 60))) << "nothing above the picture";

    // A device without results still has its chart; the bad command lines and the missing
    // template say what is wrong.
    EXPECT_EQ(run({"chart", "--device", "2", "--output", picture}).status, 0);
    // A size asked for: the page fills it as far as its shape allows.
    EXPECT_EQ(
        run({"chart", "--device", "1", "--output", picture, "--width", "800", "--height", "600"}).status, 0);
    EXPECT_EQ(QImage(picture, "JPEG").size(), QSize(800, 600));
    EXPECT_EQ(run({"chart", "--device", "1", "--output", picture, "--width", "1000"}).status, 0);
    // Only the width is given, so the height keeps the page's shape: 1000 x 1240 / 1754 = 707.
    EXPECT_EQ(QImage(picture, "JPEG").size(), QSize(1000, 707));
    struct Case {
        const char* name;
        QStringList arguments;
        int status;
        const char* message;
    };
    // --format belongs to export, so chart rejects it as an unknown option.
    const Case cases[] = {
        {"no output", {"chart", "--device", "1"}, 2, "--output FILE.jpg is needed"},
        {"no device", {"chart", "--output", picture}, 2, "--device 1 (moisture) or 2"},
        {"unknown language",
         {"chart", "--device", "1", "--output", picture, "--language", "it"},
         2,
         "--language is one of"},
        {"width not a number",
         {"chart", "--device", "1", "--output", picture, "--width", "wide"},
         2,
         "--width is a whole number from 1 to 8192, not \"wide\""},
        {"height too large",
         {"chart", "--device", "1", "--output", picture, "--height", "100000"},
         2,
         "--height is a whole number from 1 to 8192"},
        {"export options",
         {"chart", "--device", "1", "--output", picture, "--format", "pdf"},
         2,
         "unknown option --format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_THAT(r.errors, HasSubstr(c.message));
    }
    // With the template gone, the command line is valid but the run fails, so the status is 1
    // rather than 2.
    folder.removeFile(QStringLiteral("VelmarNXchart.fr3"));
    const Outcome missing = run({"chart", "--device", "1", "--output", picture});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.errors, HasSubstr("VelmarNXchart.fr3"));
}

}  // namespace
