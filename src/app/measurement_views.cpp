/*
 * Keeps an objects view and a results view of the database in step with the chosen device, the
 * current row of each and the sort clause last used for each. Reloading objects picks the first
 * row and then reloads results for that object, so results follow the current object. Most changes
 * made here run inside ownChange, which raises changing_ so that the database's own change notices
 * do not cause a second reload. Changes announced elsewhere reload the objects for the current
 * device. While a view reloads or deletes, adjusting_ is raised so that row calls from the views
 * are ignored and the row fields are set afterwards.
 */
#include "app/measurement_views.h"

#include "base/exception.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace nx::app {

MeasurementViews::MeasurementViews(store::Database& database, QObject* parent)
    : QObject(parent), database_(database)
{
    store::DataNotifier& notifier = database_.notifier();
    connect(&notifier, &store::DataNotifier::deviceDataChanged, this, &MeasurementViews::changedElsewhere);
    connect(&notifier, &store::DataNotifier::namesChanged, this, &MeasurementViews::changedElsewhere);
    connect(&notifier, &store::DataNotifier::marksChanged, this, &MeasurementViews::changedElsewhere);
}

void MeasurementViews::changedElsewhere(int iddev)
{
    // Set by ownChange: the caller already reloads what it changed, so the notice caused by its
    // own change is dropped.
    if (changing_)
        return;
    if (iddev == store::DataNotifier::kEveryDevice || iddev == database_.currentDevice())
        ReloadObjects(QString());
}

// The guard puts changing_ back to its earlier value on return or on an exception, so nested calls
// keep it raised until the outermost one ends.
template <typename Change> void MeasurementViews::ownChange(Change&& change)
{
    const QScopedValueRollback guard(changing_, true);
    change();
}

void MeasurementViews::ReloadObjects(const QString& clause)
{
    // An empty clause keeps the last sort; the clause used is stored after the reload for the next
    // call.
    const QString used = clause.isEmpty() ? lastSort_.objects : clause;
    {
        const QScopedValueRollback guard(adjusting_, true);
        objects().reload(database_.currentDevice(), used);
    }
    lastSort_.objects = used;
    // The first row becomes current, or -1 when the view is empty, which currentObjectId turns
    // into 0.
    objectRow_ = objects().rowCount() > 0 ? 0 : -1;
    emit objectsReset();
    // Results depend on the current object, so they are reloaded only after it is chosen.
    ReloadResults(QString());
}

void MeasurementViews::ReloadResults(const QString& clause)
{
    const QString used = clause.isEmpty() ? lastSort_.results : clause;
    {
        const QScopedValueRollback guard(adjusting_, true);
        results().reload(currentObjectId(), used);
    }
    lastSort_.results = used;
    resultRow_ = results().rowCount() > 0 ? 0 : -1;
    emit resultsReset();
}

namespace {

// The row of the view with this key, fetching further as far as needed; -1 when it is gone.
int rowWithKey(store::TableView& view, int key)
{
    // Rows are scanned one by one. At the loaded end one more batch is fetched, and the search
    // ends with -1 when nothing more can be fetched or a fetch adds no row.
    for (int row = 0;; ++row) {
        if (row == view.rowCount()) {
            if (!view.canFetchMore({}))
                return -1;
            view.fetchMore({});
            if (row == view.rowCount())
                return -1;
        }
        if (view.key(row) == key)
            return row;
    }
}

}  // namespace

void MeasurementViews::refresh()
{
    // The current object and result are remembered by key, not row, because the reload below can
    // reorder or drop rows; 0 stands for none.
    const int object = currentObjectId();
    const int result = resultRow_ >= 0 ? results().key(resultRow_) : 0;
    // Run as an own change so that changedElsewhere does not reload onto the first row; the views
    // are reloaded below instead, keeping the selection.
    ownChange([&] {
        database_.reconnectIfLost();
        database_.notifier().announceDeviceData(store::DataNotifier::kEveryDevice);
    });
    {
        const QScopedValueRollback guard(adjusting_, true);
        objects().reload(database_.currentDevice(), lastSort_.objects);
    }
    const int objectRow = object != 0 ? rowWithKey(objects(), object) : -1;
    // A key no longer found falls back to the first row, or to -1 when the view is empty.
    objectRow_ = objectRow >= 0 ? objectRow : objects().rowCount() > 0 ? 0 : -1;
    emit objectsReset();
    {
        const QScopedValueRollback guard(adjusting_, true);
        results().reload(currentObjectId(), lastSort_.results);
    }
    const int resultRow = result != 0 ? rowWithKey(results(), result) : -1;
    resultRow_ = resultRow >= 0 ? resultRow : results().rowCount() > 0 ? 0 : -1;
    emit resultsReset();
}

void MeasurementViews::setCurrentObjectRow(int row)
{
    // Ignored while a view reloads, for rows out of range, and for the row already current, which
    // would reload the results for nothing.
    if (adjusting_ || row < 0 || row >= objects().rowCount() || row == objectRow_)
        return;
    objectRow_ = row;
    ReloadResults(QString());
}

void MeasurementViews::setCurrentResultRow(int row)
{
    if (!adjusting_ && row >= 0 && row < results().rowCount())
        resultRow_ = row;
}

int MeasurementViews::currentObjectId() const
{
    return objectRow_ >= 0 ? database_.objects().key(objectRow_) : 0;
}

void MeasurementViews::selectTab(int tabIndex)
{
    // Tab indexes count from 0 and device numbers from 1.
    database_.selectDevice(tabIndex + 1);
    ReloadObjects(QString());
}

bool MeasurementViews::hasMarkedObjects() { return database_.hasMarkedObjects(database_.currentDevice()); }

bool MeasurementViews::hasMarkedResults() { return database_.hasMarkedResults(results().object()); }

void MeasurementViews::toggleObjectMark(int row)
{
    if (row < 0 || row >= objects().rowCount())
        return;
    ownChange([&] { objects().toggleMark(row); });
}

void MeasurementViews::toggleResultMark(int row)
{
    if (row < 0 || row >= results().rowCount())
        return;
    ownChange([&] { results().toggleMark(row); });
}

void MeasurementViews::markAllObjects(bool& flag)
{
    ownChange([&] { database_.selectObjects(database_.currentDevice(), flag ? 1 : 0); });
    ReloadObjects(QString());
    // The caller's flag is flipped so that the next call does the opposite, marking and then
    // unmarking.
    flag = !flag;
}

void MeasurementViews::markAllResults(bool& flag)
{
    const int idob = resultRow_ >= 0 ? results().value(resultRow_, QStringLiteral("IDOB")).toInt() : 0;
    ownChange([&] { database_.selectWyniki(idob, flag ? 1 : 0); });
    ReloadResults(QString());
    flag = !flag;
}

void MeasurementViews::markByDate(QDate from, QDate to)
{
    ownChange([&] { database_.selectDates(from, to.addDays(1)); });
    ReloadObjects(QString());
}

void MeasurementViews::renameCurrentObject(store::ObjectsModel::Name which, const QString& text)
{
    // Throws rather than acting when no object is current.
    if (objectRow_ < 0)
        throw nx::Exception("There is no object to rename.");
    ownChange([&] { objects().rename(objectRow_, which, text); });
}

void MeasurementViews::deleteMarkedResults()
{
    {
        const QScopedValueRollback guard(adjusting_, true);
        ownChange([&] { results().deleteMarked(); });
    }
    // After deleting, the first remaining row is current, or -1 when none are left.
    resultRow_ = results().rowCount() > 0 ? 0 : -1;
    emit resultsReset();
}

void MeasurementViews::deleteCurrentObject()
{
    if (objectRow_ < 0)
        throw nx::Exception("There is no object to delete.");
    const int row = objectRow_;
    {
        const QScopedValueRollback guard(adjusting_, true);
        ownChange([&] { objects().deleteRow(row); });
    }
    const int count = objects().rowCount();
    // The same row index stays current unless it fell off the end: deleting row 4 of 5 leaves 4
    // rows, so row 3 becomes current.
    objectRow_ = count == 0 ? -1 : std::min(row, count - 1);
    emit objectsReset();
    ReloadResults(QString());
}

}  // namespace nx::app
