/*
 * Builds the datasets and readers that the report tests share. MasterDetail keeps a master and a
 * detail RowsDataset plus one result list per object; attach hands both datasets to the report and
 * installs masterNext, which counts each call and reloads the detail with the list at the master's
 * current index. TemplateFile writes a template into its own temporary folder, and pageTexts and
 * allTexts return a prepared report's texts in reading order.
 */
#include "report_fixture.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace nx::reports::test {

MasterDetail::MasterDetail(std::vector<QVariantMap> objects, std::vector<std::vector<QVariantMap>> rows)
    : master(std::move(objects)), results(std::move(rows))
{
    // The report does not notify for the first master row, so its list is loaded here.
    detail.setRows(results.empty() ? std::vector<QVariantMap>() : results.front());
}

void MasterDetail::attach(Report& report)
{
    report.setDatasets(&master, &detail);
    report.masterNext = [this] {
        ++notifications;
        // An index past the lists gives an empty detail, as for an object with no results.
        detail.setRows(master.index() < results.size() ? results[master.index()]
                                                       : std::vector<QVariantMap>());
    };
}

TemplateFile::TemplateFile(const QByteArray& xml, const QString& name) : path_(dir_.filePath(name))
{
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        throw std::runtime_error("cannot write " + path_.toStdString());
}

QStringList pageTexts(const PreparedPage& page)
{
    std::vector<const TextItem*> texts;
    for (const PageItem& item : page.items)
        if (const auto* t = std::get_if<TextItem>(&item))
            texts.push_back(t);
    // Tops within half a unit count as one line, ordered by left; stable_sort keeps item order for
    // ties.
    std::stable_sort(texts.begin(), texts.end(), [](const TextItem* a, const TextItem* b) {
        return a->rect.top() < b->rect.top() - 0.5 ||
               (std::abs(a->rect.top() - b->rect.top()) <= 0.5 && a->rect.left() < b->rect.left());
    });
    QStringList out;
    for (const TextItem* t : texts)
        out << t->text;
    return out;
}

QStringList allTexts(const PreparedReport& report)
{
    QStringList out;
    for (const PreparedPage& page : report.pages)
        out << pageTexts(page);
    return out;
}

QVariantMap object(int idob, int sample, const QString& name, const QString& species)
{
    return {{QStringLiteral("IDOB"), idob},          {QStringLiteral("IDDEV"), 1},
            {QStringLiteral("REZI1"), sample},       {QStringLiteral("OPIS"), name},
            {QStringLiteral("NAZWA_LONG"), species}, {QStringLiteral("REZI2"), 1}};
}

QVariantMap result(int idob, const QDateTime& when, double moisture, double temperature)
{
    return {{QStringLiteral("IDOB"), idob},
            {QStringLiteral("DATACZAS"), when},
            {QStringLiteral("DANE1"), moisture},
            {QStringLiteral("DANE2"), temperature},
            {QStringLiteral("REZI1"), 1}};
}

}  // namespace nx::reports::test
