#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace kestrova {

// A refusal of the SMS-code service (or a failure to reach it), holding only
// the sentence to show.
class PhoneOtpException : public std::exception {
public:
    // The sentence for the service's error code and its retry delay.
    PhoneOtpException(const QString &code, std::optional<qint64> retryAfterSec = std::nullopt);

    static inline const QString badRequest = QStringLiteral("BAD_REQUEST");

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    static QString _copy(const QString &code, std::optional<qint64> retryAfterSec);
    static QString _minutes(std::optional<qint64> retryAfterSec);

    QString _message;
    std::string _what;
};

} // namespace kestrova
