/*
 * Ties together the program folder, the measurement database, the language store and a meter
 * download. The folder is fixed at construction. openDatabase opens the database once, on a server
 * or in a local place, and only then creates the language store over it, so restoreLanguage and
 * download both depend on it having run.
 */
#include "session/program.h"

#include "base/exception.h"
#include "lang/runtime_texts.h"
#include "session/store_sink.h"

#include <QCoreApplication>
#include <QDir>

namespace nx::session {

// The folder is made absolute and cleaned, which drops a trailing slash except on the root, so
// exactly one is appended: "data/" read from /home/u gives "/home/u/data/", and "/" stays "/".
QString withTrailingSeparator(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

QString executableProgramPath() { return withTrailingSeparator(QCoreApplication::applicationDirPath()); }

// An empty folder means the executable's own folder. languages_ is built from programPath_, so it
// relies on programPath_ being initialised first.
Program::Program(const QString& programDir)
    : programPath_(programDir.isEmpty() ? executableProgramPath() : withTrailingSeparator(programDir)),
      languages_(programPath_)
{
}

Program::~Program()
{
    // The language store reads through the database: it goes first.
    languageStore_.reset();
    database_.reset();
}

DatabasePlace Program::databasePlace() const { return chooseDatabasePlace(programPath_); }

store::Database& Program::openDatabase()
{
    if (database_)
        return *database_;
    // database_ is set only after the open succeeds, so a failed open leaves nothing behind and
    // the next call tries again.
    auto database = std::make_unique<store::Database>();
    if (!server_.location.isEmpty()) {
        database->openServer(server_);
    } else {
        const DatabasePlace place = databasePlace();
        makeUserCopy(place);
        database->open(place.folder);
    }
    database_ = std::move(database);
    languageStore_ = std::make_unique<DatabaseLanguageStore>(*database_);
    return *database_;
}

void Program::loadSpecies() { species_.load(programPath_ + QLatin1String(kSpeciesFile)); }

void Program::restoreLanguage()
{
    if (languageStore_)
        languages_.restore(*languageStore_);
}

DownloadResult Program::download(usb::tftdichip& link, meter::DownloadProgress& progress)
{
    if (!database_)
        throw Exception(QStringLiteral("The measurement database is not open."));
    // A download already running returns AlreadyRunning at once, before the database is touched.
    if (meter::downloadRunning()) {
        DownloadResult none;
        none.summary.outcome = meter::DownloadOutcome::AlreadyRunning;
        return none;
    }
    database_->reconnectIfLost();
    // Before the meter is asked for anything: a file gone from under the program is said at once.
    database_->checkFile();
    StoreSink sink(*database_);
    DownloadResult result;
    result.summary = meter::runDownload({link, sink, species_, languages_.actLangNbr(),
                                         lang::runtimeText(lang::RuntimeText::DeviceName), progress});
    result.newResults = sink.storedResults();
    return result;
}

}  // namespace nx::session
