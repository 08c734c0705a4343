/*
 * Finds the report template files for a device kind and language, and feeds a report from the
 * database through two RecordDatasets. Master rows come from reportObjects; each time the master
 * moves, the detail rows are reloaded from reportResults for that row's IDOB. prepareData loads
 * the master, fills the first detail set and then loads the template.
 */
#include "reports/data_report.h"

#include "lang/language_codes.h"
#include "store/database.h"

namespace nx::reports {

QString dataTemplatePath(const QString& programPath, int languageNumber, int iddev)
{
    // A language number outside the code table falls back to the first code.
    const bool known = languageNumber >= 0 && std::size_t(languageNumber) < lang::kLanguageCodes.size();
    const std::string_view code = lang::kLanguageCodes[known ? std::size_t(languageNumber) : 0];
    // Two device kinds add a letter to the file name; any other kind adds none.
    const QString kind = iddev == store::kMoistureDevice      ? QStringLiteral("H")
                         : iddev == store::kTemperatureDevice ? QStringLiteral("T")
                                                              : QString();
    return programPath + QStringLiteral("VelmarNXrep_") + QLatin1String(code.data(), qsizetype(code.size())) +
           kind + QStringLiteral(".fr3");
}

QString chartTemplatePath(const QString& programPath)
{
    return programPath + QStringLiteral("VelmarNXchart.fr3");
}

void RecordDataset::setRows(QList<QSqlRecord> rows)
{
    rows_ = std::move(rows);
    index_ = 0;
}

void RecordDataset::next()
{
    // The index never goes past the row count.
    if (index_ < rows_.size())
        ++index_;
}

QVariant RecordDataset::value(const QString& column) const
{
    if (eof())
        return {};
    const QVariant v = rows_[index_].value(column);
    // A null column value comes back as an invalid QVariant, the same as any value read at the
    // end.
    return v.isNull() ? QVariant() : v;
}

DataReport::DataReport(store::Database& database, QString programPath)
    : database_(database), programPath_(std::move(programPath))
{
    report_.setDatasets(&master_, &detail_);
    // The report calls this on each master step so that the detail set follows the master.
    report_.masterNext = [this] { masterMoved(); };
}

void DataReport::prepareData(int iddev, int languageNumber)
{
    master_.setRows(database_.reportObjects(iddev));
    masterMoved();
    report_.loadFromFile(dataTemplatePath(programPath_, languageNumber, iddev));
}

void DataReport::masterMoved()
{
    // An empty master asks for the results of object 0: there are none.
    const int idob = master_.eof() ? 0 : master_.value(QStringLiteral("IDOB")).toInt();
    detail_.setRows(database_.reportResults(idob));
}

}  // namespace nx::reports
