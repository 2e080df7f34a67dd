#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova {

// Nobody answers the method on this channel: no handler is registered for the
// channel, or its handler does not know the method.
class MethodNotImplementedError : public std::runtime_error {
public:
    MethodNotImplementedError(QString channel, QString method)
        : std::runtime_error(QStringLiteral("no implementation of method %1 on channel %2")
                                 .arg(method, channel)
                                 .toStdString()),
          _channel(std::move(channel)), _method(std::move(method))
    {
    }

    const QString &channel() const { return _channel; }
    const QString &method() const { return _method; }

private:
    QString _channel;
    QString _method;
};

} // namespace kestrova
