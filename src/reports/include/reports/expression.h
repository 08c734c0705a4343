#pragma once

// The expressions a text object may hold between square brackets:
//   [frxDBObiekty."NAZWA_LONG"]   a field of the master or detail dataset's current row
//   [Date] [Time]                 when the report was prepared
//   [Page] [TotalPages]           the page number and the number of pages
//   [COUNT(ds."F")] [SUM(ds."F")] [AVG(ds."F")] [MIN(ds."F")] [MAX(ds."F")]
//                                 over the rows of the data band the footer closes
// "[[" stands for a literal "[". Fields keep their display formats: DANE1 "12.3%",
// DANE2 "-1.5°C", date-times in the report language's short date and time.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace nx::reports {

enum class Aggregate { Count, Sum, Avg, Min, Max };

struct Segment {
    enum class Kind { Literal, Field, Date, Time, Page, TotalPages, Aggregate };
    Kind kind = Kind::Literal;
    QString text;     // a literal's text
    QString dataset;  // a field's or an aggregate's
    QString column;
    reports::Aggregate function = reports::Aggregate::Count;
};

struct ParsedText {
    std::vector<Segment> segments;
    // The whole text is one field: a data-only export keeps its value and type.
    const Segment* singleField() const;
    bool uses(Segment::Kind kind) const;
};

// A text that cannot be read: where in it, and what.
class ExpressionError : public std::runtime_error {
public:
    ExpressionError(int position, const QString& what);
    int position() const { return position_; }
    QString message() const { return message_; }

private:
    int position_;
    QString message_;
};

// Splits a text into literals and expressions, checking every dataset, column and
// function name.
ParsedText parseText(const QString& text);

// The columns each dataset offers, in table order.
const QStringList& datasetColumns(const QString& dataset);

// How a value of a column is written: the formats of the grids.
enum class ValueFormat { Plain, Integer, Percent, Celsius, DateTime };
ValueFormat formatOf(const QString& column);
QString formatValue(const QVariant& value, ValueFormat format, const QLocale& locale);

}  // namespace nx::reports
