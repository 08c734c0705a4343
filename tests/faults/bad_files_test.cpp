// What lies in place of a file the program is given (the species list, a language file,
// a report template, a saved prepared report, a meter image): damaged, binary, empty or
// huge contents, a FIFO, a device or a folder. Each load ends, with the file's content or
// an error naming the file, and none hangs: a load that has not ended after a while is a
// failure, not a test that never ends.

#include "base/exception.h"
#include "emulator/meter_image.h"
#include "lang/language_file.h"
#include "meter/species_table.h"
#include "reports/prepared_io.h"
#include "reports/template_loader.h"
#include "support/program_copy.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

struct Loader {
    const char* name;
    QString goodFile;  // a real file of its kind, for the damaged copy
    std::function<void(const QString&)> load;
};

std::vector<Loader> loaders()
{
    const QString program = nx::test::builtProgramFolder() + QLatin1Char('/');
    return {
        {"species list", program + QStringLiteral("GatunkiNXMc.txt"),
         [](const QString& path) { nx::meter::SpeciesTable().load(path); }},
        {"language file", program + QStringLiteral("1_pl.lng"),
         [](const QString& path) { nx::lang::readLanguageFile(path); }},
        {"report template", program + QStringLiteral("VelmarNXrep_enH.fr3"),
         [](const QString& path) { nx::reports::loadTemplate(path); }},
        {"saved prepared report",
         QStringLiteral(NX_TEST_SOURCE_DIR "/tests/fuzz/prepared_corpus/small_report.nxr"),
         [](const QString& path) { nx::reports::loadPrepared(path); }},
        {"meter image", program + QStringLiteral("demo-meter.json"),
         [](const QString& path) { nx::emulator::loadMeterImage(path); }},
    };
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// How a load ended: nothing (it read the file), or its error; none when it had not
// ended within the bound.
using Ending = std::optional<std::string>;

std::optional<Ending> loadWithin(const std::function<void(const QString&)>& load, const QString& path)
{
    auto ended = std::make_shared<std::promise<Ending>>();
    std::future<Ending> result = ended->get_future();
    // A load that hangs keeps its thread; the test goes on and says so.
    std::thread([ended, load, path] {
        try {
            load(path);
            ended->set_value(std::string());
        } catch (const nx::Exception& e) {
            ended->set_value(std::string(e.what()));
        } catch (const std::exception& e) {
            ended->set_value("not the program's error: " + std::string(e.what()));
        }
    }).detach();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

TEST(BadFiles, EveryLoaderEndsOnWhateverLiesInPlaceOfItsFile)
{
    struct Fault {
        const char* name;
        std::function<void(const QString& path, const QString& goodFile)> make;
        // Words the error must hold; null: the load may also succeed.
        const char* error;
    };
    QByteArray noise(64 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 24);
    const Fault faults[] = {
        {"empty", [](const QString& path, const QString&) { writeFile(path, {}); }, nullptr},
        {"binary", [&](const QString& path, const QString&) { writeFile(path, noise); }, nullptr},
        {"cut in the middle",
         [](const QString& path, const QString& good) {
             const QByteArray whole = contentsOf(good);
             writeFile(path, whole.first(whole.size() / 2));
         },
         nullptr},
        {"huge (sparse, 3 GiB)",
         [](const QString& path, const QString&) {
             writeFile(path, "x");
             ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(3) << 30), 0);
         },
         "too big"},
        {"FIFO",
         [](const QString& path, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         "It is a FIFO"},
        {"device",
         [](const QString& path, const QString&) {
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
         },
         "It is a device"},
        {"folder",
         [](const QString& path, const QString&) {
             ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
         },
         "It is a folder"},
    };
    for (const Loader& loader : loaders()) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(loader.name) + ", " + fault.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QFileInfo(loader.goodFile).fileName());
            fault.make(path, loader.goodFile);
            const std::optional<Ending> ending = loadWithin(loader.load, path);
            ASSERT_TRUE(ending) << "the load did not end";
            const std::string& error = **ending;
            EXPECT_THAT(error, ::testing::Not(HasSubstr("not the program's error")));
            if (fault.error != nullptr) {
                EXPECT_THAT(error, HasSubstr(QFileInfo(path).fileName().toStdString()));
                EXPECT_THAT(error, HasSubstr(fault.error));
            }
        }
    }
}

}  // namespace
