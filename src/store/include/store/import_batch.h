#pragma once

#include "store/database.h"

#include <chrono>
#include <functional>
#include <memory>

namespace nx::store {

class ObjectProcedure;
class ResultProcedure;

// The one way measurements come into the database: P_UPDATEOBIEKT, P_UPDATEOBIEKT_TEMP
// and P_WYNIKI_UI, as the download stores a meter's replies.
//
// With forced writes every commit waits for the disk, so records go in transactions of
// many, each record inside a savepoint so that a refused one is undone alone. A
// transaction is committed at least every kSlice; `betweenSlices` then runs with no
// transaction open, the only time the window events may be pumped (a command started
// there runs its own statements as usual). Nothing is left open on any way out: a failed
// commit is rolled back before its error leaves.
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
    bool storeSample(const ObjectParams& sample, ResultParams result);
    // P_WYNIKI_UI; false when the database refused it.
    bool storeResult(const ResultParams& result);
    // P_UPDATEOBIEKT_TEMP, committed at once together with everything before it; returns
    // IDOBJ. A refusal is an error with the database's reason.
    int storeTempObject(const ObjectParams& object);
    // Commits everything stored so far and ends the stretch. A temperature object that was
    // added again only for readings the user had deleted goes again (P_DROP_REVIVED_EMPTY):
    // here, after its readings, and before the next object in case its readings never came.
    void finish();

private:
    template <typename Work> bool guarded(Work&& work);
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
    // Prepared in the open transaction: the driver binds a statement to it.
    std::unique_ptr<ObjectProcedure> sampleCall_;
    std::unique_ptr<ResultProcedure> resultCall_;
    std::unique_ptr<QSqlQuery> savepoint_;
    std::unique_ptr<QSqlQuery> undo_;
    std::unique_ptr<QSqlQuery> dropRevived_;
};

}  // namespace nx::store
