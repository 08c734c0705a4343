#pragma once

#include <QString>
#include <QVariant>

namespace nx::reports {

// One of the two datasets a report walks, as a cursor over rows in their order.
class Dataset {
public:
    virtual ~Dataset() = default;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // The current row's value of a column; invalid for null or at the end.
    virtual QVariant value(const QString& column) const = 0;
};

}  // namespace nx::reports
