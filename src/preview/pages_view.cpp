/*
 * Draws a prepared report's pages as one vertical column in a scroll area whose scroll bar values
 * are content pixels. setPages caches each page's running height sum in heightsBefore_, so pageTop
 * is kGap per page plus zoom times that sum and pageAt finds a page by binary search; those
 * heights change only through setPages. paintEvent draws just the pages pagesInView reports. Every
 * zoom change goes through applyZoom, which keeps an anchor point still and sets both scroll bars
 * under scrollingToPage_; the Width and WholePage fits recompute the zoom on each resize.
 */
#include "preview/pages_view.h"

#include "reports/page_painter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace nx::preview {

namespace {

const QColor kGround(0x9a, 0x9a, 0x9a);
const QColor kShadow(0x6e, 0x6e, 0x6e);
constexpr int kShadowOffset = 3;
constexpr double kLeastZoom = 0.05;
constexpr double kMostZoom = 8;
constexpr int kScrollStep = 40;
constexpr int kWheelStep = 120;  // one notch of a mouse wheel

// Fitted zooms land between steps; a step counts as reached within this.
constexpr double kSameZoom = 1e-6;

}  // namespace

const std::vector<double>& PagesView::zoomSteps()
{
    static const std::vector<double> steps = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
    return steps;
}

PagesView::PagesView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Always there, so that fitting the width does not make it come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(kScrollStep);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    viewport()->setAutoFillBackground(false);
    setPages(nullptr);
}

void PagesView::setPages(const std::vector<reports::PreparedPage>* pages)
{
    pages_ = pages;
    // heightsBefore_[i] is the height of all pages before i: pages 297 and 210 units tall give {0,
    // 297, 507}, so pageCount is its size less one, and zero with no pages.
    heightsBefore_.assign(1, 0);
    largest_ = QSizeF();
    for (const reports::PreparedPage& page : pages_ ? *pages_ : std::vector<reports::PreparedPage>()) {
        heightsBefore_.push_back(heightsBefore_.back() + page.size.height());
        largest_ = largest_.expandedTo(page.size);
    }
    zoom_ = 1;
    fit_ = Fit::Fixed;
    current_ = 0;
    updateScrollBars();
    horizontalScrollBar()->setValue(0);
    goToPage(0);
    viewport()->update();
    emit zoomChanged();
}

int PagesView::pageCount() const { return int(heightsBefore_.size()) - 1; }

double PagesView::pageTop(int page) const
{
    // Zoom 2, page 1 after a 297-unit page: 12 * 2 + 2 * 297 = 618. Page pageCount gives the
    // bottom of the last gap, which is the content height.
    return kGap * (page + 1) + zoom_ * heightsBefore_[std::size_t(page)];
}

double PagesView::contentWidth() const { return 2 * kGap + zoom_ * largest_.width(); }

double PagesView::contentHeight() const { return pageTop(pageCount()); }

int PagesView::pageAt(double contentY) const
{
    // The last page whose top is above y; the gap under a page belongs to it.
    int low = 0;
    // pageTop(low) <= y holds (or low is 0) and pageTop(high) > y (or high is pageCount), so the
    // result lies in 0..pageCount-1 and is 0 for a y above the first page.
    int high = pageCount();
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (pageTop(middle) <= contentY)
            low = middle;
        else
            high = middle;
    }
    return low;
}

QRectF PagesView::pageRect(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const QSizeF size = (*pages_)[std::size_t(page)].size;
    // Content narrower than the viewport is centred in it; wider content follows the horizontal
    // scroll bar.
    const double left = contentWidth() < viewport()->width() ? (viewport()->width() - contentWidth()) / 2
                                                             : -horizontalScrollBar()->value();
    // Whole pixels for the corner, so that text does not blur between them.
    const double x = std::floor(left + kGap + zoom_ * (largest_.width() - size.width()) / 2);
    const double y = std::floor(pageTop(page) - verticalScrollBar()->value());
    return QRectF(x, y, size.width() * zoom_, size.height() * zoom_);
}

std::pair<int, int> PagesView::pagesInView() const
{
    if (pageCount() == 0)
        return {0, -1};
    const double top = verticalScrollBar()->value();
    int first = pageAt(top);
    // Only the gap under that page may be in view.
    if (first + 1 < pageCount() &&
        pageTop(first) + zoom_ * (*pages_)[std::size_t(first)].size.height() <= top)
        ++first;
    return {first, pageAt(top + viewport()->height())};
}

void PagesView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), kGround);
    const auto [first, last] = pagesInView();
    for (int page = first; page <= last; ++page) {
        const QRectF rect = pageRect(page);
        if (!rect.intersects(event->rect()))
            continue;
        // The shadow goes first and the white page covers all of it but a kShadowOffset strip at
        // its right and bottom.
        painter.fillRect(rect.translated(kShadowOffset, kShadowOffset), kShadow);
        painter.fillRect(rect, Qt::white);
        painter.save();
        painter.setClipRect(rect);
        painter.translate(rect.topLeft());
        painter.scale(zoom_, zoom_);
        reports::paintPage(painter, (*pages_)[std::size_t(page)]);
        painter.restore();
    }
}

void PagesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (fit_ == Fit::Fixed) {
        updateScrollBars();
        updateCurrentPage();
    } else {
        applyZoom(fittedZoom(fit_), fit_, QRectF(viewport()->rect()).center());
        // The resize may move the current page off the top; going back to it keeps the whole page
        // in view.
        if (fit_ == Fit::WholePage)
            goToPage(current_);
    }
}

void PagesView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Fine-grained wheels and touch pads send parts of a notch; a step per whole notch.
    wheelZoomRest_ += event->angleDelta().y();
    // A touch pad sending 40 three times reaches 120 and takes one step; anything short of a notch
    // waits for the next event.
    for (; wheelZoomRest_ >= kWheelStep && canZoomIn(); wheelZoomRest_ -= kWheelStep)
        applyZoom(stepFrom(+1), Fit::Fixed, event->position());
    for (; wheelZoomRest_ <= -kWheelStep && canZoomOut(); wheelZoomRest_ += kWheelStep)
        applyZoom(stepFrom(-1), Fit::Fixed, event->position());
    if (std::abs(wheelZoomRest_) >= kWheelStep)
        wheelZoomRest_ = 0;  // at the last step: the rest would only pile up
    event->accept();
}

void PagesView::scrollContentsBy(int, int)
{
    viewport()->update();
    // Scrolls made by goToPage and applyZoom are left out: goToPage sets the page itself,
    // applyZoom updates once both bars are set.
    if (!scrollingToPage_)
        updateCurrentPage();
}

void PagesView::setZoom(double zoom)
{
    applyZoom(std::clamp(zoom, kLeastZoom, kMostZoom), Fit::Fixed, QRectF(viewport()->rect()).center());
}

double PagesView::stepFrom(int direction) const
{
    const std::vector<double>& steps = zoomSteps();
    if (direction > 0) {
        // The small margin keeps a fitted zoom a hair below a step from stepping to that same
        // step: 0.7499999 goes up to 1 and down to 0.5. At 4 there is no step above, so zoom_
        // comes back.
        const auto above = std::upper_bound(steps.begin(), steps.end(), zoom_ * (1 + kSameZoom));
        return above == steps.end() ? zoom_ : *above;
    }
    const auto notBelow = std::lower_bound(steps.begin(), steps.end(), zoom_ * (1 - kSameZoom));
    return notBelow == steps.begin() ? zoom_ : *std::prev(notBelow);
}

bool PagesView::canZoomIn() const { return stepFrom(+1) != zoom_; }

bool PagesView::canZoomOut() const { return stepFrom(-1) != zoom_; }

void PagesView::zoomIn() { setZoom(stepFrom(+1)); }

void PagesView::zoomOut() { setZoom(stepFrom(-1)); }

void PagesView::fitWidth()
{
    applyZoom(fittedZoom(Fit::Width), Fit::Width, QRectF(viewport()->rect()).center());
}

void PagesView::fitWholePage()
{
    applyZoom(fittedZoom(Fit::WholePage), Fit::WholePage, QRectF(viewport()->rect()).center());
    goToPage(current_);
}

double PagesView::fittedZoom(Fit fit) const
{
    if (largest_.isEmpty())
        return zoom_;
    // A viewport 824 pixels wide and a widest page of 800 units give (824 - 24) / 800 = 1.
    const double width = (viewport()->width() - 2.0 * kGap) / largest_.width();
    const double height = (viewport()->height() - 2.0 * kGap) / largest_.height();
    return std::clamp(fit == Fit::WholePage ? std::min(width, height) : width, kLeastZoom, kMostZoom);
}

void PagesView::applyZoom(double zoom, Fit fit, QPointF anchor)
{
    fit_ = fit;
    // With no pages there is nothing to anchor; an unchanged zoom only records the new fit, and
    // that is still signalled.
    if (pageCount() == 0 || zoom == zoom_) {
        zoom_ = zoom;
        emit zoomChanged();
        return;
    }
    // The report point under the anchor: a page and a place on it in report units.
    const double contentY = verticalScrollBar()->value() + anchor.y();
    const int page = pageAt(contentY);
    const double unitY = (contentY - pageTop(page)) / zoom_;
    const double unitX = (anchor.x() - pageRect(page).left()) / zoom_;
    const double widthBefore = (*pages_)[std::size_t(page)].size.width();

    zoom_ = zoom;
    // Ranges first: setValue clamps to the range, and the old one may be too small for the new
    // zoom.
    updateScrollBars();
    scrollingToPage_ = true;
    verticalScrollBar()->setValue(int(std::lround(pageTop(page) + unitY * zoom_ - anchor.y())));
    // The page's left edge in content pixels at the new zoom; when the content is narrower than
    // the view the horizontal range is 0 and the value clamps to it.
    const double leftAfter = kGap + zoom_ * (largest_.width() - widthBefore) / 2;
    horizontalScrollBar()->setValue(int(std::lround(leftAfter + unitX * zoom_ - anchor.x())));
    scrollingToPage_ = false;
    updateCurrentPage();
    viewport()->update();
    emit zoomChanged();
}

void PagesView::goToPage(int page)
{
    if (pageCount() == 0) {
        verticalScrollBar()->setValue(0);
        return;
    }
    page = std::clamp(page, 0, pageCount() - 1);
    scrollingToPage_ = true;
    // The gap above the page stays in view, so page 0 scrolls to 0; near the end the bar clamps to
    // its maximum, so current_ is set directly rather than read from the view's middle.
    verticalScrollBar()->setValue(int(std::lround(pageTop(page) - kGap)));
    scrollingToPage_ = false;
    if (page != current_) {
        current_ = page;
        emit currentPageChanged(current_);
    }
}

void PagesView::updateScrollBars()
{
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    // The maximum is the content less the view, never negative; rounding up lets the last partial
    // pixel be reached.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth())) - view.width()));
}

void PagesView::updateCurrentPage()
{
    // The page across the viewport's middle; pageAt has no answer for no pages, so 0 then.
    const int page = pageCount() == 0 ? 0 : pageAt(verticalScrollBar()->value() + viewport()->height() / 2.0);
    if (page != current_) {
        current_ = page;
        emit currentPageChanged(current_);
    }
}

}  // namespace nx::preview
