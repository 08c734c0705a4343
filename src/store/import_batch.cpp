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

template <typename Call> bool ImportBatch::record(Call&& call)
{
    for (int attempt = 1;; ++attempt) {
        open();
        // One statement undoes itself when it fails: no savepoint needed.
        try {
            call();
            endOfRecord();
            return true;
        } catch (const ConflictError&) {
            if (attempt == Database::kConflictAttempts)
                break;
            // What another program stored meanwhile is seen by a fresh transaction.
            commit();
        } catch (const Exception& e) {
            lostOr(e);
            refused();
            break;
        }
    }
    endOfRecord();
    return false;
}

template <typename Step> auto ImportBatch::storing(Step&& step)
{
    try {
        return step();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Exception& e) {
        lostOr(e);
        throw;
    }
}

bool ImportBatch::storeSample(const ObjectParams& sample, const ResultParams& result)
{
    return storing([&] { return record([&] { sampleCall_->call(sample, result); }); });
}

bool ImportBatch::storeResult(const ResultParams& result)
{
    return storing([&] { return record([&] { resultCall_->call(result); }); });
}

int ImportBatch::storeTempObject(const ObjectParams& object)
{
    return storing([&] {
        // What came before is kept whatever the object's fate.
        commit();
        for (int attempt = 1;; ++attempt) {
            open();
            try {
                // The object before may have ended without its readings being finished.
                execute(*dropRevived_, kStoring);
                const int idob = ObjectProcedure(database_.connection(), "P_UPDATEOBIEKT_TEMP").call(object);
                commit();
                return idob;
            } catch (const ConflictError&) {
                rollback();
                if (attempt == Database::kConflictAttempts)
                    throw;
            } catch (...) {
                refused();
                rollback();
                throw;
            }
        }
    });
}

void ImportBatch::finish()
{
    storing([&] {
        open();
        execute(*dropRevived_, kStoring);
        commit();
    });
    betweenSlices_ = nullptr;
}

void ImportBatch::lostOr(const Exception& error)
{
    if (database_.reachable())
        return;
    rollback();
    throw ConnectionLost(error.message());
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
        sampleCall_ = std::make_unique<SampleProcedure>(connection);
        resultCall_ = std::make_unique<ResultProcedure>(connection);
        dropRevived_ = std::make_unique<QSqlQuery>(
            writeQuery(connection, QStringLiteral("execute procedure P_DROP_REVIVED_EMPTY"), kStoring));
        // P_WYNIKI_UI counts the results it adds in the transaction's context.
        storedCount_ = std::make_unique<QSqlQuery>(
            readQuery(connection,
                      QStringLiteral("select RDB$GET_CONTEXT('USER_TRANSACTION', 'NX_STORED_RESULTS') "
                                     "from RDB$DATABASE"),
                      kStoring));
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
    execute(*storedCount_, kStoring);
    const int stored = storedCount_->next() ? storedCount_->value(0).toInt() : 0;
    checkFetched(*storedCount_, kStoring);
    dropStatements();
    QSqlDatabase connection = database_.connection();
    if (!connection.commit()) {
        const Exception error = database_.writeError(kStoring, errorText(connection.lastError()));
        rollback();
        throw error;
    }
    open_ = false;
    storedResults_ += stored;
    // Committed into a file that is gone, the records are lost with it: say so now.
    database_.checkFile();
}

void ImportBatch::dropStatements() noexcept
{
    // They belong to the transaction that ends now.
    sampleCall_.reset();
    resultCall_.reset();
    dropRevived_.reset();
    storedCount_.reset();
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
