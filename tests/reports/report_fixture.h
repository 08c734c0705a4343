#pragma once

// Reports prepared from rows given in code, so a test states exactly what the datasets
// hold; and the helpers that read the pages back.

#include "reports/dataset.h"
#include "reports/prepared.h"
#include "reports/report.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <vector>

namespace nx::reports::test {

// A dataset of rows given as column -> value maps.
class RowsDataset final : public Dataset {
public:
    RowsDataset() = default;
    explicit RowsDataset(std::vector<QVariantMap> rows) : rows_(std::move(rows)) {}
    void setRows(std::vector<QVariantMap> rows)
    {
        rows_ = std::move(rows);
        index_ = 0;
    }
    void first() override { index_ = 0; }
    void next() override { ++index_; }
    bool eof() const override { return index_ >= rows_.size(); }
    QVariant value(const QString& column) const override
    {
        return eof() ? QVariant() : rows_[index_].value(column);
    }
    std::size_t index() const { return index_; }

private:
    std::vector<QVariantMap> rows_;
    std::size_t index_ = 0;
};

// A master of objects whose detail rows follow the master's current row, as the
// program's notification reloads them.
struct MasterDetail {
    explicit MasterDetail(std::vector<QVariantMap> objects, std::vector<std::vector<QVariantMap>> results);
    void attach(Report& report);

    RowsDataset master;
    RowsDataset detail;
    std::vector<std::vector<QVariantMap>> results;
    int notifications = 0;
};

// A template file written into a folder of its own.
class TemplateFile {
public:
    explicit TemplateFile(const QByteArray& xml, const QString& name = QStringLiteral("report.fr3"));
    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString path_;
};

// The texts of a page, top to bottom, left to right.
QStringList pageTexts(const PreparedPage& page);
// Every text of every page.
QStringList allTexts(const PreparedReport& report);

QVariantMap object(int idob, int sample, const QString& name, const QString& species);
QVariantMap result(int idob, const QDateTime& when, double moisture, double temperature);

}  // namespace nx::reports::test
