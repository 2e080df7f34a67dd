/*
 * Serves the sign-in callback over loopback TCP. For every pending socket, the server's
 * newConnection handler creates a LoopbackCallbackExchange, which is a child of that socket. The
 * exchange buffers the request head, answers whatever the head alone settles, then reads just the
 * declared body and checks it with the server's acceptor. Through friendship, each exchange reads
 * the server's allowed origin, acceptor and accepted handler. An exchange answers once and
 * disconnects; the socket then deletes itself and its exchange with it, and close aborts any
 * sockets still open.
 */
#include "core/http/loopback_callback_server.h"

#include <QHostAddress>
#include <QMap>
#include <QTcpSocket>

namespace kestrova {

// One connection: reads the request head, decides from it, reads a body only
// when its declared length is within the limit, answers once and closes.
class LoopbackCallbackExchange : public QObject {
public:
    // As the socket's child, the exchange is deleted together with the socket when deleteLater
    // runs after the disconnect.
    LoopbackCallbackExchange(LoopbackCallbackServer &server, QTcpSocket *socket)
        : QObject(socket), _server(server), _socket(socket)
    {
        // Qt's own buffering stays within the head limit too.
        _socket->setReadBufferSize(LoopbackCallbackServer::maxHeadBytes);
        connect(_socket, &QTcpSocket::readyRead, this, &LoopbackCallbackExchange::readMore);
        connect(_socket, &QTcpSocket::disconnected, _socket, &QObject::deleteLater);
    }

private:
    struct Head {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QList<QByteArray>> headers; // names in lower case
    };

    // Runs on each readyRead. Once an answer went out, later data is ignored. Until the head is
    // complete, bytes go into _buffer. Bytes that follow the blank line stay there as the start of
    // the body.
    void readMore()
    {
        if (_answered)
            return;
        if (!_head) {
            // Reads only what still fits under the head limit, e.g. with 16000 bytes buffered at
            // most 384 more, so the buffer never grows past 16384.
            _buffer += _socket->read(LoopbackCallbackServer::maxHeadBytes - _buffer.size());
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // A full buffer without a blank line can never hold a complete head, so it is
                // refused; a shorter one waits for more data.
                if (_buffer.size() >= LoopbackCallbackServer::maxHeadBytes)
                    answer(431, "Request Header Fields Too Large");
                return;
            }
            _head = parseHead(_buffer.left(end));
            // Removes the head and its four-byte "\r\n\r\n", leaving any body bytes that came with
            // it.
            _buffer.remove(0, end + 4);
            if (!decideFromHead())
                return;
        }
        // Reads only the missing part of the body, e.g. a declared 100 with 40 buffered reads at
        // most 60; a zero length answers at once with an empty body, which is no JSON object and
        // gets 403.
        _buffer += _socket->read(_bodyLength - _buffer.size());
        if (_buffer.size() >= _bodyLength)
            answerCallback(_buffer);
    }

    // Splits on '\n' and trims each piece, so lines ending in CRLF parse too. A request line that
    // is not exactly three words leaves method and path empty, which ends in 404. Lines with no
    // colon, or with one at the start, are skipped. Repeated names keep every value, which lets
    // declaredLength see several Content-Length lines.
    static Head parseHead(const QByteArray &text)
    {
        Head head;
        const QList<QByteArray> lines = text.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() == 3) {
            head.method = requestLine[0];
            // e.g. "/callback?state=1" becomes "/callback".
            head.path = requestLine[1].split('?').constFirst(); // the query does not count
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                head.headers[lines[i].left(colon).trimmed().toLower()].append(lines[i].mid(colon + 1).trimmed());
        }
        return head;
    }

    // The one length the head declares, or -1 when it declares none (a
    // chunked body, several lengths, or a value that is not a number).
    qint64 declaredLength() const
    {
        // Any Transfer-Encoding header, chunked or not, counts as no declared length.
        if (_head->headers.contains("transfer-encoding"))
            return -1;
        const QList<QByteArray> lengths = _head->headers.value("content-length");
        if (lengths.size() != 1 || lengths[0].isEmpty())
            return -1;
        // Digits only, so "+5" or "5,5", which are not bare numbers, are refused here.
        for (const char c : lengths[0])
            if (c < '0' || c > '9')
                return -1;
        bool ok = false;
        const qint64 length = lengths[0].toLongLong(&ok);
        // A value too large for qint64 fails to convert and also yields -1.
        return ok ? length : -1;
    }

    // Answers what the head alone settles; true when a body must be read.
    bool decideFromHead()
    {
        // Answered for any path and before the path check, so a browser's preflight succeeds ahead
        // of its cross-origin POST.
        if (_head->method == "OPTIONS") {
            answer(204, "No Content", {},
                   "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: content-type\r\n");
            return false;
        }
        if (_head->method != "POST" || _head->path != "/callback") {
            answer(404, "Not Found");
            return false;
        }
        const qint64 length = declaredLength();
        // A missing length (-1) and anything over 65536 bytes both get 413 before any body byte is
        // read.
        if (length < 0 || length > LoopbackCallbackServer::maxBodyBytes) {
            answer(413, "Content Too Large");
            return false;
        }
        _bodyLength = length;
        return true;
    }

    void answerCallback(const QByteArray &body)
    {
        // Parsing without exceptions turns malformed input into a discarded value, so malformed,
        // non-object and refused bodies all get 403.
        const Json object = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (object.is_discarded() || !object.is_object() || !_server._accepts(object)) {
            answer(403, "Forbidden");
            return;
        }
        answer(200, "OK", R"({"ok":true})", "Content-Type: application/json\r\n");
        // Queued: the handler may end the attempt and with it this server.
        LoopbackCallbackServer *server = &_server;
        // The handler gets its own copy of the object and runs later from the server's event
        // queue, after this exchange has finished answering.
        QMetaObject::invokeMethod(
            server, [server, object] { server->_onAccepted(object); }, Qt::QueuedConnection);
    }

    // Sets _answered first so that readMore drops any later data. Content-Length always matches
    // the body, e.g. 11 for {"ok":true}. disconnectFromHost closes only after the written bytes go
    // out, and the disconnect then deletes the socket and this exchange.
    void answer(int status, const char *reason, const QByteArray &body = {}, const QByteArray &extraHeaders = {})
    {
        _answered = true;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        response += "Access-Control-Allow-Origin: " + _server._allowedOrigin.toUtf8() + "\r\n";
        response += extraHeaders;
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        response += body;
        _socket->write(response);
        _socket->disconnectFromHost();
    }

    LoopbackCallbackServer &_server;
    QTcpSocket *_socket;
    QByteArray _buffer;
    // Empty while the head is still arriving; this is how readMore tells its two phases apart.
    std::optional<Head> _head;
    // Set only once the head was accepted; it is the exact number of body bytes to collect.
    qint64 _bodyLength = 0;
    bool _answered = false;
};

LoopbackCallbackServer::LoopbackCallbackServer(QString allowedOrigin, Acceptor accepts, AcceptedHandler onAccepted,
                                               QObject *parent)
    : QObject(parent), _allowedOrigin(std::move(allowedOrigin)), _accepts(std::move(accepts)),
      _onAccepted(std::move(onAccepted))
{
    // Drains every pending connection, since one signal can stand for several.
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection())
            new LoopbackCallbackExchange(*this, socket);
    });
}

LoopbackCallbackServer::~LoopbackCallbackServer()
{
    close();
}

void LoopbackCallbackServer::listen()
{
    // Port 0 lets the system pick a free port, which port() reports once listening; LocalHost is
    // 127.0.0.1.
    if (!_server.listen(QHostAddress::LocalHost, 0))
        throw LoopbackServerError("Could not start the sign-in callback server: " + _server.errorString().toStdString());
}

// Sockets from nextPendingConnection are children of the QTcpServer, which is how findChildren
// reaches them; abort drops them without sending pending answers.
void LoopbackCallbackServer::close()
{
    _server.close();
    for (QTcpSocket *socket : _server.findChildren<QTcpSocket *>())
        socket->abort();
}

} // namespace kestrova
