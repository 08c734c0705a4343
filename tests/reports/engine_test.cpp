// Preparing: the walk over master and detail, the notifications, aggregates, page breaks
// and the data rows, from rows given in code.

#include "base/clock.h"
#include "report_fixture.h"
#include "reports/template_loader.h"
#include "support/qt_environment.h"
#include "support/qt_print.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

namespace nx::reports::test {
namespace {

using ::testing::ElementsAre;

// A namespace-scope initializer, so useQt for QGuiApplication is called while the test program
// starts up; the bool is not read in this file.
const bool qt = nx::test::useQt<QGuiApplication>();

// A fixed UTC instant that result rows count minutes from; the footer test expects its 9:15:30
// and, 30 minutes later, 9:45:30.
const QDateTime kDay(QDate(2026, 3, 2), QTime(9, 15, 30), Qt::UTC);

// Bands of 20 units on a page with room for a page header, a page footer and so many
// more bands.
QByteArray smallPages(int bodyBands, bool reprint = false)
{
    // Page header and page footer take 20 units each and the rest holds the body bands, so
    // smallPages(4) makes a page 120 units tall, all of it usable with zero margins.
    const int height = 40 + 20 * bodyBands;
    // %1 takes the page height and %2 the master band's reprint flag; the footer's [Page] /
    // [TotalPages] gives each page's last text, such as "1 / 3".
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report language="en" title="Test">
  <page width="400" height="%1" left="0" top="0" right="0" bottom="0"/>
  <band kind="page-header" height="20"><text left="0" top="0" width="400" height="20">Header</text></band>
  <band kind="master-data" dataset="frxDBObiekty" height="20" reprint-on-new-page="%2">
    <text left="0" top="0" width="400" height="20">Sample [frxDBObiekty."REZI1"]</text></band>
  <band kind="detail-header" height="20"><text left="0" top="0" width="400" height="20">Columns</text></band>
  <band kind="detail-data" dataset="frxDBWyniki" height="20">
    <text left="0" top="0" width="200" height="20">[frxDBWyniki."DANE1"]</text></band>
  <band kind="page-footer" height="20">
    <text left="0" top="0" width="400" height="20">[Page] / [TotalPages]</text></band>
</report>)")
        .arg(height)
        .arg(reprint ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// Rows for one object a minute apart, with DANE1 counting up from 10 by row index and DANE2 fixed
// at 20, so results(1, 7) prints 10.0% to 16.0% whatever the object.
std::vector<QVariantMap> results(int idob, int count)
{
    std::vector<QVariantMap> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(result(idob, kDay.addSecs(60 * i), 10 + i, 20));
    return rows;
}

TEST(Preparing, DetailListLongerThanAPageRepeatsItsHeadersAndNumbersThePages)
{
    // Room for the page header, the master band, the detail header and 2 rows, then a
    // page header, the repeated detail header and 3 rows per page.
    TemplateFile file(smallPages(4));
    Report report;
    report.loadFromFile(file.path());
    // One object, sample 7, with seven results: 2 fit on the first page, 3 on the second and the
    // last 2 on the third.
    MasterDetail data({object(1, 7, "", "Arabica")}, {results(1, 7)});
    data.attach(report);
    const PreparedReport& out = report.prepare();

    ASSERT_EQ(out.pages.size(), 3u);
    EXPECT_THAT(pageTexts(out.pages[0]),
                ElementsAre("Header", "Sample 7", "Columns", "10.0%", "11.0%", "1 / 3"));
    EXPECT_THAT(pageTexts(out.pages[1]),
                ElementsAre("Header", "Columns", "12.0%", "13.0%", "14.0%", "2 / 3"));
    EXPECT_THAT(pageTexts(out.pages[2]), ElementsAre("Header", "Columns", "15.0%", "16.0%", "3 / 3"));
    EXPECT_EQ(data.notifications, 0) << "the first master row is the owner's to load";
    // Each data row knows its page: the sample and its first two results on the first.
    std::vector<int> pages;
    for (const DataRow& row : out.rows)
        pages.push_back(row.page);
    EXPECT_THAT(pages, ElementsAre(0, 0, 0, 1, 1, 1, 2, 2));
}

TEST(Preparing, AMasterOrATableHeadDoesNotEndAPageAlone)
{
    // Five bands a page. The first sample fills four; the second would leave its master
    // band alone at the foot of the page, its column heads and rows on the next.
    TemplateFile file(smallPages(5));
    Report report;
    report.loadFromFile(file.path());
    // Sample 1 takes the master, the column heads and two rows, four of five bands, so sample 2's
    // master would be the fifth with nothing under it.
    MasterDetail data({object(1, 1, "", "A"), object(2, 2, "", "B")}, {results(1, 2), results(2, 1)});
    data.attach(report);
    const PreparedReport& out = report.prepare();
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_THAT(pageTexts(out.pages[0]),
                ElementsAre("Header", "Sample 1", "Columns", "10.0%", "11.0%", "1 / 2"));
    EXPECT_THAT(pageTexts(out.pages[1]), ElementsAre("Header", "Sample 2", "Columns", "10.0%", "2 / 2"));
}

TEST(Preparing, AMasterBandMayNameItsObjectAgainWhereItsTableGoesOn)
{
    // With reprint on, the second page holds the master again, the column heads and two rows, so
    // four results take exactly two pages.
    TemplateFile file(smallPages(4, true));
    Report report;
    report.loadFromFile(file.path());
    MasterDetail data({object(1, 7, "", "Arabica")}, {results(1, 4)});
    data.attach(report);
    const PreparedReport& out = report.prepare();
    ASSERT_EQ(out.pages.size(), 2u);
    EXPECT_THAT(pageTexts(out.pages[1]),
                ElementsAre("Header", "Sample 7", "Columns", "12.0%", "13.0%", "2 / 2"));
    EXPECT_EQ(out.rows.size(), 5u) << "the object printed again is no new data row";
}

TEST(Preparing, MasterWalkNotifiesEveryMoveButTheFirstAndTakesTheDetailAsItIsThen)
{
    // Forty body bands, so everything fits on one page and only the walk and the notifications are
    // under test.
    TemplateFile file(smallPages(40));
    Report report;
    report.loadFromFile(file.path());
    // Objects A and C have results and B has none, so B prints its master band but no column
    // heads, as the expected texts show.
    MasterDetail data({object(1, 3, "", "A"), object(2, 5, "", "B"), object(3, 9, "", "C")},
                      {results(1, 1), {}, results(3, 2)});
    data.attach(report);
    std::vector<QString> printed;
    report.beforePrint = [&](PrintingObject& o) { printed.push_back(QString::number(o.width())); };
    const PreparedReport& out = report.prepare();

    // Two moves, from the first object to the second and from the second to the third; the
    // MasterDetail constructor loads the first object's detail.
    EXPECT_EQ(data.notifications, 2);
    EXPECT_THAT(pageTexts(out.pages[0]), ElementsAre("Header", "Sample 3", "Columns", "10.0%", "Sample 5",
                                                     "Sample 9", "Columns", "10.0%", "11.0%", "1 / 1"));
    // Every object of every band instance: header, 3 masters, 2 detail headers, 3 rows, footer.
    EXPECT_EQ(printed.size(), 10u);
    // Data rows: each master and detail band instance, in order.
    ASSERT_EQ(out.rows.size(), 6u);
    // rows[0] is sample 3's master row and rows[1] its single result, which holds the raw 10.0
    // with a percent format, not the shown text.
    EXPECT_FALSE(out.rows[0].detail);
    EXPECT_TRUE(out.rows[1].detail);
    EXPECT_EQ(out.rows[1].cells.at(0).value, QVariant(10.0));
    EXPECT_EQ(out.rows[1].cells.at(0).format, ValueFormat::Percent);
    EXPECT_FALSE(out.rows[0].cells.at(0).value.isValid()) << "a text around a field stays a text";

    // Preparing again starts afresh.
    data.master.first();
    data.detail.setRows(data.results.front());
    // Still six rows, not twelve: a second prepare does not add to the rows of the first, and
    // prepared() returns what the last prepare made.
    EXPECT_EQ(report.prepare().pages.size(), 1u);
    EXPECT_EQ(report.prepared().rows.size(), 6u);
}

TEST(Preparing, FootersAggregateTheRowsTheyClose)
{
    // There is no page header or footer, so the texts come only from the bands; the detail footer
    // aggregates each master row's results and the summary aggregates the whole report.
    TemplateFile file(R"(<?xml version="1.0" encoding="UTF-8"?>
<report language="en">
  <band kind="master-data" dataset="frxDBObiekty" height="20">
    <text left="0" top="0" width="400" height="20">[frxDBObiekty."REZI1"]</text></band>
  <band kind="detail-data" dataset="frxDBWyniki" height="20">
    <text left="0" top="0" width="400" height="20">[frxDBWyniki."DANE1"]</text></band>
  <band kind="detail-footer" height="20">
    <text left="0" top="0" width="700" height="20">n=[COUNT(frxDBWyniki."DANE1")] mean=[AVG(frxDBWyniki."DANE1")] min=[MIN(frxDBWyniki."DANE2")] max=[MAX(frxDBWyniki."DATACZAS")]</text></band>
  <band kind="report-summary" height="20">
    <text left="0" top="0" width="700" height="20">objects=[COUNT(frxDBObiekty."IDOB")] results=[COUNT(frxDBWyniki."IDWYN")] sum=[SUM(frxDBWyniki."DANE1")]</text></band>
</report>)");
    Report report;
    report.loadFromFile(file.path());
    // A result row with its own IDWYN, a time some minutes after kDay, moisture in DANE1 and
    // temperature in DANE2.
    auto row = [](int idwyn, int minutes, double moisture, double temperature) {
        QVariantMap r = result(1, kDay.addSecs(60 * minutes), moisture, temperature);
        r[QStringLiteral("IDWYN")] = idwyn;
        return r;
    };
    // Object 1: mean (12.0 + 11.0 + 12.5) / 3 = 11.83, shown 11.8%; min DANE2 -1.5; latest time
    // minute 30, 9:45:30. Object 2: one row with DANE2 0, shown .0°C. Summary: 12.0 + 11.0 + 12.5
    // + 9.0 = 44.5 over 4 results and 2 objects.
    MasterDetail data(
        {object(1, 1, "", "A"), object(2, 2, "", "B")},
        {{row(1, 0, 12.0, 21.5), row(2, 30, 11.0, -1.5), row(3, 5, 12.5, 20.0)}, {row(4, 0, 9.0, 0)}});
    data.attach(report);
    const QStringList texts = allTexts(report.prepare());

    EXPECT_THAT(
        texts,
        ElementsAre(
            "1", "12.0%", "11.0%", "12.5%",
            "n=3 mean=11.8% min=-1.5°C max=" +
                QLocale(QStringLiteral("en")).toString(kDay.addSecs(1800).date(), QLocale::ShortFormat) +
                " 9:45:30 AM",
            "2", "9.0%",
            "n=1 mean=9.0% min=.0°C max=" +
                QLocale(QStringLiteral("en")).toString(kDay.date(), QLocale::ShortFormat) + " 9:15:30 AM",
            "objects=2 results=4 sum=44.5%"));
}

TEST(Preparing, EmptyMasterGivesTheFixedBandsOnly)
{
    TemplateFile file(smallPages(4));
    Report report;
    report.loadFromFile(file.path());
    // Neither dataset has rows; the constructor gives the detail an empty list.
    MasterDetail data({}, {});
    data.attach(report);
    const PreparedReport& out = report.prepare();
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_THAT(pageTexts(out.pages[0]), ElementsAre("Header", "1 / 1"));
    EXPECT_TRUE(out.rows.empty());
}

}  // namespace
}  // namespace nx::reports::test
