// The main window against real copies of the program folder and database, offscreen.

#include "app/data_grid.h"
#include "app/date_picker.h"
#include "app/dialogs.h"
#include "app/error_handler.h"
#include "app/main_form.h"
#include "app/measurement_views.h"
#include "base/exception.h"
#include "chart/chart_plot.h"
#include "chart/wykres_form.h"
#include "lang/lang_flags_combo.h"
#include "lang/language_codes.h"
#include "lang/language_manager.h"
#include "meter/species_table.h"
#include "preview/preview_form.h"
#include "program_folder.h"
#include "store/database.h"
#include "support/find_child.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <memory>

using namespace nx::app;
using nx::test::child;

namespace {

// The main window's controls, found by their object names.
struct Controls {
    // Each pointer is looked up by object name through child when a Controls is made.
    explicit Controls(const TMainUniNXFormCF& w)
        : PageControl1(child<QTabWidget>(&w, "PageControl1")),
          jvdbGrHobjects(child<DataGrid>(&w, "jvdbGrHobjects")),
          jvdbGrHresults(child<DataGrid>(&w, "jvdbGrHresults")),
          JvDBUGTempObjects(child<DataGrid>(&w, "JvDBUGTempObjects")),
          JvDBUGTemp_details(child<DataGrid>(&w, "JvDBUGTemp_details")),
          dtpDataOd(child<QDateEdit>(&w, "dtpDataOd")), dtpDataDo(child<QDateEdit>(&w, "dtpDataDo")),
          Panel6(child<QWidget>(&w, "Panel6")), Panel8(child<QWidget>(&w, "Panel8")),
          Splitter1(child<QSplitter>(&w, "Splitter1")), Splitter2(child<QSplitter>(&w, "Splitter2")),
          imgWide(child<QWidget>(&w, "imgWide")), headerPictures{child<QWidget>(&w, "imgEN"),
                                                                 child<QWidget>(&w, "imgPL"),
                                                                 child<QWidget>(&w, "imgDE"),
                                                                 child<QWidget>(&w, "imgFR"),
                                                                 child<QWidget>(&w, "imgES"),
                                                                 child<QWidget>(&w, "imgRU")},
          LabNazwa(child<QLabel>(&w, "LabNazwa")), LabSN(child<QLabel>(&w, "LabSN")),
          LabFV(child<QLabel>(&w, "LabFV")), ButtonConnect(child<QPushButton>(&w, "ButtonConnect")),
          btnRaport(child<QPushButton>(&w, "btnRaport")),
          btnExportPDF(child<QPushButton>(&w, "btnExportPDF")), btnChart(child<QPushButton>(&w, "btnChart")),
          btnExportXLS(child<QPushButton>(&w, "btnExportXLS")),
          btnSelectDate(child<QPushButton>(&w, "btnSelectDate")),
          btnKontakt(child<QPushButton>(&w, "btnKontakt")),
          LangFlagsCombo1(child<nx::lang::LangFlagsCombo>(&w, "LangFlagsCombo1")),
          actChart(child<QAction>(&w, "actChart")), actSamplename(child<QAction>(&w, "actSamplename")),
          actMyname(child<QAction>(&w, "actMyname")), actDelRekord(child<QAction>(&w, "actDelRekord")),
          actDelObject(child<QAction>(&w, "actDelObject"))
    {
    }
    QTabWidget* PageControl1;
    DataGrid* jvdbGrHobjects;
    DataGrid* jvdbGrHresults;
    DataGrid* JvDBUGTempObjects;
    DataGrid* JvDBUGTemp_details;
    QDateEdit* dtpDataOd;
    QDateEdit* dtpDataDo;
    QWidget* Panel6;
    QWidget* Panel8;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    QWidget* imgWide;
    std::array<QWidget*, 6> headerPictures;  // English, Polish, German, French, Spanish, Russian
    QLabel* LabNazwa;
    QLabel* LabSN;
    QLabel* LabFV;
    QPushButton* ButtonConnect;
    QPushButton* btnRaport;
    QPushButton* btnExportPDF;
    QPushButton* btnChart;
    QPushButton* btnExportXLS;
    QPushButton* btnSelectDate;
    QPushButton* btnKontakt;
    nx::lang::LangFlagsCombo* LangFlagsCombo1;
    QAction* actChart;
    QAction* actSamplename;
    QAction* actMyname;
    QAction* actDelRekord;
    QAction* actDelObject;
};

// Builds a new Controls on every call, so each ui(w) repeats all the lookups.
Controls ui(const TMainUniNXFormCF& w) { return Controls(w); }

// Names the case of a loop in the log, just before its checks, so a failure names it.
void caseTrace(const char* name) { qInfo("case: %s", name); }

// One run of the program: the main window first, then the dialogs it opens.
struct Session {
    // The window is built on the folder first, then the three dialogs; nothing is shown until
    // start.
    explicit Session(const ProgramFolder& folder)
        : window(std::make_unique<TMainUniNXFormCF>(folder.path())),
          editName(std::make_unique<TFormEditName>()), pytForm(std::make_unique<TPytForm>()),
          infoForm(std::make_unique<TInfoForm>())
    {
        // The dialogs stay owned by the Session's unique_ptrs; members are destroyed in reverse
        // order, so the dialogs go before the window.
        window->setForms({editName.get(), pytForm.get(), infoForm.get()});
    }
    void start()
    {
        // QVERIFY in this void member returns from start only; the failure is still recorded for
        // the test function.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Closes the way the user does, so the settings are saved.
    void close() { window->close(); }

    std::unique_ptr<TMainUniNXFormCF> window;
    std::unique_ptr<TFormEditName> editName;
    std::unique_ptr<TPytForm> pytForm;
    std::unique_ptr<TInfoForm> infoForm;
};

// A new user's program folder holding the sample rows, and the program started on it.
struct StartedWithSamples {
    // Members are initialised before this body, so the session's window already exists on the
    // empty folder when fill writes the samples; start shows it afterwards.
    StartedWithSamples()
    {
        SampleData::fill(folder.path());
        session.start();
    }
    // Declared before the session so it is built first and the session can take its path.
    ProgramFolder folder;
    Session session{folder};
};

QVariant cellValue(nx::store::TableView& view, int row, const char* column)
{
    return view.value(row, QLatin1String(column));
}

// Clicks the middle of the cell's rectangle on the viewport; the cell must be in view for the
// point to hit it.
void clickCell(DataGrid* grid, int row, int column)
{
    const QModelIndex cell = grid->model()->index(row, column);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
}

// Clicks the middle of a column title: a section at viewport x 31 and 100 wide is clicked at x 81,
// half way down the header.
void clickTitle(DataGrid* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Runs `answer` on the modal window as soon as it is open and active. A window the
// answer left open (a failed check) is cancelled, so the test goes on.
void whenModalOpens(std::function<void(QWidget*)> answer)
{
    // Like the database test's helper, but it also waits for the modal window to become active,
    // which keyboard answers need; a window that stays inactive only warns.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QFAIL("no modal window opened");
            return;
        }
        if (!QTest::qWaitForWindowActive(modal))
            qWarning("the modal window did not become active");
        answer(modal);
        // A dialog left open, for instance after a failed check returned early, is rejected so the
        // triggering call returns.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
}

// Sends the key to whichever widget has the focus, the way a keyboard does; fails when no widget
// has it.
void pressKeyInFocus(Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the focus");
    QTest::keyClick(focus, key);
}

// Runs one statement inside the database's transaction helper; a failed statement fails the test,
// naming the statement.
void execSql(nx::store::Database& db, const QString& sql)
{
    db.inTransaction("test", [&] {
        QSqlQuery q(db.connection());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    });
}

// Opens a separate connection for each count, so it reads the stored rows apart from the window's
// views; returns -1 when the query gives no row.
int countRows(const QString& programPath, const QString& sql)
{
    nx::store::Database db;
    db.open(programPath);
    QSqlQuery q(db.connection());
    q.exec(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

// Runs the main window on real copies of the program folder; each test function starts its own
// session.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { errors_.clear(); }

    void startsWithDataInFirstTab();
    void tickCellTogglesNullThenOneThenZero();
    void tickCellOfOtherRowSelectsItFirst();
    void markAllFlagsCountPerGrid_data();
    void markAllFlagsCountPerGrid();
    void markAllOnEmptyResultsStillTurnsFlag();
    void sortArrowsAndDeclinedColumns_data();
    void sortArrowsAndDeclinedColumns();
    void sortOnOneTabOrdersOtherTab();
    void markByDateThenReload_data();
    void markByDateThenReload();
    void renameWithEnterEscapeAndEmpty_data();
    void renameWithEnterEscapeAndEmpty();
    void renameFieldHoldsWhatColumnHolds();
    void deleteCommandsAnswered_data();
    void deleteCommandsAnswered();
    void deleteMarkedKeepsOthersInOrder();
    void deleteObjectMovesToNextObject();
    void othersChangesReloadTheViewsOfTheirDevice();
    void exportToPdfWritesTheMarkedDataWhereTheDialogSays();
    void exportDataWritesTheChosenTypeOrSaysNoProgramOpensIt();
    void reportShowsThePreviewThatFollowsTheMarks();
    void chartShowsTheDeviceOfTheTab();
    void chartPrintWithoutTemplateIsShownAndChartStays();
    void settingsSurviveRestartPerTab();
    void firstRunShowsDesignValues();
    void savedGeometryComesUpOnTheScreen_data();
    void savedGeometryComesUpOnTheScreen();
    void widePictureRule_data();
    void widePictureRule();
    void startsWithoutDatabase();
    void startsWithBadSpeciesFile();
    void storedLanguagePicksHeaderPicture();
    void pickedLanguageIsStoredAndShown();
    void textsFitInEveryLanguage();
    void ascendingSortShowsAnUpArrow();
    void spaceTicksTheCurrentRow();
    void cutCellTextShowsWholeAsItsTooltip();
    void everyControlSaysWhatItDoesInEveryLanguage();
    void accessKeysAreUniqueInEveryLanguage();
    void typedDatesAreTaken_data();
    void typedDatesAreTaken();
    void minimumSizeKeepsTheBandWhole();
    void widestTextColumnTakesTheRoomToSpare();
    void commandsAreEnabledOnlyWithSomethingToActOn();
    void nameEditorShowsItsLimit();
    void handlerErrorIsShownAndProgramGoesOn();
    void infoBoxShowsTextUntilOk();

private:
    QStringList errors_;
    ScopedErrorPresenter recorder_{[this](const QString& text) { errors_ << text; }};
};

// A started window with the samples shows the moisture tab, its three objects and the first
// object's results.
void MainWindowTest::startsWithDataInFirstTab()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QCOMPARE(w.windowTitle(), QStringLiteral("VELMAR S. A.   v.1.05"));
    QCOMPARE(ui(w).PageControl1->currentIndex(), 0);
    // Tab 0 is device number 1.
    QCOMPARE(w.database()->currentDevice(), 1);
    QCOMPARE(ui(w).jvdbGrHobjects->model()->rowCount(), 3);
    QCOMPARE(ui(w).jvdbGrHobjects->model()->columnCount(), 4);
    // The first object is current and its three results are shown.
    QCOMPARE(ui(w).jvdbGrHresults->model()->rowCount(), 3);
    QCOMPARE(ui(w).jvdbGrHobjects->currentIndex().row(), 0);
    QCOMPARE(ui(w).jvdbGrHobjects->columnWidth(2), 194);
    QCOMPARE(ui(w).jvdbGrHobjects->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Sample number"));
    // Moisture values follow the current locale with one decimal and a percent sign: 10.5 becomes
    // 10.5% in English, or 10,5% where the comma is the decimal sign.
    QCOMPARE(ui(w).jvdbGrHresults->model()->index(0, 2).data().toString(),
             QLocale().toString(10.5, 'f', 1) + '%');
    QVERIFY(ui(w).LabNazwa->text().isEmpty() && ui(w).LabSN->text().isEmpty() &&
            ui(w).LabFV->text().isEmpty());
    // FtdiRS exists while the window is open and is cleared on close.
    QVERIFY(w.FtdiRS != nullptr);
    QVERIFY(!w.FlagaJest);
    // No sort clause is stored yet for either grid.
    QVERIFY(w.lastSortString().objects.isEmpty() && w.lastSortString().results.isEmpty());
    // Choosing the second object shows its (no) results.
    clickCell(ui(w).jvdbGrHobjects, 1, 2);
    QCOMPARE(ui(w).jvdbGrHresults->model()->rowCount(), 0);
    p.session.close();
    QVERIFY(w.FtdiRS == nullptr);
}

// Ticking cycles a mark from null through 1 to 0 in both moisture grids, and the database holds
// what the grid shows.
void MainWindowTest::tickCellTogglesNullThenOneThenZero()
{
    ProgramFolder folder;
    SampleData::fill(folder.path());
    {
        nx::store::Database db;
        db.open(folder.path());
        // Every mark is set to null first, so the first click starts from the null state.
        execSql(db, QStringLiteral("update OBIEKTY set REZI2 = null"));
        execSql(db, QStringLiteral("update WYNIKI set REZI1 = null"));
    }
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    // Bundles a grid with its view and mark column; the view is held by reference to the window's
    // own.
    struct Grid {
        const char* name;
        DataGrid* grid;
        nx::store::TableView& view;
        const char* mark;
    };
    for (const Grid& g : {Grid{"objects", ui(w).jvdbGrHobjects, w.views()->objects(), "REZI2"},
                          Grid{"results", ui(w).jvdbGrHresults, w.views()->results(), "REZI1"}}) {
        caseTrace(g.name);
        // A null mark gives no check state at all, rather than Unchecked.
        QVERIFY2(!g.grid->model()->index(0, 0).data(Qt::CheckStateRole).isValid(), g.name);
        // The first click turns null into 1, the second turns 1 into 0.
        for (int expected : {1, 0}) {
            clickCell(g.grid, 0, 0);
            QCOMPARE(cellValue(g.view, 0, g.mark).toInt(), expected);
            QCOMPARE(g.grid->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                     expected ? Qt::Checked : Qt::Unchecked);
        }
        // A click elsewhere in the row only selects it.
        clickCell(g.grid, 0, 1);
        QCOMPARE(cellValue(g.view, 0, g.mark).toInt(), 0);
    }
    // What the grid showed is what is stored.
    QCOMPARE(countRows(folder.path(), "select count(*) from OBIEKTY where REZI2 is null"), 4);
    QCOMPARE(countRows(folder.path(), "select count(*) from WYNIKI where REZI1 = 0"), 1);
}

// A tick click on another row makes that row current and marks only it.
void MainWindowTest::tickCellOfOtherRowSelectsItFirst()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    QCOMPARE(ui(w).jvdbGrHobjects->currentIndex().row(), 0);
    clickCell(ui(w).jvdbGrHobjects, 2, 0);
    QCOMPARE(w.views()->currentObjectRow(), 2);
    // Row 2 is marked and row 0 keeps 0, so the click did not tick the row that was current
    // before.
    QCOMPARE(cellValue(w.views()->objects(), 2, "REZI2").toInt(), 1);
    QCOMPARE(cellValue(w.views()->objects(), 0, "REZI2").toInt(), 0);
    // The results followed the new row: the third sample has two.
    QCOMPARE(ui(w).jvdbGrHresults->model()->rowCount(), 2);
    clickCell(ui(w).jvdbGrHresults, 1, 0);
    QCOMPARE(cellValue(w.views()->results(), 1, "REZI1").toInt(), 1);
    QCOMPARE(cellValue(w.views()->results(), 0, "REZI1").toInt(), 0);
}

void MainWindowTest::markAllFlagsCountPerGrid_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("objects");
    QTest::newRow("moisture objects") << 0 << true;
    QTest::newRow("moisture results") << 0 << false;
    QTest::newRow("temperature objects") << 1 << true;
    QTest::newRow("temperature results") << 1 << false;
}

// Clicking the tick title marks or unmarks a whole grid and turns on only that grid's flag.
void MainWindowTest::markAllFlagsCountPerGrid()
{
    QFETCH(int, tab);
    QFETCH(bool, objects);
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    ui(w).PageControl1->setCurrentIndex(tab);
    DataGrid* grid = tab == 0 ? (objects ? ui(w).jvdbGrHobjects : ui(w).jvdbGrHresults)
                              : (objects ? ui(w).JvDBUGTempObjects : ui(w).JvDBUGTemp_details);
    // The four flags in the order tab 0 objects, tab 0 results, tab 1 objects, tab 1 results.
    bool* flags[] = {&w.FlSelect_OH, &w.FlSelect_WH, &w.FlSelect_OT, &w.FlSelect_WT};
    // Picks this grid's flag: tab 1 results gives 1 * 2 + 1 = 3, FlSelect_WT.
    bool* own = flags[tab * 2 + (objects ? 0 : 1)];
    // Both sides are cast to the common TableView base, since the conditional operator needs one
    // type.
    nx::store::TableView& view = objects ? static_cast<nx::store::TableView&>(w.views()->objects())
                                         : static_cast<nx::store::TableView&>(w.views()->results());
    const char* mark = objects ? "REZI2" : "REZI1";
    // The first click passes SELE 0, which marks every row; the second unmarks them.
    for (int expected : {1, 0}) {
        clickTitle(grid, 0);
        // An empty view would let the loop below pass without checking anything.
        QVERIFY(view.rowCount() > 0);
        for (int r = 0; r < view.rowCount(); ++r)
            QCOMPARE(cellValue(view, r, mark).toInt(), expected);
        QCOMPARE(*own, expected == 1);
        // The other three flags stay off through both clicks.
        for (bool* other : flags)
            if (other != own)
                QVERIFY(!*other);
    }
    // No title click on the tick column sorts.
    QVERIFY(!grid->horizontalHeader()->isSortIndicatorShown());
}

// On the second sample, which has no results, the title click still turns the results flag on,
// without an error.
void MainWindowTest::markAllOnEmptyResultsStillTurnsFlag()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    clickCell(ui(w).jvdbGrHobjects, 1, 2);  // the sample without results
    QCOMPARE(ui(w).jvdbGrHresults->model()->rowCount(), 0);
    clickTitle(ui(w).jvdbGrHresults, 0);
    QVERIFY(w.FlSelect_WH);
    QVERIFY(errors_.isEmpty());
    // The next click, on a filled view, passes SELE 1: it unmarks.
    clickCell(ui(w).jvdbGrHobjects, 0, 2);
    // The first sample's first result is ticked, so the next title click, with the flag on,
    // unmarks every result and turns the flag off.
    clickCell(ui(w).jvdbGrHresults, 0, 0);
    QCOMPARE(cellValue(w.views()->results(), 0, "REZI1").toInt(), 1);
    clickTitle(ui(w).jvdbGrHresults, 0);
    QVERIFY(!w.FlSelect_WH);
    QCOMPARE(cellValue(w.views()->results(), 0, "REZI1").toInt(), 0);
}

// Each row gives the title clicks, the sort clause then stored, and the arrow expected.
void MainWindowTest::sortArrowsAndDeclinedColumns_data()
{
    QTest::addColumn<bool>("resultsGrid");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("clause");
    QTest::addColumn<int>("arrowColumn");  // -1: no arrow
    QTest::addColumn<bool>("ascending");
    // Objects grid: column 1 sorts by REZI1, 2 by OPIS, 3 by NAZWA_LONG, and column 0 is the tick.
    // Stored clauses end with a space.
    QTest::newRow("sample number sorts") << false << QList<int>{1} << "REZI1 asc " << 1 << true;
    QTest::newRow("second click turns") << false << QList<int>{1, 1} << "REZI1 desc " << 1 << false;
    QTest::newRow("third click turns back") << false << QList<int>{1, 1, 1} << "REZI1 asc " << 1 << true;
    QTest::newRow("other column starts ascending")
        << false << QList<int>{1, 1, 3} << "NAZWA_LONG asc " << 3 << true;
    // A click on the tick title after sorting by column 2 leaves that sort and its arrow.
    QTest::newRow("tick title declined, arrow kept") << false << QList<int>{2, 0} << "OPIS asc " << 2 << true;
    QTest::newRow("tick title alone") << false << QList<int>{0} << "" << -1 << true;
    // Results grid: column 1 sorts by DATACZAS, column 3 by DANE2.
    QTest::newRow("results by date") << true << QList<int>{1, 1} << "DATACZAS desc " << 1 << false;
    QTest::newRow("results tick declined") << true << QList<int>{3, 0} << "DANE2 asc " << 3 << true;
}

void MainWindowTest::sortArrowsAndDeclinedColumns()
{
    QFETCH(bool, resultsGrid);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, clause);
    QFETCH(int, arrowColumn);
    QFETCH(bool, ascending);
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    DataGrid* grid = resultsGrid ? ui(w).jvdbGrHresults : ui(w).jvdbGrHobjects;
    for (int column : clicks)
        clickTitle(grid, column);
    const QString stored = resultsGrid ? w.lastSortString().results : w.lastSortString().objects;
    QCOMPARE(stored, clause);
    nx::store::TableView& view = resultsGrid ? static_cast<nx::store::TableView&>(w.views()->results())
                                             : static_cast<nx::store::TableView&>(w.views()->objects());
    // Unsorted, a view walks the IDOB index.
    QVERIFY2(view.sqlText().endsWith("order by " + (clause.isEmpty() ? QStringLiteral("IDOB") : clause)),
             qPrintable(view.sqlText()));
    QHeaderView* header = grid->horizontalHeader();
    // An arrow shows only when a column is sorted, on that column and in that direction.
    QCOMPARE(header->isSortIndicatorShown(), arrowColumn >= 0);
    if (arrowColumn >= 0) {
        QCOMPARE(header->sortIndicatorSection(), arrowColumn);
        QCOMPARE(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

// A sort chosen on the moisture tab stays in the views' SQL when the temperature tab is shown,
// while the arrow stays on the moisture grid only.
void MainWindowTest::sortOnOneTabOrdersOtherTab()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    clickTitle(ui(w).jvdbGrHobjects, 1);
    clickTitle(ui(w).jvdbGrHobjects, 1);  // sample number, descending: 12, 11, 10
    QCOMPARE(cellValue(w.views()->objects(), 0, "REZI1").toInt(), 12);
    clickTitle(ui(w).jvdbGrHresults, 1);  // measurement date, ascending
    ui(w).PageControl1->setCurrentIndex(1);
    // Tab 1 is device number 2.
    QCOMPARE(w.database()->currentDevice(), 2);
    QVERIFY(w.views()->objects().sqlText().endsWith("order by REZI1 desc "));
    QVERIFY(w.views()->results().sqlText().endsWith("order by DATACZAS asc "));
    // The temperature objects grid shows two rows and no arrow of its own.
    QCOMPARE(ui(w).JvDBUGTempObjects->model()->rowCount(), 2);
    QVERIFY(!ui(w).JvDBUGTempObjects->horizontalHeader()->isSortIndicatorShown());
    QVERIFY(ui(w).jvdbGrHobjects->horizontalHeader()->isSortIndicatorShown());
    // Back on the first tab the order and the arrow are as they were.
    ui(w).PageControl1->setCurrentIndex(0);
    // Switching back shows the descending order again, sample 12 first.
    QCOMPARE(cellValue(w.views()->objects(), 0, "REZI1").toInt(), 12);
    QCOMPARE(ui(w).jvdbGrHobjects->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void MainWindowTest::markByDateThenReload_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("marked");
    // Moisture results lie on 1..3 (sample 10), 7..8 (sample 12); temperature on 20, 21, 23.
    QTest::newRow("one day covers the whole day") << QDate(2024, 3, 2) << QDate(2024, 3, 2) << 1;
    // Days 3 to 20 take the result on day 3 of sample 10, the two of sample 12 and the temperature
    // result on day 20: four.
    QTest::newRow("range over both devices") << QDate(2024, 3, 3) << QDate(2024, 3, 20) << 4;
    // A From date after the To date covers no day.
    QTest::newRow("reversed range marks nothing") << QDate(2024, 3, 8) << QDate(2024, 3, 1) << 0;
}

// The date button marks the results in the range on both devices, then the views reload from the
// database.
void MainWindowTest::markByDateThenReload()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, marked);
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    clickCell(ui(w).jvdbGrHresults, 0, 0);  // a mark outside any range goes
    ui(w).dtpDataOd->setDate(from);
    ui(w).dtpDataDo->setDate(to);
    QTest::mouseClick(ui(w).btnSelectDate, Qt::LeftButton);
    // Counted in the database across both devices.
    QCOMPARE(countRows(p.folder.path(), "select count(*) from WYNIKI where REZI1 = 1"), marked);
    // The views were reloaded: what the grid shows matches the database.
    int shown = 0;
    for (int r = 0; r < w.views()->results().rowCount(); ++r)
        shown += cellValue(w.views()->results(), r, "REZI1").toInt();
    QCOMPARE(shown, countRows(p.folder.path(),
                              QStringLiteral("select count(*) from WYNIKI where REZI1 = 1 and IDOB = %1")
                                  .arg(w.views()->currentObjectId())));
}

void MainWindowTest::renameWithEnterEscapeAndEmpty_data()
{
    QTest::addColumn<bool>("sampleName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("stored");
    // Typed text is stored as typed, spaces included; Escape leaves the old name; Return and the
    // keypad Enter both accept; an empty text is stored empty.
    QTest::newRow("Enter stores the text") << true << " Red lot  " << int(Qt::Key_Return) << " Red lot  ";
    QTest::newRow("Escape keeps the old name") << true << "Other" << int(Qt::Key_Escape) << "";
    QTest::newRow("my name with Enter") << false << "Cellar" << int(Qt::Key_Enter) << "Cellar";
    QTest::newRow("empty text is stored") << false << "" << int(Qt::Key_Return) << "";
}

void MainWindowTest::renameWithEnterEscapeAndEmpty()
{
    QFETCH(bool, sampleName);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, stored);
    ProgramFolder folder;
    SampleData::fill(folder.path());
    {
        nx::store::Database db;
        db.open(folder.path());
        // Gives the temperature objects a name to replace, so the my-name cases start from Before.
        execSql(db, QStringLiteral("update OBIEKTY set NAZWA_LONG = 'Before' where IDDEV = 2"));
    }
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    // The my-name cases work on the temperature tab.
    if (!sampleName)
        ui(w).PageControl1->setCurrentIndex(1);
    // The sample name is the OPIS column; my name is NAZWA_LONG.
    const char* column = sampleName ? "OPIS" : "NAZWA_LONG";
    const QString before = cellValue(w.views()->objects(), 0, column).toString();
    QCOMPARE(before, sampleName ? QString() : QStringLiteral("Before"));
    // The species in NAZWA_LONG is kept so the sample-name case can check it is left alone.
    const QString species = cellValue(w.views()->objects(), 0, "NAZWA_LONG").toString();
    bool opened = false;
    whenModalOpens([&](QWidget* modal) {
        // True only when the dialog opened is the session's name editor.
        opened = modal == s.editName.get();
        QCOMPARE(s.editName->edit()->text(), before);
        // The edit has the focus, so the key pressed below goes to it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.editName->edit()));
        s.editName->edit()->clear();
        QTest::keyClicks(s.editName->edit(), typed);
        pressKeyInFocus(Qt::Key(key));
    });
    (sampleName ? ui(w).actSamplename : ui(w).actMyname)->trigger();
    QVERIFY(opened);
    // Escape expects the name from before; any other key expects the case's stored text.
    const QString expected = key == Qt::Key_Escape ? before : stored;
    QCOMPARE(cellValue(w.views()->objects(), 0, column).toString(), expected);
    // Reloading from the database must give the same value, so it was written and not only shown.
    w.ReloadObjects(QString());
    QCOMPARE(cellValue(w.views()->objects(), 0, column).toString(), expected);
    if (sampleName)  // the species stays as the download stored it
        QCOMPARE(cellValue(w.views()->objects(), 0, "NAZWA_LONG").toString(), species);
}

// The name editor takes no more than the column holds: 250 characters for OPIS, 50 for NAZWA_LONG.
void MainWindowTest::renameFieldHoldsWhatColumnHolds()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    struct Case {
        const char* name;
        QAction* action;
        int tab;
        int length;
        const char* column;
    };
    for (const Case& c : {Case{"sample name", ui(w).actSamplename, 0, 250, "OPIS"},
                          Case{"my name", ui(w).actMyname, 1, 50, "NAZWA_LONG"}}) {
        caseTrace(c.name);
        ui(w).PageControl1->setCurrentIndex(c.tab);
        // c is captured by reference; the callback runs inside trigger below, while c is still
        // alive.
        whenModalOpens([&](QWidget*) {
            QCOMPARE(p.session.editName->edit()->maxLength(), c.length);
            // QLineEdit cuts a text longer than maxLength, so 270 x's for OPIS become 250.
            p.session.editName->edit()->setText(QString(c.length + 20, QLatin1Char('x')));
            QTest::mouseClick(p.session.editName->okButton(), Qt::LeftButton);
        });
        c.action->trigger();
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
        QCOMPARE(cellValue(w.views()->objects(), 0, c.column).toString(),
                 QString(c.length, QLatin1Char('x')));
    }
}

// Each delete command with each answer: OK and Enter delete, Cancel and Escape do not.
void MainWindowTest::deleteCommandsAnswered_data()
{
    QTest::addColumn<bool>("deleteObject");
    QTest::addColumn<QString>("answer");  // "ok", "enter", "cancel", "escape"
    QTest::addColumn<bool>("deletes");
    for (bool object : {false, true}) {
        const char* what = object ? "object" : "marked";
        // addRow formats the row name, giving names such as object OK and marked Escape.
        QTest::addRow("%s OK", what) << object << "ok" << true;
        QTest::addRow("%s Enter at once", what) << object << "enter" << true;
        QTest::addRow("%s Cancel", what) << object << "cancel" << false;
        QTest::addRow("%s Escape", what) << object << "escape" << false;
    }
}

// The delete commands ask in the confirmation form first; the test answers with a button or a key,
// then counts rows in the database.
void MainWindowTest::deleteCommandsAnswered()
{
    QFETCH(bool, deleteObject);
    QFETCH(QString, answer);
    QFETCH(bool, deletes);
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    // Marks one of the first sample's three results, the one a records delete removes.
    clickCell(ui(w).jvdbGrHresults, 1, 0);  // mark the second result of the first sample
    const int idob = w.views()->currentObjectId();
    QString shown;
    whenModalOpens([&](QWidget* modal) {
        QCOMPARE(modal, static_cast<QWidget*>(p.session.pytForm.get()));
        const QLabel* label = p.session.pytForm->shownMessage();
        // An absent message label reads as empty.
        shown = label ? label->text() : QString();
        // The form also shows the line saying the deleted rows do not come back at the next
        // download.
        QVERIFY(p.session.pytForm->stayDeletedLine()->isVisible());
        QCOMPARE(p.session.pytForm->stayDeletedLine()->text(),
                 QStringLiteral("The next download will not bring them back."));
        if (answer == "ok")
            QTest::mouseClick(p.session.pytForm->okButton(), Qt::LeftButton);
        else if (answer == "cancel")
            QTest::mouseClick(p.session.pytForm->cancelButton(), Qt::LeftButton);
        else
            pressKeyInFocus(answer == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    });
    (deleteObject ? ui(w).actDelObject : ui(w).actDelRekord)->trigger();
    QCOMPARE(shown, deleteObject ? QStringLiteral("Deleting an object and its records.\nAre you sure?")
                                 : QStringLiteral("Deleting records.\nAre you sure?"));
    // The form's message number: 2 for an object, 1 for records.
    QCOMPARE(p.session.pytForm->NumerKomunikatu, deleteObject ? 2 : 1);
    const QString ofObject = QStringLiteral(" where IDOB = %1").arg(idob);
    const int results = countRows(p.folder.path(), "select count(*) from WYNIKI" + ofObject);
    const int objects = countRows(p.folder.path(), "select count(*) from OBIEKTY" + ofObject);
    // Not deleting leaves the three results and the object; deleting the object takes both and one
    // grid row; deleting records takes the one marked.
    if (!deletes) {
        QCOMPARE(results, 3);
        QCOMPARE(objects, 1);
    } else if (deleteObject) {
        QCOMPARE(results, 0);
        QCOMPARE(objects, 0);
        QCOMPARE(ui(w).jvdbGrHobjects->model()->rowCount(), 2);
    } else {
        QCOMPARE(results, 2);
        QCOMPARE(ui(w).jvdbGrHresults->model()->rowCount(), 2);
    }
    // The other objects are never touched.
    QCOMPARE(countRows(p.folder.path(), "select count(*) from WYNIKI where IDOB <> " + QString::number(idob)),
             5);
}

// Deletes the marked results at rows 0, 2 and 5 of six and checks the others keep their order.
void MainWindowTest::deleteMarkedKeepsOthersInOrder()
{
    ProgramFolder folder;
    {
        nx::store::Database db;
        db.open(folder.path());
        // Starts on an empty database: one object with six results whose DANE3 runs from 0 to 5.
        const int idob = db.updateObiekt({1, 1, {}, QStringLiteral("Arabica"), {}, 1});
        for (int r = 0; r < 6; ++r)
            db.wynikiUi({idob, SampleData::day(1 + r), 10.0f + float(r), 20.0f, r, 0, 0, {}});
        // A marked result of another object stays.
        const int other = db.updateObiekt({1, 2, {}, QStringLiteral("Robusta"), {}, 2});
        db.wynikiUi({other, SampleData::day(9), 9.0f, 20.0f, 99, 0, 1, {}});
    }
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    // Ticks rows 0, 2 and 5 of the first object's results.
    for (int row : {0, 2, 5})
        clickCell(ui(w).jvdbGrHresults, row, 0);
    whenModalOpens([&](QWidget*) { QTest::mouseClick(s.pytForm->okButton(), Qt::LeftButton); });
    ui(w).actDelRekord->trigger();
    QList<int> left;
    for (int r = 0; r < w.views()->results().rowCount(); ++r)
        left << cellValue(w.views()->results(), r, "DANE3").toInt();
    QCOMPARE(left, (QList<int>{1, 3, 4}));
    // Seven results less three gives four, the other object's marked one among them.
    QCOMPARE(countRows(folder.path(), "select count(*) from WYNIKI"), 4);
    // Nothing marked: it asks, then deletes nothing.
    whenModalOpens([&](QWidget*) { QTest::mouseClick(s.pytForm->okButton(), Qt::LeftButton); });
    // With nothing marked the form is still answered OK, yet the count stays at four.
    ui(w).actDelRekord->trigger();
    QCOMPARE(countRows(folder.path(), "select count(*) from WYNIKI"), 4);
}

// Deletes the objects one by one starting from the middle row, until none is left.
void MainWindowTest::deleteObjectMovesToNextObject()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    clickCell(ui(w).jvdbGrHobjects, 1, 2);  // the sample without results
    for (int expectedRows : {2, 1, 0}) {
        whenModalOpens([&](QWidget*) { QTest::mouseClick(p.session.pytForm->okButton(), Qt::LeftButton); });
        ui(w).actDelObject->trigger();
        QCOMPARE(ui(w).jvdbGrHobjects->model()->rowCount(), expectedRows);
        const int current = w.views()->currentObjectRow();
        // After each delete the current row is 1 while two rows exist, else the last: 2 rows left
        // gives 1, 1 left gives 0, none gives -1.
        QCOMPARE(current, expectedRows == 0 ? -1 : std::min(1, expectedRows - 1));
        // The results follow the object the view now stands on.
        const int idob = w.views()->currentObjectId();
        QCOMPARE(w.views()->results().rowCount(),
                 countRows(p.folder.path(),
                           QStringLiteral("select count(*) from WYNIKI where IDOB = %1").arg(idob)));
    }
    // With no object left there is nothing to rename or delete.
    QVERIFY(!ui(w).actDelObject->isEnabled());
    QVERIFY(!ui(w).actSamplename->isEnabled());
    QVERIFY(errors_.isEmpty());
}

// A row stored through the window's own connection shows only after an announcement for its
// device.
void MainWindowTest::othersChangesReloadTheViewsOfTheirDevice()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    nx::store::Database& db = *w.database();
    clickCell(ui(w).jvdbGrHobjects, 2, 2);
    QCOMPARE(w.views()->currentObjectRow(), 2);
    // A new sample stored the way a download stores it, then announced.
    db.updateObiekt({1, 9, {}, QStringLiteral("Liberica"), {}, 40});

    // An announcement for the temperature device leaves the moisture grid and its current row as
    // they were.
    db.notifier().announceDeviceData(nx::store::kTemperatureDevice);
    QCOMPARE(ui(w).jvdbGrHobjects->model()->rowCount(), 3);
    QCOMPARE(w.views()->currentObjectRow(), 2);

    // The moisture announcement reloads: four rows, and the current row goes back to the first.
    db.notifier().announceDeviceData(nx::store::kMoistureDevice);
    QCOMPARE(ui(w).jvdbGrHobjects->model()->rowCount(), 4);
    QCOMPARE(w.views()->currentObjectRow(), 0);
    QCOMPARE(ui(w).jvdbGrHobjects->currentIndex().row(), 0);
    QCOMPARE(w.views()->results().rowCount(), 3);  // the results follow the first object
    QVERIFY(errors_.isEmpty());
}

// Exports the marked moisture data to a PDF whose path the save dialog gives, then checks the
// PDF's text.
void MainWindowTest::exportToPdfWritesTheMarkedDataWhereTheDialogSays()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    // The first sample and its first result marked; the rest not.
    clickCell(ui(w).jvdbGrHobjects, 0, 0);
    QVERIFY(ui(w).btnExportPDF->isEnabled());
    clickCell(ui(w).jvdbGrHresults, 0, 0);
    const QString pdf = p.folder.path() + QStringLiteral("report.pdf");
    QString offered;
    // Queues the save dialog's answer: the given file, or cancel when it is empty.
    const auto answer = [&](const QString& file) {
        // file is captured by value, since answer's parameter is gone before the callback runs;
        // offered by reference, to read after the click.
        whenModalOpens([&offered, file](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("dlgSavePDF"));
            // The dialog does not ask before overwriting and offers the PDF filter only.
            QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Acrobat Reader (*.pdf)")});
            // The file the dialog comes up with, read before any choice is made.
            offered = dialog->selectedFiles().value(0);
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            // Called through QDialog, where accept is public; the virtual call still reaches the
            // file dialog's own accept.
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    answer(pdf);
    QTest::mouseClick(ui(w).btnExportPDF, Qt::LeftButton);
    QVERIFY2(QFile::exists(pdf), "no PDF written");
    QProcess text;
    // pdftotext with - as output writes the PDF's text to standard output.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // The marked Arabica sample is in the PDF, the unmarked Robusta one is not.
    QVERIFY2(pages.contains(QStringLiteral("Arabica")), qPrintable(pages));
    QVERIFY2(!pages.contains(QStringLiteral("Robusta")), qPrintable(pages));

    // The dialog offers the last file again; cancelling writes nothing.
    QFile::remove(pdf);
    answer(QString());
    QTest::mouseClick(ui(w).btnExportPDF, Qt::LeftButton);
    // The second dialog came up on the path chosen the first time.
    QCOMPARE(offered, pdf);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(errors_.isEmpty());
}

namespace {

// The cells of a workbook as gnumeric's converter reads them, one line per row; a text
// file as it stands.
QString cellsOf(const QString& file)
{
    // A text export is read as it stands; a workbook goes through ssconvert to a CSV beside it,
    // data.xls giving data.xls.csv.
    if (file.endsWith(QLatin1String(".txt"))) {
        QFile text(file);
        text.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(text.readAll());
    }
    const QString csv = file + QStringLiteral(".csv");
    QProcess convert;
    convert.start(QStringLiteral("ssconvert"), {file, csv});
    // A failed or unfinished conversion returns its own message, which then fails the Arabica
    // check and is printed with it.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return QStringLiteral("ssconvert failed: ") + QString::fromLocal8Bit(convert.readAllStandardError());
    QFile read(csv);
    read.open(QIODevice::ReadOnly);
    return QString::fromUtf8(read.readAll());
}

}  // namespace

// Each file type of the export dialog writes its own file; a workbook type whose program the
// window's flags mark as missing is refused with an information box.
void MainWindowTest::exportDataWritesTheChosenTypeOrSaysNoProgramOpensIt()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    clickCell(ui(w).jvdbGrHobjects, 0, 0);  // Arabica marked, Robusta not
    QVERIFY(ui(w).btnExportXLS->isEnabled());
    const QStringList types = {QStringLiteral("Microsoft Excel (*.xls)"),
                               QStringLiteral("Open Office Calc (*.ods)"),
                               QStringLiteral("Text file (*.txt)")};
    struct Case {
        const char* name;
        int type;             // 1-based, as the dialog numbers them
        bool excel, calc;     // IsExcelExport, IsOpenOffExport
        const char* file;     // typed without an extension: the type's own is added
        const char* written;  // expected file, or null when the export is refused
        const char* refusal;  // the information box's text
    };
    // The refused cases choose Excel with IsExcelExport off, and Calc with IsOpenOffExport off.
    const Case cases[] = {
        {"Excel", 1, true, false, "data", "data.xls", nullptr},
        {"Calc", 2, false, true, "data", "data.ods", nullptr},
        {"text file", 3, false, false, "data", "data.txt", nullptr},
        {"Excel not installed", 1, false, true, "refused", nullptr, "Microsoft Office Excel not installed"},
        {"Calc not installed", 2, true, false, "refused", nullptr, "Open Office Calc  not installed"},
    };
    // The dialog comes up on the type used last, which this follows from case to case.
    int lastType = 1;  // the first use starts on the workbook
    for (const Case& c : cases) {
        caseTrace(c.name);
        w.IsExcelExport = c.excel;
        w.IsOpenOffExport = c.calc;
        QString shownInfo;
        // c is copied into the callback; lastType is read by reference and still holds the
        // previous case's type when the dialog opens.
        whenModalOpens([&, c](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("dlgSaveExport"));
            QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(dialog->nameFilters(), types);
            QCOMPARE(dialog->selectedNameFilter(), types[lastType - 1]);
            dialog->setDirectory(p.folder.path());
            dialog->selectNameFilter(types[c.type - 1]);
            dialog->selectFile(QString::fromLatin1(c.file));
            // Queued while the file dialog is open, it reads the information box a refused export
            // shows next.
            if (c.refusal)
                whenModalOpens([&shownInfo, &p](QWidget* info) {
                    QCOMPARE(info, static_cast<QWidget*>(p.session.infoForm.get()));
                    shownInfo = p.session.infoForm->shownText();
                });
            static_cast<QDialog*>(dialog)->accept();
        });
        QTest::mouseClick(ui(w).btnExportXLS, Qt::LeftButton);
        // Updated after the click, for the next case's dialog.
        lastType = c.type;
        if (!c.written) {
            QCOMPARE(shownInfo, QString::fromLatin1(c.refusal));
            // A refused export writes no file at all.
            QVERIFY(QDir(p.folder.path()).entryList({QStringLiteral("refused*")}).isEmpty());
            continue;
        }
        const QString file = p.folder.path() + QLatin1String(c.written);
        QVERIFY2(QFile::exists(file), c.written);
        const QString cells = cellsOf(file);
        QVERIFY2(cells.contains(QStringLiteral("Arabica")), qPrintable(cells));
        QVERIFY2(!cells.contains(QStringLiteral("Robusta")), qPrintable(cells));
    }
    // The text export separates fields with semicolons and ends lines with CR LF.
    QFile text(p.folder.path() + QStringLiteral("data.txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray firstLine = text.readLine();
    QVERIFY2(firstLine.contains(';') && firstLine.endsWith("\r\n"), firstLine.constData());
    QVERIFY(errors_.isEmpty());
}

namespace {

// True when any text item on any page contains the text; other kinds of item are passed over.
bool reportShows(const nx::reports::PreparedReport& report, const QString& text)
{
    for (const nx::reports::PreparedPage& page : report.pages)
        for (const nx::reports::PageItem& item : page.items)
            if (const auto* t = std::get_if<nx::reports::TextItem>(&item); t && t->text.contains(text))
                return true;
    return false;
}

}  // namespace

// The report button opens a preview that follows marking on its own tab and ignores marks
// announced for the other device.
void MainWindowTest::reportShowsThePreviewThatFollowsTheMarks()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    clickCell(ui(w).jvdbGrHobjects, 0, 0);  // Arabica marked
    QVERIFY(ui(w).btnRaport->isEnabled());
    QTest::mouseClick(ui(w).btnRaport, Qt::LeftButton);
    // The preview is a child of the main window named PreviewForm.
    auto* preview = child<nx::preview::TPreviewForm>(&w, "PreviewForm");
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->report().pages.empty());
    QVERIFY(reportShows(preview->report(), QStringLiteral("Arabica")));
    QVERIFY(!reportShows(preview->report(), QStringLiteral("Liberica")));

    // Marking another sample shows it in the open preview.
    clickCell(ui(w).jvdbGrHobjects, 2, 0);
    QVERIFY(reportShows(preview->report(), QStringLiteral("Liberica")));
    // A change on the other side leaves it alone.
    const nx::reports::PreparedReport before = preview->report();
    w.database()->notifier().announceMarks(nx::store::kTemperatureDevice);
    QCOMPARE(preview->report().pages.size(), before.pages.size());
    QVERIFY(errors_.isEmpty());
}

// The chart shows the device of the current tab, opened from the button or from the objects grid's
// menu.
void MainWindowTest::chartShowsTheDeviceOfTheTab()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    QVERIFY(ui(w).btnChart->isEnabled());
    // The chart command is in both object grids' context menus.
    QVERIFY(ui(w).jvdbGrHobjects->actions().contains(ui(w).actChart));
    QVERIFY(ui(w).JvDBUGTempObjects->actions().contains(ui(w).actChart));
    // The defaults show when the callback never filled them.
    struct Shown {
        int numerChart = -1;
        QString title;
        int points = -1;
        bool legend = false;
    };
    // shown is captured by reference; it is filled during the click or trigger that opens the
    // chart, while the caller's Shown still exists.
    const auto chartOnOpening = [](Shown& shown) {
        whenModalOpens([&shown](QWidget* modal) {
            auto* chart = qobject_cast<nx::chart::TWykresForm*>(modal);
            QVERIFY2(chart, "the modal window is not the chart");
            shown = {chart->numerChart(), chart->chart()->title(), chart->chart()->SeriesT->dataCount(),
                     chart->chart()->legendShown()};
        });
    };
    // The temperature tab from the button: both objects' results, one series.
    ui(w).PageControl1->setCurrentIndex(1);
    Shown temperature;
    chartOnOpening(temperature);
    QTest::mouseClick(ui(w).btnChart, Qt::LeftButton);
    QCOMPARE(temperature.numerChart, 1);
    QCOMPARE(temperature.title, QStringLiteral("TEMP1, "));
    // The three temperature results of both objects make three points in one series, with no
    // legend.
    QCOMPARE(temperature.points, 3);
    QVERIFY(!temperature.legend);
    // The moisture tab from the objects grid's menu, standing on the third sample.
    ui(w).PageControl1->setCurrentIndex(0);
    // Standing on the third sample, Liberica, whose name becomes the moisture chart's title.
    clickCell(ui(w).jvdbGrHobjects, 2, 1);
    Shown moisture;
    chartOnOpening(moisture);
    ui(w).actChart->trigger();
    QCOMPARE(moisture.numerChart, 0);
    QCOMPARE(moisture.title, QStringLiteral("Liberica, "));
    QCOMPARE(moisture.points, 5);
    QVERIFY(moisture.legend);
    QVERIFY(errors_.isEmpty());
}

// Without the chart's print template, printing reports one error naming the file, and the chart
// window stays open and modal.
void MainWindowTest::chartPrintWithoutTemplateIsShownAndChartStays()
{
    ProgramFolder folder;
    SampleData::fill(folder.path());
    folder.removeFile(QStringLiteral("VelmarNXchart.fr3"));
    Session s(folder);
    s.start();
    bool stayedOpen = false;
    whenModalOpens([&](QWidget* modal) {
        QTest::mouseClick(child<QPushButton>(modal, "btnPrint"), Qt::LeftButton);
        // Read right after the print click, still inside the chart's modal loop.
        stayedOpen = modal->isVisible() && QApplication::activeModalWidget() == modal;
    });
    QTest::mouseClick(ui(*s.window).btnChart, Qt::LeftButton);
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_[0].contains(QStringLiteral("VelmarNXchart.fr3")), qPrintable(errors_[0]));
    QVERIFY(stayedOpen);
}

// Window size, each tab's pane width and the two dates are saved on close and come back at the
// next start.
void MainWindowTest::settingsSurviveRestartPerTab()
{
    ProgramFolder folder;
    {
        Session s(folder);
        s.start();
        TMainUniNXFormCF& w = *s.window;
        w.setGeometry(40, 50, 1400, 700);
        QCoreApplication::processEvents();  // the new size reaches the panes
        // The first pane of Splitter1, stored as Panel6_Width, gets 520 pixels and the rest goes
        // to the second pane.
        ui(w).Splitter1->setSizes({520, ui(w).Splitter1->width() - 520});
        ui(w).dtpDataOd->setDate(QDate(2023, 1, 2));
        ui(w).dtpDataDo->setDate(QDate(2023, 2, 3));
        s.close();
    }
    QVERIFY(QFile::exists(folder.settingsFile()));
    QSettings file(folder.settingsFile(), QSettings::IniFormat);
    QCOMPARE(file.value("MainUniNXFormCF/Panel6_Width").toInt(), 520);
    // Dates are stored in year-month-day form.
    QCOMPARE(file.value("MainUniNXFormCF/dtpDataOd_Date").toString(), QStringLiteral("2023-01-02"));
    {
        Session s(folder);
        s.start();
        TMainUniNXFormCF& w = *s.window;
        // The next session brings back the pane width, both dates and the window size.
        QCOMPARE(ui(w).Panel6->width(), 520);
        QCOMPARE(ui(w).dtpDataOd->date(), QDate(2023, 1, 2));
        QCOMPARE(ui(w).dtpDataDo->date(), QDate(2023, 2, 3));
        QCOMPARE(w.size(), QSize(1400, 700));
        ui(w).PageControl1->setCurrentIndex(1);
        // Panel8 was never set, so 572 shows it keeps its own value rather than taking Panel6's.
        QCOMPARE(ui(w).Panel8->width(), 572);  // the other tab keeps its own width
        // Now the temperature tab's pane is set to 610, to be stored on close.
        ui(w).Splitter2->setSizes({610, ui(w).Splitter2->width() - 610});
        s.close();
    }
    {
        Session s(folder);
        s.start();
        TMainUniNXFormCF& w = *s.window;
        ui(w).PageControl1->setCurrentIndex(1);
        // A third start brings back both tabs' widths, each its own.
        QCOMPARE(ui(w).Panel8->width(), 610);
        ui(w).PageControl1->setCurrentIndex(0);
        QCOMPARE(ui(w).Panel6->width(), 520);
    }
}

// Settings entries that cannot be read are ignored and the design values are used.
void MainWindowTest::firstRunShowsDesignValues()
{
    ProgramFolder folder;
    SampleData::fill(folder.path());
    // Damaged items count as missing.
    QDir().mkpath(folder.configDir());
    QFile f(folder.settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A word as a date, a negative width and text as a width: three damaged entries.
    f.write("[MainUniNXFormCF]\ndtpDataOd_Date=yesterday\nPanel6_Width=-5\nWidth=abc\n");
    f.close();
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    QCOMPARE(ui(w).dtpDataOd->date(), QDate(2017, 5, 30));
    QCOMPARE(ui(w).dtpDataDo->date(), QDate(2017, 5, 30));
    QCOMPARE(ui(w).Panel6->width(), 553);
    QCOMPARE(w.size(), QSize(1411, 662));
}

void MainWindowTest::savedGeometryComesUpOnTheScreen_data()
{
    QTest::addColumn<QByteArray>("geometry");
    QTest::addColumn<QSize>("size");   // none: the whole work area of the screen
    QTest::addColumn<bool>("placed");  // moved onto the screen, rather than the design size
    const QSize design(1411, 662);
    // Left and Width are INT_MAX, so their sum cannot be held in an int; the window stays at the
    // design size.
    QTest::newRow("overflowing") << QByteArray("Left=2147483647\nTop=0\nWidth=2147483647\nHeight=700\n")
                                 << design << false;
    QTest::newRow("beyond any desktop")
        << QByteArray("Left=2000000\nTop=10\nWidth=760\nHeight=700\n") << design << false;
    // A size beyond the screen gives the screen's whole work area.
    QTest::newRow("larger than the screen")
        << QByteArray("Left=10\nTop=10\nWidth=100000\nHeight=100000\n") << QSize() << true;
    // A position left of and above the screen keeps its size and is moved onto the screen.
    QTest::newRow("on a screen no longer there")
        << QByteArray("Left=-3000\nTop=-900\nWidth=1400\nHeight=700\n") << QSize(1400, 700) << true;
}

void MainWindowTest::savedGeometryComesUpOnTheScreen()
{
    QFETCH(QByteArray, geometry);
    QFETCH(QSize, size);
    QFETCH(bool, placed);
    ProgramFolder folder;
    QDir().mkpath(folder.configDir());
    QFile f(folder.settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The geometry lines go under the window's settings group.
    f.write("[MainUniNXFormCF]\n" + geometry);
    f.close();
    Session s(folder);
    s.start();
    const TMainUniNXFormCF& w = *s.window;
    const QRect screen = w.screen()->availableGeometry();
    // When the row gives no valid size, the window must match the screen's work area.
    QCOMPARE(w.size(), size.isValid() ? size : screen.size());
    // Its title bar on the screen, where the user can take it.
    if (placed)
        QVERIFY2(screen.contains(w.frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("at %1,%2").arg(w.x()).arg(w.y())));
    QVERIFY(errors_.isEmpty());
}

// The wide header picture shows only when the frame is wider than 1700 pixels.
void MainWindowTest::widePictureRule_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1411 design width") << 1411 << false;
    QTest::newRow("1700 hides") << 1700 << false;
    QTest::newRow("1701 shows") << 1701 << true;
    QTest::newRow("1900 shows") << 1900 << true;
}

void MainWindowTest::widePictureRule()
{
    QFETCH(int, width);
    QFETCH(bool, shown);
    ProgramFolder folder;
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    // The second resize subtracts what the frame adds, measured after the first: with a frame 2
    // pixels wider than the client, asking 1699 gives a 1701-pixel frame.
    w.resize(width + 200, 700);
    w.resize(width - (w.frameGeometry().width() - w.width()), 700);
    QCOMPARE(w.frameGeometry().width(), width);
    QCOMPARE(ui(w).imgWide->isVisible(), shown);
}

// Without the database file, start-up reports one error naming it and goes on without data, with
// the data commands disabled.
void MainWindowTest::startsWithoutDatabase()
{
    ProgramFolder folder;
    folder.removeFile(QStringLiteral("NXbase.fb"));
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_[0].contains(QStringLiteral("NXbase.fb")), qPrintable(errors_[0]));
    QVERIFY(w.isVisible());
    QVERIFY(w.database() == nullptr);
    for (QAction* a :
         {ui(w).actSamplename, ui(w).actMyname, ui(w).actDelRekord, ui(w).actDelObject, ui(w).actChart})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!ui(w).btnSelectDate->isEnabled());
    QVERIFY(!ui(w).PageControl1->isEnabled());
    // The rest of start-up ran: the link exists and the species are there.
    QVERIFY(w.FtdiRS != nullptr);
    QVERIFY(!w.species().name(0, 1).isEmpty());
    // The header picture on top is the first, index 0.
    QCOMPARE(w.headerPictureOnTop(), 0);
    // Commands reached anyway do nothing instead of failing.
    w.btnSelectDateClick();
    w.PageControl1Change(1);
    // Still only the one start-up error.
    QCOMPARE(errors_.size(), 1);
}

// A species file that brings an error at start still gives its names, and the rest of start-up
// runs.
void MainWindowTest::startsWithBadSpeciesFile()
{
    ProgramFolder folder;
    SampleData::fill(folder.path());
    folder.writeFile(QStringLiteral("GatunkiNXMc.txt"),
                     "\xEF\xBB\xBF"
                     "1#Arabica#Arabika#Arabica#Arabica#Arabica#Арабика#\n"
                     "2#Robusta#Robusta#Robusta#Robusta#Robusta#Робуста#\n\n");
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_[0].contains(QStringLiteral("is not a valid integer value")), qPrintable(errors_[0]));
    // Names from the file are still served after the error.
    QCOMPARE(w.species().name(1, 2), QStringLiteral("Robusta"));
    QCOMPARE(w.species().name(5, 1), QStringLiteral("Арабика"));
    // Start-up went on: the data is shown and the commands work.
    QCOMPARE(ui(w).jvdbGrHobjects->model()->rowCount(), 3);
    QVERIFY(ui(w).actDelObject->isEnabled());
}

// The language index stored in the database picks the language and header picture at the next
// start; an index past the list falls back to picture 0.
void MainWindowTest::storedLanguagePicksHeaderPicture()
{
    ProgramFolder folder;
    // How many languages the folder's language files give; the cases below need more than one.
    const int entries = nx::lang::LanguageManager(folder.path()).count();
    QVERIFY2(entries > 1, "the program folder has no language files");
    struct Case {
        const char* name;
        int stored;
    };
    for (const Case& c :
         {Case{"English", 0}, Case{"last entry", entries - 1}, Case{"beyond the list", entries + 3}}) {
        caseTrace(c.name);
        {
            nx::store::Database db;
            db.open(folder.path());
            // Written through a separate connection before the session starts.
            db.writeLanguage(c.stored);
        }
        Session s(folder);
        s.start();
        TMainUniNXFormCF& w = *s.window;
        // An index in the list maps through its code to a language number; past the list the
        // expected number is 0, the English picture.
        const int expected =
            c.stored < entries ? nx::lang::languageNumber(w.languages().codeOfEntry(c.stored)) : 0;
        QCOMPARE(w.GetActLangNbr(), expected);
        QCOMPARE(w.headerPictureOnTop(), expected);
        // Exactly one of the six pictures is visible, the expected one.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(ui(w).headerPictures[i]->isVisible(), i == expected);
        s.close();
    }
}

// Picking a language from the flags list stores its list index, switches the open window and
// dialogs at once, and is restored at the next start.
void MainWindowTest::pickedLanguageIsStoredAndShown()
{
    ProgramFolder folder;
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    QComboBox* list = ui(w).LangFlagsCombo1;
    QVERIFY(list->count() > 2);
    const QString englishTab = ui(w).PageControl1->tabText(0);
    // The user picks the third entry from the drop-down.
    list->setFocus();
    list->setCurrentIndex(0);
    // Two Down keys from index 0 land on index 2.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), 2);
    // The database keeps the list index, while GetActLangNbr gives the language number.
    QCOMPARE(w.database()->readLanguage(), 2);
    const int number = nx::lang::languageNumber(w.languages().codeOfEntry(2));
    QCOMPARE(w.GetActLangNbr(), number);
    QVERIFY(ui(w).headerPictures[number]->isVisible());
    // After the pick the focus moves to ButtonConnect.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui(w).ButtonConnect));
    // The open window and its dialogs follow the switch at once.
    QVERIFY2(ui(w).PageControl1->tabText(0) != englishTab, qPrintable(ui(w).PageControl1->tabText(0)));
    QVERIFY2(s.pytForm->cancelButton()->text() != QStringLiteral("Cancel"),
             qPrintable(s.pytForm->cancelButton()->text()));
    QCOMPARE(s.editName->cancelButton()->text(), s.pytForm->cancelButton()->text());
    // A window created after the switch comes up in the new language.
    const TPytForm later;
    // A form made after the switch shows the same translated Cancel.
    QCOMPARE(later.cancelButton()->text(), s.pytForm->cancelButton()->text());
    s.close();
    Session again(folder);
    again.start();
    // The next start shows entry 2 and its picture.
    QCOMPARE(ui(*again.window).LangFlagsCombo1->currentIndex(), 2);
    QCOMPARE(again.window->headerPictureOnTop(), number);
}

// In each language, captions, buttons, the confirmation and name-editor texts and every grid title
// must fit their widgets.
void MainWindowTest::textsFitInEveryLanguage()
{
    ProgramFolder folder;
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    // Looks a widget up by name and stops the run if it is missing.
    const auto widget = [&](const char* name) {
        QWidget* found = w.findChild<QWidget*>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    };
    struct Caption {
        const char* caption;
        const char* value;
    };
    // Each caption label with the value label that must begin to its right.
    const Caption captions[] = {
        {"LabDevice", "LabNazwa"}, {"LabSNCaption", "LabSN"}, {"LabFVCaption", "LabFV"}};
    for (const nx::lang::LanguageEntry& entry : w.languages().entries()) {
        caseTrace(qPrintable(entry.name));
        QVERIFY(w.languages().switchToCode(entry.code));
        QCoreApplication::processEvents();  // the band lays out the new texts
        for (const Caption& c : captions) {
            QWidget* caption = widget(c.caption);
            QVERIFY2(caption->width() >= caption->sizeHint().width(),
                     qPrintable(entry.name + ": " + static_cast<QLabel*>(caption)->text()));
            QVERIFY2(widget(c.value)->x() > caption->geometry().right(), c.value);
        }
        QStringList cut;
        for (const QPushButton* button :
             {ui(w).ButtonConnect, ui(w).btnRaport, ui(w).btnExportPDF, ui(w).btnChart, ui(w).btnExportXLS,
              ui(w).btnSelectDate, ui(w).btnKontakt})
            if (button->width() < button->sizeHint().width())
                cut << button->text();
        // Only tool buttons carrying an action, the bar buttons, are checked.
        for (const QToolButton* bar : w.findChildren<QToolButton*>())
            if (bar->defaultAction() && bar->width() < bar->sizeHint().width())
                cut << bar->text();
        QVERIFY2(cut.isEmpty(), qPrintable(entry.name + ": " + cut.join(QStringLiteral(", "))));
        // Both confirmation messages are shown in turn and measured together with the stay-deleted
        // line.
        for (int message : {1, 2}) {
            s.pytForm->NumerKomunikatu = message;
            s.pytForm->show();
            for (const QLabel* shown : {s.pytForm->shownMessage(), s.pytForm->stayDeletedLine()})
                QVERIFY2(shown->width() >= shown->sizeHint().width() &&
                             shown->height() >= shown->sizeHint().height(),
                         qPrintable(entry.name + ": " + shown->text()));
            s.pytForm->hide();
        }
        // The name editor's count and its refusal.
        QLabel* limit = s.editName->limitLabel();
        // A full 50 characters at a limit of 50, then one more key, brings the refusal text to be
        // measured.
        s.editName->setText(QString(50, QLatin1Char('x')), 50);
        s.editName->show();
        QTest::keyClick(s.editName->edit(), Qt::Key_End);
        QTest::keyClick(s.editName->edit(), Qt::Key_Y);
        QVERIFY2(limit->width() >= limit->sizeHint().width(), qPrintable(entry.name + ": " + limit->text()));
        s.editName->hide();

        // Every grid title shows whole beside the sort arrow it may get; the tick columns
        // keep their widths. Measured as the style lays out a title.
        const int tickWidths[] = {31, 28, 28, 23};
        int g = 0;
        for (DataGrid* grid : {ui(w).jvdbGrHobjects, ui(w).jvdbGrHresults, ui(w).JvDBUGTempObjects,
                               ui(w).JvDBUGTemp_details}) {
            QHeaderView* header = grid->horizontalHeader();
            QCOMPARE(grid->columnWidth(0), tickWidths[g++]);
            for (int c = 1; c < grid->model()->columnCount(); ++c) {
                // A header option set up as the style gets it for painting a title, with room for
                // an up arrow.
                QStyleOptionHeader title;
                title.initFrom(header);
                title.state |= QStyle::State_Horizontal;
                title.orientation = Qt::Horizontal;
                title.rect = QRect(0, 0, grid->columnWidth(c), header->height());
                title.text = grid->model()->headerData(c, Qt::Horizontal).toString();
                title.sortIndicator = QStyleOptionHeader::SortUp;
                const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &title, header);
                const QRect arrow = header->style()->subElementRect(QStyle::SE_HeaderArrow, &title, header);
                const int needed = header->fontMetrics().horizontalAdvance(title.text);
                // The title text must fit its room, and the room must end before the arrow begins.
                QVERIFY2(needed <= room.width() && room.right() < arrow.left(),
                         qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4 px")
                                        .arg(entry.name, title.text)
                                        .arg(needed)
                                        .arg(room.width())));
            }
        }
    }
}

namespace {

// The arrow drawn in the title of the sorted column: +1 pointing up, -1 down, 0 none.
int arrowDirection(DataGrid* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    QStyleOptionHeader title;
    title.initFrom(header);
    title.state |= QStyle::State_Horizontal;
    title.orientation = Qt::Horizontal;
    // The column's place on the header, where the style puts its arrow.
    title.rect =
        QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    title.sortIndicator = QStyleOptionHeader::SortUp;
    const QRect arrow = header->style()->subElementRect(QStyle::SE_HeaderArrow, &title, header);
    const QImage image = header->grab().toImage();
    // How many dark pixels each row of the arrow's place holds, top to bottom.
    std::vector<int> widths;
    for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
        int dark = 0;
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        if (dark > 0)
            widths.push_back(dark);
    }
    // Fewer than two dark rows make no arrow.
    if (widths.size() < 2)
        return 0;
    return widths.front() < widths.back() ? 1 : widths.front() > widths.back() ? -1 : 0;
}

// Every control's tooltip, by the control's object name (actions and tabs included).
QMap<QString, QString> tooltips(const TMainUniNXFormCF& w)
{
    QMap<QString, QString> tips;
    for (const QWidget* control : w.findChildren<QWidget*>()) {
        // The tab bar's own scroll arrows are Qt's; other windows answer for themselves.
        if (control->window() == &w && !control->objectName().isEmpty() &&
            !qobject_cast<const QTabBar*>(control->parentWidget()) &&
            (qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QComboBox*>(control) ||
             qobject_cast<const QDateEdit*>(control)))
            tips[control->objectName()] = control->toolTip();
    }
    // Only actions that are direct children of the window.
    for (const QAction* action : w.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (!action->objectName().isEmpty())
            tips[action->objectName()] = action->toolTip();
    const QTabWidget* tabs = ui(w).PageControl1;
    for (int t = 0; t < tabs->count(); ++t)
        tips[QStringLiteral("tab %1").arg(t)] = tabs->tabToolTip(t);
    return tips;
}

// The controls the user sees together, with the texts that carry their access keys: the
// band's buttons, the bar buttons (one per command), the date labels and the tabs.
QStringList keyedTexts(const TMainUniNXFormCF& w)
{
    QStringList texts;
    for (const QPushButton* button : w.findChildren<QPushButton*>())
        if (button->window() == &w)
            texts << button->text();
    QSet<const QAction*> commands;
    // A command shown on more than one tool button is counted once, by its action.
    for (const QToolButton* button : w.findChildren<QToolButton*>())
        if (button->window() == &w && button->defaultAction() &&
            !commands.contains(button->defaultAction())) {
            commands.insert(button->defaultAction());
            texts << button->text();
        }
    for (const char* label : {"LabFrom", "LabTo"})
        texts << child<QLabel>(&w, label)->text();
    for (int t = 0; t < ui(w).PageControl1->count(); ++t)
        texts << ui(w).PageControl1->tabText(t);
    return texts;
}

}  // namespace

// The arrow as painted points up for ascending and down for descending.
void MainWindowTest::ascendingSortShowsAnUpArrow()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    DataGrid* grid = ui(w).jvdbGrHobjects;
    clickTitle(grid, 1);
    QCOMPARE(w.lastSortString().objects, QStringLiteral("REZI1 asc "));
    QCOMPARE(arrowDirection(grid, 1), 1);
    clickTitle(grid, 1);
    QCOMPARE(w.lastSortString().objects, QStringLiteral("REZI1 desc "));
    QCOMPARE(arrowDirection(grid, 1), -1);
}

// Space ticks the current row and a second Space unticks it, in both moisture grids.
void MainWindowTest::spaceTicksTheCurrentRow()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    struct Grid {
        const char* name;
        DataGrid* grid;
        nx::store::TableView& view;
        const char* mark;
    };
    // The results of the first sample first: moving on the objects changes them.
    for (const Grid& g : {Grid{"results", ui(w).jvdbGrHresults, w.views()->results(), "REZI1"},
                          Grid{"objects", ui(w).jvdbGrHobjects, w.views()->objects(), "REZI2"}}) {
        caseTrace(g.name);
        clickCell(g.grid, 2, 1);  // selects the row without ticking it
        QCOMPARE(cellValue(g.view, 2, g.mark).toInt(), 0);
        for (int expected : {1, 0}) {
            QTest::keyClick(g.grid, Qt::Key_Space);
            QCOMPARE(cellValue(g.view, 2, g.mark).toInt(), expected);
            // The row above is not touched.
            QCOMPARE(cellValue(g.view, 1, g.mark).toInt(), 0);
        }
        // The next row with the arrow key, then Space marks that one.
        QTest::keyClick(g.grid, Qt::Key_Up);
        QTest::keyClick(g.grid, Qt::Key_Space);
        QCOMPARE(cellValue(g.view, 1, g.mark).toInt(), 1);
    }
    // Only the object ticked with the arrow key and Space stays marked.
    QCOMPARE(countRows(p.folder.path(), "select count(*) from OBIEKTY where REZI2 = 1"), 1);
}

// A cell whose text is cut shows the whole text as its tooltip; a cell whose text fits, or is
// empty, shows none.
void MainWindowTest::cutCellTextShowsWholeAsItsTooltip()
{
    ProgramFolder folder;
    SampleData::fill(folder.path());
    const QString longName =
        QStringLiteral("Lot 17 from the north terrace, dried on raised beds for twelve days");
    {
        nx::store::Database db;
        db.open(folder.path());
        // The long name goes into the sample whose IDO_INDEV is 1, shown in the first row.
        execSql(db, QStringLiteral("update OBIEKTY set OPIS = '%1' where IDO_INDEV = 1").arg(longName));
    }
    Session s(folder);
    s.start();
    DataGrid* grid = ui(*s.window).jvdbGrHobjects;
    // Hides any tooltip and waits up to one second for it to go, then sends a tooltip request at
    // the cell's centre and returns the text shown, or empty.
    const auto tipOver = [&](int row, int column) {
        QToolTip::hideText();
        for (int wait = 0; wait < 100 && QToolTip::isVisible(); ++wait)
            QTest::qWait(10);
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipOver(0, 2), longName);
    QCOMPARE(tipOver(0, 3), QString());  // "Arabica" shows whole
    QCOMPARE(tipOver(1, 2), QString());  // no name at all
}

// Every named control has an English tooltip, and every other language gives each a different
// text.
void MainWindowTest::everyControlSaysWhatItDoesInEveryLanguage()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    const QMap<QString, QString> english = tooltips(w);
    QVERIFY(english.size() >= 18);
    for (auto it = english.begin(); it != english.end(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key() + " has no tooltip"));
    for (const nx::lang::LanguageEntry& entry : w.languages().entries()) {
        if (entry.code == QLatin1String("en"))
            continue;
        caseTrace(qPrintable(entry.name));
        QVERIFY(w.languages().switchToCode(entry.code));
        const QMap<QString, QString> translated = tooltips(w);
        // A switch must neither add nor drop a control from the list.
        QCOMPARE(translated.keys(), english.keys());
        for (auto it = translated.begin(); it != translated.end(); ++it)
            QVERIFY2(it.value() != english[it.key()],
                     qPrintable(entry.name + ": " + it.key() + " is English"));
    }
}

// In each language every keyed text has an access key and no two share one; the To label's key
// then moves the focus to the end date.
void MainWindowTest::accessKeysAreUniqueInEveryLanguage()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    // Keyboard shortcuts only reach the active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    for (const nx::lang::LanguageEntry& entry : w.languages().entries()) {
        caseTrace(qPrintable(entry.name));
        QVERIFY(w.languages().switchToCode(entry.code));
        const QStringList texts = keyedTexts(w);
        QVERIFY(texts.size() >= 14);
        QSet<QString> keys;
        for (const QString& text : texts) {
            // mnemonic gives the key after the ampersand in the text, with its modifier, and is
            // empty when the text has none.
            const QString key = QKeySequence::mnemonic(text).toString();
            QVERIFY2(!key.isEmpty(), qPrintable(entry.name + ": no key in " + text));
            QVERIFY2(!keys.contains(key), qPrintable(entry.name + ": " + key + " twice, again in " + text));
            keys.insert(key);
        }
        // The "to:" label's key takes the user to its date.
        ui(w).ButtonConnect->setFocus();
        const QKeySequence to = QKeySequence::mnemonic(child<QLabel>(&w, "LabTo")->text());
        // Sent as typed: a Cyrillic key has no ASCII name for QTest to look up.
        const QKeyCombination key = to[0];
        // The key code, its character in lower case as the text, and the mnemonic's modifiers.
        QTest::sendKeyEvent(QTest::Click, &w, key.key(), QString(QChar(key.key())).toLower(),
                            key.keyboardModifiers());
        QVERIFY2(ui(w).dtpDataDo->hasFocus(), qPrintable(entry.name));
    }
}

void MainWindowTest::typedDatesAreTaken_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");  // invalid: the date stays as it was
    QTest::newRow("as shown, day with a zero") << "01 Sep 2026" << QDate(2026, 9, 1);
    QTest::newRow("as shown") << "1 Sep 2026" << QDate(2026, 9, 1);
    QTest::newRow("month written out") << "1 September 2026" << QDate(2026, 9, 1);
    QTest::newRow("dotted") << "1.9.2026" << QDate(2026, 9, 1);
    QTest::newRow("ISO") << "2026-09-01" << QDate(2026, 9, 1);
    QTest::newRow("no such day") << "31 Feb 2026" << QDate();
    QTest::newRow("no date at all") << "soon" << QDate();
}

// A date typed over the field's selected text is taken when it parses; otherwise the field keeps
// its date. parseDate also reads Polish and German forms.
void MainWindowTest::typedDatesAreTaken()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    ProgramFolder folder;
    Session s(folder);
    s.start();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    QDateEdit* field = ui(*s.window).dtpDataOd;
    const QDate before = field->date();
    // As a user does it: into the field, everything selected, the date typed over it.
    QTest::mouseClick(field->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(20, field->height() / 2));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    // An invalid expected date means the field keeps its earlier date.
    QCOMPARE(field->date(), date.isValid() ? date : before);
    // In the user's language too.
    QCOMPARE(DatePicker::parseDate(QStringLiteral("1 wrz 2026"), QLocale(QLocale::Polish), QString()),
             QDate(2026, 9, 1));
    QCOMPARE(DatePicker::parseDate(QStringLiteral("01.09.2026"), QLocale(QLocale::German), QString()),
             QDate(2026, 9, 1));
}

// At its minimum size the top band still holds every control whole, and the language list and
// contact button cover nothing.
void MainWindowTest::minimumSizeKeepsTheBandWhole()
{
    ProgramFolder folder;
    Session s(folder);
    s.start();
    TMainUniNXFormCF& w = *s.window;
    // A size below the minimum ends at the minimum size hint.
    w.resize(715, 431);
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), w.minimumSizeHint());
    QWidget* band = child<QWidget>(&w, "Panel1");
    QWidget* language = ui(w).LangFlagsCombo1;
    QWidget* contact = ui(w).btnKontakt;
    for (QWidget* control : band->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden controls and the header pictures are not checked.
        if (!control->isVisible() || control->objectName().startsWith(QLatin1String("img")))
            continue;
        QVERIFY2(band->rect().contains(control->geometry()), qPrintable(control->objectName() + " is cut"));
        if (control != language && control != contact)
            for (QWidget* anchored : {language, contact})
                QVERIFY2(!anchored->geometry().intersects(control->geometry()),
                         qPrintable(anchored->objectName() + " covers " + control->objectName()));
    }
    // The results grid keeps room for three rows of 23 pixels, 69 in all.
    QVERIFY(ui(w).jvdbGrHresults->viewport()->height() >= 3 * 23);
}

// When the grids have room to spare, the widest text column takes it; at the design size it has
// its own width again.
void MainWindowTest::widestTextColumnTakesTheRoomToSpare()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    struct Grid {
        DataGrid* grid;
        int tab;
        int stretching;  // the text column of the largest design width
    };
    const Grid grids[] = {{ui(w).jvdbGrHobjects, 0, 3},
                          {ui(w).jvdbGrHresults, 0, 1},
                          {ui(w).JvDBUGTempObjects, 1, 2},
                          {ui(w).JvDBUGTemp_details, 1, 1}};
    const auto total = [](DataGrid* grid) {
        int sum = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            sum += grid->columnWidth(c);
        return sum;
    };
    // Maximized on a wide screen, with the objects panes widened too: no white space.
    w.resize(2400, 1000);
    for (QSplitter* splitter : {ui(w).Splitter1, ui(w).Splitter2})
        splitter->setSizes({1000, 1393});
    for (const Grid& g : grids) {
        ui(w).PageControl1->setCurrentIndex(g.tab);
        QCoreApplication::processEvents();
        // Columns fill the viewport exactly, with no blank space left.
        QCOMPARE(total(g.grid), g.grid->viewport()->width());
        for (int c = 0; c < g.grid->model()->columnCount(); ++c)
            if (c != g.stretching)
                QCOMPARE(g.grid->columnWidth(c),
                         std::max(g.grid->columns()->width(c), g.grid->header()->titleWidth(c, c != 0)));
    }
    // Back at the design size the column has its own width again.
    w.resize(1411, 662);
    for (QSplitter* splitter : {ui(w).Splitter1, ui(w).Splitter2})
        splitter->setSizes({400, 1004});
    for (const Grid& g : grids) {
        ui(w).PageControl1->setCurrentIndex(g.tab);
        QCoreApplication::processEvents();
        const int own = std::max(g.grid->columns()->width(g.stretching),
                                 g.grid->header()->titleWidth(g.stretching, true));
        // An overfull grid gives the column its own width; a grid that fits fills its viewport.
        if (total(g.grid) > g.grid->viewport()->width())
            QCOMPARE(g.grid->columnWidth(g.stretching), own);
        else
            QCOMPARE(total(g.grid), g.grid->viewport()->width());
    }
}

// The data commands are disabled until there is something to act on, and their tooltips say what
// is missing.
void MainWindowTest::commandsAreEnabledOnlyWithSomethingToActOn()
{
    {
        ProgramFolder empty;
        Session s(empty);
        s.start();
        TMainUniNXFormCF& w = *s.window;
        for (QAction* a : {ui(w).actSamplename, ui(w).actMyname, ui(w).actDelRekord, ui(w).actDelObject,
                           child<QAction>(&w, "actRestoreDeleted")})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QPushButton* b : {ui(w).btnRaport, ui(w).btnExportPDF, ui(w).btnExportXLS})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Connecting and marking by date need no data and stay enabled.
        QVERIFY(ui(w).ButtonConnect->isEnabled() && ui(w).btnSelectDate->isEnabled());
        QCOMPARE(ui(w).actDelRekord->toolTip(), QStringLiteral("No result of the selected object is marked"));
    }
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    QAction* restore = child<QAction>(&w, "actRestoreDeleted");
    QVERIFY(ui(w).jvdbGrHobjects->actions().contains(restore));
    QVERIFY(ui(w).JvDBUGTempObjects->actions().contains(restore));
    QVERIFY(!ui(w).actDelRekord->isEnabled() && !ui(w).btnRaport->isEnabled());
    // Ticking a result enables deleting records and changes its tooltip.
    clickCell(ui(w).jvdbGrHresults, 1, 0);
    QVERIFY(ui(w).actDelRekord->isEnabled());
    QCOMPARE(ui(w).actDelRekord->toolTip(),
             QStringLiteral("Delete the marked results of the selected object"));
    // A marked result alone makes no report: the tooltip says what is missing on each tab.
    QVERIFY(!ui(w).btnRaport->isEnabled());
    QCOMPARE(ui(w).btnRaport->toolTip(), QStringLiteral("No sample is marked on this tab"));
    ui(w).PageControl1->setCurrentIndex(1);
    QCOMPARE(ui(w).btnExportXLS->toolTip(), QStringLiteral("No object is marked on this tab"));
    ui(w).PageControl1->setCurrentIndex(0);
    // Ticking a sample enables report, PDF and export.
    clickCell(ui(w).jvdbGrHobjects, 0, 0);
    QVERIFY(ui(w).btnRaport->isEnabled() && ui(w).btnExportPDF->isEnabled() &&
            ui(w).btnExportXLS->isEnabled());

    // Deleted, the result is remembered on this tab only; forgetting it is one command.
    whenModalOpens([&](QWidget*) {
        QVERIFY(p.session.pytForm->stayDeletedLine()->isVisible());
        QTest::mouseClick(p.session.pytForm->okButton(), Qt::LeftButton);
    });
    ui(w).actDelRekord->trigger();
    QVERIFY(!ui(w).actDelRekord->isEnabled());
    // After the delete, restore is enabled on this tab only.
    QVERIFY(restore->isEnabled());
    ui(w).PageControl1->setCurrentIndex(1);
    QVERIFY(!restore->isEnabled());
    ui(w).PageControl1->setCurrentIndex(0);
    // Restoring forgets the moisture device's remembered deletions, and the status line says when
    // the rows come back.
    restore->trigger();
    QVERIFY(!restore->isEnabled());
    QCOMPARE(child<QLabel>(&w, "LabStatus")->text(),
             QStringLiteral("The deleted records of this side come back at the next download"));
    QCOMPARE(w.database()->rememberedDeletions(nx::store::kMoistureDevice), 0);
}

// Typing into the name editor shows the count against the limit of 50, and a refusal when a key or
// paste does not fit.
void MainWindowTest::nameEditorShowsItsLimit()
{
    StartedWithSamples p;
    TMainUniNXFormCF& w = *p.session.window;
    ui(w).PageControl1->setCurrentIndex(1);
    TFormEditName& editor = *p.session.editName;
    QStringList shown;
    whenModalOpens([&](QWidget*) {
        QLineEdit* edit = editor.edit();
        edit->clear();
        QTest::keyClicks(edit, QString(12, QLatin1Char('a')));
        shown << editor.limitLabel()->text();
        // Of 48 more only 38 fit: the text stops at 50 and the label shows the refusal.
        QTest::keyClicks(edit, QString(48, QLatin1Char('b')));
        shown << QString::number(edit->text().size()) << editor.limitLabel()->text();
        // One character removed shows 49 of 50.
        QTest::keyClick(edit, Qt::Key_Backspace);
        shown << editor.limitLabel()->text();
        // A paste that does not fit goes in cut, and says so.
        QApplication::clipboard()->setText(QStringLiteral("xyz"));
        // Pasting xyz into 49 characters takes only the x, so the text ends in bx and the refusal
        // shows again.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        shown << edit->text().right(2) << editor.limitLabel()->text();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // The x is removed again, and Return stores 12 a's and 37 b's.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ui(w).actMyname->trigger();
    QCOMPARE(shown, (QStringList{"12 of 50 characters", "50", "No more than 50 characters fit",
                                 "49 of 50 characters", "bx", "No more than 50 characters fit"}));
    QCOMPARE(cellValue(w.views()->objects(), 0, "NAZWA_LONG").toString(),
             QString(12, QLatin1Char('a')) + QString(37, QLatin1Char('b')));
}

namespace {

// A window whose handler fails the way a database call does.
class FailingWidget final : public QWidget {
protected:
    // Throws an nx::Exception from inside an event handler.
    void mousePressEvent(QMouseEvent*) override { throw nx::Exception("The database said no."); }
};

}  // namespace

// An exception thrown by an event handler reaches the error presenter with its text, and the event
// loop goes on.
void MainWindowTest::handlerErrorIsShownAndProgramGoesOn()
{
    FailingWidget failing;
    failing.resize(50, 50);
    failing.show();
    QTest::mouseClick(&failing, Qt::LeftButton);
    QCOMPARE(errors_, QStringList{QStringLiteral("The database said no.")});
    // The event loop still runs the next event.
    bool ran = false;
    // A queued call still runs, so the loop survived the throw.
    QTimer::singleShot(0, [&] { ran = true; });
    QCoreApplication::processEvents();
    QVERIFY(ran);
}

// The information box shows its text modally until Return accepts it.
void MainWindowTest::infoBoxShowsTextUntilOk()
{
    TInfoForm box;
    QString shown;
    whenModalOpens([&](QWidget* modal) {
        QCOMPARE(modal, static_cast<QWidget*>(&box));
        shown = box.shownText();
        pressKeyInFocus(Qt::Key_Return);
    });
    // DlgShow returns only after the callback's Return has closed the box.
    box.DlgShow(QStringLiteral("Open Office Calc  not installed"));
    QCOMPARE(shown, QStringLiteral("Open Office Calc  not installed"));
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

// Written out instead of QTEST_MAIN so the platform is set before the application is built.
int main(int argc, char** argv)
{
    // A desktop's screen rather than the platform's 800 by 800 pixels: a restored window is
    // fitted to its screen, and the design size is wider than that.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NX_TEST_SOURCE_DIR "/tests/app/desktop_screen.json");
    nx::app::NxApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
