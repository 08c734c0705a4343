#pragma once

#include "app/grid_sort.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

namespace nx::store {
class TableView;
}

namespace nx::app {

// One grid column: the view's column it shows, its width and whether its cells are centred.
struct GridColumn {
    const char* field;
    int width;
    bool centred;
};

// Shows chosen columns of a store view, by name, in the grid's order. Rows are the
// view's own, fetched as the grid scrolls. A tick column shows its mark as a check box.
class GridColumnsModel final : public QAbstractProxyModel {
    Q_OBJECT
public:
    GridColumnsModel(store::TableView& source, std::vector<GridColumn> columns,
                     const std::function<bool(int tag)>& isCheckBoxColumn, QObject* parent = nullptr);

    // The column titles and what each title click does, shown over the title.
    void setTitles(const QStringList& titles, const QStringList& tips);
    QString field(int column) const;
    bool isTickColumn(int column) const;
    int width(int column) const;
    // The text column of the largest design width: the one that takes the room a wide
    // grid has to spare.
    int stretchColumn() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The view's query ran for the first time (or with other columns): which columns are
    // tick columns is known now.
    void tickColumnsChanged();

private:
    // Whether the tick columns changed.
    bool findColumns();

    store::TableView& view_;
    std::vector<GridColumn> columns_;
    std::function<bool(int tag)> isCheckBoxColumn_;
    std::vector<int> sourceColumns_;
    std::vector<bool> tick_;
    QStringList titles_;
    QStringList tips_;
};

// Paints a tick cell as a centred ticked box, an empty box, or nothing for a null mark,
// and every other cell as usual. It never edits; a click is the window's business. A text
// cut short by its cell shows whole as the cell's tooltip.
class TickDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Whether the cell's text shows whole in the cell.
    bool showsWhole(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

// Grid titles: the arrow points up for an ascending sort, the usual way round, and a
// title's width is measured with room for the arrow it may get.
class GridHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent);
    // Width the section needs to show its title whole, with room for a sort arrow.
    int titleWidth(int section, bool withArrow) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

// A read-only data grid: whole-row selection that stays visible without focus, rows
// and titles 23 pixels high, wrapped text, titles that act as buttons and show the
// arrow of the sort the window accepted. Columns have their design widths, or as much
// more as their titles need; the widest text column takes any room to spare. Space
// asks to tick or untick the current row.
class DataGrid final : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(const QString& name, QWidget* parent = nullptr);

    void setColumns(GridColumnsModel* model);
    GridColumnsModel* columns() const { return columns_; }
    GridHeader* header() const { return header_; }
    // Gives each column its design width, widened where its title needs it (after the
    // titles change: another language).
    void fitColumns();

    GridSortState& sortState() { return sort_; }
    // Puts the header's arrow back to the accepted sort (or none).
    void showSortArrow();
    // Selects the row (none for -1) without it counting as the user's choice.
    void standOn(int row);

signals:
    void titleClicked(int column);
    void currentRowChanged(int row);
    // Space on a row: its mark is to turn.
    void markKeyPressed(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillWidth();

    GridHeader* header_;
    GridColumnsModel* columns_ = nullptr;
    GridSortState sort_;
    // Width of the stretching column when the grid has no room to spare.
    int stretchBase_ = 0;
    bool fitting_ = false;
};

}  // namespace nx::app
