#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kestrova {

// A membership revocation that could not be written or withdrawn. A failure
// that is not `permanent` keeps the revocation queued for the next start.
class RevocationWriteException : public std::exception {
public:
    RevocationWriteException(QString message, bool permanent);

    const QString &message() const { return _message; }
    bool permanent() const { return _permanent; }
    // "RevocationWriteException(<true|false>): <message>".
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    bool _permanent;
    std::string _what;
};

} // namespace kestrova
