/*
 * Runs one HTTP/1 exchange at a time over a plain or TLS socket. send resets the per-request
 * state, starts connecting if needed and queues head and body. Socket signals drive the rest:
 * onBytesWritten reports upload progress, while onReadyRead, onClosed and onSocketError feed bytes
 * to the parser via take. passAnswerOn relays the head, the body and the end. end is the single
 * exit: it clears _busy, which makes every later socket event a no-op, and it emits ended.
 */
#include "core/http/http1_connection.h"

#include <QSslSocket>

namespace kestrova {
namespace {

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The reply error Qt's own HTTP handler gives for a socket failure.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

Http1Connection::Http1Connection(const QUrl &url, const QSslConfiguration &tls)
    : _origin(originOf(url)), _tls(isHttps(url)), _host(url.host()), _port(quint16(url.port(_tls ? 443 : 80)))
{
    if (_tls) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(tls);
        _socket = std::move(socket);
    } else {
        _socket = std::make_unique<QTcpSocket>();
    }
    // Caps what the socket buffers, so a paused receiver leaves the rest in the system's buffers
    // and the peer is held back.
    _socket->setReadBufferSize(readBuffer);
    connect(_socket.get(), &QAbstractSocket::connected, this, [this] {
        // The end of a body must not wait for the acknowledgement of its start.
        _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    connect(_socket.get(), &QAbstractSocket::bytesWritten, this, &Http1Connection::onBytesWritten);
    connect(_socket.get(), &QAbstractSocket::readyRead, this, &Http1Connection::onReadyRead);
    connect(_socket.get(), &QAbstractSocket::disconnected, this, &Http1Connection::onClosed);
    connect(_socket.get(), &QAbstractSocket::errorOccurred, this, &Http1Connection::onSocketError);
}

Http1Connection::~Http1Connection()
{
    // Detached first so that aborting emits nothing into this half-destroyed object.
    _socket->disconnect(this);
    _socket->abort();
}

QString Http1Connection::originOf(const QUrl &url)
{
    return QStringLiteral("%1://%2:%3")
        .arg(url.scheme().toLower(), url.host(QUrl::FullyEncoded).toLower(), QString::number(url.port(isHttps(url) ? 443 : 80)));
}

void Http1Connection::send(QByteArray head, QByteArray body)
{
    // A connection counts as reused if any earlier send went through it.
    _reused = _used;
    _used = true;
    _busy = true;
    _paused = false;
    _headBytes = head.size();
    _bodyBytes = body.size();
    _written = 0;
    // A fresh parser for each answer, since the old one ended in the done state.
    _answer = Http1AnswerParser();
    _answerBegan = false;
    _headPassedOn = false;
    _keepsConnection = false;
    // A reused connection is already open. Only a closed one connects again.
    if (_socket->state() == QAbstractSocket::UnconnectedState) {
        if (_tls)
            static_cast<QSslSocket &>(*_socket).connectToHostEncrypted(_host, _port);
        else
            _socket->connectToHost(_host, _port);
    }
    // Written once connected; a buffer this large is shared, not copied.
    _socket->write(head);
    _socket->write(body);
}

void Http1Connection::abort()
{
    _busy = false;
    // Releases read blocks just as end does, but emits nothing.
    _blocks.release();
    _keepsConnection = false;
    _socket->abort();
}

void Http1Connection::pauseReading()
{
    _paused = true;
}

void Http1Connection::resumeReading()
{
    if (!_paused)
        return;
    _paused = false;
    // The socket tells of bytes only once, and holds those it told of.
    if (_socket->bytesAvailable() > 0)
        onReadyRead();
}

bool Http1Connection::isReusable() const
{
    // Unread bytes on an idle connection belong to no request, so such a connection is not reused.
    return !_busy && _keepsConnection && _socket->state() == QAbstractSocket::ConnectedState
           && _socket->bytesAvailable() == 0;
}

void Http1Connection::onBytesWritten(qint64 written)
{
    if (!_busy)
        return;
    // Counts only bytes past the head as body. For example, with a 200-byte head and 1000-byte
    // body, writes of 150 then 500 give before 0 and sent 450, so bodySent(450, 1000) fires once.
    const qint64 before = std::clamp(_written - _headBytes, qint64(0), _bodyBytes);
    _written += written;
    const qint64 sent = std::clamp(_written - _headBytes, qint64(0), _bodyBytes);
    if (sent > before) {
        emit bodySent(sent, _bodyBytes);
        if (!_busy)
            return; // aborted by a receiver
    }
    // Fires only for the write that crosses the request's full size, so requestWritten is emitted
    // once.
    if (_written >= _headBytes + _bodyBytes && _written - written < _headBytes + _bodyBytes)
        emit requestWritten();
}

void Http1Connection::onReadyRead()
{
    if (!_busy) {
        // Bytes arriving between requests are discarded.
        _socket->readAll();
        _keepsConnection = false; // an idle connection has nothing to say
        return;
    }
    // Rechecks _busy and _paused on each pass, because a receiver may abort or pause from inside
    // the signals that take emits.
    while (_busy && !_paused && _socket->bytesAvailable() > 0)
        take(_blocks.read(*_socket));
}

void Http1Connection::take(const QByteArray &bytes)
{
    // An empty read leaves _answerBegan false, so an exchange that got no answer still says so.
    if (bytes.isEmpty())
        return;
    _answerBegan = true;
    try {
        _answer.feed(bytes);
    } catch (const Http1ProtocolError &error) {
        end(QNetworkReply::ProtocolFailure, QString::fromUtf8(error.what()));
        return;
    }
    passAnswerOn();
}

void Http1Connection::passAnswerOn()
{
    if (_answer.hasHead() && !_headPassedOn) {
        _headPassedOn = true;
        emit headArrived(_answer.status(), _answer.headers());
        if (!_busy)
            return; // aborted by a receiver
    }
    if (const QByteArray body = _answer.takeBody(); !body.isEmpty()) {
        emit bodyArrived(body);
        if (!_busy)
            return;
    }
    if (!_answer.isComplete())
        return;
    // An answer that came before the whole body left ends the connection.
    _keepsConnection = _answer.keepsConnection() && _written >= _headBytes + _bodyBytes;
    end(QNetworkReply::NoError, QString());
}

void Http1Connection::onClosed()
{
    if (!_busy)
        return;
    // The socket may still hold bytes that came before the close, so they are parsed first.
    take(_socket->readAll());
    if (!_busy)
        return;
    try {
        // Ends an until-close body. Any other unfinished answer throws and is reported as a close
        // by the remote host.
        _answer.finishAtClose();
    } catch (const Http1ProtocolError &) {
        end(QNetworkReply::RemoteHostClosedError, _socket->errorString());
        return;
    }
    passAnswerOn();
}

void Http1Connection::onSocketError(QAbstractSocket::SocketError error)
{
    if (!_busy)
        return;
    // A remote close is an ordinary close, which may be how a body ends.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    take(_socket->readAll());
    if (_busy)
        end(replyError(error), _socket->errorString());
}

void Http1Connection::end(QNetworkReply::NetworkError error, const QString &errorString)
{
    // Cleared before the socket is aborted, so the abort's own signals are ignored by the _busy
    // checks.
    _busy = false;
    _blocks.release(); // a connection that waits for its next request holds no memory for it
    if (!_keepsConnection)
        _socket->abort();
    emit ended(error, errorString, _answerBegan);
}

} // namespace kestrova
