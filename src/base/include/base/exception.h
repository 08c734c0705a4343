#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace nx {

// The program's general error: a message for the user, nothing more. The top-level
// handler shows it and the action in progress stops.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message) : message_(message), utf8_(message.toUtf8()) {}

    const QString& message() const noexcept { return message_; }
    // The message in UTF-8, for code that only knows std::exception.
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

}  // namespace nx
