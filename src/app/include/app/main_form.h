#pragma once

#include "app/form_settings.h"
#include "app/grid_sort.h"
#include "app/save_dialog.h"
#include "app/spreadsheet_apps.h"
#include "store/views.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;

namespace nx::store {
class Database;
}
namespace nx::meter {
class SpeciesTable;
struct MeterIdentity;
}  // namespace nx::meter
namespace nx::session {
class Program;
}
namespace nx::reports {
class DataReport;
}
namespace nx::preview {
class TPreviewForm;
}
namespace nx::chart {
class TWykresForm;
}
namespace nx::usb {
class tftdichip;
}
namespace nx::lang {
class LanguageManager;
class LangFlagsCombo;
}  // namespace nx::lang

namespace nx::app {

class DataGrid;
class DatePicker;
class DownloadSession;
class MeasurementViews;
class TFormEditName;
class TPytForm;
class TInfoForm;
class TFormKontakt;
class TProgresForm;

// The windows the main window opens; created at program entry and reused.
struct AppForms {
    TFormEditName* FormEditName = nullptr;
    TPytForm* PytForm = nullptr;
    TInfoForm* InfoForm = nullptr;
    TFormKontakt* FormKontakt = nullptr;
};

// The main window: the header band with the meter's pictures and the commands, and the
// two tabs of objects and results. Its controls are its own: others (and tests) find
// them by their object names.
class TMainUniNXFormCF final : public QMainWindow {
    Q_OBJECT
public:
    // programDir: the folder with the database, species file and language files; empty
    // means the executable's folder. settingsPath: the settings file; empty means the
    // user's "Velmar.cfp".
    explicit TMainUniNXFormCF(const QString& programDir = {}, const QString& settingsPath = {},
                              QWidget* parent = nullptr);
    ~TMainUniNXFormCF() override;

    void setForms(const AppForms& forms) { forms_ = forms; }

    // Fields other parts read.
    QString ProgramPath;
    std::unique_ptr<usb::tftdichip> FtdiRS;
    std::string USBPortSerial;
    bool FlagaJest = false;
    std::string DevFirmWare;
    bool FlSelect_OH = false;
    bool FlSelect_OT = false;
    bool FlSelect_WH = false;
    bool FlSelect_WT = false;
    bool IsExcelExport = false;
    bool IsOpenOffExport = false;

    const LastSortString& lastSortString() const;
    int GetActLangNbr() const;
    // Null until start-up opened the database.
    store::Database* database() const;
    MeasurementViews* views() const { return views_.get(); }
    const meter::SpeciesTable& species() const;
    lang::LanguageManager& languages() const;

    // The header picture now on top (0..5).
    int headerPictureOnTop() const { return headerOnTop_; }

    // Handlers (public so that the grids, buttons and tests reach them by their names).
    void PageControl1Change(int index);
    void jvdbGrHobjectsCellClick(DataGrid* grid, const QModelIndex& cell);
    void jvdbGrHresultsCellClick(DataGrid* grid, const QModelIndex& cell);
    bool jvdbGrHobjectsUserSort(const QString& field, bool ascending);
    bool jvdbWynikiUserSort(const QString& field, bool ascending);
    void jvdbGrHobjectsTitleBtnClick(int column);
    void JvDBUGTempObjectsTitleBtnClick(int column);
    void jvdbGrHresultsTitleBtnClick(int column);
    void JvDBUGTemp_detailsTitleBtnClick(int column);
    static bool jvdbGrHresultsCheckIfBooleanField(int tag);
    void btnSelectDateClick();
    void actSamplenameExecute();
    void actMynameExecute();
    void actDelRekordExecute();
    void actDelObjectExecute();
    // "Restore deleted records": the next download brings back what was deleted on the
    // current tab.
    void actRestoreDeletedExecute();
    // "Database...": which database the program opens at its next start, in the settings file.
    void actDatabaseExecute();
    // "Refresh" (F5): reads again what other PCs changed in a shared database, keeping the
    // rows the user stands on; a database that could not be opened, or went away, is tried
    // again.
    void actRefreshExecute();
    void LangFlagsCombo1ChangeLanguage();
    void ReloadObjects(const QString& clause);
    void ReloadResults(const QString& clause);
    // START: the download from the meter; nothing while one is running. Its outcome stays
    // in the status line until the next download.
    void ButtonConnectClick();
    // Every 3000 ms: blanks the meter's texts while no meter has answered.
    void Timer1Timer();
    // The report component over the marked data of the current device, with the template
    // of the current language; the master's next-row notification.
    void PrepareDataReport();
    void frxDBObiektyNext();
    // "Export to PDF": a file from dlgSavePDF, then the report written there.
    void btnExportPDFClick();
    // "Report": the report prepared and shown in the preview window.
    void btnRaportClick();
    // "Export data": a file and type from dlgSaveExport, then the data written as a
    // workbook or a semicolon-separated text; a spreadsheet type is refused with a message
    // when no program on the machine opens it.
    void btnExportXLSClick();
    // "Contact us": the contact dialog, modal, centred over this window.
    void btnKontaktClick();
    // "Chart": every result of the current device in the chart window, which is modal.
    void actChartExecute();

protected:
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBand(QWidget* band);
    QWidget* buildTab(bool moisture);
    void retranslateUi();
    void FormShow();
    // What needs the open database: the views, the report, the chart, the stored language.
    void useDatabase();
    void LoadSpeciesTable();
    void bringHeaderPicture(int languageNumber);
    void attachGrids();
    // Each command enabled when it has something to act on, its tooltip saying what it does
    // or why it cannot.
    void updateCommands();
    // Access keys for the controls shown together, none shared, in the current language.
    void assignAccessKeys();
    // The width under which the top band would not show whole.
    int bandMinimumWidth() const;
    // A status line text made in the current language now and at every switch.
    void showStatus(std::function<QString()> text);
    void restoreSettings();
    void saveSettings();
    void titleClick(DataGrid* grid, int column, bool objectsGrid);
    void rename(store::ObjectsModel::Name which);
    bool confirm(int message);
    void meterFound(const meter::MeterIdentity& meter);
    // The preview prepared again when the data of the device it shows changed.
    void refreshPreview(int iddev);

    FormSettingsFile settingsFile_;
    bool settingsRestored_ = false;
    bool settingsSaved_ = false;
    bool started_ = false;
    int headerOnTop_ = 0;
    AppForms forms_;
    std::unique_ptr<session::Program> program_;
    std::unique_ptr<MeasurementViews> views_;
    std::unique_ptr<DownloadSession> download_;
    std::unique_ptr<reports::DataReport> report_;
    SaveDialog dlgSavePDF{QStringLiteral("dlgSavePDF"),
                          {{QStringLiteral("Acrobat Reader"), QStringLiteral("pdf")}}};
    // The types of dlgSaveExport, numbered as it numbers them; 3 is the text file.
    static constexpr int kExportExcel = 1;
    static constexpr int kExportCalc = 2;
    SaveDialog dlgSaveExport{QStringLiteral("dlgSaveExport"),
                             {{QStringLiteral("Microsoft Excel"), QStringLiteral("xls")},
                              {QStringLiteral("Open Office Calc"), QStringLiteral("ods")},
                              {QStringLiteral("Text file"), QStringLiteral("txt")}}};

    QTabWidget* PageControl1 = nullptr;
    DataGrid* jvdbGrHobjects = nullptr;
    DataGrid* jvdbGrHresults = nullptr;
    DataGrid* JvDBUGTempObjects = nullptr;
    DataGrid* JvDBUGTemp_details = nullptr;
    DatePicker* dtpDataOd = nullptr;
    DatePicker* dtpDataDo = nullptr;
    QSplitter* Splitter1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* imgWide = nullptr;
    std::array<QWidget*, 6> headerPictures{};  // imgEN, imgPL, imgDE, imgFR, imgES, imgRU
    QWidget* band_ = nullptr;
    QLabel* LabDevice = nullptr;
    QLabel* LabNazwa = nullptr;
    QLabel* LabSNCaption = nullptr;
    QLabel* LabSN = nullptr;
    QLabel* LabFVCaption = nullptr;
    QLabel* LabFV = nullptr;
    QLabel* LabFrom = nullptr;
    QLabel* LabTo = nullptr;
    QPushButton* ButtonConnect = nullptr;
    QPushButton* btnRaport = nullptr;
    QPushButton* btnExportPDF = nullptr;
    QPushButton* btnChart = nullptr;
    QPushButton* btnExportXLS = nullptr;
    QPushButton* btnSelectDate = nullptr;
    QPushButton* btnKontakt = nullptr;
    lang::LangFlagsCombo* LangFlagsCombo1 = nullptr;
    QAction* actChart = nullptr;
    QAction* actSamplename = nullptr;
    QAction* actMyname = nullptr;
    QAction* actDelRekord = nullptr;
    QAction* actDelObject = nullptr;
    QAction* actRestoreDeleted = nullptr;
    QAction* actDatabase = nullptr;
    QAction* actRefresh = nullptr;
    std::array<QToolButton*, 6> barButtons_{};
    // The outcome of the last download (or restore), shown until the next.
    QLabel* LabStatus = nullptr;
    // The server's database, when the program works in one.
    QLabel* LabDatabase = nullptr;
    std::function<QString()> status_;
    QTimer* Timer1 = nullptr;
    TProgresForm* ProgresForm = nullptr;
    preview::TPreviewForm* PreviewForm = nullptr;
    chart::TWykresForm* WykresForm = nullptr;
    int previewDevice_ = 0;
    // Objects pane widths from the settings file, applied once each pane is laid out.
    std::array<int, 2> pendingPaneWidth_{-1, -1};
};

}  // namespace nx::app
