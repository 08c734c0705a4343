/*
 * Turns prepared report cells into what the spreadsheet writers need: numbers, sheet names and
 * column widths. numberOf decides for each cell whether it stays numeric. Date-times become day
 * serials, and numeric variants keep their value with a style taken from the cell's format.
 * Percent and Celsius values are also rounded back to the shortest decimal their float stands for.
 * sheetName cleans a report title into a legal sheet name, using cut to shorten it, and
 * columnChars measures the widest shown text per column. The helpers share no state and can be
 * called in any order.
 */
#include "sheet_cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace nx::reports::sheet {

namespace {

// sheetName subtracts the length of the numbered suffix from this limit, so the base is shortened
// and the suffix is never cut off.
constexpr qsizetype kMaxSheetName = 31;

// The store's moisture and temperature columns are single precision: 12.3 reads as
// 12.300000190734863, which a spreadsheet shows in full. Such a value is written as the
// shortest decimal its float stands for.
double asStored(double value)
{
    // Written as !(x <= max) so that NaN is returned unchanged along with infinities and
    // magnitudes a float cannot hold, before the cast below is attempted.
    if (!(std::abs(value) <= std::numeric_limits<float>::max()))
        return value;
    const float single = float(value);
    // Only a value that is exactly some float widened to double is rewritten; a true double such
    // as 0.1 differs from its float and comes back as it is.
    if (double(single) != value)
        return value;
    char text[32];
    // to_chars on a float writes the shortest text that reads back as that same float, so the
    // float nearest 12.3 becomes "12.3". Parsing that as a double gives 12.3, not
    // 12.300000190734863. If parsing fails, shortest keeps the original value.
    const char* end = std::to_chars(text, text + sizeof text, single).ptr;
    double shortest = value;
    std::from_chars(text, end, shortest);
    return shortest;
}

// The stored times carry no zone: the date and time fields are what the meter showed.
double serialDate(const QDateTime& when)
{
    // Whole days from 1899-12-30 plus the milliseconds since midnight over 86,400,000 per day. For
    // example, 1899-12-31 18:00 gives 1 + 0.75 = 1.75, and earlier dates give negative serials.
    return double(QDate(1899, 12, 30).daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

// Yields a number only for a date-time whose date and time are both valid, or for one of the
// listed integer and floating variant types. Strings, including numeric-looking text, and every
// other type give nullopt, so the caller writes text.
std::optional<Number> numberOf(const DataCell& cell)
{
    const QVariant& v = cell.value;
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime when = v.toDateTime();
        // A cell whose date or time is invalid is left as text rather than given a serial.
        if (!when.date().isValid() || !when.time().isValid())
            return std::nullopt;
        return Number{serialDate(when), NumberStyle::DateTime};
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        break;
    default:
        return std::nullopt;
    }
    const double value = v.toDouble();
    // NaN and infinities are left to be written as text.
    if (!std::isfinite(value))
        return std::nullopt;
    // The format only picks the style. Percent and Celsius go through asStored because those
    // columns come from the store's single-precision fields, while integers and plain values keep
    // their double exactly. A DateTime format on a non-date variant ends up General.
    switch (cell.format) {
    case ValueFormat::Percent:
        return Number{asStored(value), NumberStyle::Percent};
    case ValueFormat::Celsius:
        return Number{asStored(value), NumberStyle::Celsius};
    case ValueFormat::Integer:
        return Number{value, NumberStyle::Integer};
    case ValueFormat::Plain:
    case ValueFormat::DateTime:
        break;
    }
    return Number{value, NumberStyle::General};
}

// Keeps one unit fewer when the cut would fall after the first half of a surrogate pair: length 3
// on "ab" followed by an emoji returns "ab". With longer text, length must be at least 1, since
// text[length - 1] is read.
QString cut(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    return text.left(text[length - 1].isHighSurrogate() ? length - 1 : length);
}

QString sheetName(const QString& title, int number)
{
    QString base = title;
    // Forbidden characters and control characters become spaces rather than being dropped, so
    // words on either side stay apart; simplified() then collapses the runs.
    for (QChar& c : base) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    // Only sheets after the first get " (n)". Sheet 2 of "Results" is "Results (2)", and a
    // 40-character title keeps 27 characters in front of " (2)".
    const QString suffix = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
    base = cut(base.simplified(), kMaxSheetName - suffix.size());
    // Stripping happens after the cut because the cut can expose a trailing space or apostrophe. A
    // title made only of such characters ends up empty and becomes "Data".
    while (!base.isEmpty() && (base.front() == QLatin1Char('\'') || base.front().isSpace()))
        base.remove(0, 1);
    while (!base.isEmpty() && (base.back() == QLatin1Char('\'') || base.back().isSpace()))
        base.chop(1);
    return (base.isEmpty() ? QStringLiteral("Data") : base) + suffix;
}

// The result is as long as the widest row's cell count, capped at columns; columns no row reaches
// are absent rather than zero. Shorter rows never shrink it, and an empty rows vector gives an
// empty result.
std::vector<qsizetype> columnChars(const std::vector<DataRow>& rows, std::size_t columns)
{
    constexpr qsizetype kDateTimeChars = 19;  // "2026-01-02 03:04:05"
    std::vector<qsizetype> chars;
    for (const DataRow& row : rows) {
        const std::size_t n = std::min(row.cells.size(), columns);
        if (chars.size() < n)
            chars.resize(n, 0);
        for (std::size_t c = 0; c < n; ++c) {
            const DataCell& cell = row.cells[c];
            // A date-time cell counts as at least 19 characters whatever its prepared text, since
            // it is measured as written in full.
            const qsizetype shown = cell.format == ValueFormat::DateTime
                                        ? std::max(cell.text.size(), kDateTimeChars)
                                        : cell.text.size();
            chars[c] = std::max(chars[c], shown);
        }
    }
    return chars;
}

}  // namespace nx::reports::sheet
