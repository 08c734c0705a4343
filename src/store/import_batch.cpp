#include "store/import_batch.h"

#include "base/clock.h"
#include "base/exception.h"
#include "procedure_calls.h"
#include "store/sql_util.h"

namespace nx::store {

namespace {

constexpr const char* kStoring = "Storing the download";

}  // namespace

ImportBatch::ImportBatch(Database& database) : database_(database) {}

ImportBatch::~ImportBatch() { rollback(); }

void ImportBatch::begin(std::function<void()> betweenSlices) { betweenSlices_ = std::move(betweenSlices); }

bool ImportBatch::storeSample(const ObjectParams& sample, ResultParams result)
{
    return guarded([&] {
        result.idob = sampleCall_->call(sample);
        resultCall_->call(result);
    });
}

bool ImportBatch::storeResult(const ResultParams& result)
{
    open();
    // One statement undoes itself when it fails: no savepoint needed.
    bool stored = true;
    try {
        resultCall_->call(result);
    } catch (const Exception&) {
        refused();
        stored = false;
    }
    endOfRecord();
    return stored;
}

int ImportBatch::storeTempObject(const ObjectParams& object)
{
    // What came before is kept whatever the object's fate.
    commit();
    open();
    try {
        // The object before may have ended without its readings being finished.
        execute(*dropRevived_, kStoring);
        const int idob = ObjectProcedure(database_.connection(), "P_UPDATEOBIEKT_TEMP").call(object);
        commit();
        return idob;
    } catch (...) {
        refused();
        rollback();
        throw;
    }
}

void ImportBatch::finish()
{
    open();
    execute(*dropRevived_, kStoring);
    commit();
    betweenSlices_ = nullptr;
}

template <typename Work> bool ImportBatch::guarded(Work&& work)
{
    open();
    // A savepoint of the same name replaces the one before, so none is released by hand:
    // one statement less per record.
    execute(*savepoint_, kStoring);
    bool stored = true;
    try {
        work();
    } catch (const Exception&) {
        refused();
        execute(*undo_, kStoring);
        stored = false;
    }
    endOfRecord();
    return stored;
}

void ImportBatch::refused()
{
    // A record the database refuses is skipped, but one that found no room on the disk
    // ends the download: every record after it would find none either.
    try {
        database_.checkDiskSpace();
    } catch (...) {
        rollback();
        throw;
    }
}

void ImportBatch::open()
{
    if (open_)
        return;
    database_.checkFile();
    QSqlDatabase connection = database_.connection();
    if (!connection.transaction())
        throw database_.writeError(kStoring, errorText(connection.lastError()));
    open_ = true;
    sliceStart_ = clock().now();
    try {
        sampleCall_ = std::make_unique<ObjectProcedure>(connection, "P_UPDATEOBIEKT");
        resultCall_ = std::make_unique<ResultProcedure>(connection);
        savepoint_ = std::make_unique<QSqlQuery>(
            writeQuery(connection, QStringLiteral("savepoint NX_RECORD"), kStoring));
        undo_ = std::make_unique<QSqlQuery>(
            writeQuery(connection, QStringLiteral("rollback to savepoint NX_RECORD"), kStoring));
        dropRevived_ = std::make_unique<QSqlQuery>(
            writeQuery(connection, QStringLiteral("execute procedure P_DROP_REVIVED_EMPTY"), kStoring));
    } catch (...) {
        rollback();
        throw;
    }
}

void ImportBatch::endOfRecord()
{
    if (clock().now() - sliceStart_ < kSlice)
        return;
    commit();
    if (betweenSlices_)
        betweenSlices_();
}

void ImportBatch::commit()
{
    if (!open_)
        return;
    dropStatements();
    QSqlDatabase connection = database_.connection();
    if (!connection.commit()) {
        const Exception error = database_.writeError(kStoring, errorText(connection.lastError()));
        rollback();
        throw error;
    }
    open_ = false;
    // Committed into a file that is gone, the records are lost with it: say so now.
    database_.checkFile();
}

void ImportBatch::dropStatements() noexcept
{
    // They belong to the transaction that ends now.
    sampleCall_.reset();
    resultCall_.reset();
    savepoint_.reset();
    undo_.reset();
    dropRevived_.reset();
}

void ImportBatch::rollback() noexcept
{
    if (!open_)
        return;
    dropStatements();
    open_ = false;
    if (database_.isOpen())
        database_.connection().rollback();
}

}  // namespace nx::store
