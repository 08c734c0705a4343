/*
 * Shows a store::TableView in a QTableView as a fixed list of named columns. GridColumnsModel is a
 * proxy that finds each GridColumn's field among the view's columns after every reset, passes the
 * view's row and reset signals on, and marks as tick columns those whose column tag the given
 * predicate accepts. TickDelegate draws tick cells as centred check boxes and shows a tooltip for
 * text that does not fit. GridHeader measures titles and turns the sort arrow round. DataGrid
 * sizes each column to its design or title width and lets the widest non-tick column fill the
 * remaining width.
 */
#include "app/data_grid.h"

#include "app/framed_dialog.h"
#include "store/views.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolTip>

#include <algorithm>

namespace nx::app {

GridColumnsModel::GridColumnsModel(store::TableView& source, std::vector<GridColumn> columns,
                                   const std::function<bool(int tag)>& isCheckBoxColumn, QObject* parent)
    : QAbstractProxyModel(parent), view_(source), columns_(std::move(columns)),
      isCheckBoxColumn_(isCheckBoxColumn)
{
    QAbstractProxyModel::setSourceModel(&view_);
    // Columns are looked up now as well as on every reset, so a view that has already run its
    // query is mapped at once. A field not found yet maps to -1.
    findColumns();
    // Resets are passed on around findColumns, so the column map changes while attached views know
    // the model is being reset. tickColumnsChanged comes after the end, so DataGrid refits against
    // the new state.
    connect(&view_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&view_, &QAbstractItemModel::modelReset, this, [this] {
        const bool ticksChanged = findColumns();
        endResetModel();
        if (ticksChanged)
            emit tickColumnsChanged();
    });
    // Rows map one to one, so inserted and removed ranges pass through unchanged, with an invalid
    // parent.
    connect(&view_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(&view_, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&view_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&view_, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // A change to any source cell is widened to every column of the changed rows, which covers
    // whatever proxy columns show those cells. With no columns nothing is sent, since the last
    // column would be -1.
    connect(&view_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (!columns_.empty())
                    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columnCount() - 1));
            });
}

// Returns whether the set of tick columns changed, so the caller refits widths only then. A field
// the view lacks gets source column -1; it is never a tick column and shows empty cells.
bool GridColumnsModel::findColumns()
{
    // The view knows its columns once its query has run, and again after each re-run.
    const std::vector<bool> before = tick_;
    sourceColumns_.clear();
    tick_.clear();
    for (const GridColumn& c : columns_) {
        const int sourceColumn = view_.column(QLatin1String(c.field));
        sourceColumns_.push_back(sourceColumn);
        // The predicate is asked only about columns the view has.
        tick_.push_back(sourceColumn >= 0 && isCheckBoxColumn_(view_.columnTag(sourceColumn)));
    }
    // For example, {false, true} before and {false, false} after returns true. A layout whose
    // source positions moved but whose ticks stayed the same returns false.
    return tick_ != before;
}

// Titles and tips are matched to columns by position; a missing entry shows as empty text in
// headerData.
void GridColumnsModel::setTitles(const QStringList& titles, const QStringList& tips)
{
    titles_ = titles;
    tips_ = tips;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Returns the non-tick column with the largest design width, taking the first on ties. It returns
// -1 when there are no columns or all of them are tick columns. For example, widths {20 tick, 80,
// 120, 120} give 2.
int GridColumnsModel::stretchColumn() const
{
    int widest = -1;
    for (int c = 0; c < columnCount(); ++c)
        if (!tick_[c] && (widest < 0 || columns_[c].width > columns_[widest].width))
            widest = c;
    return widest;
}

QString GridColumnsModel::field(int column) const
{
    return column >= 0 && column < columnCount() ? QLatin1String(columns_[column].field) : QString();
}

// column must be in range; unlike field() and isTickColumn(), there is no check here.
int GridColumnsModel::width(int column) const { return columns_[column].width; }

bool GridColumnsModel::isTickColumn(int column) const
{
    return column >= 0 && column < columnCount() && tick_[column];
}

QModelIndex GridColumnsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex GridColumnsModel::parent(const QModelIndex&) const { return {}; }

int GridColumnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : view_.rowCount();
}

int GridColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// A column whose field was not found maps to an invalid index, so its cells show nothing.
QModelIndex GridColumnsModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || sourceColumns_[proxyIndex.column()] < 0)
        return {};
    return view_.index(proxyIndex.row(), sourceColumns_[proxyIndex.column()]);
}

// Returns the first proxy column that shows this source column; a source column not shown gives an
// invalid index.
QModelIndex GridColumnsModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    for (std::size_t c = 0; c < sourceColumns_.size(); ++c)
        if (sourceColumns_[c] == sourceIndex.column())
            return index(sourceIndex.row(), static_cast<int>(c));
    return {};
}

// Tick columns give a check state but no text; other columns give text but never a check state, so
// the view draws no check box outside tick columns. Tick and centred columns are centred
// horizontally, and all cells are centred vertically.
QVariant GridColumnsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int c = index.column();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue<Qt::Alignment>(
            (columns_[c].centred || tick_[c] ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (tick_[c]) {
        if (role == Qt::CheckStateRole)
            return mapToSource(index).data(Qt::CheckStateRole);
        if (role == Qt::DisplayRole)
            return {};
    }
    if (role == Qt::CheckStateRole)
        return {};
    return mapToSource(index).data(role);
}

// Only the horizontal header has titles, tips and centring; DataGrid hides the vertical one.
QVariant GridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return section < titles_.size() ? titles_[section] : QString();
    if (role == Qt::ToolTipRole)
        return section < tips_.size() ? tips_[section] : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue<Qt::Alignment>(Qt::AlignCenter);
    return {};
}

// Cells can be selected but never edited, in line with the grid's NoEditTriggers.
Qt::ItemFlags GridColumnsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Cells outside tick columns are drawn by the base class. A tick cell draws its background and
// selection without text or the style's own indicator, then a check box centred in the cell. A
// cell with no check state gets only the background.
void TickDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const auto* columns = qobject_cast<const GridColumnsModel*>(index.model());
    if (!columns || !columns->isTickColumn(index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    cell.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);

    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return;
    QStyleOptionButton box;
    // Any state other than Checked, including partly checked, is drawn as off.
    box.state = QStyle::State_Enabled |
                (state.value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    const QSize indicator(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, option.widget),
                          style->pixelMetric(QStyle::PM_IndicatorHeight, &box, option.widget));
    box.rect = QRect(QPoint(option.rect.x() + (option.rect.width() - indicator.width()) / 2,
                            option.rect.y() + (option.rect.height() - indicator.height()) / 2),
                     indicator);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
}

// Tells whether the cell's text fits the rectangle the style gives it; empty text always fits. The
// text is measured with word wrap when the view wraps, against the room's width and an unbounded
// height, and must fit both ways.
bool TickDelegate::showsWhole(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.text.isEmpty())
        return true;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The room the style leaves the text, less the margin it draws the text within.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room =
        style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(margin, 0, -margin, 0);
    const int wrap = cell.features & QStyleOptionViewItem::WrapText ? int(Qt::TextWordWrap) : 0;
    // The height of 100000 leaves the height open, so boundingRect reports how tall the wrapped
    // text needs to be.
    const QRect needed = cell.fontMetrics.boundingRect(QRect(room.topLeft(), QSize(room.width(), 100000)),
                                                       wrap | int(cell.displayAlignment), cell.text);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// A tooltip with the whole text shows only over a cell whose text is cut off, and the event is
// then taken. Other events and fitting cells go to the base class, which shows the model's
// ToolTipRole, if any.
bool TickDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && !showsWhole(option, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                           view->visualRect(index));
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// Gives the width the style needs for a section's title, with room for a sort arrow when withArrow
// is set, so sortable columns are never narrower than their title and arrow.
int GridHeader::titleWidth(int section, bool withArrow) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = section;
    option.text = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
    option.sortIndicator = withArrow ? QStyleOptionHeader::SortUp : QStyleOptionHeader::None;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this).width();
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // Qt passes SortDown for an ascending sort, and the style draws SortDown as ▼: turned
    // round, an ascending sort shows the usual ▲.
    if (option->sortIndicator == QStyleOptionHeader::SortDown)
        option->sortIndicator = QStyleOptionHeader::SortUp;
    else if (option->sortIndicator == QStyleOptionHeader::SortUp)
        option->sortIndicator = QStyleOptionHeader::SortDown;
}

DataGrid::DataGrid(const QString& name, QWidget* parent) : QTableView(parent), header_(new GridHeader(this))
{
    setHorizontalHeader(header_);
    setObjectName(name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(true);
    setShowGrid(true);
    setFont(tahomaFont(16));
    // The selected row stays visible when the grid loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at 23 pixels, the same as the header's height.
    verticalHeader()->setDefaultSectionSize(23);
    horizontalHeader()->setFixedHeight(23);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    // The tick columns are narrower than the style's own smallest section.
    horizontalHeader()->setMinimumSectionSize(16);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    // Resizes made by fitColumns and fillWidth are ignored through fitting_. A resize by the user
    // makes the stretching column take up the rest of the width.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (fitting_ || !columns_)
            return;
        // The user's width: the stretching column keeps it as its own when room is short.
        if (section == columns_->stretchColumn())
            stretchBase_ = size;
        fillWidth();
    });
}

void DataGrid::setColumns(GridColumnsModel* model)
{
    columns_ = model;
    // The delegate and the selection connection come after setModel, because setModel gives the
    // view a new selection model. Columns are fitted now and again whenever the set of tick
    // columns changes, and the sort arrow is shown again after each reset.
    setModel(model);
    setItemDelegate(new TickDelegate(this));
    fitColumns();
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // -1 when no row is current.
                emit currentRowChanged(current.isValid() ? current.row() : -1);
            });
    connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::showSortArrow);
    connect(model, &GridColumnsModel::tickColumnsChanged, this, &DataGrid::fitColumns);
    showSortArrow();
}

// Each column gets the larger of its design width and its title width, with room for an arrow on
// every non-tick column; fitting_ keeps these changes from counting as the user's. The stretching
// column's fitted width becomes its smallest width, and then it is widened to fill the viewport.
void DataGrid::fitColumns()
{
    if (!columns_)
        return;
    {
        const QScopedValueRollback guard(fitting_, true);
        for (int c = 0; c < columns_->columnCount(); ++c) {
            const bool sortable = !columns_->isTickColumn(c);
            setColumnWidth(c, std::max(columns_->width(c), header_->titleWidth(c, sortable)));
        }
    }
    const int stretch = columns_->stretchColumn();
    // With no stretching column the base is 0, and fillWidth does nothing.
    stretchBase_ = stretch >= 0 ? columnWidth(stretch) : 0;
    fillWidth();
}

// Gives the stretching column what the viewport leaves after the other columns, but never less
// than stretchBase_, so a narrow grid scrolls instead of squeezing it. For example, with a
// viewport of 600, other columns totalling 350 and a base of 180, it becomes 250; with the others
// at 500 it stays 180.
void DataGrid::fillWidth()
{
    const int stretch = columns_ ? columns_->stretchColumn() : -1;
    if (stretch < 0)
        return;
    int others = 0;
    for (int c = 0; c < columns_->columnCount(); ++c)
        if (c != stretch)
            others += columnWidth(c);
    // The guard covers this resize, so sectionResized does not call fillWidth again from inside
    // it.
    const QScopedValueRollback guard(fitting_, true);
    setColumnWidth(stretch, std::max(stretchBase_, viewport()->width() - others));
}

// The width is refilled after the base class has resized the viewport, so the new viewport width
// is used.
void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fillWidth();
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    // Space with no modifier is taken by the grid and reported with the current row instead of
    // going to the view. With no current row it is still taken, and nothing is sent.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid())
            emit markKeyPressed(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::showSortArrow()
{
    QHeaderView* header = horizontalHeader();
    // Header signals are blocked so that setting the indicator does not send sortIndicatorChanged.
    // The arrow is hidden whenever sort_ has none.
    const QSignalBlocker block(header);
    header->setSortIndicatorShown(sort_.hasArrow());
    if (sort_.hasArrow())
        header->setSortIndicator(sort_.column(),
                                 sort_.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DataGrid::standOn(int row)
{
    // A negative or too-large row, or no model, clears the selection and the current index
    // instead.
    if (row < 0 || !columns_ || row >= columns_->rowCount()) {
        selectionModel()->clear();
        viewport()->update();
        return;
    }
    const QModelIndex cell = columns_->index(row, 0);
    // When the row changes, this sends currentRowChanged, which the grid passes on as its own
    // signal.
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

}  // namespace nx::app
