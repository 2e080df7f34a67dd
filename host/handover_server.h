#pragma once

#include "handover_receiver.h"

#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace kestrova::host {

// The running instance's end of the hand-over socket: it reads one frame per
// connection from a process of the same user, gives the paths to the
// receiver and answers accepted, or refused for a frame it does not take.
class HandoverServer final : public QObject {
    Q_OBJECT
public:
    // How long a connection may take to send its frame.
    static constexpr int frameTimeoutMs = 10000;

    // Serves the already listening socket `listeningSocket`.
    HandoverServer(int listeningSocket, HandoverReceiver &receiver, QObject *parent = nullptr);
    ~HandoverServer() override;

private:
    void accept();
    void read(QLocalSocket *connection);

    QLocalServer *_server;
    HandoverReceiver &_receiver;
};

} // namespace kestrova::host
