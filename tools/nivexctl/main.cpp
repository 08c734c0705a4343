// nivexctl: the program's core from a shell, for scripts and tests.

#include "commands.h"
#include "meter/meter_link.h"
#include "options.h"
#include "session/termination.h"
#include "store/database_errors.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

// One row of the command table: name is matched exactly against the first argument left after the
// global options, summary is printed by usage, and run's return value becomes the exit status.
struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(const QStringList& args);
};

// Usage lists commands in this order. Continuation lines of a summary start with 13 spaces, which
// is 2 of indent, 10 of padded name and 1 separator, so they line up under the first line.
constexpr Command commands[] = {
    {"devices", "list every FTDI device the driver layer sees", nivexctl::runDevices},
    {"meters", "find the meters, set up the first and ask for its identity", nivexctl::runMeters},
    {"download", "download everything the meter holds into the program's database", nivexctl::runDownload},
    {"mark", "--device 1|2 (--all | --none | --from DATE --to DATE): set the marks reports take",
     nivexctl::runMark},
    {"export",
     "--device 1|2 --format pdf|xls|ods|txt|text --output FILE [--language CODE]:\n"
     "             the report of the marked data (txt: separated by semicolons; text: the pages\n"
     "             as text). Workbooks are written whether or not a spreadsheet program is installed",
     nivexctl::runExport},
    {"chart",
     "--device 1|2 --output FILE.jpg [--language CODE] [--width PX] [--height PX]: the chart of\n"
     "             every result of the device as \"Chart\" first shows it, written as \"Export to\n"
     "             picture\" writes it (1754 x 1240 pixels unless the size is given)",
     nivexctl::runChart},
    {"db",
     "create | check | upgrade: make the schema in an empty server database, say which schema\n"
     "             version the database has and what an upgrade would change, or make that change",
     nivexctl::runDb},
    {"listen",
     "[--seconds N]: open the first meter, ask for its identity and print each receive\n"
     "             event (bytes received, send queue empty, error) with its time, until N\n"
     "             seconds have passed or Ctrl-C",
     nivexctl::runListen},
};

// Help goes to stdout with status 0; a misused command line goes to stderr with status 2.
int usage(std::FILE* out)
{
    std::fputs("usage: nivexctl [--verbose] [--database LOCATION] <command> [arguments]\n\n"
               "  --verbose   say which database the command uses\n"
               "  --database  a database on a Firebird server, host[/port]:path or host[/port]:alias,\n"
               "              instead of the one the settings name or the program's own file; the\n"
               "              user and password are ISC_USER and ISC_PASSWORD when set\n\ncommands:\n",
               out);
    for (const Command& c : commands)
        std::fprintf(out, "  %-10.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                     c.summary.data());
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: SIGINT and SIGTERM are taken by the watch alone.
    nx::session::blockTerminationSignals();
    // Reports measure their texts, which needs fonts, and the chart is a widget drawn
    // into its picture: a widget application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication reads QT_QPA_PLATFORM when it is built, so the variable must be set before this
    // line; a value the user already set is left alone.
    QApplication app(argc, argv);
    // The watch lives until main returns, so it covers the whole command.
    const nx::session::TerminationWatch watch;
    QStringList args = app.arguments().mid(1);
    // removeAll takes out every --verbose, so it may appear any number of times, before or after
    // the command name.
    nivexctl::setVerbose(args.removeAll(QStringLiteral("--verbose")) > 0);
    // --database LOCATION, anywhere on the line as --verbose.
    if (const qsizetype at = args.indexOf(QStringLiteral("--database")); at >= 0) {
        // value() gives an empty string when --database is the last argument, rather than reading
        // past the end.
        const QString location = args.value(at + 1);
        if (!nx::store::isServerLocation(location)) {
            std::fprintf(stderr,
                         "nivexctl: --database wants a server database, host[/port]:path or "
                         "host[/port]:alias%s\n",
                         location.isEmpty() ? "" : qPrintable(QStringLiteral(", not \"%1\"").arg(location)));
            return 2;
        }
        // Both the option and its value are removed. Only the first --database is taken; a second
        // one stays in args and reaches the command.
        args.remove(at, 2);
        nivexctl::setDatabaseLocation(location);
    }
    if (args.isEmpty())
        return usage(stderr);
    const QString name = args.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help"))
        return usage(stdout);
    for (const Command& c : commands) {
        if (name == QLatin1String(c.name.data(), qsizetype(c.name.size()))) {
            // The status stays 1 when the command throws Stopped or any other std::exception.
            int status = 1;
            try {
                status = c.run(args);
            } catch (const nivexctl::UsageError& e) {
                std::fprintf(stderr, "nivexctl %s: %s\n", c.name.data(), e.what());
                // Returns at once, so a usage error keeps status 2 even if a signal also arrived.
                return 2;
            } catch (const nx::meter::Stopped&) {
                // Asked to end during a wait; the status below says by which signal.
            } catch (const nx::store::DatabaseInUse& e) {
                std::fprintf(stderr, "nivexctl %s: %s\n", c.name.data(), e.what());
                status = nivexctl::kDatabaseInUseStatus;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "nivexctl %s: %s\n", c.name.data(), e.what());
            }
            // A program asked to end says so in its status, whatever the command reached.
            const int signal = nx::session::terminationSignal();
            // For example, a download ended by Ctrl-C reports exitStatusFor(SIGINT), not the
            // status its command returned.
            return signal != 0 ? nx::session::exitStatusFor(signal) : status;
        }
    }
    // An unknown name is reported and then followed by the usage text on stderr, which gives
    // status 2.
    std::fprintf(stderr, "nivexctl: unknown command '%s'\n\n", qPrintable(name));
    return usage(stderr);
}
