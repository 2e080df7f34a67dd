#pragma once

#include "features/open/incoming_files.h"
#include "platform/channels/method_channel.h"

namespace kestrova {

// The application's end of "kestrova/incoming" for as long as it lives: it
// takes the host's "openFiles" and "accessEnded" into the incoming files and
// answers every other method as not implemented (the host then keeps its
// paths for later).
class IncomingFileChannel {
public:
    static inline const QString channelName = QStringLiteral("kestrova/incoming");

    IncomingFileChannel(MethodChannelRegistry &host, MethodChannelRegistry &application, IncomingFiles &files,
                        IncomingAccessEnded &accessEnded);
    IncomingFileChannel(const IncomingFileChannel &) = delete;
    IncomingFileChannel &operator=(const IncomingFileChannel &) = delete;
    ~IncomingFileChannel();

    // Asks the host once for the files it queued before the application was
    // ready. A host without the channel is no failure.
    QCoro::Task<> askPending();

private:
    MethodChannel _toHost;
    MethodChannelRegistry &_application;
    IncomingFiles &_files;
};

// One delivery: a list of paths or items, or a map holding it under "files"
// (else "paths") with the counts "failed" and "tooLarge".
void receiveIncomingDelivery(IncomingFiles &files, const QVariant &arguments);

// Gives a platform resource back to the host; a host without it is no failure.
QCoro::Task<> releaseIncomingItem(MethodChannelRegistry &host, QString uri);

} // namespace kestrova
