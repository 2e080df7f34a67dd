#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace kestrova {

// A word list that is not a BIP-39 phrase: the message, and for a word that
// is not in the list the 1-based position of the first such word.
class Bip39FormatException : public std::exception {
public:
    explicit Bip39FormatException(QString message, std::optional<int> position = std::nullopt)
        : _message(std::move(message)), _position(position), _what(_message.toStdString())
    {
    }

    const QString &message() const { return _message; }
    std::optional<int> position() const { return _position; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::optional<int> _position;
    std::string _what;
};

} // namespace kestrova
