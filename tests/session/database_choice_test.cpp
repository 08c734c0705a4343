/*
 * Tests which language a program start selects from the index stored in its database, checked
 * against the language files in a copied program folder. Each Run opens the database and restores
 * the language in its constructor, so the end of a Run's block stands for quitting and the next
 * Run for a restart. Between runs a test may pick an entry through the manager or remove a
 * language file, then checks the selected index, the code and actLangNbr.
 */
#include "lang/language_manager.h"
#include "lang/runtime_texts.h"
#include "session/program.h"
#include "support/program_copy.h"
#include "support/qt_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

namespace nx::session::test {
namespace {

using lang::runtimeText;
using nx::test::ProgramCopy;

const bool qt = nx::test::useQt<QCoreApplication>();

// A program folder with the shipped languages and a fresh copy of the shipped database;
// each Run is one start of the program: open the database, list, restore.
class DatabaseChoice : public ::testing::Test {
protected:
    struct Run {
        explicit Run(const ProgramCopy& folder)
            : program(folder.folder()), database(program.openDatabase()), store(*program.languageStore()),
              manager(program.languages())
        {
            program.restoreLanguage();
        }
        // program must stay declared first. Members are initialised in declaration order, and the
        // three references below are taken from it.
        Program program;
        store::Database& database;
        lang::LanguageStore& store;
        lang::LanguageManager& manager;
    };

    ProgramCopy folder{nx::test::kProgramFiles};
};

TEST_F(DatabaseChoice, FreshDatabaseGivesEnglish)
{
    Run run(folder);
    EXPECT_EQ(run.manager.selectedIndex(), 0);
    EXPECT_EQ(run.manager.currentCode(), QStringLiteral("en"));
    EXPECT_EQ(run.manager.actLangNbr(), 0);
}

TEST_F(DatabaseChoice, PickedEntrySurvivesARestartAndShiftsWhenAFileGoes)
{
    {
        Run first(folder);
        first.manager.pick(2, &first.store);
    }
    {
        Run second(folder);
        EXPECT_EQ(second.manager.selectedIndex(), 2);
        EXPECT_EQ(second.manager.currentCode(), QStringLiteral("de"));
        EXPECT_EQ(runtimeText(6), QStringLiteral("Feuchte"));
    }
    // The stored value is an index, not a code: after the Polish file goes, index 2 names "fr"
    // instead of "de".
    folder.removeFile(QStringLiteral("1_pl.lng"));
    Run third(folder);
    EXPECT_EQ(third.manager.selectedIndex(), 2);
    EXPECT_EQ(third.manager.currentCode(), QStringLiteral("fr"));
    EXPECT_EQ(third.manager.actLangNbr(), 3);
}

TEST_F(DatabaseChoice, StoredIndexBeyondTheListSelectsNothing)
{
    {
        Run first(folder);
        // Index 5 is valid while every file is present but lies past the end once one is removed.
        first.manager.pick(5, &first.store);
    }
    folder.removeFile(QStringLiteral("1_pl.lng"));
    Run second(folder);
    EXPECT_EQ(second.manager.selectedIndex(), -1);
    EXPECT_EQ(second.manager.currentCode(), QStringLiteral("en"));
    EXPECT_EQ(second.manager.actLangNbr(), 0);
    // The out-of-range index is left in the database untouched, so restoring the language only
    // reads.
    EXPECT_EQ(second.database.readLanguage(), 5) << "restoring must not store";
}

}  // namespace
}  // namespace nx::session::test
