/*
 * Serves the hand-over socket inside the Qt event loop. accept takes each pending connection,
 * drops any from another user, arms a timeout and reads. read waits until a whole frame is
 * buffered, hands the parsed paths to the receiver, raises the window and answers with one byte.
 */
#include "handover_server.h"

#include "handover_frame.h"
#include "handover_payload.h"
#include "peer_credentials.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace kestrova::host {

HandoverServer::HandoverServer(int listeningSocket, HandoverReceiver &receiver, QObject *parent)
    : QObject(parent), _server(new QLocalServer(this)), _receiver(receiver)
{
    _server->listen(listeningSocket);
    connect(_server, &QLocalServer::newConnection, this, &HandoverServer::accept);
}

HandoverServer::~HandoverServer() = default;

void HandoverServer::accept()
{
    while (QLocalSocket *connection = _server->nextPendingConnection()) {
        // Each connection deletes itself once it reports disconnected.
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (!isSameUserPeer(static_cast<int>(connection->socketDescriptor()))) {
            connection->abort();
            continue;
        }
        // The connection is the timer's context, so the timer does not fire after the connection
        // is gone.
        QTimer::singleShot(frameTimeoutMs, connection, [connection] { connection->abort(); });
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { read(connection); });
        // Bytes may already be buffered before readyRead is connected, so one read runs now.
        read(connection);
    }
}

void HandoverServer::read(QLocalSocket *connection)
{
    if (connection->bytesAvailable() < qint64(HandoverFrameHeader::size))
        return;
    // One frame per connection: whatever follows it is not read.
    const auto answer = [this, connection](HandoverAnswer value) {
        disconnect(connection, &QLocalSocket::readyRead, this, nullptr);
        connection->write(QByteArray(1, static_cast<char>(value)));
        connection->disconnectFromServer();
    };
    QByteArray header(HandoverFrameHeader::size, Qt::Uninitialized);
    // peek leaves the header in the buffer, so an incomplete frame is read whole again on the next
    // readyRead.
    connection->peek(header.data(), header.size());
    const auto frame = HandoverFrameHeader::decode(header.constData());
    // A wrong tag or an oversized length is refused before waiting for the body.
    if (frame.tag != handoverTag || frame.length > handoverPayloadLimit)
        return answer(HandoverAnswer::refused);
    if (connection->bytesAvailable() < qint64(HandoverFrameHeader::size + frame.length))
        return;
    connection->skip(HandoverFrameHeader::size);
    const QByteArray payload = connection->read(frame.length);
    _receiver.DeliverIncomingPaths(parseHandoverPayload(std::string_view(payload.constData(), payload.size())));
    _receiver.BringToFront();
    answer(HandoverAnswer::accepted);
}

} // namespace kestrova::host
