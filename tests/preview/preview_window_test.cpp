// The preview window on reports made in code and by the engine, offscreen; what it prints
// and exports goes into real files, PDFs read back with poppler's tools.

#include "base/exception.h"
#include "lang/language_file.h"
#include "lang/translator.h"
#include "preview/pages_view.h"
#include "preview/preview_dialogs.h"
#include "preview/preview_form.h"
#include "preview_fixture.h"
#include "reports/prepared_io.h"
#include "reports/writers.h"
#include "support/find_child.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

using namespace nx::preview;
using namespace nx::preview::test;
using nx::reports::PreparedReport;
using nx::test::child;

namespace {

// Answers the window's dialogs and records what they were asked.
struct Answers {
    // One file dialog call: its caption, the file name offered at the start, and the type filter.
    struct Question {
        QString caption;
        QString start;
        QString filter;
    };
    // Every file question in the order it was asked; tests check its size to see whether the
    // window asked at all.
    std::vector<Question> asked;
    // takeFirst consumes the names, so each queued name answers exactly one question.
    QStringList files;  // the next file names to answer, in turn; none left: cancel
    // Sets up the printer as the dialog would and returns whether it was accepted. If it is not
    // set, the print is cancelled.
    std::function<bool(QPrinter&)> print;
    // With no answer set, page setup counts as cancelled and the printer is left as it was.
    std::function<bool(QPrinter&)> pageSetup;
    // Changes the page text export's options; none: they are taken as they stand.
    std::function<bool(nx::reports::TextPageOptions&)> textOptions;
    // Counts every print dialog shown, cancelled ones included.
    int prints = 0;
    int textOptionAsks = 0;

    // The returned dialogs capture this Answers object, so it has to outlive the window they are
    // given to.
    PreviewDialogs dialogs()
    {
        // Open and save share this answer. An empty QString is what cancelling a file dialog
        // gives.
        auto fileAnswer = [this](QWidget*, const QString& caption, const QString& start,
                                 const QString& filter) {
            asked.push_back({caption, start, filter});
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        PreviewDialogs dialogs;
        dialogs.openFileName = fileAnswer;
        dialogs.saveFileName = fileAnswer;
        dialogs.print = [this](QWidget*, QPrinter& printer, int) {
            ++prints;
            return print && print(printer);
        };
        dialogs.pageSetup = [this](QWidget*, QPrinter& printer) { return pageSetup && pageSetup(printer); };
        dialogs.textOptions = [this](QWidget*, nx::reports::TextPageOptions& options) {
            ++textOptionAsks;
            // With no answer set, the options are accepted unchanged, unlike print and page setup,
            // which cancel.
            return !textOptions || textOptions(options);
        };
        return dialogs;
    }
};

// The window on a report, shown, its dialogs answered by `answers`.
struct Preview {
    // Whether the window got shown and activated is stored in exposed rather than checked here, so
    // each test can check it with QVERIFY itself.
    explicit Preview(PreparedReport report)
    {
        window.setReport(std::move(report));
        window.setDialogs(answers.dialogs());
        window.show();
        window.activateWindow();
        exposed = QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window);
    }
    // These helpers look the window's widgets up by object name, so they depend on the names the
    // form gives them.
    PagesView* view() const { return child<PagesView>(&window, "PagesView"); }
    QAction* action(const char* name) const { return child<QAction>(&window, name); }
    QString pageField() const { return child<QLineEdit>(&window, "PageEdit")->text(); }
    QString zoomShown() const { return child<QComboBox>(&window, "ZoomBox")->currentText(); }
    // The error box the window shows now; null when none is.
    QMessageBox* errorBox() const
    {
        QMessageBox* box = window.findChild<QMessageBox*>(QStringLiteral("PreviewError"));
        // Only a box that is still visible counts; a box that has been accepted may still exist as
        // a child.
        return box && box->isVisible() ? box : nullptr;
    }

    // answers is declared before window, so it is built first and destroyed last, and it outlives
    // the dialogs the window holds.
    Answers answers;
    TPreviewForm window;
    bool exposed = false;
};

QColor pixelAt(PagesView* view, QPointF at)
{
    // Grabs the whole viewport each time, so it sees exactly what was last painted.
    return view->viewport()->grab().toImage().pixelColor(at.toPoint());
}

// Where a point of a page, in report units, is in the viewport.
QPointF onScreen(PagesView* view, int page, QPointF units)
{
    // Example: at zoom 1.5, the red box's centre (160, 230) lies 240, 345 pixels from the page's
    // top-left corner.
    return view->pageRect(page).topLeft() + units * view->zoom();
}

void wheel(PagesView* view, QPointF at, int delta, Qt::KeyboardModifiers modifiers)
{
    // An angle delta of 120 is one notch; the sign gives the direction, and a negative value
    // scrolls down.
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // sendEvent delivers the event at once, so the zoom or scroll has already changed when this
    // returns.
    QApplication::sendEvent(view->viewport(), &event);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed check returns from this helper only; the test that called it goes on but is already
    // marked failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensAtHundredPercentAndZoomsBySteps();
    void ctrlWheelZoomKeepsThePointUnderTheMouse();
    void fitWidthAndWholePageFollowTheView();
    void drawsThePagesOnAGreyGround();
    void navigatesByActionsKeysAndPageField();
    void pageFieldFollowsScrolling();
    void thousandsOfPagesDrawOnlyThoseInView();
    void printFromWindowUsesDialogsAndPageSetup();
    void savedReportOpensWithTheSamePages();
    void unreadableFileShowsItsErrorAndKeepsTheReport();
    void exportOffersEveryFilter();
    void quickExportRemembersFilterAndFile();
    void plainTextExportAsksItsOptionsFirst();
    void exportErrorShowsMessageAndChangesNothing();
    void followsLanguageSwitch();

private:
    // One temporary folder serves every slot, so each test uses file names no other test uses.
    QTemporaryDir dir_;
    QString file(const char* name) const { return dir_.filePath(QLatin1String(name)); }
};

void PreviewWindowTest::opensAtHundredPercentAndZoomsBySteps()
{
    Preview p(codedReport(3));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    // 100 %: one report unit a pixel, the page at its real size on a 96-dpi screen.
    QCOMPARE(view->zoom(), 1.0);
    QCOMPARE(view->fit(), PagesView::Fit::Fixed);
    QCOMPARE(qRound(view->pageRect(0).width()), qRound(kA4.width()));
    QCOMPARE(p.zoomShown(), QStringLiteral("100 %"));
    QCOMPARE(view->currentPage(), 0);

    auto* box = child<QComboBox>(&p.window, "ZoomBox");
    const struct {
        const char* what;
        std::function<void()> act;
        double zoom;
    } steps[] = {
        {"zoom in", [&] { p.action("actZoomIn")->trigger(); }, 1.25},
        {"Ctrl and +", [&] { QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier); }, 1.5},
        {"Ctrl and =", [&] { QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier); }, 2},
        {"Ctrl and -", [&] { QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier); }, 1.5},
        {"zoom out", [&] { p.action("actZoomOut")->trigger(); }, 1.25},
        {"300 % from the box",
         [&] {
             // activated is only emitted for user choices, so the test emits it itself after
             // setCurrentIndex.
             box->setCurrentIndex(box->findText(QStringLiteral("300 %")));
             emit box->activated(box->currentIndex());
         },
         3},
    };
    // The steps go 1 → 1.25 → 1.5 → 2 → 1.5 → 1.25 → 3. Ctrl+= zooms in as Ctrl++ does, and the
    // box jumps straight to its entry.
    for (const auto& step : steps) {
        step.act();
        QVERIFY2(near(view->zoom(), step.zoom, 1e-9), step.what);
        QCOMPARE(p.zoomShown(), QStringLiteral("%1 %").arg(qRound(step.zoom * 100)));
        QVERIFY2(near(view->pageRect(0).width(), kA4.width() * step.zoom), step.what);
    }
    // The steps end at 25 % and 400 %, where the action that would pass them is off.
    for (int i = 0; i < 20; ++i)
        p.action("actZoomIn")->trigger();
    // Twenty presses are more than enough to reach the top step, and the extra ones leave the zoom
    // where it is.
    QCOMPARE(view->zoom(), 4.0);
    QVERIFY(!p.action("actZoomIn")->isEnabled());
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(view->zoom(), 0.25);
    QVERIFY(!p.action("actZoomOut")->isEnabled() && p.action("actZoomIn")->isEnabled());
}

void PreviewWindowTest::ctrlWheelZoomKeepsThePointUnderTheMouse()
{
    Preview p(codedReport(3));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    // The second page, so that the view has room to scroll either way.
    view->goToPage(1);
    const QPointF mouse = onScreen(view, 1, kRedBox.center());
    QCOMPARE(pixelAt(view, mouse), QColor(Qt::red));

    // Half notches add up to one step. The red box stays under the mouse; across too,
    // unless the pages are narrower than the view and so stand in its middle.
    const struct {
        int delta;
        int notches;
        double zoom;
    } turns[] = {{120, 1, 1.25}, {60, 2, 1.5}, {-120, 3, 0.75}, {120, 2, 1.25}};
    for (const auto& turn : turns) {
        for (int i = 0; i < turn.notches; ++i)
            wheel(view, mouse, turn.delta, Qt::ControlModifier);
        QVERIFY(near(view->zoom(), turn.zoom, 1e-9));
        const QPointF red = onScreen(view, 1, kRedBox.center());
        // No horizontal range means the page is narrower than the view and centred, so only its
        // vertical position can be held under the mouse.
        const bool centred = view->horizontalScrollBar()->maximum() == 0;
        QVERIFY2(near(red.y(), mouse.y(), 2) && (centred || near(red.x(), mouse.x(), 2)),
                 qPrintable(QStringLiteral("at %1 % the red box is at %2, %3")
                                .arg(turn.zoom * 100)
                                .arg(red.x())
                                .arg(red.y())));
        if (!centred)
            QCOMPARE(pixelAt(view, mouse), QColor(Qt::red));
    }
    // Without Ctrl the wheel scrolls and leaves the zoom.
    const int before = view->verticalScrollBar()->value();
    wheel(view, mouse, -120, Qt::NoModifier);
    // A negative delta scrolls down, which raises the scroll bar's value.
    QVERIFY(view->verticalScrollBar()->value() > before);
    QCOMPARE(view->zoom(), 1.25);
}

void PreviewWindowTest::fitWidthAndWholePageFollowTheView()
{
    Preview p(codedReport(3));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    // Fitted means the page is as wide as the viewport minus a gap on each side, and nothing is
    // left to scroll across.
    auto fillsWidth = [&] {
        return near(view->pageRect(0).width(), view->viewport()->width() - 2 * PagesView::kGap) &&
               view->horizontalScrollBar()->maximum() == 0;
    };
    p.action("actFitWidth")->trigger();
    QVERIFY(fillsWidth());
    QCOMPARE(p.zoomShown(), QStringLiteral("Page width"));
    // It stays fitted as the window changes.
    p.window.resize(600, 700);
    // QTRY_VERIFY waits for the resize to be laid out, since the fit is only worked out again
    // after events have been handled.
    QTRY_VERIFY(fillsWidth());

    p.action("actNext")->trigger();
    p.action("actWholePage")->trigger();
    // Switching to Whole page keeps the current page.
    QCOMPARE(view->currentPage(), 1);
    QCOMPARE(p.zoomShown(), QStringLiteral("Whole page"));
    auto wholeInView = [&] {
        const QRectF page = view->pageRect(1);
        // The whole page lies inside the viewport, and one of its sides fills the viewport less
        // the two gaps, whichever side is tighter.
        return QRectF(view->viewport()->rect()).contains(page) &&
               (near(page.height(), view->viewport()->height() - 2 * PagesView::kGap) ||
                near(page.width(), view->viewport()->width() - 2 * PagesView::kGap));
    };
    QVERIFY(wholeInView());
    p.window.resize(1000, 500);
    QTRY_VERIFY(wholeInView());
    QCOMPARE(view->currentPage(), 1);

    // Zooming in leaves the fit for the next step above it.
    const double fitted = view->zoom();
    p.action("actZoomIn")->trigger();
    QCOMPARE(view->fit(), PagesView::Fit::Fixed);
    const auto& steps = PagesView::zoomSteps();
    // upper_bound gives the first step strictly above the fitted zoom. At a fitted 0.9, for
    // example, that is 1.0, not the 0.75 below it.
    QCOMPARE(view->zoom(), *std::upper_bound(steps.begin(), steps.end(), fitted));
}

void PreviewWindowTest::drawsThePagesOnAGreyGround()
{
    Preview p(codedReport(2));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    // For each zoom the view goes back to page 0 at its left edge, so the same spots can be
    // sampled.
    for (double zoom : {1.0, 2.0, 0.5}) {
        view->setZoom(zoom);
        view->goToPage(0);
        view->horizontalScrollBar()->setValue(0);
        const QImage shot = view->viewport()->grab().toImage();
        const QRectF page = view->pageRect(0);
        auto at = [&](QPointF units) { return shot.pixelColor(onScreen(view, 0, units).toPoint()); };
        // Sampled 2 pixels in from the viewport's left, beside the page. page.left() > 2 below
        // makes sure this spot is not on the page itself.
        const QColor ground = shot.pixelColor(QPoint(2, int(page.top()) + 20));
        QVERIFY2(ground.red() == ground.green() && ground.green() == ground.blue() && ground.red() < 200,
                 qPrintable(ground.name()));
        QVERIFY(page.left() > 2);
        // (30, 30) lies above and to the left of every item, so it shows the page's white.
        QCOMPARE(at(QPointF(30, 30)), QColor(Qt::white));
        QCOMPARE(at(kRedBox.center()), QColor(Qt::red));
        QCOMPARE(at(kPictureBox.center()), QColor(Qt::green));
        // Some of the marker's text is drawn dark.
        bool dark = false;
        const QRect marker =
            QRectF(onScreen(view, 0, kMarkerBox.topLeft()), kMarkerBox.size() * zoom).toRect() & shot.rect();
        for (int y = marker.top(); y < marker.bottom() && !dark; ++y)
            for (int x = marker.left(); x < marker.right() && !dark; ++x)
                dark = shot.pixelColor(x, y).lightness() < 100;
        QVERIFY2(dark, qPrintable(QStringLiteral("no text at %1 %").arg(zoom * 100)));
    }
}

void PreviewWindowTest::navigatesByActionsKeysAndPageField()
{
    Preview p(codedReport(5));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    auto* field = child<QLineEdit>(&p.window, "PageEdit");
    QCOMPARE(child<QLabel>(&p.window, "PageCount")->text(), QStringLiteral("/ 5"));
    QCOMPARE(p.pageField(), QStringLiteral("1"));
    QVERIFY(!p.action("actFirst")->isEnabled() && !p.action("actPrior")->isEnabled());
    QVERIFY(p.action("actNext")->isEnabled() && p.action("actLast")->isEnabled());

    const struct {
        const char* what;
        std::function<void()> act;
        // The page is 1-based to match the field; the view's currentPage is 0-based.
        int page;  // 1-based
    } moves[] = {
        {"next", [&] { p.action("actNext")->trigger(); }, 2},
        {"Page Down", [&] { QTest::keyClick(view, Qt::Key_PageDown); }, 3},
        {"End", [&] { QTest::keyClick(view, Qt::Key_End); }, 5},
        {"Page Up", [&] { QTest::keyClick(view, Qt::Key_PageUp); }, 4},
        {"Home", [&] { QTest::keyClick(view, Qt::Key_Home); }, 1},
        {"last", [&] { p.action("actLast")->trigger(); }, 5},
        {"previous", [&] { p.action("actPrior")->trigger(); }, 4},
        {"first", [&] { p.action("actFirst")->trigger(); }, 1},
        {"typed 3",
         [&] {
             field->setFocus();
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("3"));
             QTest::keyClick(field, Qt::Key_Return);
         },
         3},
    };
    // Each move starts from where the previous one left off, so this order is part of the test.
    for (const auto& move : moves) {
        move.act();
        QVERIFY2(view->currentPage() == move.page - 1, move.what);
        QCOMPARE(p.pageField(), QString::number(move.page));
        // The page's top is at the top of the view, but for the last ones the view
        // cannot scroll that far.
        QVERIFY2(near(view->pageRect(move.page - 1).top(), PagesView::kGap) ||
                     view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum(),
                 move.what);
    }
    p.action("actLast")->trigger();
    QVERIFY(!p.action("actNext")->isEnabled() && !p.action("actLast")->isEnabled());
    QVERIFY(p.action("actFirst")->isEnabled() && p.action("actPrior")->isEnabled());
    // The field takes no number beyond the last page.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("9"));
    QTest::keyClick(field, Qt::Key_Return);
    // The field rejects 9 in a 5-page report, and the view stays on the last page, index 4.
    QCOMPARE(view->currentPage(), 4);
}

void PreviewWindowTest::pageFieldFollowsScrolling()
{
    Preview p(codedReport(5));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    QScrollBar* bar = view->verticalScrollBar();
    // The page across the middle of the view is the one shown in the field.
    for (int page : {2, 4, 1, 3}) {
        const QRectF rect = view->pageRect(page);
        // Scrolls by the distance from the page's centre to the viewport's middle, which puts that
        // page across the middle.
        bar->setValue(bar->value() + int(rect.center().y() - view->viewport()->height() / 2.0));
        QCOMPARE(p.pageField(), QString::number(page + 1));
        QCOMPARE(view->currentPage(), page);
    }
    bar->setValue(0);
    QCOMPARE(p.pageField(), QStringLiteral("1"));
    // The wheel scrolls down page by page into the next.
    for (int i = 0; i < 60 && view->currentPage() == 0; ++i)
        wheel(view, QPointF(100, 100), -120, Qt::NoModifier);
    QCOMPARE(p.pageField(), QStringLiteral("2"));
    // The page became current by reaching the viewport's middle.
    QVERIFY(view->pageRect(1).top() < view->viewport()->height() / 2.0);
}

void PreviewWindowTest::thousandsOfPagesDrawOnlyThoseInView()
{
    Preview p(codedReport(3000));
    QVERIFY(p.exposed);
    PagesView* view = p.view();
    QCOMPARE(child<QLabel>(&p.window, "PageCount")->text(), QStringLiteral("/ 3000"));
    auto* field = child<QLineEdit>(&p.window, "PageEdit");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2500"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(p.pageField(), QStringLiteral("2500"));
    // After jumping to page 2500, only page index 2499 and at most the page after it are in view.
    const auto [first, last] = view->pagesInView();
    QCOMPARE(first, 2499);
    QVERIFY2(last - first <= 1, qPrintable(QString::number(last)));
    QCOMPARE(pixelAt(view, onScreen(view, 2499, kRedBox.center())), QColor(Qt::red));
    // Whole pages at the smallest zoom: still only the few that fit.
    for (int i = 0; i < 10; ++i)
        p.action("actZoomOut")->trigger();
    const auto [small, smallLast] = view->pagesInView();
    QVERIFY(small <= 2499 && smallLast >= 2499 && smallLast - small < 6);
    QCOMPARE(pixelAt(view, onScreen(view, 2499, kRedBox.center())), QColor(Qt::red));
}

void PreviewWindowTest::printFromWindowUsesDialogsAndPageSetup()
{
    Preview p(codedReport(3));
    QVERIFY(p.exposed);
    // The path and range are copied into the answer, so the answer stays valid after this lambda
    // returns.
    auto printTo = [&](const QString& path, QPrinter::PrintRange range, bool accept = true) {
        p.answers.print = [=](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPrintRange(range);
            return accept;
        };
    };

    printTo(file("all.pdf"), QPrinter::AllPages);
    QTest::keyClick(&p.window, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(p.answers.prints, 1);
    // The three report pages, 0 to 2, appear on three A4 sheets in the same order.
    checkPrinted(readPdf(file("all.pdf")), p.window.report(), {0, 1, 2}, points(kA4));

    // The current page only: the one the field shows.
    p.action("actNext")->trigger();
    printTo(file("current.pdf"), QPrinter::CurrentPage);
    p.action("actPrint")->trigger();
    checkPrinted(readPdf(file("current.pdf")), p.window.report(), {1}, points(kA4));

    // Cancelled: nothing printed.
    printTo(file("cancelled.pdf"), QPrinter::AllPages, false);
    p.action("actPrint")->trigger();
    // The count includes the cancelled dialog, so the third call reached the dialog but printed
    // nothing.
    QCOMPARE(p.answers.prints, 3);
    QVERIFY(!QFile::exists(file("cancelled.pdf")));

    // Page setup chose US Letter across: the next print is on it, pages shrunk to fit.
    p.answers.pageSetup = [](QPrinter& printer) {
        return printer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()));
    };
    p.action("actPageSetup")->trigger();
    printTo(file("letter.pdf"), QPrinter::AllPages);
    p.action("actPrint")->trigger();
    // US Letter lying across is 792 x 612 pt; every page lands on that size of paper, not on A4.
    checkPrinted(readPdf(file("letter.pdf")), p.window.report(), {0, 1, 2}, QSizeF(792, 612));

    // Another report starts again on its own paper.
    p.window.setReport(codedReport(2, kA5Landscape));
    printTo(file("a5.pdf"), QPrinter::AllPages);
    p.action("actPrint")->trigger();
    // The page setup chosen for the last report does not carry over: the A5 report prints on A5
    // across.
    checkPrinted(readPdf(file("a5.pdf")), p.window.report(), {0, 1}, points(kA5Landscape));
}

void PreviewWindowTest::savedReportOpensWithTheSamePages()
{
    const PreparedReport original = engineReport(80);
    Preview p(original);
    QVERIFY(p.exposed);
    // A name without the suffix gets it.
    p.answers.files = {file("saved")};
    p.action("actSave")->trigger();
    QCOMPARE(p.answers.asked.size(), std::size_t(1));
    QCOMPARE(p.answers.asked[0].filter, QStringLiteral("Prepared report (*.nxr)"));
    // The name first offered is built from the report's title with the .nxr suffix.
    QVERIFY2(p.answers.asked[0].start.endsWith(QStringLiteral("/Moisture results.nxr")),
             qPrintable(p.answers.asked[0].start));
    QVERIFY(QFile::exists(file("saved.nxr")));

    p.window.setReport(codedReport(1));
    // A cancelled open keeps what is shown.
    p.action("actOpen")->trigger();
    // codedReport's fixed preparedAt makes a fresh codedReport(1) equal to the report shown.
    QVERIFY(p.window.report() == codedReport(1));
    p.answers.files = {file("saved.nxr")};
    p.action("actOpen")->trigger();
    QCOMPARE(p.answers.asked.back().filter, QStringLiteral("Prepared report (*.nxr)"));
    QVERIFY(p.window.report() == original);
    QCOMPARE(p.view()->pageCount(), int(original.pages.size()));
    QCOMPARE(child<QLabel>(&p.window, "PageCount")->text(),
             QStringLiteral("/ %1").arg(original.pages.size()));
    QCOMPARE(p.window.windowTitle(), QStringLiteral("Preview: Moisture results"));
    QVERIFY(!p.errorBox());
}

void PreviewWindowTest::unreadableFileShowsItsErrorAndKeepsTheReport()
{
    Preview p(codedReport(3));
    QVERIFY(p.exposed);
    p.action("actNext")->trigger();
    // The file begins like a saved report, but what follows does not make one, so reading it fails
    // after it has started.
    writeFile(file("broken.nxr"), "NXREPORT and then nothing that makes sense");

    p.answers.files = {file("broken.nxr")};
    p.action("actOpen")->trigger();
    QMessageBox* box = p.errorBox();
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("broken.nxr")), qPrintable(box->text()));
    box->accept();
    // The shown report and the current page (field "2") are the same as before the failed open.
    QVERIFY(p.window.report() == codedReport(3));
    QCOMPARE(p.pageField(), QStringLiteral("2"));
}

void PreviewWindowTest::exportOffersEveryFilter()
{
    Preview p(codedReport(3));
    QVERIFY(p.exposed);
    const auto& filters = nx::reports::exportFilters();
    QMenu* menu = child<QMenu>(&p.window, "ExportMenu");
    // The menu holds one action for each export filter, in the same order as exportFilters().
    QCOMPARE(menu->actions().size(), qsizetype(filters.size()));
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const nx::reports::ExportFilter& filter = filters[i];
        QAction* action = menu->actions()[qsizetype(i)];
        QCOMPARE(action->text(), filter.name);
        const QString base = file("export-") + filter.name;
        // Given without a suffix, so the file is found at base + '.' + suffix below.
        p.answers.files = {base};
        action->trigger();
        QCOMPARE(p.answers.asked.back().filter, filter.dialogFilter);
        QVERIFY2(QFileInfo(base + u'.' + filter.suffix).size() > 0, qPrintable(filter.name));
    }
    QVERIFY(!p.errorBox());
    // Of all the exports, only the PDF is read back and checked page by page.
    checkPrinted(readPdf(file("export-PDF.pdf")), p.window.report(), {0, 1, 2}, points(kA4));
}

void PreviewWindowTest::plainTextExportAsksItsOptionsFirst()
{
    Preview p(codedReport(2));
    QVERIFY(p.exposed);
    QAction* plain = nullptr;
    for (QAction* a : child<QMenu>(&p.window, "ExportMenu")->actions())
        if (a->text() == QLatin1String("Plain text"))
            plain = a;
    QVERIFY(plain);

    // Cancelled: nothing is written.
    p.answers.files = {file("cancelled")};
    // Refusing the options writes nothing, even though a file name is waiting in the queue.
    p.answers.textOptions = [](nx::reports::TextPageOptions&) { return false; };
    plain->trigger();
    QCOMPARE(p.answers.textOptionAsks, 1);
    QVERIFY(!QFile::exists(file("cancelled.txt")));

    // Empty lines kept: the gaps between the texts stay.
    p.answers.files = {file("spaced")};
    p.answers.textOptions = [](nx::reports::TextPageOptions& options) {
        options.emptyLines = true;
        return true;
    };
    plain->trigger();
    QFile spaced(file("spaced.txt"));
    QVERIFY(spaced.open(QIODevice::ReadOnly));
    // CRLF twice in a row means the output kept an empty line.
    QVERIFY(spaced.readAll().contains("\r\n\r\n"));
    // The choice stays for the next export.
    p.answers.textOptions = [](nx::reports::TextPageOptions& options) { return options.emptyLines; };
    p.answers.files = {file("again")};
    plain->trigger();
    QVERIFY(QFile::exists(file("again.txt")));
}

void PreviewWindowTest::quickExportRemembersFilterAndFile()
{
    Preview p(codedReport(2));
    QVERIFY(p.exposed);
    QAction* quick = p.action("actQuickExport");
    // Nothing written before: it asks, and cancelling writes nothing.
    quick->trigger();
    QCOMPARE(p.answers.asked.size(), std::size_t(1));
    QCOMPARE(p.answers.asked[0].filter, nx::reports::exportFilters().front().dialogFilter);

    p.answers.files = {file("quick.pdf")};
    quick->trigger();
    QCOMPARE(p.answers.asked.size(), std::size_t(2));
    QVERIFY(QFile::exists(file("quick.pdf")));
    // Then it writes there again without asking.
    QFile::remove(file("quick.pdf"));
    quick->trigger();
    QCOMPARE(p.answers.asked.size(), std::size_t(2));
    QVERIFY(QFile::exists(file("quick.pdf")));

    // A export through another filter makes that one the quick one.
    p.answers.files = {file("quick.jpg")};
    // An export through any other filter makes that filter and its file the new quick target.
    child<QAction>(&p.window, "actExportJPEG")->trigger();
    QFile::remove(file("quick.jpg"));
    quick->trigger();
    QCOMPARE(p.answers.asked.size(), std::size_t(3));
    QVERIFY(QFile::exists(file("quick.jpg")));
    // The tooltip names the file that a quick export will write.
    QVERIFY(quick->toolTip().contains(QStringLiteral("quick.jpg")));
}

void PreviewWindowTest::exportErrorShowsMessageAndChangesNothing()
{
    Preview p(codedReport(2));
    QVERIFY(p.exposed);
    p.answers.files = {file("good.pdf")};
    p.action("actQuickExport")->trigger();
    QVERIFY(QFile::exists(file("good.pdf")));

    // A folder that is not there: the writer's error is shown.
    const QString nowhere = file("no-such-folder/bad.jpg");
    p.answers.files = {nowhere};
    child<QAction>(&p.window, "actExportJPEG")->trigger();
    QMessageBox* box = p.errorBox();
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("bad")), qPrintable(box->text()));
    box->accept();
    // Quick export still writes the PDF where it did, without asking.
    QFile::remove(file("good.pdf"));
    // The count taken here shows that the quick export below asks no question.
    const std::size_t asked = p.answers.asked.size();
    p.action("actQuickExport")->trigger();
    // The failed JPEG export did not take over the quick target, which is still the PDF.
    QCOMPARE(p.answers.asked.size(), asked);
    QVERIFY(QFile::exists(file("good.pdf")));
    QVERIFY(p.window.report() == codedReport(2));
    QVERIFY(!p.errorBox());
}

void PreviewWindowTest::followsLanguageSwitch()
{
    Preview p(codedReport(2));
    QVERIFY(p.exposed);
    nx::lang::LanguageFile german;
    try {
        german = nx::lang::readLanguageFile(QStringLiteral(NX_TEST_PROGRAM_DIR "/2_de.lng"));
    } catch (const nx::Exception& e) {
        // QFAIL returns from the test, so a missing language file stops it here.
        QFAIL(e.what());
    }
    auto* box = child<QComboBox>(&p.window, "ZoomBox");
    // The index is taken while the text is still English; after the switch the entry can only be
    // found by its position.
    const int widthEntry = box->findText(QStringLiteral("Page width"));
    auto german_ = [&](const char* text) {
        return german.find(QStringLiteral("TPreviewForm"), QLatin1String(text));
    };

    nx::lang::LanguageTranslator translator;
    translator.setLanguage(german);
    // Installing the translator sends a LanguageChange event, and processEvents delivers it before
    // the checks.
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::processEvents();
    // The lookup must find a translation that differs from the English, or the checks below could
    // pass without any switch.
    QVERIFY(!german_("Print").isEmpty() && german_("Print") != QStringLiteral("Print"));
    QCOMPARE(p.action("actPrint")->text(), german_("Print"));
    QVERIFY(p.action("actPrint")->toolTip().startsWith(german_("Print")));
    QCOMPARE(box->itemText(widthEntry), german_("Page width"));
    QCOMPARE(p.window.windowTitle(), german_("Preview: %1").arg(QStringLiteral("Moisture results")));

    // Removing the translator brings back the English texts once its event has been handled.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::processEvents();
    QCOMPARE(p.action("actPrint")->text(), QStringLiteral("Print"));
    QCOMPARE(box->itemText(widthEntry), QStringLiteral("Page width"));
}

// QTEST_MAIN creates the application, runs every private slot in declaration order, and returns
// the number of failures.
QTEST_MAIN(PreviewWindowTest)

#include "preview_window_test.moc"
