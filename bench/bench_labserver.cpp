// bench_labserver: the big meter (10,000 moisture results, 10 temperature objects of 500
// readings) downloaded by nivexctl, in real time, into the embedded file, into a database
// on a Firebird server over loopback, and by two programs at once from two such meters
// into one server database. Prints the wall times and their ratios; no goal is checked
// here, the figures are for reading.

#include "big_meter.h"
#include "support/firebird_server.h"
#include "support/program_copy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

using nx::bench::bigMeter;
using nx::bench::kMoisture;
using nx::bench::kObjects;
using nx::bench::kReadings;

class Bench {
public:
    Bench()
    {
        folder_.addFile(QStringLiteral(NX_NIVEXCTL));
        folder_.writeFile(QStringLiteral("first.json"), QJsonDocument(bigMeter("009901", 1)).toJson());
        folder_.writeFile(QStringLiteral("second.json"), QJsonDocument(bigMeter("009902", 2)).toJson());
    }

    // Wall seconds until every download has ended; each takes a meter file and maybe a
    // --database.
    double downloads(const std::vector<std::pair<QString, QString>>& runs)
    {
        std::vector<std::unique_ptr<QProcess>> processes;
        QElapsedTimer wall;
        wall.start();
        for (const auto& [meter, location] : runs) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment environment = server_.administrator();
            environment.insert(QStringLiteral("NIVEX_EMULATED_METERS"), folder_.filePath(meter));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
            process->setProcessEnvironment(environment);
            QStringList arguments{QStringLiteral("download")};
            if (!location.isEmpty())
                arguments = QStringList{QStringLiteral("--database"), location} + arguments;
            process->start(folder_.filePath(QStringLiteral("nivexctl")), arguments);
            processes.push_back(std::move(process));
        }
        for (const auto& process : processes) {
            if (!process->waitForFinished(600000) || process->exitCode() != 0)
                throw std::runtime_error("a download failed: " +
                                         process->readAllStandardError().toStdString());
        }
        return double(wall.nsecsElapsed()) / 1e9;
    }

    // A new database on the server with the schema, made as a lab's administrator does.
    QString serverDatabase(const QString& name)
    {
        const QString location = server_.createDatabase(name);
        QProcess create;
        create.setProcessEnvironment(server_.administrator());
        create.start(
            folder_.filePath(QStringLiteral("nivexctl")),
            {QStringLiteral("--database"), location, QStringLiteral("db"), QStringLiteral("create")});
        if (!create.waitForFinished(60000) || create.exitCode() != 0)
            throw std::runtime_error("db create failed: " + create.readAllStandardError().toStdString());
        return location;
    }

    long long results(const QString& location)
    {
        return server_.number(location, "select count(*) from WYNIKI");
    }

private:
    nx::test::FirebirdServer server_;
    nx::test::ProgramCopy folder_{{QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt")}};
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        Bench bench;
        const QString first = QStringLiteral("first.json");
        const QString second = QStringLiteral("second.json");
        std::printf("meter: %d moisture results, %d objects of %d readings, at the line's pace\n", kMoisture,
                    kObjects, kReadings);

        const double embedded = bench.downloads({{first, {}}});
        std::printf("embedded file: one download %.2f s\n", embedded);

        const QString single = bench.serverDatabase(QStringLiteral("single.fdb"));
        const double server = bench.downloads({{first, single}});
        std::printf("server over loopback: one download %.2f s (%lld results); server / embedded %.3f "
                    "(goal <= 1.10)\n",
                    server, bench.results(single), server / embedded);

        const QString shared = bench.serverDatabase(QStringLiteral("shared.fdb"));
        const double both = bench.downloads({{first, shared}, {second, shared}});
        std::printf("two downloads at once from two meters into one server database: %.2f s (%lld results); "
                    "two at once / one %.3f (goal <= 1.2)\n",
                    both, bench.results(shared), both / server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_labserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
