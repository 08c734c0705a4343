// The data report over a real database: which template, which rows, in which order.

#include "base/exception.h"
#include "report_fixture.h"
#include "reports/data_report.h"
#include "store/database.h"
#include "support/program_copy.h"
#include "support/qt_environment.h"
#include "support/qt_print.h"

#include <QGuiApplication>
#include <QSqlQuery>

#include <gmock/gmock.h>

namespace nx::reports::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks how the data report chooses its template file and which rows it prepares from a real
// database. The fixture writes a small template into a program copy and opens that copy's
// database. sample and addResult store objects and results, with objects marked through REZI2 and
// results through their own marked field, and rows flattens the prepared report into plain strings
// for the expectations. The useQt call runs during static initialisation, before any test.
const bool qt = nx::test::useQt<QGuiApplication>();

// Cells that are single fields, so the data rows carry the values themselves.
const char* const kRowsTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report language="en">
  <band kind="master-data" dataset="frxDBObiekty" height="20">
    <text left="0" top="0" width="100" height="20">[frxDBObiekty."REZI1"]</text>
    <text left="100" top="0" width="100" height="20">[frxDBObiekty."NAZWA_LONG"]</text></band>
  <band kind="detail-data" dataset="frxDBWyniki" height="20">
    <text left="0" top="0" width="100" height="20">[frxDBWyniki."DANE3"]</text></band>
</report>)";

class DataReportTest : public ::testing::Test {
protected:
    DataReportTest()
    {
        // The file name is the one the tests below expect for the moisture device with language 0.
        copy.writeFile(QStringLiteral("VelmarNXrep_enH.fr3"), kRowsTemplate);
        db.open(copy.path());
    }

    int sample(int species, int number, const char* name, bool marked)
    {
        const int id =
            db.updateObiekt({store::kMoistureDevice, species, {}, QString::fromUtf8(name), {}, number});
        // Marking sets REZI2 to 1 after the insert, using the id that updateObiekt returned.
        if (marked)
            change(QStringLiteral("update OBIEKTY set REZI2 = 1 where IDOB = %1").arg(id));
        return id;
    }
    // A result with this record number, `minutes` into the day; marked or not.
    void addResult(int idob, int record, int minutes, bool marked)
    {
        // All results fall on one day from 06:00, so minutes alone order them: 10 gives 06:10 and
        // 30 gives 06:30.
        db.wynikiUi({idob,
                     QDateTime(QDate(2026, 4, 1), QTime(6, 0)).addSecs(60 * minutes),
                     11,
                     20,
                     record,
                     0,
                     marked ? 1 : 0,
                     {}});
    }
    void change(const QString& sql)
    {
        db.inTransaction("test", [&] {
            QSqlQuery q(db.connection());
            // A failing ASSERT_TRUE returns only from the lambda, but it still fails the test and
            // prints the statement.
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        });
    }
    // Each data row as "master|<cells>" or "  detail|<cells>".
    std::vector<std::string> rows(const PreparedReport& r)
    {
        std::vector<std::string> out;
        for (const DataRow& row : r.rows) {
            QStringList cells;
            for (const DataCell& c : row.cells)
                cells << c.text;
            // Detail rows get two leading spaces and cells are joined with a bar, so a master row
            // becomes "10|Typica" and a detail row becomes "  2".
            out.push_back((row.detail ? "  " : "") + cells.join(QLatin1Char('|')).toStdString());
        }
        return out;
    }

    nx::test::ProgramCopy copy;
    store::Database db;
};

TEST(TemplateChoice, LanguageNumberAndDevicePickTheFile)
{
    struct Case {
        int language;
        int device;
        const char* file;
    };
    // Language 0 is en, 1 pl, 4 es and 5 ru, while 6 and -1 fall back to en; device 1 adds H,
    // device 2 adds T, and device 3 with language 2 gives a plain de.
    const Case cases[] = {
        {0, 1, "VelmarNXrep_enH.fr3"}, {1, 2, "VelmarNXrep_plT.fr3"}, {5, 2, "VelmarNXrep_ruT.fr3"},
        {4, 1, "VelmarNXrep_esH.fr3"}, {6, 1, "VelmarNXrep_enH.fr3"}, {-1, 2, "VelmarNXrep_enT.fr3"},
        {2, 3, "VelmarNXrep_de.fr3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dataTemplatePath(QStringLiteral("/prog/"), c.language, c.device),
                  QStringLiteral("/prog/") + QLatin1String(c.file))
            << c.language << "/" << c.device;
    EXPECT_EQ(chartTemplatePath(QStringLiteral("/prog/")), QStringLiteral("/prog/VelmarNXchart.fr3"));
}

TEST_F(DataReportTest, OnlyMarkedObjectsBySampleNumberThenNameWithTheirMarkedResultsOldestFirst)
{
    // Bourbon and Typica share number 10 and so sort by name, and Robusta's 20 puts it last.
    const int late = sample(2, 20, "Robusta", true);
    const int first = sample(3, 10, "Typica", true);
    sample(1, 10, "Bourbon", true);
    // Geisha is left out as unmarked, even though its one result is marked.
    const int unmarked = sample(4, 5, "Geisha", false);
    // Typica's result 2 at 06:10 comes before result 1 at 06:30, and the unmarked result 3 is
    // dropped.
    addResult(first, 1, 30, true);
    addResult(first, 2, 10, true);
    addResult(first, 3, 20, false);
    addResult(late, 4, 5, true);
    addResult(unmarked, 5, 1, true);

    DataReport report(db, copy.path());
    report.prepareData(store::kMoistureDevice, 0);
    EXPECT_THAT(rows(report.report().prepare()),
                ElementsAre("10|Bourbon", "10|Typica", "  2", "  1", "20|Robusta", "  4"));
}

TEST_F(DataReportTest, AnEmptyMasterPreparesNoRows)
{
    // The only object is unmarked, so the master band yields nothing and no row is prepared.
    sample(2, 20, "Robusta", false);
    DataReport report(db, copy.path());
    report.prepareData(store::kMoistureDevice, 0);
    EXPECT_TRUE(report.report().prepare().rows.empty());
}

TEST_F(DataReportTest, TheTemplateFollowsLanguageAndDeviceAndAMissingOneIsAnError)
{
    // With only the ruT and enH files present, language 5 succeeds, and language 1 then asks for a
    // plT file that does not exist.
    copy.writeFile(QStringLiteral("VelmarNXrep_ruT.fr3"), kRowsTemplate);
    DataReport report(db, copy.path());
    report.prepareData(store::kTemperatureDevice, 5);
    EXPECT_EQ(report.report().definition().file, copy.path() + QStringLiteral("VelmarNXrep_ruT.fr3"));

    try {
        report.prepareData(store::kTemperatureDevice, 1);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("VelmarNXrep_plT.fr3"));
    }
    // A failed prepareData also clears the definition loaded by the earlier call.
    EXPECT_TRUE(report.report().definition().empty()) << "the definition before is gone";
}

}  // namespace
}  // namespace nx::reports::test
