/*
 * Parses report text into segments. A segment is either literal text or a bracketed expression: a
 * date, time, page or total pages word, a field written dataset."COLUMN", or COUNT, SUM, AVG, MIN
 * or MAX of such a field. Every field is checked against the fixed column lists of the master and
 * detail datasets. Errors are thrown as ExpressionError with the position of the opening bracket.
 * formatOf and formatValue then choose how a column's value is written out.
 */
#include "reports/expression.h"

#include "reports/template.h"
#include "store/views.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace nx::reports {

namespace {

struct FunctionName {
    const char* name;
    Aggregate function;
};

// Function names are matched exactly, so they must be written in upper case.
constexpr std::array<FunctionName, 5> kFunctions{{
    {"COUNT", Aggregate::Count},
    {"SUM", Aggregate::Sum},
    {"AVG", Aggregate::Avg},
    {"MIN", Aggregate::Min},
    {"MAX", Aggregate::Max},
}};

struct Word {
    const char* name;
    Segment::Kind kind;
};

constexpr std::array<Word, 4> kWords{{
    {"Date", Segment::Kind::Date},
    {"Time", Segment::Kind::Time},
    {"Page", Segment::Kind::Page},
    {"TotalPages", Segment::Kind::TotalPages},
}};

// dataset."COLUMN", the dataset and column checked.
Segment parseField(const QString& inner, int position)
{
    // The first dot separates the dataset from the column, e.g. x."IDOB" gives x and "IDOB".
    const qsizetype dot = inner.indexOf(QLatin1Char('.'));
    if (dot < 0)
        throw ExpressionError(position, QStringLiteral("unknown name \"%1\"").arg(inner));
    const QString dataset = inner.left(dot).trimmed();
    QString column = inner.mid(dot + 1).trimmed();
    if (column.size() < 2 || !column.startsWith(QLatin1Char('"')) || !column.endsWith(QLatin1Char('"')))
        throw ExpressionError(
            position, QStringLiteral("a field is written %1.\"COLUMN\", not \"%2\"").arg(dataset, inner));
    // The quotes are stripped. A column of just two quotes becomes empty and then fails the column
    // check.
    column = column.mid(1, column.size() - 2);
    const QStringList& columns = datasetColumns(dataset);
    // An unknown dataset has an empty column list.
    if (columns.isEmpty())
        throw ExpressionError(position, QStringLiteral("unknown dataset \"%1\"").arg(dataset));
    if (!columns.contains(column))
        throw ExpressionError(position, QStringLiteral("unknown field \"%1\" of %2").arg(column, dataset));
    Segment s;
    s.kind = Segment::Kind::Field;
    s.dataset = dataset;
    s.column = column;
    return s;
}

Segment parseExpression(const QString& inner, int position)
{
    const QString trimmed = inner.trimmed();
    // Words must match exactly after trimming, and they are tried before functions and fields.
    for (const Word& w : kWords)
        if (trimmed == QLatin1String(w.name)) {
            Segment s;
            s.kind = w.kind;
            return s;
        }
    const qsizetype open = trimmed.indexOf(QLatin1Char('('));
    // A name followed by a parenthesis that closes the text is a function. The field inside is
    // parsed and then marked as an aggregate, e.g. SUM(x."DANE1").
    if (open > 0 && trimmed.endsWith(QLatin1Char(')'))) {
        const QString name = trimmed.left(open).trimmed();
        const auto found = std::find_if(kFunctions.begin(), kFunctions.end(),
                                        [&](const FunctionName& f) { return name == QLatin1String(f.name); });
        if (found == kFunctions.end())
            throw ExpressionError(position, QStringLiteral("unknown function \"%1\"").arg(name));
        Segment s = parseField(trimmed.mid(open + 1, trimmed.size() - open - 2), position);
        s.kind = Segment::Kind::Aggregate;
        s.function = found->function;
        return s;
    }
    return parseField(trimmed, position);
}

}  // namespace

ExpressionError::ExpressionError(int position, const QString& what)
    : std::runtime_error(what.toStdString()), position_(position), message_(what)
{
}

const Segment* ParsedText::singleField() const
{
    // Only text that is one bare field, with no literal around it, qualifies.
    return segments.size() == 1 && segments.front().kind == Segment::Kind::Field ? &segments.front()
                                                                                 : nullptr;
}

bool ParsedText::uses(Segment::Kind kind) const
{
    return std::any_of(segments.begin(), segments.end(), [kind](const Segment& s) { return s.kind == kind; });
}

ParsedText parseText(const QString& text)
{
    ParsedText parsed;
    QString literal;
    const auto flush = [&] {
        if (literal.isEmpty())
            return;
        Segment s;
        s.text = literal;
        parsed.segments.push_back(std::move(s));
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // "[[" is an escaped "[". A "]" outside an expression is always an error, so "]]" cannot
        // escape one.
        if (c == QLatin1Char('[') && i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
            literal += c;
            i += 2;
            continue;
        }
        if (c == QLatin1Char(']'))
            throw ExpressionError(int(i), QStringLiteral("a \"]\" without its \"[\""));
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // The expression ends at the next "]"; a nested "[" is refused.
        const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0)
            throw ExpressionError(int(i), QStringLiteral("a \"[\" without its \"]\""));
        const QString inner = text.mid(i + 1, close - i - 1);
        if (inner.contains(QLatin1Char('[')))
            throw ExpressionError(int(i), QStringLiteral("a \"[\" inside an expression"));
        // Pending literal text is stored before the expression so segments stay in text order,
        // e.g. "Page [Page] of [TotalPages]" gives a literal, Page, a literal and TotalPages.
        flush();
        parsed.segments.push_back(parseExpression(inner, int(i)));
        i = close + 1;
    }
    flush();
    return parsed;
}

const QStringList& datasetColumns(const QString& dataset)
{
    // Returned by reference. An unknown dataset gets the shared empty list, which parseField reads
    // as unknown.
    static const QStringList objects = {QStringLiteral("IDOB"),       QStringLiteral("IDDEV"),
                                        QStringLiteral("IDO_INDEV"),  QStringLiteral("NAZWA_DEV"),
                                        QStringLiteral("NAZWA_LONG"), QStringLiteral("OPIS"),
                                        QStringLiteral("REZI1"),      QStringLiteral("REZI2"),
                                        QStringLiteral("REZC"),       QStringLiteral("DATA_DODANIA")};
    static const QStringList results = {QStringLiteral("IDWYN"),    QStringLiteral("IDOB"),
                                        QStringLiteral("DATACZAS"), QStringLiteral("DATA_IMPORT"),
                                        QStringLiteral("DANE1"),    QStringLiteral("DANE2"),
                                        QStringLiteral("DANE3"),    QStringLiteral("DANE4"),
                                        QStringLiteral("REZI1"),    QStringLiteral("REZC")};
    static const QStringList none;
    if (dataset == QLatin1String(kMasterDataset))
        return objects;
    if (dataset == QLatin1String(kDetailDataset))
        return results;
    return none;
}

ValueFormat formatOf(const QString& column)
{
    if (column == QLatin1String("DANE1"))
        return ValueFormat::Percent;
    if (column == QLatin1String("DANE2"))
        return ValueFormat::Celsius;
    if (column == QLatin1String("DATACZAS") || column == QLatin1String("DATA_IMPORT") ||
        column == QLatin1String("DATA_DODANIA"))
        return ValueFormat::DateTime;
    // Any column starting with ID or REZI counts as an integer, such as IDOB, IDWYN and REZI1.
    // REZC falls through to plain.
    if (column.startsWith(QLatin1String("ID")) || column.startsWith(QLatin1String("REZI")) ||
        column == QLatin1String("DANE3") || column == QLatin1String("DANE4"))
        return ValueFormat::Integer;
    return ValueFormat::Plain;
}

QString formatValue(const QVariant& value, ValueFormat format, const QLocale& locale)
{
    // Null and invalid values give empty text in every format.
    if (!value.isValid() || value.isNull())
        return {};
    switch (format) {
    case ValueFormat::Percent:
        return store::formatValue(value.toDouble(), store::Unit::Percent, locale);
    case ValueFormat::Celsius:
        return store::formatValue(value.toDouble(), store::Unit::Celsius, locale);
    case ValueFormat::DateTime:
        return store::formatTimestamp(value.toDateTime(), locale);
    case ValueFormat::Integer:
        // Integers are written with the locale's digit grouping.
        return locale.toString(value.toLongLong());
    case ValueFormat::Plain:
        break;
    }
    return value.toString();
}

}  // namespace nx::reports
