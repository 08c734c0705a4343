// The window program meeting faults of its files: bad files in its program folder, its
// database held by another program, its database deleted while it runs. Offscreen, on a
// copy of the program folder.

#include "app/error_handler.h"
#include "app/main_form.h"
#include "base/clock.h"
#include "base/exception.h"
#include "lang/language_manager.h"
#include "store/database.h"
#include "support/find_child.h"
#include "support/program_copy.h"
#include "support/qt_environment.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <gmock/gmock.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using nx::app::TMainUniNXFormCF;
using nx::test::child;
using ::testing::HasSubstr;

const bool qt = nx::test::useQt<QApplication>();

class WindowFaults : public ::testing::Test {
protected:
    // Drops the window first, while the error recorder, clock and program copy it may still use
    // are alive, and only then clears the meter variable that the deleted-database test sets.
    ~WindowFaults() override
    {
        window.reset();
        qunsetenv("NIVEX_EMULATED_METERS");
    }

    // Each test lays its faults in the copy before calling this, because the errors it checks are
    // the ones recorded while the window is built and shown.
    void start()
    {
        window = std::make_unique<TMainUniNXFormCF>(dir.folder(), dir.filePath(QStringLiteral("Velmar.cfp")));
        window->show();
    }
    // Joined with newlines, so HasSubstr finds words from any one recorded error.
    std::string errorsShown() const { return shown.join(QLatin1Char('\n')).toStdString(); }

    nx::test::ProgramCopy dir{nx::test::kProgramFiles};
    nx::VirtualClock clock;
    // Built from clock, so clock is declared above it and outlives it.
    nx::ScopedClock useClock{clock};
    QStringList shown;
    // Appends the text of each error presented while this object lives to shown, which is declared
    // above so it exists before the first error and after the last.
    nx::app::ScopedErrorPresenter recordErrors{[this](const QString& text) { shown << text; }};
    // Declared last, so even without the explicit reset it would be destroyed before every other
    // member.
    std::unique_ptr<TMainUniNXFormCF> window;
};

TEST_F(WindowFaults, StartsWithBadFilesInPlaceOfItsOwnAndSaysWhatIsWrong)
{
    // mkfifo fails on an existing path, so the shipped file is removed first; an ASSERT failure
    // here only leaves the lambda, and the test goes on to start.
    const auto fifo = [&](const char* name) {
        QFile::remove(dir.filePath(QLatin1String(name)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QLatin1String(name))).constData(), 0600), 0);
    };
    fifo("GatunkiNXMc.txt");
    fifo("VelmarNXrep_enH.fr3");
    fifo("6_it.lng");
    // A symbolic link to /dev/zero, a device that reads as endless zero bytes.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("7_nl.lng"))));
    dir.writeFile(QStringLiteral("8_sv.lng"), QByteArray(4096, '\xff'));
    start();

    EXPECT_THAT(errorsShown(), HasSubstr("GatunkiNXMc.txt"));
    EXPECT_THAT(errorsShown(), HasSubstr("It is a FIFO"));
    ASSERT_NE(window->database(), nullptr) << "the window works on without the species";
    EXPECT_EQ(window->languages().entries().size(), 6u) << "English and the five real language files";

    // The report of the marked samples needs the template that is a FIFO now.
    window->database()->updateObiekt({1, 3, {}, QStringLiteral("Arabica"), {}, 7});
    window->database()->selectObjects(1, 0);
    // Reaching ADD_FAILURE means a report was made from the FIFO; the catch checks that the error
    // names the template and what it is.
    try {
        window->btnRaportClick();
        ADD_FAILURE() << "a report from a FIFO";
    } catch (const nx::Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("VelmarNXrep_enH.fr3"));
        EXPECT_THAT(e.what(), HasSubstr("It is a FIFO"));
    }
}

TEST_F(WindowFaults, ADatabaseAnotherProgramHoldsIsSaidInPlainWords)
{
    QProcess holder;
    // Waiting for the holder's "open" line proves it holds the database before the window tries to
    // open it.
    holder.start(QStringLiteral(NX_DB_HOLDER), {dir.path()});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("open"));

    start();
    EXPECT_THAT(errorsShown(), HasSubstr("Another NivexDataCoff or nivexctl has it open"));
    EXPECT_EQ(window->database(), nullptr);
    EXPECT_FALSE(child<QPushButton>(window.get(), "ButtonConnect")->isEnabled());
    // Closes the holder's standard input, then waits up to a minute for it to finish.
    holder.closeWriteChannel();
    holder.waitForFinished(60000);
}

TEST_F(WindowFaults, ADatabaseDeletedWhileTheWindowRunsTakesNoDownload)
{
    dir.addFile(nx::test::builtProgramFolder() + QStringLiteral("/demo-meter.json"));
    // Points the emulated meters at the image copied in just above; the fixture's destructor
    // clears the variable again.
    qputenv("NIVEX_EMULATED_METERS", QFile::encodeName(dir.filePath(QStringLiteral("demo-meter.json"))));
    start();
    ASSERT_NE(window->database(), nullptr);
    // Removed after start, so the window has already opened the database it will try to download
    // into.
    dir.removeFile(QStringLiteral("NXbase.fb"));

    try {
        window->ButtonConnectClick();
        ADD_FAILURE() << "a download into a deleted file";
    } catch (const nx::Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("was deleted or moved while the program was running"));
    }
    EXPECT_EQ(child<QLabel>(window.get(), "LabStatus")->text(),
              QStringLiteral("The download stopped on an error"));
}

}  // namespace
