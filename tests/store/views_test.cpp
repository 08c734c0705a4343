/*
 * Tests the store's two table views: the objects of one device and the results of one object. It
 * covers the SQL each reload runs, the refusal of malformed sort clauses, formatted cells and
 * check marks, marks written at once, row and marked-row deletion, fetching in steps, renaming
 * within length limits, and the notifier signal each committed change raises. ViewTest stores
 * three samples through `db` and bulk results through the fixture's second connection, so the
 * views see those rows only after a reload.
 */
#include "base/exception.h"
#include "store_fixture.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace nx::store::test {
namespace {

// The same moment addResults counts from, so result 0 of any object falls on kStart.
const QDateTime kStart(QDate(2024, 2, 1), QTime(7, 0));

class ViewTest : public StoreTest {
protected:
    // Object ids of samples with these (species, sample number, species name).
    QList<int> addSamples()
    {
        // Species 5, 2, 7, sample numbers 30, 10, 20 and names in no sorted order, so each sort
        // clause gives a different order.
        return {db.updateObiekt(sample(5, 30, QStringLiteral("Geisha"))),
                db.updateObiekt(sample(2, 10, QStringLiteral("Arabica"))),
                db.updateObiekt(sample(7, 20, QStringLiteral("Typica")))};
    }
    // Results with DANE3 = 0, 1, ... two seconds apart, in one transaction.
    void addResults(int idob, int count)
    {
        // One statement inserts all rows. Result i gets DANE3 = i, a time 2i seconds after the
        // base and DANE1 = 10 + i/10; for i = 3 that is 10.3, six seconds later. The divisor 10e0
        // makes the division floating rather than integer.
        change(QStringLiteral(
                   "execute block as declare i integer = 0; begin "
                   "while (i < %2) do begin "
                   "insert into WYNIKI (IDOB, DATACZAS, DANE1, DANE2, DANE3, DANE4, REZI1, REZC) values "
                   "(%1, dateadd(2 * :i second to timestamp '2024-02-01 07:00:00'), 10 + :i / 10e0, "
                   "20, :i, 0, 0, ''); i = i + 1; end end")
                   .arg(idob)
                   .arg(count));
    }
    // Covers only the rows fetched so far, since rowCount grows as rows are fetched.
    QList<int> keys(TableView& view)
    {
        QList<int> found;
        for (int row = 0; row < view.rowCount(); ++row)
            found.append(view.key(row));
        return found;
    }
};

TEST_F(ViewTest, ViewsRunTheirExactTextsWithAndWithoutSortClause)
{
    db.objects().reload(kMoistureDevice);
    // Unsorted views walk the IDOB index: the first rows come at once.
    EXPECT_EQ(db.objects().sqlText(),
              QStringLiteral(" select * from OBIEKTY where IDDEV = :IDdev order by IDOB"));
    // A sort clause replaces the default order verbatim, trailing space included.
    db.objects().reload(kMoistureDevice, QStringLiteral("OPIS asc "));
    EXPECT_EQ(db.objects().sqlText(),
              QStringLiteral(" select * from OBIEKTY where IDDEV = :IDdev order by OPIS asc "));
    // The results view filters on IDOB and, unsorted, orders by it too.
    db.results().reload(0);
    EXPECT_EQ(db.results().sqlText(),
              QStringLiteral("select * from WYNIKI where IDOB = :IDobj order by IDOB"));
    db.results().reload(0, QStringLiteral("DATACZAS desc "));
    EXPECT_EQ(db.results().sqlText(),
              QStringLiteral("select * from WYNIKI where IDOB = :IDobj order by DATACZAS desc "));
}

TEST_F(ViewTest, EmptyDeviceGivesEmptyViewsWithTheTablesColumns)
{
    for (const QString& clause : {QString(), QStringLiteral("REZI1 desc ")}) {
        SCOPED_TRACE(clause.toStdString());
        db.objects().reload(kTemperatureDevice, clause);
        EXPECT_EQ(db.objects().rowCount(), 0);
        EXPECT_FALSE(db.objects().canFetchMore({}));
        // Even with no rows the view reports all ten OBIEKTY columns. REZI2 is index 7, as in the
        // schema's column order, and only the mark column carries kCheckBoxTag.
        EXPECT_EQ(db.objects().columnCount(), 10);
        EXPECT_EQ(db.objects().column(QStringLiteral("REZI2")), 7);
        EXPECT_EQ(db.objects().columnTag(7), kCheckBoxTag);
        EXPECT_EQ(db.objects().columnTag(6), 0);
        db.results().reload(0, clause);
        EXPECT_EQ(db.results().rowCount(), 0);
        EXPECT_EQ(db.results().columnTag(db.results().column(QStringLiteral("REZI1"))), kCheckBoxTag);
    }
}

TEST_F(ViewTest, SortClausesOrderTheObjectsOfTheDevice)
{
    const QList<int> ids = addSamples();
    // A temperature object that the moisture view must leave out.
    db.updateObiektTemp(tempObject(1, QStringLiteral("T1")));
    struct Case {
        const char* clause;
        QList<int> order;
    };
    // REZI1 holds the sample number (10, 20, 30), NAZWA_LONG holds the species name, and IDO_INDEV
    // holds the species (7, 5, 2 descending).
    const Case cases[] = {
        {"REZI1 asc ", {ids[1], ids[2], ids[0]}},
        {"REZI1 desc ", {ids[0], ids[2], ids[1]}},
        {"NAZWA_LONG asc ", {ids[1], ids[0], ids[2]}},
        {"IDO_INDEV desc ", {ids[2], ids[0], ids[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        db.objects().reload(kMoistureDevice, QString::fromLatin1(c.clause));
        EXPECT_EQ(keys(db.objects()), c.order);
    }
}

TEST_F(ViewTest, ClauseThatIsNotAColumnAndADirectionIsRefused)
{
    addSamples();
    db.objects().reload(kMoistureDevice);
    // Refused: an unknown column, no direction, no trailing space, an appended statement, a column
    // number and two sort keys. Only "COLUMN asc " or "COLUMN desc " passes.
    for (const char* clause : {"NOSUCH asc ", "OPIS", "OPIS asc", "OPIS ASC; delete from OBIEKTY ", "1 asc ",
                               "OPIS asc , IDOB desc "}) {
        SCOPED_TRACE(clause);
        EXPECT_THROW(db.objects().reload(kMoistureDevice, QString::fromLatin1(clause)), Exception);
    }
    // All three objects remain, so the appended delete never ran.
    EXPECT_EQ(observe("select count(*) from OBIEKTY").toInt(), 3);
}

TEST_F(ViewTest, ShowsFormattedValuesAndTicks)
{
    const int id = db.updateObiekt(sample(1, 1));
    db.wynikiUi(result(id, kStart, 12.34f, -0.5f, 1));
    db.results().reload(id);
    ASSERT_EQ(db.results().rowCount(), 1);
    auto cell = [&](const char* column, int role) {
        return db.results().data(db.results().index(0, db.results().column(QString::fromLatin1(column))),
                                 role);
    };
    const QLocale locale;
    // Moisture shows one decimal in the locale's separator with a percent sign: 12.34 becomes
    // 12.3%. Temperature -0.5 shows with no leading zero before the separator, followed by °C.
    EXPECT_EQ(cell("DANE1", Qt::DisplayRole).toString(), QStringLiteral("12") + locale.decimalPoint() + "3%");
    EXPECT_EQ(cell("DANE2", Qt::DisplayRole).toString(),
              locale.negativeSign() + locale.decimalPoint() + "5\u00B0C");
    EXPECT_EQ(cell("DATACZAS", Qt::EditRole).toDateTime(), kStart);
    EXPECT_EQ(cell("DATACZAS", Qt::DisplayRole).toString(), formatTimestamp(kStart));
    // A mark of 0 shows unticked, while a null mark has no check state at all.
    EXPECT_EQ(cell("REZI1", Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    change("update WYNIKI set REZI1 = null");
    db.results().reload(id);
    EXPECT_FALSE(cell("REZI1", Qt::CheckStateRole).isValid()) << "a null mark shows nothing";
}

TEST_F(ViewTest, ResultFromAnHourTheLocalClockSkipsShowsItsStoredTime)
{
    // The meter's clock knows no zone: 02:30 on the morning Warsaw's clocks go forward
    // is stored as it stands, and the view must show it, not an empty cell.
    const QByteArray oldZone = qgetenv("TZ");
    // tzset makes the C library take the new TZ at once.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    const QDate day(2024, 3, 31);
    const QTime time(2, 30, 12);
    const int id = db.updateObiekt(sample(1, 1));
    // Given in UTC so no local conversion touches it. The stored wall time must be exactly the
    // fields passed, in an hour the zone's clocks skip.
    db.wynikiUi(result(id, QDateTime(day, time, Qt::UTC), 11.0f, 20.0f, 1));
    db.results().reload(id);
    const QModelIndex cell = db.results().index(0, db.results().column(QStringLiteral("DATACZAS")));
    const QDateTime stored = db.results().data(cell, Qt::EditRole).toDateTime();
    const QString shown = db.results().data(cell, Qt::DisplayRole).toString();
    // The zone is put back before the checks, so the values read under it are compared afterwards.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    EXPECT_EQ(stored.date(), day);
    EXPECT_EQ(stored.time(), time);
    // Only minutes and seconds are checked in the shown text, not how the hour is written.
    EXPECT_TRUE(shown.contains(QStringLiteral("30:12"))) << shown.toStdString();
}

TEST_F(ViewTest, ToggleTurnsANullMarkIntoOneAndBackAndWritesItAtOnce)
{
    const QList<int> ids = addSamples();
    addResults(ids[0], 2);
    // All marks start null so the first toggle must turn null into 1.
    change("update OBIEKTY set REZI2 = null");
    change("update WYNIKI set REZI1 = null");
    db.objects().reload(kMoistureDevice, QStringLiteral("IDOB asc "));
    db.results().reload(ids[0], QStringLiteral("IDWYN asc "));

    struct Case {
        const char* name;
        TableView& view;
        const char* sql;
    };
    const Case cases[] = {
        {"object", db.objects(), "select REZI2 from OBIEKTY where IDOB = ?"},
        {"result", db.results(), "select REZI1 from WYNIKI where IDWYN = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int key = c.view.key(1);
        const char* mark = &c.view == &db.objects() ? "REZI2" : "REZI1";
        c.view.toggleMark(1);
        EXPECT_EQ(c.view.value(1, QString::fromLatin1(mark)).toInt(), 1);
        // The second connection sees the 1 at once, so the toggle committed without a reload. Row
        // 0 keeps its null.
        EXPECT_EQ(observe(QString::fromLatin1(c.sql), {key}).toInt(), 1);
        EXPECT_TRUE(observe(QString::fromLatin1(c.sql), {c.view.key(0)}).isNull()) << "only that row";
        c.view.toggleMark(1);
        // Toggling back writes 0, not null.
        EXPECT_EQ(observe(QString::fromLatin1(c.sql), {key}).toInt(), 0);
    }
    // A mark set to 2 elsewhere shows ticked; one click clears it.
    change("update OBIEKTY set REZI2 = 2 where IDOB = ?", {ids[2]});
    db.objects().reload(kMoistureDevice, QStringLiteral("IDOB asc "));
    db.objects().toggleMark(2);
    EXPECT_EQ(observe("select REZI2 from OBIEKTY where IDOB = ?", {ids[2]}).toInt(), 0);
}

TEST_F(ViewTest, DeleteByKeyRemovesJustThatRow)
{
    const QList<int> ids = addSamples();
    addResults(ids[1], 4);
    // Sorted by DANE3, `before` lists the results in the order addResults inserted them.
    db.results().reload(ids[1], QStringLiteral("DANE3 asc "));
    const QList<int> before = keys(db.results());
    // The view drops the row itself; the keys are read without a reload.
    db.results().deleteRow(1);
    EXPECT_EQ(keys(db.results()), (QList<int>{before[0], before[2], before[3]}));
    EXPECT_EQ(observe("select count(*) from WYNIKI where IDWYN = ?", {before[1]}).toInt(), 0);
    EXPECT_EQ(observe("select count(*) from WYNIKI").toInt(), 3);
    // After the delete three rows remain, so row 3 is out of range and throws.
    EXPECT_THROW(db.results().deleteRow(3), Exception);

    db.objects().reload(kMoistureDevice, QStringLiteral("IDOB asc "));
    // Row 2 is ids[2], which has no results.
    db.objects().deleteRow(2);
    EXPECT_EQ(keys(db.objects()), (QList<int>{ids[0], ids[1]}));
    EXPECT_EQ(observe("select count(*) from OBIEKTY").toInt(), 2);
    db.objects().reload(kTemperatureDevice);
    // The failed delete leaves both objects in place.
    EXPECT_THROW(db.objects().deleteRow(0), Exception) << "an empty view has no row to delete";
    EXPECT_EQ(observe("select count(*) from OBIEKTY").toInt(), 2);
}

TEST_F(ViewTest, DeleteMarkedTakesTheMarkedResultsOfTheObjectOnly)
{
    const QList<int> ids = addSamples();
    addResults(ids[0], 6);
    addResults(ids[1], 2);
    // All of ids[1]'s results are marked, plus DANE3 0, 2 and 5 of ids[0]'s six. deleteMarked acts
    // only on the view's object, so it removes 3 rows and returns that count.
    change("update WYNIKI set REZI1 = 1 where IDOB = ?", {ids[1]});
    change("update WYNIKI set REZI1 = 1 where IDOB = ? and DANE3 in (0, 2, 5)", {ids[0]});
    db.results().reload(ids[0], QStringLiteral("DANE3 asc "));
    const QList<int> before = keys(db.results());

    EXPECT_EQ(db.results().deleteMarked(), 3);
    // The view keeps DANE3 1, 3 and 4 without a reload.
    EXPECT_EQ(keys(db.results()), (QList<int>{before[1], before[3], before[4]}));
    EXPECT_EQ(observe("select count(*) from WYNIKI where IDOB = ?", {ids[0]}).toInt(), 3);
    EXPECT_EQ(observe("select count(*) from WYNIKI where IDOB = ?", {ids[1]}).toInt(), 2);
    EXPECT_EQ(db.results().deleteMarked(), 0) << "nothing marked is left";
}

TEST_F(ViewTest, RowsAreFetchedAsTheGridAsksForThem)
{
    const int id = db.updateObiekt(sample(1, 1));
    // Two full steps plus ten, so after two steps ten rows are still unread. The five highest
    // DANE3 values are marked and sit among those ten.
    const int total = TableView::kFetchStep * 2 + 10;
    addResults(id, total);
    // Marked rows beyond the first step are deleted before the view has read them.
    change("update WYNIKI set REZI1 = 1 where IDOB = ? and DANE3 >= ?", {id, total - 5});
    db.results().reload(id, QStringLiteral("DANE3 asc "));
    EXPECT_EQ(db.results().rowCount(), TableView::kFetchStep);
    EXPECT_TRUE(db.results().canFetchMore({}));
    db.results().fetchMore({});
    EXPECT_EQ(db.results().rowCount(), 2 * TableView::kFetchStep);

    // The five marked rows are deleted before the view has fetched them. fetchAll then brings only
    // the five that remain.
    EXPECT_EQ(db.results().deleteMarked(), 5);
    db.results().fetchAll();
    EXPECT_FALSE(db.results().canFetchMore({}));
    EXPECT_EQ(db.results().rowCount(), total - 5) << "deleted rows must not arrive later";
    // Row r must hold DANE3 = r, which proves no gap and no repeated row across the fetches.
    for (int row = 0; row < db.results().rowCount(); ++row)
        ASSERT_EQ(db.results().value(row, QStringLiteral("DANE3")).toInt(), row);
}

TEST_F(ViewTest, RenameStoresTheTextUnchangedAndRefusesWhatDoesNotFit)
{
    db.updateObiekt(sample(1, 1));
    db.objects().reload(kMoistureDevice);
    struct Case {
        const char* name;
        ObjectsModel::Name which;
        const char* column;
        QString text;
        bool stored;
    };
    // Leading and trailing spaces are kept. The NAZWA_LONG limit is counted in characters: 50
    // two-byte letters pass, while 51 plain letters fail, as do 251 for OPIS.
    const Case cases[] = {
        {"sample name with spaces", ObjectsModel::Name::SampleName, "OPIS", QStringLiteral("  Партия 12  "),
         true},
        {"empty sample name", ObjectsModel::Name::SampleName, "OPIS", QString(""), true},
        {"my name at the limit", ObjectsModel::Name::MyName, "NAZWA_LONG", QString(50, QChar(0x0416)), true},
        {"my name too long", ObjectsModel::Name::MyName, "NAZWA_LONG", QString(51, QLatin1Char('x')), false},
        {"sample name too long", ObjectsModel::Name::SampleName, "OPIS", QString(251, QLatin1Char('x')),
         false},
    };
    // OPIS starts null and NAZWA_LONG starts with the sample's species name. After a refused
    // rename both the database and the view must keep the last stored text.
    QString expected[2] = {QString(), QStringLiteral("Arabica")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int slot = c.which == ObjectsModel::Name::SampleName ? 0 : 1;
        if (c.stored) {
            db.objects().rename(0, c.which, c.text);
            expected[slot] = c.text;
        } else {
            EXPECT_THROW(db.objects().rename(0, c.which, c.text), Exception);
        }
        const QString sql = QStringLiteral("select %1 from OBIEKTY").arg(QString::fromLatin1(c.column));
        EXPECT_EQ(observe(sql).toString(), expected[slot]);
        EXPECT_EQ(db.objects().value(0, QString::fromLatin1(c.column)).toString(), expected[slot]);
    }
    // The empty sample name is stored as an empty string, not null.
    EXPECT_FALSE(observe("select OPIS from OBIEKTY").isNull()) << "an empty name is stored as such";
}

TEST_F(ViewTest, EveryCommittedChangeIsAnnouncedWithItsDevice)
{
    std::vector<std::string> heard;
    DataNotifier& notifier = db.notifier();
    // Each connected slot records "kind:device" for the signal that fired.
    const auto note = [&](const char* kind) {
        return
            [&heard, kind](int iddev) { heard.push_back(kind + std::string(":") + std::to_string(iddev)); };
    };
    QObject::connect(&notifier, &DataNotifier::deviceDataChanged, note("data"));
    QObject::connect(&notifier, &DataNotifier::namesChanged, note("names"));
    QObject::connect(&notifier, &DataNotifier::marksChanged, note("marks"));

    const int silo = db.updateObiektTemp(tempObject(1, QStringLiteral("Silo A")));
    db.updateObiektTemp(tempObject(2, QStringLiteral("Silo B")));
    addResults(silo, 3);
    change("update WYNIKI set REZI1 = 1 where DANE3 = 0");
    db.selectDevice(kTemperatureDevice);
    db.objects().reload(kTemperatureDevice, QStringLiteral("IDOB asc "));
    db.results().reload(silo, QStringLiteral("DANE3 asc "));
    // The setup calls above announce nothing. The checks that follow see only what each case
    // raises.
    ASSERT_TRUE(heard.empty()) << "the import's one-off calls are the download's to announce";

    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> announced;
    };
    // The cases run in order on shared state. The first mark of results comes from the update
    // above and the second from the toggle, so deleteMarked removes 2. Each note carries the
    // device passed to the signal, 2 here, except the date selection, which passes 0. A refused
    // rename and an empty deleteMarked raise nothing.
    const Case cases[] = {
        {"an object's mark", [&] { db.objects().toggleMark(0); }, {"marks:2"}},
        {"a result's mark", [&] { db.results().toggleMark(1); }, {"marks:2"}},
        {"a name",
         [&] { db.objects().rename(0, ObjectsModel::Name::MyName, QStringLiteral("North")); },
         {"names:2"}},
        {"a name that does not fit",
         [&] {
             EXPECT_THROW(
                 db.objects().rename(0, ObjectsModel::Name::MyName, QString(kNazwaLongLength + 1, 'x')),
                 Exception);
         },
         {}},
        {"the marked results", [&] { EXPECT_EQ(db.results().deleteMarked(), 2); }, {"data:2"}},
        {"no marked results", [&] { EXPECT_EQ(db.results().deleteMarked(), 0); }, {}},
        {"one result", [&] { db.results().deleteRow(0); }, {"data:2"}},
        {"all objects' marks", [&] { db.selectObjects(kTemperatureDevice, 0); }, {"marks:2"}},
        {"all results' marks", [&] { db.selectWyniki(silo, 0); }, {"marks:2"}},
        {"marks by date", [&] { db.selectDates(QDate(2024, 2, 1), QDate(2024, 2, 2)); }, {"marks:0"}},
        {"an object", [&] { db.objects().deleteRow(1); }, {"data:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.change();
        EXPECT_EQ(heard, c.announced);
    }
}

}  // namespace
}  // namespace nx::store::test
