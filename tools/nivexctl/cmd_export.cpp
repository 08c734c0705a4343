// nivexctl export: the report "Export to PDF" writes, of the marked data of a device,
// through the same template choice.

#include "commands.h"
#include "lang/language_codes.h"
#include "options.h"
#include "reports/data_report.h"
#include "reports/writers.h"
#include "session/program.h"

#include <algorithm>
#include <cstdio>

namespace nivexctl {

namespace {

// The language number of a code given on the command line; it must be one of the six.
int languageOf(const QString& code)
{
    const bool known =
        std::any_of(nx::lang::kLanguageCodes.begin(), nx::lang::kLanguageCodes.end(),
                    [&](std::string_view c) { return code == QLatin1String(c.data(), c.size()); });
    if (!known)
        throw UsageError(QStringLiteral("--language is one of en, pl, de, fr, es, ru, not \"%1\"")
                             .arg(code)
                             .toStdString());
    return nx::lang::languageNumber(code);
}

}  // namespace

int runExport(const QStringList& args)
{
    const Options options(args, {"device", "format", "output", "language"}, {});
    const int device = options.device();
    const QString format = options.value("format");
    if (format != QLatin1String("pdf"))
        throw UsageError(
            format.isEmpty()
                ? "--format pdf is needed"
                : QStringLiteral("--format \"%1\" is not one of: pdf").arg(format).toStdString());
    const QString output = options.value("output");
    if (output.isEmpty())
        throw UsageError("--output FILE is needed");
    const int language = options.has("language") ? languageOf(options.value("language")) : -1;

    nx::session::Program program;
    nx::store::Database& db = program.openDatabase();
    program.restoreLanguage();
    nx::reports::DataReport report(db, program.programPath());
    report.prepareData(device, language >= 0 ? language : program.languages().actLangNbr());
    const nx::reports::PreparedReport& prepared = report.report().prepare();
    nx::reports::writePdf(prepared, output);

    const nx::store::Database::MarkCount marks = db.markCount(device);
    std::printf("%s: %zu pages, %d objects and %d results of device %d\n", qPrintable(output),
                prepared.pages.size(), marks.markedObjects, marks.markedResults, device);
    return 0;
}

}  // namespace nivexctl
