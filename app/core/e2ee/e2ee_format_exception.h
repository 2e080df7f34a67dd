#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kestrova {

// Malformed encrypted data. The message is a finished sentence that screens
// show as it is.
class E2eeFormatException : public std::exception {
public:
    explicit E2eeFormatException(QString message) : _message(std::move(message)), _what(_message.toStdString()) {}

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::string _what;
};

} // namespace kestrova
