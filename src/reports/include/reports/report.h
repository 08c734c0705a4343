#pragma once

// The report component: one definition at a time, the two datasets it walks, the
// notifications its owner hooks in, and the pages it prepares.

#include "reports/dataset.h"
#include "reports/prepared.h"
#include "reports/template.h"

#include <QString>

#include <functional>

namespace nx::reports {

// A report object about to be placed on a page: its owner may draw its picture.
class PrintingObject {
public:
    PrintingObject(const ReportObject& object, PictureData& picture) : object_(object), picture_(picture) {}
    const QString& name() const { return object_.name; }
    double width() const { return object_.geometry.width(); }
    double height() const { return object_.geometry.height(); }
    bool isPicture() const { return object_.kind == ObjectKind::Picture; }
    // A picture object's picture; setting it on another kind of object does nothing.
    void setPicture(PictureData picture);

private:
    const ReportObject& object_;
    PictureData& picture_;
};

class Report {
public:
    Report();

    // Replaces the whole definition by the template in `path`. A missing or malformed
    // file is an nx::Exception naming the file (and line) and the fault; the definition
    // is then left empty.
    void loadFromFile(const QString& path);
    // Replaces the whole definition by one already read.
    void setDefinition(ReportTemplate definition) { definition_ = std::move(definition); }
    const ReportTemplate& definition() const { return definition_; }

    // The datasets the definition names; either may be null (an empty dataset).
    void setDatasets(Dataset* master, Dataset* detail);
    // After the master has moved to its next row (not for its first row).
    std::function<void()> masterNext;
    // For every object while the pages are prepared.
    std::function<void(PrintingObject&)> beforePrint;

    // Lays the definition out over the data, discarding the pages prepared before.
    const PreparedReport& prepare();
    const PreparedReport& prepared() const { return prepared_; }

private:
    ReportTemplate definition_;
    Dataset* master_ = nullptr;
    Dataset* detail_ = nullptr;
    PreparedReport prepared_;
};

}  // namespace nx::reports
