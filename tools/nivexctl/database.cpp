// The database every data command opens, and --verbose saying which file that is: the
// program folder's, or the user's own copy when the program folder is not theirs to write.

#include "commands.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace nivexctl {
namespace {

bool verboseOutput = false;

}  // namespace

void setVerbose(bool verbose) { verboseOutput = verbose; }

nx::store::Database& openDatabase(nx::session::Program& program)
{
    if (verboseOutput) {
        const nx::session::DatabasePlace place = program.databasePlace();
        const QString file = QDir::toNativeSeparators(place.file());
        if (!place.userCopy) {
            std::fprintf(stderr, "nivexctl: database %s\n", qPrintable(file));
        } else {
            const char* copy = QFileInfo::exists(place.file()) ? "this user's copy of" : "copied now from";
            std::fprintf(stderr, "nivexctl: database %s (%s %s, which this user may not write)\n",
                         qPrintable(file), copy, qPrintable(QDir::toNativeSeparators(place.shippedFile)));
        }
    }
    return program.openDatabase();
}

}  // namespace nivexctl
