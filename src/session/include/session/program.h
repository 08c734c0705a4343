#pragma once

// What the window program and nivexctl share from start-up on: the program folder with
// the files beside the executable, the measurement database, the species table, the
// languages with their stored choice, and the download through the database.

#include "lang/language_manager.h"
#include "meter/download.h"
#include "meter/species_table.h"
#include "session/database_language_store.h"
#include "session/database_place.h"
#include "session/database_settings.h"
#include "session/download_status.h"
#include "store/database.h"

#include <QString>

#include <memory>

namespace nx::usb {
class tftdichip;
}

namespace nx::session {

// The folder as the program names files in it: absolute, clean, with a trailing separator.
QString withTrailingSeparator(const QString& folder);

// ProgramPath of this executable: its own folder.
QString executableProgramPath();

class Program {
public:
    static constexpr const char* kSpeciesFile = "GatunkiNXMc.txt";

    // programDir: the folder with the database, species and language files; empty means
    // the executable's folder. The language list is read at once; nothing is opened yet.
    explicit Program(const QString& programDir = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // ProgramPath: the program folder with a trailing separator.
    const QString& programPath() const { return programPath_; }

    // The database this user works in: the program folder's, or their own copy of it
    // when they may not write that one (see chooseDatabasePlace).
    DatabasePlace databasePlace() const;
    // A database on a server to work in instead (see DatabaseSettingsFile); an empty
    // location keeps databasePlace(). Before openDatabase.
    void setServer(const store::ServerDatabase& server) { server_ = server; }
    const store::ServerDatabase& server() const { return server_; }
    // The server's location, else the file of databasePlace().
    QString databaseName() const { return session::databaseName(programPath_, server_); }
    // Opens the server's database, or that of databasePlace(), making the user's copy on
    // first use. Errors (nx::Exception) name the file or location and leave the program
    // without a database.
    store::Database& openDatabase();
    // Null until openDatabase succeeded.
    store::Database* database() const { return database_.get(); }

    // Reads the species file of the program folder. An error (nx::Exception) keeps the
    // species read before the bad line usable.
    void loadSpecies();
    const meter::SpeciesTable& species() const { return species_; }

    lang::LanguageManager& languages() { return languages_; }
    // The stored language choice; null until the database is open.
    lang::LanguageStore* languageStore() const { return languageStore_.get(); }
    // Selects the stored language and switches to it; nothing without a database.
    void restoreLanguage();

    // One download into the database (which must be open) with the species names of
    // the current language, as START does it; how many results are new is counted as the
    // database adds them. A server database that went away since is connected again
    // first; a server that is gone mid-download ends it as DownloadOutcome::StoreLost.
    DownloadResult download(usb::tftdichip& link, meter::DownloadProgress& progress);

private:
    QString programPath_;
    store::ServerDatabase server_;
    meter::SpeciesTable species_;
    lang::LanguageManager languages_;
    std::unique_ptr<store::Database> database_;
    std::unique_ptr<DatabaseLanguageStore> languageStore_;
};

}  // namespace nx::session
