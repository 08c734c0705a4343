#pragma once

// A prepared report: its pages as drawing items at their places, and the rows of its
// data bands for the exports that write data only. Lengths are report units from the
// page's top left corner.

#include "reports/expression.h"
#include "reports/template.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <variant>
#include <vector>

namespace nx::reports {

// A picture as the page keeps it: an SVG, an encoded image or a recorded vector drawing
// (QPicture data).
struct PictureData {
    enum class Kind { None, Svg, Image, Drawing };
    Kind kind = Kind::None;
    QByteArray bytes;
    QSizeF size;  // a drawing's: the box it was drawn in, in report units
    bool operator==(const PictureData&) const = default;
};

struct TextItem {
    QRectF rect;
    QString text;
    Font font;
    QColor color = Qt::black;
    QColor fill;
    Frame frame;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = true;
    bool operator==(const TextItem&) const = default;
};

struct PictureItem {
    QRectF rect;
    PictureData picture;
    bool keepAspect = true;
    bool operator==(const PictureItem&) const = default;
};

struct LineItem {
    QLineF line;
    double width = 1;
    QColor color = Qt::black;
    bool operator==(const LineItem&) const = default;
};

struct RectItem {
    QRectF rect;
    Frame frame;
    QColor fill;
    bool operator==(const RectItem&) const = default;
};

using PageItem = std::variant<TextItem, PictureItem, LineItem, RectItem>;

struct PreparedPage {
    QSizeF size;
    std::vector<PageItem> items;
    bool operator==(const PreparedPage&) const = default;
};

// One cell of a data row: what the page shows, and where the text was one field, the
// field's own value and format, so that a spreadsheet gets numbers and dates.
struct DataCell {
    QString text;
    QVariant value;  // invalid unless the cell is one field
    ValueFormat format = ValueFormat::Plain;
    bool operator==(const DataCell&) const = default;
};

// A master or detail band instance, its text objects from left to right.
struct DataRow {
    bool detail = false;
    int page = 0;  // 0-based: the page the band instance was laid out on
    std::vector<DataCell> cells;
    bool operator==(const DataRow&) const = default;
};

struct PreparedReport {
    QString title;
    QString language;  // two letters; empty: the program's locale
    QDateTime preparedAt;
    std::vector<PreparedPage> pages;
    std::vector<DataRow> rows;
    bool operator==(const PreparedReport&) const = default;
};

}  // namespace nx::reports
