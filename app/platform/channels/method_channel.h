#pragma once

#include "platform/channels/method_channel_registry.h"
#include "platform/channels/method_not_implemented_error.h"
#include "platform/channels/platform_channel_error.h"

namespace kestrova {

// A named channel to the other side of the program (the host or a plug-in).
// Values crossing it must satisfy isMethodCodecValue.
class MethodChannel {
public:
    MethodChannel(QString name, MethodChannelRegistry &registry) : _name(std::move(name)), _registry(&registry) {}

    const QString &name() const { return _name; }

    // Answers the other side's reply. Fails with MethodNotImplementedError when
    // nobody answers, with PlatformChannelError when the other side reports an
    // error, and with std::invalid_argument for a value no channel can carry.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    QString _name;
    MethodChannelRegistry *_registry;
};

} // namespace kestrova
