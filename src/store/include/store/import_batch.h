#pragma once

#include "store/database.h"

#include <chrono>
#include <functional>
#include <memory>

namespace nx::store {

class ResultProcedure;
class SampleProcedure;

// The one way measurements come into the database: P_UPDATEOBIEKT, P_UPDATEOBIEKT_TEMP
// and P_WYNIKI_UI, as the download stores a meter's replies.
//
// With forced writes every commit waits for the disk, so records go in transactions of
// many, each record one statement, so that a refused one is undone alone. A
// transaction is committed at least every kSlice; `betweenSlices` then runs with no
// transaction open, the only time the window events may be pumped (a command started
// there runs its own statements as usual). Nothing is left open on any way out: a failed
// commit is rolled back before its error leaves.
//
// Another program may store the same records into the same server database at the same
// time. A record that meets its work (ConflictError) is undone, what came before it is
// committed, and the record is stored again in a fresh transaction, which finds what the
// other one stored. A database that no longer answers ends the batch with ConnectionLost:
// what was committed stays, and the next download stores the rest.
class ImportBatch {
public:
    static constexpr std::chrono::milliseconds kSlice{100};

    explicit ImportBatch(Database& database);
    ~ImportBatch();
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    // Starts a stretch of storing; `betweenSlices` (may be empty) runs after each commit
    // that a slice's end brings. It may throw: the batch is consistent at that point.
    void begin(std::function<void()> betweenSlices);
    // P_UPDATEOBIEKT, then P_WYNIKI_UI with the IDOBJ it returned: both or neither.
    // False when the database refused either.
    bool storeSample(const ObjectParams& sample, const ResultParams& result);
    // P_WYNIKI_UI; false when the database refused it.
    bool storeResult(const ResultParams& result);
    // P_UPDATEOBIEKT_TEMP, committed at once together with everything before it; returns
    // IDOBJ. A refusal is an error with the database's reason.
    int storeTempObject(const ObjectParams& object);
    // Commits everything stored so far and ends the stretch. A temperature object that was
    // added again only for readings the user had deleted goes again (P_DROP_REVIVED_EMPTY):
    // here, after its readings, and before the next object in case its readings never came.
    void finish();
    // Results added to the database by this batch and committed: those that were stored
    // already, by this program or another, do not count.
    int storedResults() const { return storedResults_; }

private:
    // One record's statement, tried again in a fresh transaction when it met another
    // program's work; false when the database refused it.
    template <typename Call> bool record(Call&& call);
    // Runs a step of storing; an error of a database that no longer answers leaves as
    // ConnectionLost.
    template <typename Step> auto storing(Step&& step);
    // Ends the batch with ConnectionLost when the database no longer answers; returns
    // when it does, the error being one of the record's own.
    void lostOr(const Exception& error);
    void open();
    // A record was refused: throws when the disk is full.
    void refused();
    void commit();
    void rollback() noexcept;
    void dropStatements() noexcept;
    void endOfRecord();

    Database& database_;
    std::function<void()> betweenSlices_;
    bool open_ = false;
    std::chrono::milliseconds sliceStart_{0};
    int storedResults_ = 0;
    // Prepared in the open transaction: the driver binds a statement to it.
    std::unique_ptr<SampleProcedure> sampleCall_;
    std::unique_ptr<ResultProcedure> resultCall_;
    std::unique_ptr<QSqlQuery> dropRevived_;
    std::unique_ptr<QSqlQuery> storedCount_;
};

}  // namespace nx::store
