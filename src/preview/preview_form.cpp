/*
 * Main preview window: a toolbar of actions over a PagesView that shows the prepared report's
 * pages. setReport stores the report, gives the view a pointer to its pages and refreshes the
 * titles and the page and zoom controls. The view's currentPageChanged and zoomChanged signals
 * keep the page box and zoom box in step. Printing, opening, saving and exporting go through the
 * dialogs_ callbacks. The printer is made on first use and refitted to each new report, and the
 * last folder and each export filter's last path are kept so later dialogs and quick export start
 * from them.
 */
#include "preview/preview_form.h"

#include "base/exception.h"
#include "preview/busy_cursor.h"
#include "preview/pages_view.h"
#include "preview/print_report.h"
#include "reports/prepared_io.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrinter>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace nx::preview {

namespace {

// What a zoom box entry that is not a percentage stands for.
constexpr double kFitWidthEntry = -1;
// These are stored as ZoomBox item data beside the zoom steps and are told apart from them by
// value.
constexpr double kWholePageEntry = -2;

// A factor becomes a rounded percentage, e.g. 1.25 gives "125 %" and 0.333 gives "33 %".
QString percent(double zoom) { return QStringLiteral("%1 %").arg(std::lround(zoom * 100)); }

// The report's title as the start of a file name.
QString fileBaseName(const QString& title)
{
    // Runs of whitespace become single spaces and characters not allowed in file names become
    // underscores, e.g. "Q1: A/B" gives "Q1_ A_B". An empty or blank title gives "report".
    QString name = title.simplified();
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    return name.isEmpty() ? QStringLiteral("report") : name;
}

// Sets the action's text and a tooltip that adds its primary shortcut in the platform's notation,
// e.g. "Print (Ctrl+P)". An action with no shortcut gets the bare text.
void nameAction(QAction* action, const QString& text)
{
    action->setText(text);
    const QKeySequence key = action->shortcut();
    action->setToolTip(
        key.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
}

}  // namespace

TPreviewForm::TPreviewForm(QWidget* parent) : QMainWindow(parent), dialogs_(systemDialogs())
{
    setObjectName(QStringLiteral("PreviewForm"));
    resize(900, 760);
    // File dialogs start in the user's documents folder, or in the home folder when there is none.
    // Later opens, saves and exports move it to the last file's folder.
    folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder_.isEmpty())
        folder_ = QDir::homePath();
    // Quick export looks for a filter with this name until an export with another filter replaces
    // it.
    quickFilter_ = QStringLiteral("PDF");

    view_ = new PagesView(this);
    view_->setObjectName(QStringLiteral("PagesView"));
    setCentralWidget(view_);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bar);

    actPrint = toolAction(bar, "actPrint", "print", {QKeySequence::Print});
    actPageSetup = toolAction(bar, "actPageSetup", "page_setup");
    bar->addSeparator();
    actOpen = toolAction(bar, "actOpen", "open", {QKeySequence::Open});
    actSave = toolAction(bar, "actSave", "save", {QKeySequence::Save});
    btnExport = new QToolButton(bar);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setIcon(QIcon(QStringLiteral(":/preview/pictures/export.svg")));
    btnExport->setPopupMode(QToolButton::InstantPopup);
    exportMenu_ = new QMenu(btnExport);
    exportMenu_->setObjectName(QStringLiteral("ExportMenu"));
    // Whatever filters there are, in their order.
    for (const reports::ExportFilter& filter : reports::exportFilters()) {
        QAction* action = exportMenu_->addAction(filter.name);
        action->setObjectName(QStringLiteral("actExport") + filter.name);
        action->setToolTip(filter.dialogFilter);
        // The lambda keeps a reference into the list exportFilters returns, so that list has to
        // outlive the form.
        connect(action, &QAction::triggered, this, [this, &filter] { exportWith(filter, false); });
    }
    btnExport->setMenu(exportMenu_);
    bar->addWidget(btnExport);
    actQuickExport = toolAction(bar, "actQuickExport", "quick_export");
    bar->addSeparator();

    actFirst = toolAction(bar, "actFirst", "first", {Qt::Key_Home});
    actPrior = toolAction(bar, "actPrior", "prior", {Qt::Key_PageUp});
    PageEdit = new QLineEdit(bar);
    PageEdit->setObjectName(QStringLiteral("PageEdit"));
    PageEdit->setAlignment(Qt::AlignRight);
    // The range is 1 to 1 until showPageState sets its top to the page count.
    pageNumbers_ = new QIntValidator(1, 1, PageEdit);
    PageEdit->setValidator(pageNumbers_);
    // Wide enough for six digits, plus room for the frame.
    PageEdit->setFixedWidth(PageEdit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    bar->addWidget(PageEdit);
    PageCount = new QLabel(bar);
    PageCount->setObjectName(QStringLiteral("PageCount"));
    PageCount->setContentsMargins(4, 0, 6, 0);
    bar->addWidget(PageCount);
    actNext = toolAction(bar, "actNext", "next", {Qt::Key_PageDown});
    actLast = toolAction(bar, "actLast", "last", {Qt::Key_End});
    bar->addSeparator();

    actZoomOut = toolAction(bar, "actZoomOut", "zoom_out", {QKeySequence::ZoomOut});
    ZoomBox = new QComboBox(bar);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    ZoomBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ZoomBox->setFocusPolicy(Qt::ClickFocus);
    for (double step : PagesView::zoomSteps())
        ZoomBox->addItem(percent(step), step);
    // The two fit entries get their text in retranslateUi, which finds them again by their data.
    ZoomBox->addItem(QString(), kFitWidthEntry);
    ZoomBox->addItem(QString(), kWholePageEntry);
    bar->addWidget(ZoomBox);
    // Ctrl and + is Ctrl, Shift and = on many keyboards: both zoom in.
    actZoomIn = toolAction(bar, "actZoomIn", "zoom_in",
                           {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    actFitWidth = toolAction(bar, "actFitWidth", "fit_width");
    actWholePage = toolAction(bar, "actWholePage", "whole_page");
    // The expanding spacer pushes the close action to the far end of the toolbar.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    actClose = toolAction(bar, "actClose", "close", {Qt::Key_Escape});

    connect(actPrint, &QAction::triggered, this, &TPreviewForm::print);
    connect(actPageSetup, &QAction::triggered, this, &TPreviewForm::pageSetup);
    connect(actOpen, &QAction::triggered, this, &TPreviewForm::openPrepared);
    connect(actSave, &QAction::triggered, this, &TPreviewForm::savePrepared);
    connect(actQuickExport, &QAction::triggered, this, &TPreviewForm::quickExport);
    connect(actFirst, &QAction::triggered, view_, [this] { view_->goToPage(0); });
    connect(actPrior, &QAction::triggered, view_, [this] { view_->goToPage(view_->currentPage() - 1); });
    connect(actNext, &QAction::triggered, view_, [this] { view_->goToPage(view_->currentPage() + 1); });
    connect(actLast, &QAction::triggered, view_, [this] { view_->goToPage(view_->pageCount() - 1); });
    connect(PageEdit, &QLineEdit::returnPressed, this, &TPreviewForm::goToTypedPage);
    connect(actZoomOut, &QAction::triggered, view_, &PagesView::zoomOut);
    connect(actZoomIn, &QAction::triggered, view_, &PagesView::zoomIn);
    connect(actFitWidth, &QAction::triggered, view_, &PagesView::fitWidth);
    connect(actWholePage, &QAction::triggered, view_, &PagesView::fitWholePage);
    // activated fires only when the user chooses an entry, not on setCurrentIndex from
    // showZoomState, so showing the state never feeds back into the view.
    connect(ZoomBox, &QComboBox::activated, this, [this](int index) {
        const double entry = ZoomBox->itemData(index).toDouble();
        if (entry == kFitWidthEntry)
            view_->fitWidth();
        else if (entry == kWholePageEntry)
            view_->fitWholePage();
        else
            view_->setZoom(entry);
        // Keyboard input goes back to the pages rather than staying in the box.
        view_->setFocus();
    });
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    connect(view_, &PagesView::currentPageChanged, this, &TPreviewForm::showPageState);
    connect(view_, &PagesView::zoomChanged, this, &TPreviewForm::showZoomState);

    view_->setFocus();
    // An empty report sets up the titles, the page box and the zoom box before any real report is
    // shown.
    setReport({});
}

TPreviewForm::~TPreviewForm() = default;

// The form owns each action and names it so it can be found by object name. Its icon comes from
// the preview resources; its text and tooltip are set later by retranslateUi.
QAction* TPreviewForm::toolAction(QToolBar* bar, const char* name, const char* icon, QList<QKeySequence> keys)
{
    auto* action = new QAction(QIcon(QStringLiteral(":/preview/pictures/%1.svg").arg(QLatin1String(icon))),
                               QString(), this);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    bar->addAction(action);
    return action;
}

void TPreviewForm::setReport(reports::PreparedReport report)
{
    report_ = std::move(report);
    // The view holds a pointer to report_'s pages, so it is given that pointer again each time
    // report_ is replaced.
    view_->setPages(&report_.pages);
    // A printer that already exists is refitted to the new report's first page. One not yet made
    // is fitted when printer() makes it.
    if (printer_)
        fitPrinterToReport(*printer_, report_);
    retranslateUi();
    showPageState();
    showZoomState();
}

void TPreviewForm::refreshReport(reports::PreparedReport report)
{
    // The fit mode, zoom and page are read before setReport so that the user's view survives a
    // refreshed report.
    const PagesView::Fit fit = view_->fit();
    const double zoom = view_->zoom();
    const int page = view_->currentPage();
    setReport(std::move(report));
    if (fit == PagesView::Fit::Width)
        view_->fitWidth();
    else if (fit == PagesView::Fit::WholePage)
        view_->fitWholePage();
    else
        view_->setZoom(zoom);
    // The old page is kept where it still exists, otherwise the last page is used, e.g. index 9
    // with 5 pages left becomes 4.
    if (view_->pageCount() > 0)
        view_->goToPage(std::min(page, view_->pageCount() - 1));
}

void TPreviewForm::changeEvent(QEvent* event)
{
    // Rebuilds every text when the application's language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void TPreviewForm::retranslateUi()
{
    setWindowTitle(report_.title.isEmpty() ? tr("Preview") : tr("Preview: %1").arg(report_.title));
    nameAction(actPrint, tr("Print"));
    nameAction(actPageSetup, tr("Page setup"));
    nameAction(actOpen, tr("Open prepared report"));
    nameAction(actSave, tr("Save prepared report"));
    btnExport->setToolTip(tr("Export"));
    nameAction(actQuickExport, tr("Quick export"));
    nameAction(actFirst, tr("First page"));
    nameAction(actPrior, tr("Previous page"));
    PageEdit->setToolTip(tr("Page number"));
    nameAction(actNext, tr("Next page"));
    nameAction(actLast, tr("Last page"));
    nameAction(actZoomOut, tr("Zoom out"));
    ZoomBox->setToolTip(tr("Zoom"));
    ZoomBox->setItemText(ZoomBox->findData(kFitWidthEntry), tr("Page width"));
    ZoomBox->setItemText(ZoomBox->findData(kWholePageEntry), tr("Whole page"));
    nameAction(actZoomIn, tr("Zoom in"));
    nameAction(actFitWidth, tr("Page width"));
    nameAction(actWholePage, tr("Whole page"));
    nameAction(actClose, tr("Close"));
    showQuickExportTip();
}

void TPreviewForm::showQuickExportTip()
{
    QString tip = tr("Quick export as %1").arg(quickFilter_);
    // Once a path is known for the quick filter, the tooltip shows it on a second line, with
    // native separators.
    if (const auto known = exportedTo_.find(quickFilter_); known != exportedTo_.end())
        tip += u'\n' + QDir::toNativeSeparators(known->second);
    actQuickExport->setToolTip(tip);
}

void TPreviewForm::showPageState()
{
    const int count = view_->pageCount();
    const int current = view_->currentPage();
    // The box shows 1-based numbers. With no pages it is empty and disabled.
    PageEdit->setText(count > 0 ? QString::number(current + 1) : QString());
    PageEdit->setEnabled(count > 0);
    // The validator's top never drops below its bottom of 1.
    pageNumbers_->setTop(std::max(count, 1));
    PageCount->setText(QStringLiteral("/ %1").arg(count));
    // First and Prior are off on the first page, and Next and Last on the last. Disabling them
    // also stops their shortcuts.
    actFirst->setEnabled(current > 0);
    actPrior->setEnabled(current > 0);
    actNext->setEnabled(current < count - 1);
    actLast->setEnabled(current < count - 1);
    for (QAction* action : {actPrint, actQuickExport})
        action->setEnabled(count > 0);
    btnExport->setEnabled(count > 0);
}

void TPreviewForm::showZoomState()
{
    // The entry to select is the zoom factor, or one of the fit entries when the view is in a fit
    // mode.
    double entry = view_->zoom();
    if (view_->fit() == PagesView::Fit::Width)
        entry = kFitWidthEntry;
    else if (view_->fit() == PagesView::Fit::WholePage)
        entry = kWholePageEntry;
    int index = -1;
    // Factors are matched with a tolerance because they are doubles. A zoom that is not among the
    // steps leaves index -1, which shows no entry.
    for (int i = 0; i < ZoomBox->count(); ++i)
        if (std::abs(ZoomBox->itemData(i).toDouble() - entry) < 1e-6)
            index = i;
    ZoomBox->setCurrentIndex(index);
    actZoomIn->setEnabled(view_->canZoomIn());
    actZoomOut->setEnabled(view_->canZoomOut());
}

void TPreviewForm::goToTypedPage()
{
    // The typed number is 1-based, hence the minus one. showPageState then rewrites the box from
    // the page the view actually went to.
    view_->goToPage(PageEdit->text().toInt() - 1);
    showPageState();
    view_->setFocus();
}

QPrinter& TPreviewForm::printer()
{
    if (!printer_) {
        // Made at high resolution and fitted to the current report. The same printer is used for
        // later prints, so page setup choices carry over between prints.
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        fitPrinterToReport(*printer_, report_);
    }
    return *printer_;
}

void TPreviewForm::print()
{
    QPrinter& target = printer();
    // Cancelling the print dialog prints nothing.
    if (!dialogs_.print(this, target, view_->pageCount()))
        return;
    // The current page choice is turned into a 1-based one-page range that pagesToPrint reads,
    // e.g. viewing index 3 prints page 4.
    if (target.printRange() == QPrinter::CurrentPage) {
        QPageRanges current;
        current.addPage(view_->currentPage() + 1);
        target.setPrintRange(QPrinter::PageRange);
        target.setPageRanges(current);
    }
    // The busy cursor lasts only for the print call. A failure is reported in a non-modal box.
    try {
        const BusyCursor busy;
        printReport(report_, target);
    } catch (const Exception& e) {
        showError(e.message());
    }
}

void TPreviewForm::pageSetup() { dialogs_.pageSetup(this, printer()); }

void TPreviewForm::openPrepared()
{
    const QString path =
        dialogs_.openFileName(this, tr("Open prepared report"), folder_, tr("Prepared report (*.nxr)"));
    if (path.isEmpty())
        return;
    try {
        const BusyCursor busy;
        // A file that fails to load leaves the shown report and folder_ unchanged, because
        // setReport runs only after loadPrepared returns.
        setReport(reports::loadPrepared(path));
    } catch (const Exception& e) {
        showError(e.message());
        return;
    }
    folder_ = QFileInfo(path).absolutePath();
}

void TPreviewForm::savePrepared()
{
    // With no start path, the dialog proposes the report title with the prepared suffix in the
    // current folder.
    const QString path = askFileName(tr("Save prepared report"), tr("Prepared report (*.nxr)"),
                                     QLatin1String(reports::kPreparedSuffix), QString());
    if (path.isEmpty())
        return;
    try {
        const BusyCursor busy;
        reports::savePrepared(report_, path);
    } catch (const Exception& e) {
        showError(e.message());
        return;
    }
    folder_ = QFileInfo(path).absolutePath();
}

void TPreviewForm::quickExport()
{
    const std::vector<reports::ExportFilter>& filters = reports::exportFilters();
    // Uses the last used filter by name, or the first filter when none has that name.
    const auto filter = std::find_if(filters.begin(), filters.end(), [this](const reports::ExportFilter& f) {
        return f.name == quickFilter_;
    });
    exportWith(filter == filters.end() ? filters.front() : *filter, true);
}

void TPreviewForm::exportWith(const reports::ExportFilter& filter, bool quick)
{
    const auto known = exportedTo_.find(filter.name);
    // Quick export reuses this filter's last path without a dialog. A normal export, or a quick
    // one with no path yet, asks for a file, starting from the last path if there is one.
    QString path = quick && known != exportedTo_.end() ? known->second : QString();
    if (path.isEmpty()) {
        path = askFileName(tr("Export as %1").arg(filter.name), filter.dialogFilter, filter.suffix,
                           known != exportedTo_.end() ? known->second : QString());
        if (path.isEmpty())
            return;
    }
    // Filters with text options ask for them only on a normal export; quick export writes with the
    // options as last set. Cancelling that dialog writes nothing.
    if (filter.textOptions && !quick && !dialogs_.textOptions(this, *filter.textOptions))
        return;
    try {
        const BusyCursor busy;
        filter.write(report_, path);
    } catch (const Exception& e) {
        showError(e.message());
        return;
    }
    // Only a successful export records its path, becomes the quick export filter and moves the
    // folder.
    exportedTo_[filter.name] = path;
    quickFilter_ = filter.name;
    folder_ = QFileInfo(path).absolutePath();
    showQuickExportTip();
}

QString TPreviewForm::askFileName(const QString& caption, const QString& filter, const QString& suffix,
                                  const QString& start)
{
    // Without a start path, the proposal is the title-based name in folder_, e.g. "Sales.pdf".
    const QString proposed =
        start.isEmpty() ? QDir(folder_).filePath(fileBaseName(report_.title) + u'.' + suffix) : start;
    QString path = dialogs_.saveFileName(this, caption, proposed, filter);
    // The suffix is added unless the name already ends with it, in any letter case, e.g. "out"
    // becomes "out.pdf" but "OUT.PDF" stays.
    if (!path.isEmpty() && !path.endsWith(u'.' + suffix, Qt::CaseInsensitive))
        path += u'.' + suffix;
    return path;
}

void TPreviewForm::showError(const QString& text)
{
    // Not run modally here: the window goes on, and so does a test that reads the box.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("PreviewError"));
    // The box deletes itself when closed, so nothing else has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace nx::preview
