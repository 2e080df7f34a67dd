#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova {

// The ways a sign-in in the system browser fails before it has a session.

// The browser could not be opened.
class BrowserOpenError : public std::runtime_error {
public:
    BrowserOpenError() : std::runtime_error("Could not open the browser for sign-in") {}
};

// Nobody completed the sign-in in time.
class SignInTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A newer browser sign-in took over; the older caller fails with this.
class BrowserSignInRestarted : public std::runtime_error {
public:
    BrowserSignInRestarted() : std::runtime_error("A newer browser sign-in took over") {}
};

// A phone re-confirmation came back with another account.
class PhoneReauthException : public std::runtime_error {
public:
    explicit PhoneReauthException(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

} // namespace kestrova
