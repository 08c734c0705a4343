/*
 * TableView shows one table, filtered by one parameter, as a Qt table model that reads its rows
 * lazily from a forward-only cursor, kFetchStep rows at a time. reload() of ObjectsModel or
 * ResultsModel calls run(), which opens the cursor, takes the column names and finds the key and
 * mark columns. canFetchMore and fetchMore, or fetchAll, then read further rows until the cursor
 * ends. Edits write inside database_.inTransaction, change the cached rows only after the
 * transaction returns, and then announce the change through the notifier. Every delete first
 * copies the doomed records into USUNIETE through rememberDeletion. deletedKeys_ keeps deleted
 * rows from coming back in later batches of the still-open cursor.
 */
#include "store/views.h"

#include "base/exception.h"
#include "store/database.h"
#include "store/sql_util.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>

#include <algorithm>

namespace nx::store {

namespace {

// Returns the exception rather than throwing it, so callers write "throw error(...)".
Exception error(const QString& text) { return Exception(text); }

// Deleted results are remembered by their object's key and their own, so that the next
// download, which reads the whole meter again, does not store them again (P_WYNIKI_UI
// looks them up); the condition that follows picks the results.
const QString kRememberResults =
    QStringLiteral("insert into USUNIETE (IDDEV, IDO_INDEV, REZI1, NAZWA_DEV, DATACZAS, DANE3) "
                   "select o.IDDEV, o.IDO_INDEV, o.REZI1, o.NAZWA_DEV, w.DATACZAS, w.DANE3 "
                   "from WYNIKI w join OBIEKTY o on o.IDOB = w.IDOB "
                   "where w.DATACZAS is not null and w.DANE3 is not null and ");

void remember(const QSqlDatabase& db, const QString& sql, int key)
{
    // The statement is prepared anew on each call and takes exactly one positional key.
    QSqlQuery query = writeQuery(db, sql, "Remembering the deleted records");
    query.addBindValue(key);
    execute(query, "Remembering the deleted records");
}

}  // namespace

TableView::TableView(Database& database, QString table, QString keyColumn, QString markColumn,
                     QString selectSql, QObject* parent)
    : QAbstractTableModel(parent), database_(database), table_(std::move(table)),
      keyColumn_(std::move(keyColumn)), markColumn_(std::move(markColumn)), selectSql_(std::move(selectSql))
{
}

TableView::~TableView() = default;

// The model is a flat table: no index has children.
int TableView::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TableView::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TableView::data(const QModelIndex& index, int role) const
{
    // An index outside the cached rows or columns gives an empty variant for every role.
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    const QVariant& value = rows_[index.row()][index.column()];
    const bool isMark = index.column() == markIndex_;
    switch (role) {
    case Qt::EditRole:
        return value;
    case Qt::CheckStateRole:
        // Only the mark column has a check state, and a NULL mark has none at all.
        if (!isMark || !value.isValid())
            return {};
        // Any nonzero mark is checked, so a mark of 2 shows as checked.
        return value.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::DisplayRole: {
        // The mark column shows only its check box and no text. A NULL cell shows nothing.
        if (isMark || !value.isValid())
            return {};
        const QString& name = columns_[index.column()];
        // The unit is chosen by column name, so DANE1 and DANE2 get it in whichever table they
        // appear.
        if (name == QLatin1String("DANE1"))
            return formatValue(value.toDouble(), Unit::Percent);
        if (name == QLatin1String("DANE2"))
            return formatValue(value.toDouble(), Unit::Celsius);
        if (value.typeId() == QMetaType::QDateTime)
            return formatTimestamp(value.toDateTime());
        return value;
    }
    default:
        return {};
    }
}

QVariant TableView::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TableView::canFetchMore(const QModelIndex& parent) const
{
    // More rows can come only while the cursor is open. fetchStep drops the cursor at the end of
    // the rows, and fetchMore drops it on an error.
    return !parent.isValid() && cursor_ != nullptr;
}

void TableView::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !cursor_)
        return;
    const int first = int(rows_.size());
    try {
        fetchStep(kFetchStep);
    } catch (const Exception& e) {
        // After a read error the cursor is dropped, so canFetchMore turns false and fetchAll
        // stops. The rows read before the error are still announced below.
        cursor_.reset();
        emit fetchFailed(e.message());
    }
    const int last = int(rows_.size()) - 1;
    if (last >= first) {
        // The rows are already in place; announce them in one step.
        QList<QList<QVariant>> added(rows_.begin() + first, rows_.end());
        rows_.resize(first);
        beginInsertRows({}, first, last);
        rows_.append(added);
        endInsertRows();
    }
}

int TableView::column(const QString& name) const { return int(columns_.indexOf(name)); }

// markIndex_ is -1 before run() has found the mark column, and the column >= 0 test keeps column
// -1 from getting the tag.
int TableView::columnTag(int column) const { return column == markIndex_ && column >= 0 ? kCheckBoxTag : 0; }

QVariant TableView::value(int row, const QString& column) const
{
    // An unknown column name gives index -1 and an empty variant.
    const int index = this->column(column);
    if (row < 0 || row >= rows_.size() || index < 0)
        return {};
    return rows_[row][index];
}

int TableView::key(int row) const
{
    if (row < 0 || row >= rows_.size())
        throw error(QStringLiteral("There is no row %1 in %2.").arg(row).arg(table_));
    // keyIndex_ is valid only after run() has succeeded, which throws when the key column is
    // missing.
    return rows_[row][keyIndex_].toInt();
}

void TableView::fetchAll()
{
    // The loop always ends, because the cursor is dropped both at the end of the rows and on a
    // failed read.
    while (canFetchMore({}))
        fetchMore({});
}

void TableView::clear()
{
    beginResetModel();
    // close() runs inside the reset so views never see the rows vanish without notice.
    close();
    endResetModel();
}

void TableView::close()
{
    cursor_.reset();
    rows_.clear();
    // The deleted keys matter only to the cursor being closed here, so they go with it.
    deletedKeys_.clear();
}

void TableView::run(int parameter, const QString& sortClause)
{
    QSqlDatabase db = database_.connection();
    // Unsorted, the same rows in IDOB order: the engine walks an index that leads with IDOB,
    // so the first rows are there at once however many the view holds, where the bare
    // filter would have it collect every matching row's place first.
    QString sql = selectSql_ + QStringLiteral(" order by IDOB");
    if (!sortClause.isEmpty()) {
        static const QRegularExpression clauseShape(
            QStringLiteral("^([A-Za-z_][A-Za-z0-9_$]*) (asc|desc) $"));
        const QRegularExpressionMatch match = clauseShape.match(sortClause);
        if (!match.hasMatch() || !db.record(table_).contains(match.captured(1)))
            throw error(
                QStringLiteral("\"%1\" is not a sort order of %2: a column name followed by \" asc \" "
                               "or \" desc \" is expected.")
                    .arg(sortClause, table_));
        // A sort clause replaces the IDOB order rather than adding to it.
        sql = selectSql_ + QStringLiteral(" order by ") + sortClause;
    }

    beginResetModel();
    try {
        close();
        sqlText_ = sql;
        auto cursor = std::make_unique<QSqlQuery>(readQuery(db, sql, "Opening the view"));
        // selectSql_ has one named placeholder, :IDdev or :IDobj, and it is bound by position.
        cursor->addBindValue(parameter);
        execute(*cursor, "Opening the view");
        // The column names come from the executed cursor, so they follow whatever select *
        // returns.
        const QSqlRecord record = cursor->record();
        columns_.clear();
        for (int i = 0; i < record.count(); ++i)
            columns_.append(record.fieldName(i));
        keyIndex_ = int(columns_.indexOf(keyColumn_));
        markIndex_ = int(columns_.indexOf(markColumn_));
        if (keyIndex_ < 0 || markIndex_ < 0)
            throw error(QStringLiteral("The table %1 lacks the column %2 or %3.")
                            .arg(table_, keyColumn_, markColumn_));
        // The cursor is stored only after both columns are found, so fetchStep never runs with a
        // key or mark index of -1.
        cursor_ = std::move(cursor);
        fetchStep(kFetchStep);
    } catch (...) {
        close();
        endResetModel();
        throw;
    }
    endResetModel();
}

void TableView::fetchStep(int count)
{
    for (int fetched = 0; fetched < count; ++fetched) {
        // When next() returns false because of an error, checkFetched throws before the reset. The
        // caller's handler, in fetchMore or run, then drops the cursor.
        if (!cursor_->next()) {
            checkFetched(*cursor_, "Reading the view");
            // The whole result is read; finishing ends the cursor's own transaction.
            cursor_.reset();
            return;
        }
        QList<QVariant> row;
        row.reserve(columns_.size());
        for (int i = 0; i < columns_.size(); ++i) {
            const QVariant value = cursor_->value(i);
            // A NULL becomes an invalid QVariant, which data() treats as an empty cell.
            row.append(value.isNull() ? QVariant() : value);
        }
        // The cursor reads the table as it was when the view opened.
        if (deletedKeys_.remove(row[keyIndex_].toInt())) {
            --fetched;
            continue;
        }
        rows_.append(std::move(row));
    }
}

void TableView::setStoredValue(int row, int column, const QVariant& value)
{
    // The row and column are not checked here, so callers pass ones that exist.
    rows_[row][column] = value;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

void TableView::removeCachedRows(const QSet<int>& keys)
{
    // Keys are kept only while the cursor is open, because only then can the deleted rows still
    // arrive from it.
    if (cursor_)
        deletedKeys_.unite(keys);
    // Remove runs of neighbouring rows from the back, so earlier row numbers stay valid.
    int row = int(rows_.size()) - 1;
    while (row >= 0) {
        if (!keys.contains(rows_[row][keyIndex_].toInt())) {
            --row;
            continue;
        }
        const int last = row;
        // The loop extends the run backwards over neighbouring deleted rows. For example, if rows
        // 3, 4 and 5 all hold deleted keys, one removal covers rows 3 to 5.
        while (row > 0 && keys.contains(rows_[row - 1][keyIndex_].toInt()))
            --row;
        beginRemoveRows({}, row, last);
        rows_.remove(row, last - row + 1);
        endRemoveRows();
        // The next row to look at is the one just before the run that was removed.
        --row;
    }
}

void TableView::toggleMark(int row)
{
    if (row < 0 || row >= rows_.size())
        throw error(QStringLiteral("There is no row to mark."));
    const QVariant old = rows_[row][markIndex_];
    // A set mark of any value clears; 1 - value would leave a mark of 2 set.
    const int marked = old.isValid() && old.toInt() != 0 ? 0 : 1;
    const int rowKey = key(row);
    const QString sql =
        QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(table_, markColumn_, keyColumn_);
    database_.inTransaction("Marking a row", [&] {
        QSqlQuery query = writeQuery(database_.connection(), sql, "Marking a row");
        query.addBindValue(marked);
        query.addBindValue(rowKey);
        execute(query, "Marking a row");
        // If no row matched, another program deleted it. The throw leaves the cached mark
        // unchanged, because the mark is updated only after the transaction returns.
        if (query.numRowsAffected() != 1)
            throw error(QStringLiteral("The row %1 = %2 is no longer in %3.")
                            .arg(keyColumn_)
                            .arg(rowKey)
                            .arg(table_));
    });
    // The cached mark is updated only once the transaction has returned without an error.
    setStoredValue(row, markIndex_, marked);
    database_.notifier().announceMarks(database_.currentDevice());
}

void TableView::deleteRow(int row)
{
    if (row < 0 || row >= rows_.size())
        throw error(QStringLiteral("There is no row to delete."));
    const int rowKey = key(row);
    const QString sql = QStringLiteral("delete from %1 where %2 = ?").arg(table_, keyColumn_);
    // A row another program deleted meanwhile is gone as wanted: remembered by that one.
    database_.inTransaction("Deleting a row", [&] {
        // The records are remembered before the delete, because the insert selects from the rows
        // that the delete removes.
        rememberDeletion(rowKey);
        QSqlQuery query = writeQuery(database_.connection(), sql, "Deleting a row");
        query.addBindValue(rowKey);
        execute(query, "Deleting a row");
    });
    // This also adds the key to deletedKeys_ while the cursor is open, so the row cannot come back
    // in a later batch.
    removeCachedRows({rowKey});
    database_.notifier().announceDeviceData(database_.currentDevice());
}

ObjectsModel::ObjectsModel(Database& database, QObject* parent)
    : TableView(database, QStringLiteral("OBIEKTY"), QStringLiteral("IDOB"), QStringLiteral("REZI2"),
                QStringLiteral(" select * from OBIEKTY where IDDEV = :IDdev"), parent)
{
}

void ObjectsModel::rememberDeletion(int idob)
{
    const QSqlDatabase db = database_.connection();
    // The object's results are remembered first, each with its time and record number.
    remember(db, kRememberResults + QStringLiteral("w.IDOB = ?"), idob);
    // The object itself, for one that has no results.
    remember(db,
             QStringLiteral("insert into USUNIETE (IDDEV, IDO_INDEV, REZI1, NAZWA_DEV) "
                            "select IDDEV, IDO_INDEV, REZI1, NAZWA_DEV from OBIEKTY where IDOB = ?"),
             idob);
}

void ObjectsModel::reload(int iddev, const QString& sortClause)
{
    run(iddev, sortClause);
    // device_ changes only when run() succeeds, because run() throws otherwise.
    device_ = iddev;
}

namespace {

struct NameColumn {
    ObjectsModel::Name name;
    const char* column;
    int maxLength;
};

// Each name that rename() accepts maps to its column and the longest text that column stores.
constexpr NameColumn kNameColumns[] = {
    {ObjectsModel::Name::SampleName, "OPIS", kOpisLength},
    {ObjectsModel::Name::MyName, "NAZWA_LONG", kNazwaLongLength},
};

}  // namespace

void ObjectsModel::rename(int row, Name which, const QString& text)
{
    if (row < 0 || row >= rowCount())
        throw error(QStringLiteral("There is no object to rename."));
    // which must appear in kNameColumns, because the search result is dereferenced without a
    // check.
    const auto& target = *std::find_if(std::begin(kNameColumns), std::end(kNameColumns),
                                       [which](const NameColumn& c) { return c.name == which; });
    // The column counts characters, not UTF-16 units.
    if (text.toUcs4().size() > target.maxLength)
        throw error(
            QStringLiteral("The name is too long: at most %1 characters are stored.").arg(target.maxLength));
    const int rowKey = key(row);
    const QString columnName = QString::fromLatin1(target.column);
    const QString sql = QStringLiteral("update OBIEKTY set %1 = ? where IDOB = ?").arg(columnName);
    database_.inTransaction("Renaming an object", [&] {
        QSqlQuery query = writeQuery(database_.connection(), sql, "Renaming an object");
        query.addBindValue(textValue(text));
        query.addBindValue(rowKey);
        execute(query, "Renaming an object");
        if (query.numRowsAffected() != 1)
            throw error(QStringLiteral("The object IDOB = %1 is no longer in the database.").arg(rowKey));
    });
    // The column is looked up by name among the columns of the last run().
    setStoredValue(row, column(columnName), textValue(text));
    // device_ is the device of the last reload().
    database_.notifier().announceNames(device_);
}

ResultsModel::ResultsModel(Database& database, QObject* parent)
    : TableView(database, QStringLiteral("WYNIKI"), QStringLiteral("IDWYN"), QStringLiteral("REZI1"),
                QStringLiteral("select * from WYNIKI where IDOB = :IDobj"), parent)
{
}

void ResultsModel::rememberDeletion(int idwyn)
{
    remember(database_.connection(), kRememberResults + QStringLiteral("w.IDWYN = ?"), idwyn);
}

void ResultsModel::reload(int idob, const QString& sortClause)
{
    run(idob, sortClause);
    // object_ is the object that deleteMarked() later works on.
    object_ = idob;
}

int ResultsModel::deleteMarked()
{
    QSet<int> keys;
    database_.inTransaction("Deleting the marked results", [&] {
        // Each run of the body starts with an empty set, so it keeps no keys from an earlier run.
        keys.clear();
        // Both statements see the same snapshot, so the keys are exactly the rows deleted.
        QSqlQuery marked =
            writeQuery(database_.connection(), "select IDWYN from WYNIKI where IDOB = ? and REZI1 >= 1",
                       "Deleting the marked results");
        marked.addBindValue(object_);
        execute(marked, "Deleting the marked results");
        while (marked.next())
            keys.insert(marked.value(0).toInt());
        checkFetched(marked, "Deleting the marked results");
        // finish() releases the select before the insert and delete run on the same connection.
        marked.finish();
        // The marked results are remembered before the delete removes them.
        remember(database_.connection(), kRememberResults + QStringLiteral("w.IDOB = ? and w.REZI1 >= 1"),
                 object_);
        QSqlQuery remove =
            writeQuery(database_.connection(), "delete from WYNIKI where IDOB = ? and REZI1 >= 1",
                       "Deleting the marked results");
        remove.addBindValue(object_);
        execute(remove, "Deleting the marked results");
    });
    // Cached rows go only after the transaction has returned, and then only the keys read inside
    // it.
    removeCachedRows(keys);
    // An empty set means nothing was deleted, so there is nothing to announce.
    if (!keys.isEmpty())
        database_.notifier().announceDeviceData(database_.currentDevice());
    // The returned count is the number of keys read, which is the number of results deleted.
    return int(keys.size());
}

}  // namespace nx::store
