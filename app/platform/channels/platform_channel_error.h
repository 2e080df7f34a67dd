#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

namespace kestrova {

// The other side of a channel answered a call with an error.
class PlatformChannelError : public std::runtime_error {
public:
    PlatformChannelError(QString code, QString message = {}, QVariant details = {})
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), _code(std::move(code)),
          _message(std::move(message)), _details(std::move(details))
    {
    }

    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    const QVariant &details() const { return _details; }

private:
    QString _code;
    QString _message;
    QVariant _details;
};

} // namespace kestrova
