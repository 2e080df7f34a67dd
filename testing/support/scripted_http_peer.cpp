/*
 * Serves each accepted connection as a Link that alternates between collecting a head byte by
 * byte, counting a Content-Length body, and answering. onConnection creates the Links and hooks
 * readyRead to onReadable, which drives that loop. readHead records the head and the body length.
 * answer either picks a scripted reply by path or writes the default JSON, then resets the Link to
 * read the next head, updating the counters tests inspect.
 */
#include "support/scripted_http_peer.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace kestrova::testing {
namespace {

std::unique_ptr<QTcpServer> listener(const std::optional<QSslConfiguration> &tls)
{
    if (!tls)
        return std::make_unique<QTcpServer>();
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(*tls);
    return server;
}

} // namespace

ScriptedHttpPeer::ScriptedHttpPeer(Behaviour behaviour, const std::optional<QSslConfiguration> &tls)
    : _behaviour(behaviour), _server(listener(tls))
{
    if (!_server->listen(QHostAddress::LocalHost))
        qFatal("scripted HTTP peer: cannot listen");
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &ScriptedHttpPeer::onConnection);
}

ScriptedHttpPeer::~ScriptedHttpPeer()
{
    // Socket signals are cut here because the sockets, children of this object, are destroyed only
    // after the Links their lambdas refer to.
    for (const auto &link : _links)
        link->socket->disconnect(this);
}

QString ScriptedHttpPeer::url(const QString &path) const
{
    const bool tls = qobject_cast<QSslServer *>(_server.get());
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(port()).arg(path);
}

qint64 ScriptedHttpPeer::unsentBytes() const
{
    qint64 unsent = 0;
    for (const auto &link : _links)
        unsent += link->socket->bytesToWrite();
    return unsent;
}

void ScriptedHttpPeer::onConnection()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        ++_connections;
        socket->setParent(this);
        if (_behaviour == Behaviour::stopReadingMidBody)
            socket->setReadBufferSize(64 * 1024); // Qt stops taking bytes from the system once it holds this
        // Each Link is held on the heap, so the reference captured by the readyRead lambda stays
        // valid as the vector grows.
        _links.push_back(std::make_unique<Link>(Link{socket}));
        Link &link = *_links.back();
        connect(socket, &QTcpSocket::readyRead, this, [this, &link] { onReadable(link); });
    }
}

void ScriptedHttpPeer::onReadable(Link &link)
{
    while (link.socket->isOpen() && link.socket->bytesAvailable() > 0) {
        if (link.bodyLeft < 0) {
            if (!readHead(link))
                return;
            continue;
        }
        // Leaving bytes unread lets the socket's 64 KiB buffer fill, so the sender's data backs up
        // in the system.
        if (_behaviour == Behaviour::stopReadingMidBody && link.bodyRead >= 64 * 1024)
            return;
        // Never reads past the body, so the bytes of a pipelined next request stay for readHead.
        const QByteArray bytes = link.socket->read(std::min<qint64>(link.bodyLeft, 1024 * 1024));
        link.bodyLeft -= bytes.size();
        link.bodyRead += bytes.size();
        if (link.bodyLeft == 0)
            answer(link);
    }
}

bool ScriptedHttpPeer::readHead(Link &link)
{
    // Reading one byte at a time stops exactly at the blank line and leaves the body in the
    // socket; a partial head stays in link.head until the next readyRead.
    while (!link.head.endsWith("\r\n\r\n")) {
        char c;
        if (!link.socket->getChar(&c))
            return false;
        link.head += c;
    }
    ++_begun;
    _heads.append(link.head);
    // The second head on a connection is counted as begun, but the socket is aborted without an
    // answer.
    if (++link.requests == 2 && _behaviour == Behaviour::closeBeforeSecond) {
        link.socket->abort();
        return false;
    }
    link.bodyLeft = 0;
    link.bodyRead = 0;
    for (const QByteArray &line : link.head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            link.bodyLeft = line.mid(15).trimmed().toLongLong();
    }
    if (link.bodyLeft == 0)
        answer(link);
    return true;
}

void ScriptedHttpPeer::answer(Link &link)
{
    if (const Answer *scripted = scriptedFor(link.head)) {
        ++_answered;
        _bodyBytes.push_back(link.bodyRead);
        link.head.clear();
        link.bodyLeft = -1;
        link.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // each slice leaves on its own
        writeScripted(link.socket, *scripted, 0);
        return;
    }
    const bool closing = _behaviour == Behaviour::answerThenClose;
    const QByteArray body = "{\"received\":" + QByteArray::number(link.bodyRead) + "}";
    link.socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                       + (closing ? "\r\nConnection: close" : "") + "\r\n\r\n" + body);
    ++_answered;
    _bodyBytes.push_back(link.bodyRead);
    link.head.clear();
    link.bodyLeft = -1;
    if (closing)
        link.socket->disconnectFromHost();
}

const ScriptedHttpPeer::Answer *ScriptedHttpPeer::scriptedFor(const QByteArray &head) const
{
    // The path is the request line's second space-separated word, e.g. "/a" from "GET /a
    // HTTP/1.1"; an unmatched path falls back to the empty-path script.
    const QByteArray path = head.left(head.indexOf('\r')).split(' ').value(1);
    auto found = _scripted.find(path);
    if (found == _scripted.end())
        found = _scripted.find(QByteArray());
    return found == _scripted.end() ? nullptr : &found->second;
}

// `answer` stays in the map while its bytes are written: scripts are never removed.
void ScriptedHttpPeer::writeScripted(QTcpSocket *socket, const Answer &answer, qsizetype at)
{
    // A slice of 0 writes everything at once; otherwise, e.g., 10 bytes with slice 4 leave as 4, 4
    // and 2 over three event-loop turns.
    const qsizetype slice = answer.slice > 0 ? answer.slice : answer.bytes.size();
    socket->write(answer.bytes.mid(at, slice));
    at += slice;
    if (at < answer.bytes.size()) {
        QTimer::singleShot(0, socket, [this, socket, &answer, at] { writeScripted(socket, answer, at); });
        return;
    }
    if (answer.then == Answer::Then::close)
        socket->disconnectFromHost(); // after the written bytes have left
}

} // namespace kestrova::testing
