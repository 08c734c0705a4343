#pragma once

// A Firebird server of the test's own with an empty database on it, and meter images that
// share samples and temperature objects, so that downloads from them meet.

#include "store/database.h"
#include "support/firebird_server.h"
#include "support/qt_print.h"

#include <QDateTime>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace nx::labserver::test {

// A meter: `moisture` records whose samples (species 1 + i % 3, sample i % 20) repeat
// every 60 records, and three temperature objects "Silo 1".."Silo 3" of `readings` each.
// Meters of another `day` hold other records of the same samples and objects.
QJsonObject meterImage(const char* serial, int day, int moisture, int readings, int bytesPerSecond);
// Results a meter holds.
int resultsOf(const QJsonObject& meter);

class LabServer : public ::testing::Test {
protected:
    LabServer();

    // SYSDBA on the test's database.
    store::ServerDatabase administrator() const;
    // The database with the program's schema, made as "nivexctl db create" makes it.
    void createSchema() const;
    long long count(const char* sql) const { return server.number(location, QString::fromLatin1(sql)); }
    // No object or result stored twice, and the database valid.
    void expectEachRecordOnce() const;

    nx::test::FirebirdServer server;
    QString location;
};

}  // namespace nx::labserver::test
