/*
 * Builds and runs the main window. A painted top band holds the meter details, the commands, a
 * date-marking frame and one picture per language, above two tabs, moisture and temperature, each
 * splitting an objects grid from a results grid. The constructor only lays out widgets and
 * actions. On the first show the saved settings are restored and the database is opened; only when
 * it opens are the report, the chart form and the measurement views attached to the grids.
 * updateCommands keeps every command's enabled state and tooltip in step with the views, the
 * download session and the marks, and runs again after each change the data notifier or the views
 * announce.
 */
#include "app/main_form.h"

#include "app/access_keys.h"
#include "app/contact_form.h"
#include "app/data_grid.h"
#include "app/database_form.h"
#include "app/date_picker.h"
#include "app/dialogs.h"
#include "app/download_session.h"
#include "app/error_handler.h"
#include "app/framed_dialog.h"
#include "app/measurement_views.h"
#include "app/progres_form.h"
#include "base/exception.h"
#include "base/text8.h"
#include "chart/chart_content.h"
#include "chart/wykres_form.h"
#include "lang/lang_flags_combo.h"
#include "lang/language_manager.h"
#include "lang/runtime_texts.h"
#include "preview/busy_cursor.h"
#include "preview/preview_form.h"
#include "reports/data_report.h"
#include "reports/ods_writer.h"
#include "reports/writers.h"
#include "reports/xls_writer.h"
#include "session/database_settings.h"
#include "session/download_status.h"
#include "session/program.h"
#include "store/database.h"
#include "usb/tftdichip.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace nx::app {

namespace {

// The band's fixed height; the wide picture has the same height, so it fills the band from top to
// bottom.
constexpr int kBandHeight = 273;
constexpr QSize kHeaderPictureSize(610, 295);
constexpr QSize kWidePictureSize(1703, 273);
constexpr int kWidePictureMinWidth = 1700;
// The two arrays run in parallel and are indexed by language number. bringHeaderPicture shows
// entry n for language n and entry 0 for any number outside 0 to 5, so both arrays must keep the
// order of the language numbers.
constexpr const char* headerPictureFiles[6] = {
    ":/pictures/header_en.svg", ":/pictures/header_pl.svg", ":/pictures/header_de.svg",
    ":/pictures/header_fr.svg", ":/pictures/header_es.svg", ":/pictures/header_ru.svg",
};
constexpr const char* headerPictureNames[6] = {"imgEN", "imgPL", "imgDE", "imgFR", "imgES", "imgRU"};

// Grid columns: the view's column, width, centred.
const std::vector<GridColumn> moistureObjectColumns = {
    {"REZI2", 31, true}, {"REZI1", 118, true}, {"OPIS", 194, false}, {"NAZWA_LONG", 227, false}};
const std::vector<GridColumn> moistureResultColumns = {
    {"REZI1", 28, true}, {"DATACZAS", 182, false}, {"DANE1", 106, false}, {"DANE2", 127, false}};
const std::vector<GridColumn> temperatureObjectColumns = {
    {"REZI2", 28, true}, {"NAZWA_DEV", 173, false}, {"NAZWA_LONG", 322, false}};
const std::vector<GridColumn> temperatureResultColumns = {
    {"REZI1", 23, true}, {"DATACZAS", 199, false}, {"DANE2", 152, false}};

// The top band: a vertical gradient from dark brown to cream; it places its right-anchored
// controls itself.
class TopBand final : public QWidget {
public:
    using QWidget::QWidget;
    // Set by buildBand to re-anchor the top-right controls; it is empty until then, which is why
    // resizeEvent checks it first.
    std::function<void(int width)> onResize;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient runs from y 0 to the band's current height, so it stretches with the band.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, brownColour);
        gradient.setColorAt(1, creamColour);
        painter.fillRect(rect(), gradient);
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (onResize)
            onResize(width());
    }
};

// A picture drawn from its SVG at the widget's size.
class SvgPicture final : public QWidget {
public:
    // The renderer loads the file once. Each paint scales the whole drawing to the widget's
    // rectangle, so the picture follows any geometry set on it.
    SvgPicture(const QString& file, QWidget* parent) : QWidget(parent), renderer_(file, this) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        renderer_.render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer renderer_;
};

// The date-marking frame: a 2-pixel line in the band's brown.
class DateFrame final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(brownColour, 2));
        // A 2-pixel pen is centred on its path. Moving every edge 1 pixel inwards keeps the whole
        // line inside the widget, so none of it is clipped.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// Places a button at a fixed geometry on the given parent, with a 24-pixel icon from the resource
// path; callers may change its font and icon size afterwards.
QPushButton* bandButton(QWidget* band, const char* name, QRect geometry, const char* picture)
{
    auto* button = new QPushButton(band);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIcon(QIcon(QLatin1String(picture)));
    button->setIconSize(QSize(24, 24));
    return button;
}

}  // namespace

// An empty settingsPath selects the default settings file. The program object is built before any
// widget, because buildBand hands its languages to the flags combo.
TMainUniNXFormCF::TMainUniNXFormCF(const QString& programDir, const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent),
      settingsFile_(settingsPath.isEmpty() ? FormSettingsFile() : FormSettingsFile(settingsPath)),
      program_(std::make_unique<session::Program>(programDir))
{
    setObjectName(QStringLiteral("MainUniNXFormCF"));
    setFont(tahomaFont(16));
    // This is the design size; restoreSettings replaces it before the first show when a valid
    // geometry was saved.
    resize(1411, 662);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    band_ = new TopBand(central);
    band_->setObjectName(QStringLiteral("Panel1"));
    band_->setFixedHeight(kBandHeight);
    // buildBand creates btnChart and the other band controls, and the actions below are wired to
    // them, so it must run first.
    buildBand(band_);
    layout->addWidget(band_);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->tabBar()->setFont(tahomaFont(19));
    // Tab 0 is moisture and tab 1 is temperature. buildTab also fills barButtons_ and the grid
    // pointers that are used further on.
    PageControl1->addTab(buildTab(true), QString());
    PageControl1->addTab(buildTab(false), QString());
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);
    // Room for the button bar, the titles and a few rows.
    PageControl1->setMinimumHeight(180);
    setCentralWidget(central);
    // Computed only now, once the band's children exist, from their fixed geometries.
    band_->setMinimumWidth(bandMinimumWidth());

    LabStatus = new QLabel(this);
    LabStatus->setObjectName(QStringLiteral("LabStatus"));
    statusBar()->addWidget(LabStatus, 1);
    LabDatabase = new QLabel(this);
    LabDatabase->setObjectName(QStringLiteral("LabDatabase"));
    statusBar()->addPermanentWidget(LabDatabase);

    actChart = new QAction(QIcon(QStringLiteral(":/pictures/icon_chart.svg")), QString(), this);
    actChart->setObjectName(QStringLiteral("actChart"));
    // It stays disabled until updateCommands finds a current object.
    actChart->setEnabled(false);
    actSamplename = new QAction(QIcon(QStringLiteral(":/pictures/icon_edit.svg")), QString(), this);
    actSamplename->setObjectName(QStringLiteral("actSamplename"));
    actMyname = new QAction(QIcon(QStringLiteral(":/pictures/icon_edit.svg")), QString(), this);
    actMyname->setObjectName(QStringLiteral("actMyname"));
    actDelRekord = new QAction(QIcon(QStringLiteral(":/pictures/icon_delete.svg")), QString(), this);
    actDelRekord->setObjectName(QStringLiteral("actDelRekord"));
    actDelObject = new QAction(QIcon(QStringLiteral(":/pictures/icon_delete.svg")), QString(), this);
    actDelObject->setObjectName(QStringLiteral("actDelObject"));
    connect(actSamplename, &QAction::triggered, this, &TMainUniNXFormCF::actSamplenameExecute);
    connect(actMyname, &QAction::triggered, this, &TMainUniNXFormCF::actMynameExecute);
    connect(actDelRekord, &QAction::triggered, this, &TMainUniNXFormCF::actDelRekordExecute);
    connect(actDelObject, &QAction::triggered, this, &TMainUniNXFormCF::actDelObjectExecute);
    connect(actChart, &QAction::triggered, this, &TMainUniNXFormCF::actChartExecute);
    // The button follows the action both ways. The action's enabled state drives the button, and a
    // click on the button triggers the action, so actChartExecute has a single way in.
    connect(actChart, &QAction::enabledChanged, btnChart, &QPushButton::setEnabled);
    connect(btnChart, &QPushButton::clicked, actChart, &QAction::trigger);
    actRestoreDeleted = new QAction(QIcon(QStringLiteral(":/pictures/icon_restore.svg")), QString(), this);
    actRestoreDeleted->setObjectName(QStringLiteral("actRestoreDeleted"));
    connect(actRestoreDeleted, &QAction::triggered, this, &TMainUniNXFormCF::actRestoreDeletedExecute);

    // Button bars: moisture objects, moisture results, temperature objects, temperature results.
    barButtons_[0]->setDefaultAction(actSamplename);
    barButtons_[1]->setDefaultAction(actDelObject);
    barButtons_[2]->setDefaultAction(actDelRekord);
    barButtons_[3]->setDefaultAction(actMyname);
    barButtons_[4]->setDefaultAction(actDelObject);
    barButtons_[5]->setDefaultAction(actDelRekord);
    btnChart->setIcon(actChart->icon());

    // Context menus: PopABobjectH, PopABobjectT, and PopABresult of the results grids and
    // the tab control.
    jvdbGrHobjects->addActions({actSamplename, actChart});
    JvDBUGTempObjects->addActions({actMyname, actChart});
    jvdbGrHresults->addAction(actDelRekord);
    JvDBUGTemp_details->addAction(actDelRekord);
    PageControl1->addAction(actDelRekord);
    // Both object grids offer restoring; the command acts on whichever device is current.
    for (DataGrid* objects : {jvdbGrHobjects, JvDBUGTempObjects})
        objects->addAction(actRestoreDeleted);
    // Which database, and reading it again: from the top band's context menu; F5 anywhere.
    actDatabase = new QAction(this);
    actDatabase->setObjectName(QStringLiteral("actDatabase"));
    connect(actDatabase, &QAction::triggered, this, &TMainUniNXFormCF::actDatabaseExecute);
    actRefresh = new QAction(this);
    actRefresh->setObjectName(QStringLiteral("actRefresh"));
    actRefresh->setShortcut(QKeySequence::Refresh);
    connect(actRefresh, &QAction::triggered, this, &TMainUniNXFormCF::actRefreshExecute);
    addAction(actRefresh);
    band_->addActions({actRefresh, actDatabase});
    band_->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (DataGrid* objects : {jvdbGrHobjects, JvDBUGTempObjects})
        objects->addAction(actRefresh);
    // With ActionsContextMenu, each widget's context menu lists exactly the actions added to it
    // above.
    for (QWidget* w : std::initializer_list<QWidget*>{jvdbGrHobjects, JvDBUGTempObjects, jvdbGrHresults,
                                                      JvDBUGTemp_details, PageControl1})
        w->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(PageControl1, &QTabWidget::currentChanged, this, &TMainUniNXFormCF::PageControl1Change);
    connect(btnSelectDate, &QPushButton::clicked, this, &TMainUniNXFormCF::btnSelectDateClick);
    connect(LangFlagsCombo1, &lang::LangFlagsCombo::languagePicked, this,
            &TMainUniNXFormCF::LangFlagsCombo1ChangeLanguage);
    // Init-captures copy each pair's members into the lambdas. objects decides whether a grid's
    // clicks and title clicks go to the object handlers or to the result handlers.
    for (auto [grid, objects] : {std::pair{jvdbGrHobjects, true}, std::pair{JvDBUGTempObjects, true},
                                 std::pair{jvdbGrHresults, false}, std::pair{JvDBUGTemp_details, false}}) {
        connect(grid, &DataGrid::titleClicked, this,
                [this, grid = grid, objects = objects](int column) { titleClick(grid, column, objects); });
        connect(grid, &QAbstractItemView::clicked, this,
                [this, grid = grid, objects = objects](const QModelIndex& i) {
                    if (objects)
                        jvdbGrHobjectsCellClick(grid, i);
                    else
                        jvdbGrHresultsCellClick(grid, i);
                });
        // Space ticks the current row as a click on its tick cell does.
        connect(grid, &DataGrid::markKeyPressed, this, [this, objects = objects](int row) {
            // Before a database is open there are no views to mark.
            if (!views_)
                return;
            if (objects)
                views_->toggleObjectMark(row);
            else
                views_->toggleResultMark(row);
        });
    }

    // With no views yet, updateCommands disables every data command and gives each one the "could
    // not be opened" tooltip.
    updateCommands();
    retranslateUi();
}

TMainUniNXFormCF::~TMainUniNXFormCF()
{
    // Closed without the close handling (destroyed by its owner): keep the settings anyway,
    // but only those of a window that was shown and so read its file first.
    if (settingsRestored_ && !settingsSaved_) {
        try {
            saveSettings();
        } catch (const std::exception&) {
            // Nothing can be shown from a destructor; the previous file stays.
        }
    }
    // The grids show the store's views: they go before the database that owns them.
    delete takeCentralWidget();
}

void TMainUniNXFormCF::buildBand(QWidget* band)
{
    // All six language pictures sit at the band's origin, one on top of another;
    // bringHeaderPicture shows only the one for the current language.
    for (int i = 0; i < 6; ++i) {
        auto* picture = new SvgPicture(QLatin1String(headerPictureFiles[i]), band);
        picture->setObjectName(QLatin1String(headerPictureNames[i]));
        picture->setGeometry(QRect(QPoint(0, 0), kHeaderPictureSize));
        headerPictures[i] = picture;
    }
    imgWide = new SvgPicture(QStringLiteral(":/pictures/band_wide.svg"), band);
    imgWide->setObjectName(QStringLiteral("imgWide"));
    // It sits at x 1350, to the right of the date frame, and stays hidden until resizeEvent finds
    // the window wider than kWidePictureMinWidth.
    imgWide->setGeometry(QRect(QPoint(1350, 0), kWidePictureSize));
    imgWide->hide();

    // The captions take the width their language needs; the values follow them.
    auto* meterInfo = new QWidget(band);
    meterInfo->setGeometry(625, 14, 455, 80);
    auto* meterGrid = new QGridLayout(meterInfo);
    meterGrid->setContentsMargins(0, 0, 0, 0);
    meterGrid->setHorizontalSpacing(5);
    meterGrid->setVerticalSpacing(4);
    // Column 1, the values, takes the spare width; column 0 keeps the width of its captions.
    meterGrid->setColumnStretch(1, 1);
    const auto meterLabel = [&](const char* name, bool bold, int row, int column) {
        auto* label = new QLabel(meterInfo);
        label->setObjectName(QLatin1String(name));
        label->setFont(tahomaFont(16, bold));
        label->setFixedHeight(24);
        meterGrid->addWidget(label, row, column);
        return label;
    };
    LabDevice = meterLabel("LabDevice", true, 0, 0);
    LabNazwa = meterLabel("LabNazwa", true, 0, 1);
    LabSNCaption = meterLabel("LabSNCaption", false, 1, 0);
    LabSN = meterLabel("LabSN", false, 1, 1);
    LabFVCaption = meterLabel("LabFVCaption", false, 2, 0);
    LabFV = meterLabel("LabFV", false, 2, 1);

    ButtonConnect = bandButton(band, "ButtonConnect", QRect(625, 104, 221, 58), ":/pictures/icon_start.svg");
    ButtonConnect->setFont(tahomaFont(19, true));
    ButtonConnect->setIconSize(QSize(32, 32));
    btnRaport = bandButton(band, "btnRaport", QRect(625, 176, 225, 40), ":/pictures/icon_report.svg");
    btnExportPDF = bandButton(band, "btnExportPDF", QRect(855, 176, 225, 40), ":/pictures/icon_pdf.svg");
    btnChart = bandButton(band, "btnChart", QRect(625, 222, 225, 40), ":/pictures/icon_chart.svg");
    btnExportXLS = bandButton(band, "btnExportXLS", QRect(855, 222, 225, 40), ":/pictures/icon_export.svg");
    // "Chart" follows its action, which starts disabled.
    btnChart->setEnabled(false);
    connect(ButtonConnect, &QPushButton::clicked, this, [this] { ButtonConnectClick(); });
    connect(btnExportPDF, &QPushButton::clicked, this, [this] { btnExportPDFClick(); });
    connect(btnRaport, &QPushButton::clicked, this, [this] { btnRaportClick(); });
    connect(btnExportXLS, &QPushButton::clicked, this, [this] { btnExportXLSClick(); });

    auto* frame = new DateFrame(band);
    frame->setObjectName(QStringLiteral("Panel4"));
    frame->setGeometry(1090, 100, 250, 162);
    // These are children of the frame, so their geometries are relative to the frame and not to
    // the band.
    btnSelectDate =
        bandButton(frame, "btnSelectDate", QRect(10, 10, 230, 40), ":/pictures/icon_calendar.svg");
    LabFrom = new QLabel(frame);
    LabFrom->setObjectName(QStringLiteral("LabFrom"));
    LabFrom->setGeometry(10, 62, 60, 32);
    // Both pickers start at the design date; restoreSettings puts the saved dates in before the
    // first show.
    dtpDataOd = new DatePicker(MainFormSettings::designDate(), frame);
    dtpDataOd->setObjectName(QStringLiteral("dtpDataOd"));
    dtpDataOd->setGeometry(75, 62, 165, 32);
    // As buddies, the labels pass focus to the pickers when their access keys from
    // assignAccessKeys are used.
    LabFrom->setBuddy(dtpDataOd);
    LabTo = new QLabel(frame);
    LabTo->setObjectName(QStringLiteral("LabTo"));
    LabTo->setGeometry(10, 112, 60, 32);
    dtpDataDo = new DatePicker(MainFormSettings::designDate(), frame);
    dtpDataDo->setObjectName(QStringLiteral("dtpDataDo"));
    dtpDataDo->setGeometry(75, 112, 165, 32);
    LabTo->setBuddy(dtpDataDo);

    LangFlagsCombo1 = new lang::LangFlagsCombo(program_->languages(), band);
    btnKontakt = bandButton(band, "btnKontakt", QRect(0, 40, 131, 30), ":/pictures/icon_contact.svg");
    btnKontakt->setFont(tahomaFont(13));
    connect(btnKontakt, &QPushButton::clicked, this, &TMainUniNXFormCF::btnKontaktClick);
    // The combo and the contact button keep 10 pixels from the band's right edge, at rows 8 and
    // 40. Raising them keeps them above the pictures that share the band.
    static_cast<TopBand*>(band)->onResize = [this](int width) {
        LangFlagsCombo1->move(width - LangFlagsCombo1->width() - 10, 8);
        btnKontakt->move(width - btnKontakt->width() - 10, 40);
        LangFlagsCombo1->raise();
        btnKontakt->raise();
    };
}

// Builds one tab: a splitter with an objects pane (two bar buttons) and a results pane (one bar
// button). Each pane is a cream button bar over a DataGrid. The splitter and both grids are stored
// in the moisture members or the temperature members.
QWidget* TMainUniNXFormCF::buildTab(bool moisture)
{
    auto* page = new QWidget;
    page->setObjectName(moisture ? QStringLiteral("tsHumi") : QStringLiteral("tsTemp"));
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(moisture ? QStringLiteral("Splitter1") : QStringLiteral("Splitter2"));
    splitter->setHandleWidth(7);
    splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(splitter);

    // barButtons_ indices: moisture objects get 0 and 1, moisture results 2; temperature objects
    // get 3 and 4, temperature results 5. The constructor binds the actions by these same indices.
    const int firstButton = moisture ? 0 : 3;
    auto pane = [&](const QString& name, const QString& gridName, int buttons, int buttonIndex) {
        auto* panel = new QWidget(splitter);
        panel->setObjectName(name);
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* bar = new QWidget(panel);
        bar->setFixedHeight(50);
        bar->setAutoFillBackground(true);
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, creamColour);
        bar->setPalette(p);
        auto* h = new QHBoxLayout(bar);
        h->setContentsMargins(2, 1, 2, 1);
        for (int b = 0; b < buttons; ++b) {
            auto* button = new QToolButton(bar);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setFixedSize(230, 48);
            button->setIconSize(QSize(24, 24));
            barButtons_[buttonIndex + b] = button;
            h->addWidget(button);
        }
        h->addStretch();
        v->addWidget(bar);
        auto* grid = new DataGrid(gridName, panel);
        v->addWidget(grid, 1);
        return std::pair{panel, grid};
    };
    auto [objectsPane, objectsGrid] = pane(
        moisture ? QStringLiteral("Panel6") : QStringLiteral("Panel8"),
        moisture ? QStringLiteral("jvdbGrHobjects") : QStringLiteral("JvDBUGTempObjects"), 2, firstButton);
    auto [resultsPane, resultsGrid] =
        pane(moisture ? QStringLiteral("Panel7") : QStringLiteral("Panel9"),
             moisture ? QStringLiteral("jvdbGrHresults") : QStringLiteral("JvDBUGTemp_details"), 1,
             firstButton + 2);
    // Only the results pane stretches, so resizing the window widens the results grid and the
    // objects pane keeps its width.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    const MainFormSettings design;
    // The 800 only gives the second pane a share. eventFilter later sets the saved width against
    // the splitter's real width.
    splitter->setSizes({moisture ? design.panel6Width : design.panel8Width, 800});
    if (moisture) {
        Splitter1 = splitter;
        jvdbGrHobjects = objectsGrid;
        jvdbGrHresults = resultsGrid;
    } else {
        Splitter2 = splitter;
        JvDBUGTempObjects = objectsGrid;
        JvDBUGTemp_details = resultsGrid;
    }
    return page;
}

void TMainUniNXFormCF::retranslateUi()
{
    setWindowTitle(tr("VELMAR S. A.   v.1.05"));
    LabDevice->setText(tr("Device:"));
    LabSNCaption->setText(tr("SN:"));
    LabFVCaption->setText(tr("FV:"));
    ButtonConnect->setText(tr("START"));
    btnRaport->setText(tr("Report"));
    btnExportPDF->setText(tr("Export to PDF"));
    btnChart->setText(tr("Chart"));
    btnExportXLS->setText(tr("Export data"));
    btnSelectDate->setText(tr("Mark results by date"));
    LabFrom->setText(tr("from:"));
    LabTo->setText(tr("to:"));
    btnKontakt->setText(tr("Contact us"));
    PageControl1->setTabText(0, tr("Moisture results"));
    PageControl1->setTabText(1, tr("Temperature results"));
    actChart->setText(tr("Chart"));
    actSamplename->setText(tr("Edit sample name"));
    actMyname->setText(tr("Edit my name"));
    actDelRekord->setText(tr("Delete marked records"));
    actDelObject->setText(tr("Delete object"));
    actRestoreDeleted->setText(tr("Restore deleted records"));
    actDatabase->setText(tr("Database..."));
    actDatabase->setToolTip(
        tr("Which database the program works in: its own file or one shared on a server"));
    actRefresh->setText(tr("Refresh"));
    actRefresh->setToolTip(tr("Read again what other PCs changed in the database"));

    // What each control does; the commands say it in updateCommands, by their state.
    btnSelectDate->setToolTip(tr("Mark the results measured from the first day to the last, and only those"));
    dtpDataOd->setToolTip(tr("First day of the results to mark: type a date or pick it"));
    dtpDataDo->setToolTip(tr("Last day of the results to mark: type a date or pick it"));
    LangFlagsCombo1->setToolTip(tr("Language of the program"));
    btnKontakt->setToolTip(tr("How to reach us"));
    PageControl1->setTabToolTip(0, tr("Moisture samples and their results"));
    PageControl1->setTabToolTip(1, tr("Temperature objects and their readings"));

    const QString tick = tr("√");
    const QString date = tr("Measurement date");
    const QString temperature = tr("Temperature");
    const QString markAll = tr("Mark or unmark all rows");
    const QString sorts = tr("Sort by this column; click again for the reverse order");
    // Grids without a columns model, as before a database is open, are skipped. The first column's
    // tip offers mark-all and every other column's tip offers sorting, so four titles get
    // {markAll, sorts, sorts, sorts}. fitColumns runs after the titles change, because the titles'
    // widths depend on the language.
    const auto titles = [&](DataGrid* grid, const QStringList& texts) {
        if (!grid->columns())
            return;
        QStringList tips{markAll};
        while (tips.size() < texts.size())
            tips << sorts;
        grid->columns()->setTitles(texts, tips);
        grid->fitColumns();
    };
    titles(jvdbGrHobjects, {tick, tr("Sample number"), tr("Sample name"), tr("Species")});
    titles(jvdbGrHresults, {tick, date, tr("Moisture"), temperature});
    titles(JvDBUGTempObjects, {tick, tr("Nivex name"), tr("My name")});
    titles(JvDBUGTemp_details, {tick, date, temperature});

    // This must follow the setText calls above, so that the keys are added to this language's
    // fresh plain texts.
    assignAccessKeys();
    updateCommands();
    // The status is kept as a function, so it is rebuilt in the new language instead of staying in
    // the old one.
    LabStatus->setText(status_ ? status_() : QString());
}

void TMainUniNXFormCF::assignAccessKeys()
{
    // Everything on the band and both tabs at once, so no key is shared whichever tab
    // is shown. The bar buttons take their text from their actions' icon texts; menus
    // keep the plain captions.
    QList<QAbstractButton*> buttons{ButtonConnect, btnRaport,     btnExportPDF, btnChart,
                                    btnExportXLS,  btnSelectDate, btnKontakt};
    QList<QAction*> actions{actSamplename, actMyname, actDelObject, actDelRekord};
    QStringList texts;
    for (QAbstractButton* button : buttons)
        texts << button->text();
    for (QLabel* label : {LabFrom, LabTo})
        texts << label->text();
    for (int tab = 0; tab < PageControl1->count(); ++tab)
        texts << PageControl1->tabText(tab);
    for (QAction* action : actions)
        texts << action->text();
    // withAccessKeys gets every text at once. The loops below read its result back in the same
    // order in which the texts were collected, so the four groups must stay in step.
    const QStringList keyed = withAccessKeys(texts);
    qsizetype i = 0;
    for (QAbstractButton* button : buttons)
        button->setText(keyed[i++]);
    for (QLabel* label : {LabFrom, LabTo})
        label->setText(keyed[i++]);
    for (int tab = 0; tab < PageControl1->count(); ++tab)
        PageControl1->setTabText(tab, keyed[i++]);
    for (QAction* action : actions)
        action->setIconText(keyed[i++]);
}

// Returns the width the band needs so that nothing lies under the right-anchored combo and contact
// button. fixedRight is the rightmost edge of all the band's own controls; besideRight counts only
// those reaching rows 8 to 40 plus btnKontakt's height. Example with buildBand's geometries and a
// combo no wider than btnKontakt's 131 pixels: the date frame ends at 1340 and meterInfo (rows 14
// to 93) at 1080, so the result is max(1340 + 10, 1080 + 10 + 141) = 1350.
int TMainUniNXFormCF::bandMinimumWidth() const
{
    constexpr int kGap = 10;
    // The controls anchored at the top right must not cover those beside them.
    const int anchoredTop = 8;
    const int anchoredBottom = 40 + btnKontakt->height();
    const int anchoredWidth = std::max(LangFlagsCombo1->width(), btnKontakt->width()) + kGap;
    int fixedRight = 0;
    int besideRight = 0;
    for (const QWidget* w : band_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == LangFlagsCombo1 || w == btnKontakt || w == imgWide ||
            std::find(headerPictures.begin(), headerPictures.end(), w) != headerPictures.end())
            continue;
        const QRect g = w->geometry();
        fixedRight = std::max(fixedRight, g.right() + 1);
        if (g.top() <= anchoredBottom && g.bottom() >= anchoredTop)
            besideRight = std::max(besideRight, g.right() + 1);
    }
    return std::max(fixedRight + kGap, besideRight + kGap + anchoredWidth);
}

// A function is stored rather than a text, so retranslateUi can rebuild the status in a new
// language; an empty function clears the line.
void TMainUniNXFormCF::showStatus(std::function<QString()> text)
{
    status_ = std::move(text);
    LabStatus->setText(status_ ? status_() : QString());
}

void TMainUniNXFormCF::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void TMainUniNXFormCF::setVisible(bool visible)
{
    // The settings storage restores the window before it first appears.
    if (visible && !settingsRestored_)
        restoreSettings();
    QMainWindow::setVisible(visible);
}

void TMainUniNXFormCF::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // started_ limits FormShow to the first show; a later show after a hide or a minimise does
    // nothing more.
    if (!started_) {
        started_ = true;
        FormShow();
    }
}

// Runs the start-up in order. The server settings reach the program before the database is opened,
// and a failure to open leaves views_ empty and the data commands disabled. The meter timer and
// the species table come up either way; the data-dependent parts come up only with a database. The
// spreadsheet check comes last, just before the commands are updated.
void TMainUniNXFormCF::FormShow()
{
    ProgramPath = program_->programPath();

    program_->setServer(session::DatabaseSettingsFile(settingsFile_.path()).load());
    try {
        program_->openDatabase();
    } catch (const Exception& e) {
        // Without its database the window stays usable as far as it can: every command
        // that needs the data stays disabled.
        showError(e.message());
    }

    // The chip object is made here and handed by reference to the DownloadSession; closeEvent
    // frees it only after the session.
    FtdiRS = std::make_unique<usb::tftdichip>();
    FlagaJest = false;
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Every 3 seconds Timer1Timer blanks the meter details, unless the last download reported that
    // the meter answered.
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    LoadSpeciesTable();
    if (program_->database())
        useDatabase();
    bringHeaderPicture(GetActLangNbr());

    const SpreadsheetApps apps = detectSpreadsheetApps();
    IsOpenOffExport = apps.IsOpenOffExport;
    IsExcelExport = apps.IsExcelExport;
    updateCommands();
}

// Attaches everything that needs an open database. It runs from FormShow, or from
// actRefreshExecute when opening at start-up had failed.
void TMainUniNXFormCF::useDatabase()
{
    store::Database* database = program_->database();
    report_ = std::make_unique<reports::DataReport>(*database, ProgramPath);
    // The report calls back on each move of its master rows, and the call ends in
    // report_->masterMoved.
    report_->report().masterNext = [this] { frxDBObiektyNext(); };
    // An open preview follows the data it shows.
    store::DataNotifier& notifier = database->notifier();
    // Each of the three data signals both redoes an open preview and updates the commands' states.
    for (auto changed : {&store::DataNotifier::deviceDataChanged, &store::DataNotifier::namesChanged,
                         &store::DataNotifier::marksChanged}) {
        connect(&notifier, changed, this, &TMainUniNXFormCF::refreshPreview);
        connect(&notifier, changed, this, &TMainUniNXFormCF::updateCommands);
    }
    WykresForm = new chart::TWykresForm(this);
    WykresForm->attachReport(report_->report(), ProgramPath);
    WykresForm->listenTo(notifier);
    // views_ is what every handler checks to tell whether a database is open; it is set only after
    // the report and the chart form exist.
    views_ = std::make_unique<MeasurementViews>(*database);
    attachGrids();
    PageControl1->setCurrentIndex(0);
    // Tab 0 is moisture, so the moisture device is selected to match it before the objects are
    // loaded with an empty sort clause.
    database->selectDevice(store::kMoistureDevice);
    ReloadObjects(QString());
    LangFlagsCombo1->setStore(program_->languageStore());
    program_->restoreLanguage();
    // The file beside the program goes without saying; a shared one is named.
    LabDatabase->setText(database->onServer() ? database->fileName() : QString());
}

void TMainUniNXFormCF::LoadSpeciesTable()
{
    try {
        program_->loadSpecies();
    } catch (const Exception& e) {
        // A hand-edited file often ends with an empty line: the species read up to the
        // bad line stay usable and start-up goes on.
        showError(e.message());
    }
}

// Both tabs' grids share the same two views, objects and results, each grid with its own column
// list; the device they show follows the selected tab. A grid's current-row changes go to the
// views, and a view's reset puts both grids of that kind back on the current row. retranslateUi
// runs at the end because it skips the titles of grids that have no columns.
void TMainUniNXFormCF::attachGrids()
{
    // The models ask this whether a column's tag marks a check box; a column is one only when its
    // tag equals kCheckBoxTag.
    const auto question = [](int tag) { return jvdbGrHresultsCheckIfBooleanField(tag); };
    jvdbGrHobjects->setColumns(
        new GridColumnsModel(views_->objects(), moistureObjectColumns, question, jvdbGrHobjects));
    jvdbGrHresults->setColumns(
        new GridColumnsModel(views_->results(), moistureResultColumns, question, jvdbGrHresults));
    JvDBUGTempObjects->setColumns(
        new GridColumnsModel(views_->objects(), temperatureObjectColumns, question, JvDBUGTempObjects));
    JvDBUGTemp_details->setColumns(
        new GridColumnsModel(views_->results(), temperatureResultColumns, question, JvDBUGTemp_details));
    for (DataGrid* grid : {jvdbGrHobjects, JvDBUGTempObjects})
        connect(grid, &DataGrid::currentRowChanged, views_.get(), &MeasurementViews::setCurrentObjectRow);
    for (DataGrid* grid : {jvdbGrHresults, JvDBUGTemp_details})
        connect(grid, &DataGrid::currentRowChanged, views_.get(), &MeasurementViews::setCurrentResultRow);
    connect(views_.get(), &MeasurementViews::objectsReset, this, [this] {
        jvdbGrHobjects->standOn(views_->currentObjectRow());
        JvDBUGTempObjects->standOn(views_->currentObjectRow());
        updateCommands();
    });
    connect(views_.get(), &MeasurementViews::resultsReset, this, [this] {
        jvdbGrHresults->standOn(views_->currentResultRow());
        JvDBUGTemp_details->standOn(views_->currentResultRow());
        updateCommands();
    });
    for (store::TableView* view : {static_cast<store::TableView*>(&views_->objects()),
                                   static_cast<store::TableView*>(&views_->results())})
        connect(view, &store::TableView::fetchFailed, this,
                [](const QString& message) { showError(message); });
    retranslateUi();
}

// Sets each command's enabled state and tooltip from the present state: whether views exist,
// whether a download runs, whether there is a current object, and what is marked. Without a
// database every tooltip is the "could not be opened" text. Otherwise an enabled command's tooltip
// says what it does and a disabled one's says why it is off.
void TMainUniNXFormCF::updateCommands()
{
    const bool open = views_ != nullptr;
    const bool running = DownloadSession::running();
    const bool hasObject = open && views_->currentObjectRow() >= 0;
    const bool marked = open && views_->hasMarkedObjects();
    const QString noDatabase = tr("The database could not be opened");
    const auto command = [&](auto* control, bool enabled, const QString& does, const QString& whyNot) {
        control->setEnabled(enabled);
        control->setToolTip(!open ? noDatabase : enabled ? does : whyNot);
    };
    command(actSamplename, hasObject, tr("Give the selected sample a name of your own"),
            tr("There is no sample to name"));
    command(actMyname, hasObject, tr("Give the selected object a name of your own"),
            tr("There is no object to name"));
    command(actDelObject, hasObject, tr("Delete the selected object with all its results"),
            tr("There is no object to delete"));
    command(actDelRekord, open && views_->hasMarkedResults(),
            tr("Delete the marked results of the selected object"),
            tr("No result of the selected object is marked"));
    // Only the current device's remembered deletions are counted, so the tab that is shown
    // decides.
    command(actRestoreDeleted, open && database()->rememberedDeletions(database()->currentDevice()) > 0,
            tr("Let the next download bring back what was deleted on this tab"),
            tr("Nothing deleted on this tab is remembered"));
    command(ButtonConnect, open && !running, tr("Download everything the meter holds"),
            tr("A download is under way"));
    // A report walks the marked samples or objects; marked results alone are not enough.
    const QString nothingMarked = open && database()->currentDevice() == store::kMoistureDevice
                                      ? tr("No sample is marked on this tab")
                                      : tr("No object is marked on this tab");
    command(btnRaport, marked, tr("Show the report of what is marked on this tab"), nothingMarked);
    command(btnExportPDF, marked, tr("Write the report of what is marked on this tab as a PDF file"),
            nothingMarked);
    command(btnExportXLS, marked, tr("Write what is marked on this tab to a spreadsheet or a text file"),
            nothingMarked);
    command(actChart, hasObject, tr("Chart of all results of this tab"),
            tr("There is nothing on this tab to chart"));
    btnChart->setToolTip(actChart->toolTip());
    // Marking by date and switching tabs need only an open database.
    btnSelectDate->setEnabled(open);
    PageControl1->setEnabled(open);
}

void TMainUniNXFormCF::closeEvent(QCloseEvent* event)
{
    // Closing at a pumping point of the download would free the link under it.
    if (DownloadSession::running()) {
        event->ignore();
        return;
    }
    // The settings are saved first. The download session is freed before the chip, because the
    // session holds a reference to the chip.
    saveSettings();
    download_.reset();
    FtdiRS.reset();
    event->accept();
}

void TMainUniNXFormCF::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // frameGeometry includes the window frame. The wide picture appears only above 1700 pixels: a
    // frame 1701 wide shows it, one 1700 wide hides it.
    imgWide->setVisible(frameGeometry().width() > kWidePictureMinWidth);
}

// The flag is set first, so setVisible calls this function only once.
void TMainUniNXFormCF::restoreSettings()
{
    settingsRestored_ = true;
    const MainFormSettings s = settingsFile_.load();
    if (s.normalGeometry.isValid()) {
        // On the screen it was saved on, while that screen is still there.
        const QScreen* target = QGuiApplication::screenAt(s.normalGeometry.center());
        // The saved rectangle is fitted to the available area of the screen that holds its centre,
        // or to the window's current screen when no screen does.
        setGeometry(fitToScreen(s.normalGeometry, (target ? target : screen())->availableGeometry()));
    }
    if (s.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    dtpDataOd->setDate(s.dateFrom);
    dtpDataDo->setDate(s.dateTo);
    // The pane widths wait for eventFilter, because the splitters have no real width before their
    // tabs are shown.
    pendingPaneWidth_ = {s.panel6Width, s.panel8Width};
    for (QSplitter* splitter : {Splitter1, Splitter2})
        splitter->installEventFilter(this);
}

bool TMainUniNXFormCF::eventFilter(QObject* watched, QEvent* event)
{
    // A tab's splitter gets its real width only when its tab is first shown; a width set
    // before that would be spread over the panes.
    const bool shown = event->type() == QEvent::Show;
    if ((shown || event->type() == QEvent::Resize) && (watched == Splitter1 || watched == Splitter2)) {
        const int pane = watched == Splitter1 ? 0 : 1;
        auto* splitter = static_cast<QSplitter*>(watched);
        if (pendingPaneWidth_[pane] >= 0) {
            const int width = pendingPaneWidth_[pane];
            // Example: a splitter 1000 wide with a 7-pixel handle and a pending width of 300 gets
            // {300, 693}; the second pane never gets less than 1. Resizes before the show apply
            // the width again, and only the show itself clears it to -1.
            splitter->setSizes({width, std::max(1, splitter->width() - splitter->handleWidth() - width)});
            if (shown)
                pendingPaneWidth_[pane] = -1;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainUniNXFormCF::saveSettings()
{
    MainFormSettings s;
    // While the window is maximised or minimised, its normal geometry is saved, so the next start
    // has the un-maximised size to restore, with the state flags beside it.
    s.normalGeometry = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    s.maximized = isMaximized();
    s.minimized = isMinimized();
    s.dateFrom = dtpDataOd->date();
    s.dateTo = dtpDataDo->date();
    // A tab that was never shown still has its width pending, and its splitter still holds the
    // design split, so the pending value is saved instead. value(0, ...) keeps the design width
    // when sizes is empty.
    s.panel6Width =
        pendingPaneWidth_[0] >= 0 ? pendingPaneWidth_[0] : Splitter1->sizes().value(0, s.panel6Width);
    s.panel8Width =
        pendingPaneWidth_[1] >= 0 ? pendingPaneWidth_[1] : Splitter2->sizes().value(0, s.panel8Width);
    const QScreen* shown = screen();
    // The ppi is taken from the window's current screen, or is 96 when the window has none.
    const int ppi = shown ? qRound(shown->logicalDotsPerInch()) : 96;
    // The flag is set before saving, so the destructor does not save again even when save throws.
    settingsSaved_ = true;
    settingsFile_.save(s, ppi);
}

const LastSortString& TMainUniNXFormCF::lastSortString() const
{
    // Without a database there are no views, and a static empty sort string is returned.
    static const LastSortString none;
    return views_ ? views_->lastSortString() : none;
}

int TMainUniNXFormCF::GetActLangNbr() const { return program_->languages().actLangNbr(); }

store::Database* TMainUniNXFormCF::database() const { return program_->database(); }

const meter::SpeciesTable& TMainUniNXFormCF::species() const { return program_->species(); }

lang::LanguageManager& TMainUniNXFormCF::languages() const { return program_->languages(); }

void TMainUniNXFormCF::bringHeaderPicture(int languageNumber)
{
    // A number out of range shows the first picture: -1 or 6 both give 0.
    headerOnTop_ = languageNumber >= 0 && languageNumber < 6 ? languageNumber : 0;
    // The pictures are drawn over the band's gradient, so the ones below the top would
    // show through it: only the top one is shown.
    for (int i = 0; i < 6; ++i)
        headerPictures[i]->setVisible(i == headerOnTop_);
    headerPictures[headerOnTop_]->raise();
    // The labels and buttons stay above whichever picture is on top.
    for (QWidget* w : band_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (std::find(headerPictures.begin(), headerPictures.end(), w) == headerPictures.end() &&
            w != imgWide)
            w->raise();
}

void TMainUniNXFormCF::LangFlagsCombo1ChangeLanguage()
{
    // Called after the combo picks a language, so the header picture follows the new language
    // number.
    bringHeaderPicture(GetActLangNbr());
    ButtonConnect->setFocus();
}

void TMainUniNXFormCF::ReloadObjects(const QString& clause) { views_->ReloadObjects(clause); }

void TMainUniNXFormCF::ReloadResults(const QString& clause) { views_->ReloadResults(clause); }

void TMainUniNXFormCF::PageControl1Change(int index)
{
    if (views_)
        views_->selectTab(index);
}

bool TMainUniNXFormCF::jvdbGrHresultsCheckIfBooleanField(int tag) { return tag == store::kCheckBoxTag; }

// A click makes the clicked row current; a click in column 0, the tick column, also toggles that
// row's mark.
void TMainUniNXFormCF::jvdbGrHobjectsCellClick(DataGrid*, const QModelIndex& cell)
{
    if (!views_ || !cell.isValid())
        return;
    views_->setCurrentObjectRow(cell.row());
    if (cell.column() == 0)
        views_->toggleObjectMark(cell.row());
}

void TMainUniNXFormCF::jvdbGrHresultsCellClick(DataGrid*, const QModelIndex& cell)
{
    if (!views_ || !cell.isValid())
        return;
    views_->setCurrentResultRow(cell.row());
    if (cell.column() == 0)
        views_->toggleResultMark(cell.row());
}

// Returning false refuses the sort. REZI2, the objects' tick column, is never sorted, so
// titleClick leaves the grid's sort state unchanged.
bool TMainUniNXFormCF::jvdbGrHobjectsUserSort(const QString& field, bool ascending)
{
    if (field == QLatin1String("REZI2"))
        return false;
    ReloadObjects(sortClause(field, ascending));
    return true;
}

// In the same way, REZI1, the results' tick column, refuses sorting.
bool TMainUniNXFormCF::jvdbWynikiUserSort(const QString& field, bool ascending)
{
    if (field == QLatin1String("REZI1"))
        return false;
    ReloadResults(sortClause(field, ascending));
    return true;
}

// The grid's sort state proposes a direction, and the field decides whether the view is reloaded
// with a sort clause; only an accepted request is stored. The arrow is redrawn either way. Then
// the grid's own title handler runs, which on column 0 marks or unmarks all rows. Example: column
// 0 of jvdbGrHresults is REZI1, so no sort is accepted and all its results are marked or unmarked
// instead.
void TMainUniNXFormCF::titleClick(DataGrid* grid, int column, bool objectsGrid)
{
    if (!views_ || !grid->columns())
        return;
    const GridSortState::Request request = grid->sortState().requestFor(column);
    const QString field = grid->columns()->field(column);
    const bool accepted = objectsGrid ? jvdbGrHobjectsUserSort(field, request.ascending)
                                      : jvdbWynikiUserSort(field, request.ascending);
    if (accepted)
        grid->sortState().accept(request);
    grid->showSortArrow();
    if (grid == jvdbGrHobjects)
        jvdbGrHobjectsTitleBtnClick(column);
    else if (grid == JvDBUGTempObjects)
        JvDBUGTempObjectsTitleBtnClick(column);
    else if (grid == jvdbGrHresults)
        jvdbGrHresultsTitleBtnClick(column);
    else
        JvDBUGTemp_detailsTitleBtnClick(column);
}

// Only the tick column has a title action; every other column only sorts.
void TMainUniNXFormCF::jvdbGrHobjectsTitleBtnClick(int column)
{
    if (column == 0)
        views_->markAllObjects(FlSelect_OH);
}

void TMainUniNXFormCF::JvDBUGTempObjectsTitleBtnClick(int column)
{
    if (column == 0)
        views_->markAllObjects(FlSelect_OT);
}

void TMainUniNXFormCF::jvdbGrHresultsTitleBtnClick(int column)
{
    if (column == 0)
        views_->markAllResults(FlSelect_WH);
}

void TMainUniNXFormCF::JvDBUGTemp_detailsTitleBtnClick(int column)
{
    if (column == 0)
        views_->markAllResults(FlSelect_WT);
}

void TMainUniNXFormCF::btnSelectDateClick()
{
    // Marks the results between the two picked dates through the views; without a database nothing
    // happens.
    if (views_)
        views_->markByDate(dtpDataOd->date(), dtpDataDo->date());
}

// Opens the name editor at the mouse pointer, filled with the current object's value of OPIS or
// NAZWA_LONG and limited to that column's length; only an accepted edit renames the object.
void TMainUniNXFormCF::rename(store::ObjectsModel::Name which)
{
    if (!views_ || views_->currentObjectRow() < 0)
        return;
    const bool sampleName = which == store::ObjectsModel::Name::SampleName;
    const QString column = sampleName ? QStringLiteral("OPIS") : QStringLiteral("NAZWA_LONG");
    TFormEditName& editor = *forms_.FormEditName;
    editor.move(QCursor::pos());
    editor.setText(views_->objects().value(views_->currentObjectRow(), column).toString(),
                   sampleName ? store::kOpisLength : store::kNazwaLongLength);
    if (editor.exec() != QDialog::Accepted)
        return;
    views_->renameCurrentObject(which, editor.text());
}

void TMainUniNXFormCF::actSamplenameExecute() { rename(store::ObjectsModel::Name::SampleName); }

void TMainUniNXFormCF::actMynameExecute() { rename(store::ObjectsModel::Name::MyName); }

// The shared question form is told its message number before it runs; the result is true only when
// the user accepts.
bool TMainUniNXFormCF::confirm(int message)
{
    TPytForm& form = *forms_.PytForm;
    form.NumerKomunikatu = message;
    form.centreOver(this);
    return form.exec() == QDialog::Accepted;
}

void TMainUniNXFormCF::actDelRekordExecute()
{
    // Deleting needs both an open database and the user's yes; a no changes nothing.
    if (!views_ || !confirm(TPytForm::kDeletingRecords))
        return;
    views_->deleteMarkedResults();
}

void TMainUniNXFormCF::actDelObjectExecute()
{
    if (!views_ || !confirm(TPytForm::kDeletingObject))
        return;
    views_->deleteCurrentObject();
}

void TMainUniNXFormCF::actRestoreDeletedExecute()
{
    if (!views_)
        return;
    // Forgetting the current device's remembered deletions lets the next download store those
    // records again. The count drops to 0, so updateCommands then disables this command.
    database()->forgetDeletions(database()->currentDevice());
    showStatus([] { return lang::runtimeText(lang::RuntimeText::DeletionsForgotten); });
    updateCommands();
}

// Only the settings file changes; the chosen database is opened at the next start, as the status
// line says.
void TMainUniNXFormCF::actDatabaseExecute()
{
    const session::DatabaseSettingsFile file(settingsFile_.path());
    TFormDatabase form(this);
    form.setServer(file.load());
    form.centreOver(this);
    if (form.exec() != QDialog::Accepted)
        return;
    file.save(form.server());
    showStatus([this] { return tr("The database is chosen: the program opens it at its next start"); });
}

void TMainUniNXFormCF::actRefreshExecute()
{
    // The download announces what it stored itself.
    if (DownloadSession::running())
        return;
    if (views_) {
        views_->refresh();
        return;
    }
    // Start-up could not open the database (a server that was not up): try again.
    try {
        program_->openDatabase();
    } catch (const Exception& e) {
        showError(e.message());
        return;
    }
    // Once the database opens, it is attached as at start-up, and the header picture and commands
    // then follow the restored language.
    useDatabase();
    bringHeaderPicture(GetActLangNbr());
    updateCommands();
}

void TMainUniNXFormCF::ButtonConnectClick()
{
    if (!views_ || DownloadSession::running())
        return;
    // The session, its progress window and their connections are made on the first press and kept
    // for later presses. meterAnswered sets FlagaJest, which Timer1Timer reads.
    if (!download_) {
        ProgresForm = new TProgresForm(this);
        download_ = std::make_unique<DownloadSession>(*program_, *FtdiRS, *ProgresForm);
        connect(download_.get(), &DownloadSession::meterAnswered, this,
                [this](bool answered) { FlagaJest = answered; });
        connect(download_.get(), &DownloadSession::meterFound, this, &TMainUniNXFormCF::meterFound);
        connect(ProgresForm, &TProgresForm::cancelRequested, download_.get(), &DownloadSession::cancel);
    }
    // Disabled from the press until the progress window has closed, whatever the way out.
    ButtonConnect->setEnabled(false);
    // The guard calls updateCommands on every way out of this function, a return or a throw, and
    // that enables the button again.
    const auto enableAgain = qScopeGuard([this] { updateCommands(); });
    try {
        const session::DownloadResult result = download_->run();
        // The result is captured by value, so the status can be rebuilt later in another language.
        showStatus([result] { return session::downloadStatus(result); });
        // Nothing more can be stored: that wants more than the status line.
        if (result.summary.outcome == meter::DownloadOutcome::StoreLost)
            showError(session::downloadStatus(result) + QStringLiteral("\n\n") + result.summary.storeError);
    } catch (...) {
        // The error itself is shown by the application's handler.
        showStatus([] { return lang::runtimeText(lang::RuntimeText::DownloadFailed); });
        // The exception is rethrown after the status line is set.
        throw;
    }
}

void TMainUniNXFormCF::PrepareDataReport()
{
    // Prepares the report data for the current device in the current language; the preview, the
    // PDF and the export each call this first.
    report_->prepareData(database()->currentDevice(), GetActLangNbr());
}

void TMainUniNXFormCF::frxDBObiektyNext() { report_->masterMoved(); }

void TMainUniNXFormCF::btnExportPDFClick()
{
    // Nothing happens without a report, that is without a database, or when the save dialog is
    // cancelled; the data is prepared only after a file is chosen.
    if (!report_)
        return;
    const std::optional<SaveDialog::Choice> target = dlgSavePDF.run(this);
    if (!target)
        return;
    const preview::BusyCursor busy;
    PrepareDataReport();
    reports::writePdf(report_->report().prepare(), target->file);
}

void TMainUniNXFormCF::btnExportXLSClick()
{
    if (!report_)
        return;
    const std::optional<SaveDialog::Choice> target = dlgSaveExport.run(this);
    if (!target)
        return;
    {
        // The busy cursor ends with this block, so it is gone while a "not installed" message is
        // up.
        const preview::BusyCursor busy;
        PrepareDataReport();
    }
    using Writer = void (*)(const reports::PreparedReport&, const QString&);
    Writer write = nullptr;
    // type is the dialog's 1-based file type. The two spreadsheet types need the application flags
    // set in FormShow; any other type writes separated text.
    switch (target->type) {
    case kExportExcel:
        if (!IsExcelExport) {
            forms_.InfoForm->DlgShow(lang::runtimeText(lang::RuntimeText::ExcelNotInstalled));
            return;
        }
        write = reports::writeXls;
        break;
    case kExportCalc:
        if (!IsOpenOffExport) {
            forms_.InfoForm->DlgShow(lang::runtimeText(lang::RuntimeText::CalcNotInstalled));
            return;
        }
        write = reports::writeOds;
        break;
    default:
        // A lambda with no captures converts to the Writer function pointer.
        write = [](const reports::PreparedReport& report, const QString& path) {
            reports::writeSeparatedText(report, path);
        };
        break;
    }
    const preview::BusyCursor busy;
    write(report_->report().prepare(), target->file);
}

void TMainUniNXFormCF::btnRaportClick()
{
    // The preview form is made on first use and kept. previewDevice_ records the device it shows,
    // so refreshPreview redoes that device even after the tab changes.
    if (!report_)
        return;
    {
        const preview::BusyCursor busy;
        PrepareDataReport();
        previewDevice_ = database()->currentDevice();
        if (!PreviewForm)
            PreviewForm = new preview::TPreviewForm(this);
        PreviewForm->setReport(report_->report().prepare());
    }
    PreviewForm->show();
    PreviewForm->raise();
    PreviewForm->activateWindow();
}

void TMainUniNXFormCF::btnKontaktClick()
{
    TFormKontakt& form = *forms_.FormKontakt;
    form.centreOver(this);
    form.exec();
}

void TMainUniNXFormCF::actChartExecute()
{
    if (!WykresForm)
        return;
    // The tab and the device are taken at the press. fill gets a function that reads the chart
    // content for them, together with the names of the current object.
    const int tab = PageControl1->currentIndex();
    const int iddev = database()->currentDevice();
    {
        const preview::BusyCursor busy;
        WykresForm->fill(iddev, [this, iddev, tab] {
            return chart::readChartContent(*database(), iddev, tab,
                                           chart::objectNames(views_->objects(), views_->currentObjectRow()));
        });
    }
    WykresForm->centreOver(this);
    WykresForm->exec();
}

// Redoes the preview only while it is visible and only when the change concerns its device or
// every device. It uses previewDevice_, not the current tab.
void TMainUniNXFormCF::refreshPreview(int iddev)
{
    if (!PreviewForm || !PreviewForm->isVisible() ||
        (iddev != store::DataNotifier::kEveryDevice && iddev != previewDevice_))
        return;
    const preview::BusyCursor busy;
    report_->prepareData(previewDevice_, GetActLangNbr());
    PreviewForm->refreshReport(report_->report().prepare());
}

void TMainUniNXFormCF::meterFound(const meter::MeterIdentity& meter)
{
    // Keeps and shows the identity that the download reported; Timer1Timer leaves it in place
    // while FlagaJest is set.
    USBPortSerial = meter.usbSerial;
    DevFirmWare = toText8(meter.firmware);
    LabFV->setText(meter.firmware);
    LabSN->setText(meter.serialText);
    LabNazwa->setText(meter.deviceName);
}

// Runs every 3 seconds. While the last download found no answering meter, each of the three
// details is set to a single space.
void TMainUniNXFormCF::Timer1Timer()
{
    if (FlagaJest)
        return;
    LabFV->setText(QStringLiteral(" "));
    LabSN->setText(QStringLiteral(" "));
    LabNazwa->setText(QStringLiteral(" "));
}

}  // namespace nx::app
