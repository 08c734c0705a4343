#pragma once

// The pages of a prepared report one under the other on a grey ground, at a zoom the
// user picks. Only the pages in view are drawn, so a report of thousands of pages scrolls
// as lightly as one of a few.

#include "reports/prepared.h"

#include <QAbstractScrollArea>

#include <vector>

namespace nx::preview {

class PagesView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Fixed: the zoom stays as set. The others recompute it whenever the view's size
    // changes: the widest page fills the width, or the largest page fits whole.
    enum class Fit { Fixed, Width, WholePage };

    // Room around and between the pages, in pixels.
    static constexpr int kGap = 12;
    // The zoom steps, one report unit per pixel being 1.
    static const std::vector<double>& zoomSteps();

    explicit PagesView(QWidget* parent = nullptr);

    // Shows these pages (the view keeps the pointer; null: none) from the first, at 100 %.
    void setPages(const std::vector<reports::PreparedPage>* pages);
    int pageCount() const;

    double zoom() const { return zoom_; }
    Fit fit() const { return fit_; }
    // A fixed zoom; the point in the middle of the view stays where it is.
    void setZoom(double zoom);
    // The next step up or down from the zoom now shown.
    void zoomIn();
    void zoomOut();
    bool canZoomIn() const;
    bool canZoomOut() const;
    void fitWidth();
    void fitWholePage();

    // The 0-based page the view is on: the one across the middle of the view, or the one
    // last gone to when the view cannot scroll it there (the last pages).
    int currentPage() const { return current_; }
    // Scrolls the page's top to the top of the view.
    void goToPage(int page);

    // Where a page is drawn, in the viewport's coordinates.
    QRectF pageRect(int page) const;
    // The first and last page the viewport shows (first > last: none).
    std::pair<int, int> pagesInView() const;

signals:
    void currentPageChanged(int page);
    // The zoom or the way it is fitted changed.
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Content coordinates: pixels from the top left of the whole column of pages.
    double pageTop(int page) const;
    double contentWidth() const;
    double contentHeight() const;
    int pageAt(double contentY) const;
    // Sets the zoom keeping the report point under `anchor` (viewport coordinates) there.
    void applyZoom(double zoom, Fit fit, QPointF anchor);
    double fittedZoom(Fit fit) const;
    // The zoom step next above (+1) or below (-1) the zoom; the zoom itself past the last.
    double stepFrom(int direction) const;
    void updateScrollBars();
    void updateCurrentPage();

    const std::vector<reports::PreparedPage>* pages_ = nullptr;
    std::vector<double> heightsBefore_;  // report units, one more than pages
    QSizeF largest_;                     // the widest and the tallest page's, in units
    double zoom_ = 1;
    Fit fit_ = Fit::Fixed;
    int current_ = 0;
    bool scrollingToPage_ = false;
    int wheelZoomRest_ = 0;  // angle delta not yet turned into a zoom step
};

}  // namespace nx::preview
