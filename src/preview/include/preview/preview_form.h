#pragma once

#include "preview/preview_dialogs.h"
#include "reports/prepared.h"
#include "reports/writers.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <map>
#include <memory>

class QAction;
class QComboBox;
class QIntValidator;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;

namespace nx::preview {

class PagesView;

// The preview of a prepared report: its pages to look through, print, save, open and
// export. It shows the report it is given and never prepares one. Keep one window for the
// program's run: the files last exported to are remembered for quick export.
class TPreviewForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TPreviewForm(QWidget* parent = nullptr);
    ~TPreviewForm() override;

    // Shows the report from its first page at 100 %; printing starts again on its paper.
    void setReport(reports::PreparedReport report);
    // The same report prepared again (its data changed): the zoom and the page stay.
    void refreshReport(reports::PreparedReport report);
    const reports::PreparedReport& report() const { return report_; }

    // The dialogs the window asks through (the system's at first).
    void setDialogs(PreviewDialogs dialogs) { dialogs_ = std::move(dialogs); }

protected:
    void changeEvent(QEvent* event) override;

private:
    QAction* toolAction(QToolBar* bar, const char* name, const char* icon, QList<QKeySequence> keys = {});
    void retranslateUi();
    void showPageState();
    void showZoomState();
    void goToTypedPage();

    QPrinter& printer();
    void print();
    void pageSetup();
    void openPrepared();
    void savePrepared();
    void exportWith(const reports::ExportFilter& filter, bool quick);
    void quickExport();
    void showQuickExportTip();
    QString askFileName(const QString& caption, const QString& filter, const QString& suffix,
                        const QString& start);
    void showError(const QString& text);

    reports::PreparedReport report_;
    PreviewDialogs dialogs_;
    std::unique_ptr<QPrinter> printer_;
    QString folder_;                         // where the last file was read or written
    QString quickFilter_;                    // the filter name quick export uses
    std::map<QString, QString> exportedTo_;  // filter name -> the file last written through it

    PagesView* view_;
    QAction* actPrint;
    QAction* actPageSetup;
    QAction* actOpen;
    QAction* actSave;
    QToolButton* btnExport;
    QMenu* exportMenu_;
    QAction* actQuickExport;
    QAction* actFirst;
    QAction* actPrior;
    QLineEdit* PageEdit;
    QIntValidator* pageNumbers_;
    QLabel* PageCount;
    QAction* actNext;
    QAction* actLast;
    QAction* actZoomOut;
    QComboBox* ZoomBox;
    QAction* actZoomIn;
    QAction* actFitWidth;
    QAction* actWholePage;
    QAction* actClose;
};

}  // namespace nx::preview
