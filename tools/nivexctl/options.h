#pragma once

// The "--name value" and "--flag" arguments of one command.

#include <QDate>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <stdexcept>

namespace nivexctl {

// A command line the command cannot take: its message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Options {
public:
    // Anything but the named options, each at most once, is a UsageError.
    Options(const QStringList& args, std::initializer_list<const char*> withValue,
            std::initializer_list<const char*> flags);

    bool has(const char* name) const;
    // The option's value; empty when it was not given.
    QString value(const char* name) const;
    // --device: 1 (moisture) or 2 (temperature); required.
    int device() const;
    // A date written as 2026-09-01; required.
    QDate date(const char* name) const;
    // --language: one of the six codes (en, pl, de, fr, es, ru); empty when not given.
    QString language() const;
    // A whole number from 1 to `most`; 0 when the option was not given.
    int positive(const char* name, int most) const;

private:
    std::map<QString, QString> given_;
};

}  // namespace nivexctl
