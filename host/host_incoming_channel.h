#pragma once

#include "handover_receiver.h"

#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registrar.h"

#include <QObject>
#include <QStringList>

namespace kestrova::host {

// The host's end of "kestrova/incoming": it queues the files the user opened
// with the program until the application asks for them ("pendingFiles"),
// then pushes later ones at once ("openFiles") and takes a batch back when
// the application answers with an error or does not answer the method.
class HostIncomingChannel final : public QObject, public Plugin, public HandoverReceiver {
    Q_OBJECT
public:
    static inline const QString channelName = QStringLiteral("kestrova/incoming");

    HostIncomingChannel(MethodChannelRegistry &hostHandlers, MethodChannelRegistry &applicationHandlers);
    ~HostIncomingChannel() override;

    void DeliverIncomingPaths(std::vector<std::string> paths) override;
    void BringToFront() override;

    const QStringList &pendingPaths() const { return _pendingPaths; }
    bool applicationReady() const { return _applicationReady; }

private:
    QCoro::Task<QVariant> handleCall(MethodCall call);
    QCoro::Task<> sendBatch(QStringList batch);

    MethodChannelRegistry *_hostHandlers;
    MethodChannel _toApplication;
    QStringList _pendingPaths;
    bool _applicationReady = false;
};

} // namespace kestrova::host
