#pragma once

// The report component as the program uses it for the marked measurements: the two
// datasets over the store's report queries, the template of the language and device,
// and the notifications that keep the detail rows with the master's current row.

#include "reports/dataset.h"
#include "reports/report.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace nx::store {
class Database;
}

namespace nx::reports {

// "VelmarNXrep_" + language code + "H" (moisture) or "T" (temperature) + ".fr3" in the
// program folder; a language number outside the six gives English, a device other than
// the two no kind letter.
QString dataTemplatePath(const QString& programPath, int languageNumber, int iddev);
// "VelmarNXchart.fr3" in the program folder.
QString chartTemplatePath(const QString& programPath);

// Rows of one report query, read whole, walked in their order.
class RecordDataset final : public Dataset {
public:
    void setRows(QList<QSqlRecord> rows);
    void first() override { index_ = 0; }
    void next() override;
    bool eof() const override { return index_ >= rows_.size(); }
    QVariant value(const QString& column) const override;

private:
    QList<QSqlRecord> rows_;
    qsizetype index_ = 0;
};

class DataReport {
public:
    DataReport(store::Database& database, QString programPath);
    DataReport(const DataReport&) = delete;
    DataReport& operator=(const DataReport&) = delete;

    Report& report() { return report_; }

    // Opens the marked objects of the device (the first one current), loads its marked
    // results, and loads the template for the language and device. A template that is
    // missing or malformed is an nx::Exception, and the definition is left empty.
    void prepareData(int iddev, int languageNumber);
    // The master moved to its next row: its marked results become the detail rows.
    void masterMoved();

private:
    store::Database& database_;
    QString programPath_;
    RecordDataset master_;
    RecordDataset detail_;
    Report report_;
};

}  // namespace nx::reports
