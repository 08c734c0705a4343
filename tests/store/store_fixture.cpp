/*
 * Sets up each store test. SetUp opens the fixture's `db` on the program copy. A second Database
 * on the same file is opened only the first time `observe` or `change` asks for it. `observe`
 * returns the first column of the first row. `change` runs its statement in a transaction of its
 * own and commits it. The three builders fill parameter structs with the fixture's device and
 * empty or zero extra fields.
 */
#include "store_fixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace nx::store::test {

void StoreTest::SetUp() { db.open(copy.path()); }

Database& StoreTest::observer()
{
    if (!observer_) {
        observer_ = std::make_unique<Database>();
        observer_->open(copy.path());
    }
    return *observer_;
}

QVariant StoreTest::observe(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(observer().connection());
    query.setForwardOnly(true);
    EXPECT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
    for (const QVariant& value : values)
        query.addBindValue(value);
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    // With no row the result is an invalid QVariant, so isNull is true and toInt gives 0.
    return query.next() ? query.value(0) : QVariant();
}

void StoreTest::change(const QString& sql, const QVariantList& values)
{
    QSqlDatabase connection = observer().connection();
    // An ASSERT here returns only from `change`; the calling test goes on.
    ASSERT_TRUE(connection.transaction());
    {
        QSqlQuery query(connection);
        ASSERT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (const QVariant& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    ASSERT_TRUE(connection.commit());
}

ObjectParams StoreTest::sample(int species, int sampleNumber, const QString& speciesName)
{
    return {kMoistureDevice, species, QString(), speciesName, QString(), sampleNumber};
}

ObjectParams StoreTest::tempObject(int number, const QString& meterName)
{
    return {kTemperatureDevice, number, meterName, QString(), QString(), 0};
}

ResultParams StoreTest::result(int idob, const QDateTime& when, float moisture, float temperature, int record)
{
    return {idob, when, moisture, temperature, record, 0, 0, QString()};
}

}  // namespace nx::store::test
