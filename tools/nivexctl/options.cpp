/*
 * Options turns the arguments after a command's name into a map from option name, without its
 * dashes, to value, and throws UsageError for anything not named in the two lists it is given. The
 * accessors then read from that map and check what they read, throwing UsageError through usage()
 * as well, which main prints with status 2. Flags are stored with an empty value, so has(), not
 * value(), tells whether a flag was given.
 */
#include "options.h"

#include "lang/language_codes.h"

#include <algorithm>

namespace nivexctl {

namespace {

// Marked noreturn so that device() can end on this call without a return statement.
[[noreturn]] void usage(const QString& what) { throw UsageError(what.toStdString()); }

bool listed(std::initializer_list<const char*> names, const QString& name)
{
    // Matching is exact and case-sensitive, so "--Device" is an unknown option.
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == QLatin1String(n); });
}

}  // namespace

Options::Options(const QStringList& args, std::initializer_list<const char*> withValue,
                 std::initializer_list<const char*> flags)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Each argument must be an option, because values are taken by the loop itself; a stray
        // word like "report" is an error.
        if (!arg.startsWith(QLatin1String("--")))
            usage(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        const QString name = arg.mid(2);
        // Repeats are checked before the lists, so "--all --all" fails as given twice.
        if (given_.count(name))
            usage(QStringLiteral("--%1 given twice").arg(name));
        // Flags are checked first, so a name in both lists is taken as a flag.
        if (listed(flags, name)) {
            given_[name] = QString();
        } else if (listed(withValue, name)) {
            // A value is taken whatever it looks like: "--output --all" sets output to "--all".
            if (i + 1 >= args.size())
                usage(QStringLiteral("--%1 wants a value").arg(name));
            given_[name] = args[++i];
        } else {
            usage(QStringLiteral("unknown option %1").arg(arg));
        }
    }
}

bool Options::has(const char* name) const { return given_.count(QLatin1String(name)) > 0; }

QString Options::value(const char* name) const
{
    const auto found = given_.find(QLatin1String(name));
    return found == given_.end() ? QString() : found->second;
}

int Options::device() const
{
    const QString text = value("device");
    // Only the exact texts "1" and "2" are accepted, so "01" and " 1" fail.
    if (text == QLatin1String("1") || text == QLatin1String("2"))
        return text.toInt();
    usage(text.isEmpty()
              ? QStringLiteral("--device 1 (moisture) or 2 (temperature) is needed")
              : QStringLiteral("--device is 1 (moisture) or 2 (temperature), not \"%1\"").arg(text));
}

QDate Options::date(const char* name) const
{
    // A missing option gives an empty string, which never parses, so the date is required.
    const QDate date = QDate::fromString(value(name), Qt::ISODate);
    if (!date.isValid())
        usage(QStringLiteral("--%1 wants a date written as 2026-09-01").arg(QLatin1String(name)));
    return date;
}

int Options::positive(const char* name, int most) const
{
    if (!has(name))
        return 0;
    bool ok = false;
    const int number = value(name).toInt(&ok);
    // The range is inclusive: with most 4000, "--width 4000" passes, while "0", "4001" and "abc"
    // all fail.
    if (!ok || number < 1 || number > most)
        usage(QStringLiteral("--%1 is a whole number from 1 to %2, not \"%3\"")
                  .arg(QLatin1String(name))
                  .arg(most)
                  .arg(value(name)));
    return number;
}

QString Options::language() const
{
    const QString code = value("language");
    const bool known =
        std::any_of(nx::lang::kLanguageCodes.begin(), nx::lang::kLanguageCodes.end(),
                    [&](std::string_view c) { return code == QLatin1String(c.data(), c.size()); });
    // The code is checked only when the option was given; when it was not, the empty value is
    // returned.
    if (has("language") && !known)
        usage(QStringLiteral("--language is one of en, pl, de, fr, es, ru, not \"%1\"").arg(code));
    return code;
}

}  // namespace nivexctl
