// nivexctl export: the report of the marked data of a device, through the same template
// choice as the window's commands, written in any of the formats: "Export to PDF",
// "Export data" (xls, ods, txt: the semicolon-separated text file) and the preview's page
// text export (text). There is no spreadsheet program to ask about here, so the window's
// refusals for a missing one do not apply.

#include "commands.h"
#include "lang/language_codes.h"
#include "options.h"
#include "reports/data_report.h"
#include "reports/ods_writer.h"
#include "reports/text_writers.h"
#include "reports/writers.h"
#include "reports/xls_writer.h"
#include "session/program.h"

#include <cstdio>

namespace nivexctl {

namespace {

struct Format {
    const char* name;
    void (*write)(const nx::reports::PreparedReport&, const QString&);
};

void writeText(const nx::reports::PreparedReport& report, const QString& path)
{
    nx::reports::writeTextPages(report, path, nx::reports::TextPageOptions());
}

void writeSeparated(const nx::reports::PreparedReport& report, const QString& path)
{
    nx::reports::writeSeparatedText(report, path);
}

constexpr Format kFormats[] = {
    {"pdf", nx::reports::writePdf},
    {"xls", nx::reports::writeXls},
    {"ods", nx::reports::writeOds},
    {"txt", writeSeparated},
    {"text", writeText},
};

const Format& formatOf(const QString& name)
{
    QStringList names;
    for (const Format& f : kFormats) {
        if (name == QLatin1String(f.name))
            return f;
        names << QLatin1String(f.name);
    }
    const QString known = names.join(QLatin1Char('|'));
    throw UsageError((name.isEmpty() ? QStringLiteral("--format %1 is needed").arg(known)
                                     : QStringLiteral("--format \"%1\" is not one of: %2").arg(name, known))
                         .toStdString());
}

}  // namespace

int runExport(const QStringList& args)
{
    const Options options(args, {"device", "format", "output", "language"}, {});
    const int device = options.device();
    const Format& format = formatOf(options.value("format"));
    const QString output = options.value("output");
    if (output.isEmpty())
        throw UsageError("--output FILE is needed");
    const QString language = options.language();

    nx::session::Program program;
    nx::store::Database& db = openDatabase(program);
    program.restoreLanguage();
    nx::reports::DataReport report(db, program.programPath());
    report.prepareData(device, language.isEmpty() ? program.languages().actLangNbr()
                                                  : nx::lang::languageNumber(language));
    const nx::reports::PreparedReport& prepared = report.report().prepare();
    format.write(prepared, output);

    const nx::store::Database::MarkCount marks = db.markCount(device);
    std::printf("%s: %zu pages, %d objects and %d results of device %d\n", qPrintable(output),
                prepared.pages.size(), marks.markedObjects, marks.markedResults, device);
    return 0;
}

}  // namespace nivexctl
