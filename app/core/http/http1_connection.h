#pragma once

#include "core/http/http1_answer_parser.h"
#include "core/http/recycled_blocks.h"

#include <QNetworkReply>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace kestrova {

// One connection to one origin that carries HTTP/1.1 requests whose body is
// in memory, one request at a time, and stays open between them when the
// peer allows it.
//
// The body goes to the socket straight from the caller's buffer, shared and
// not copied, in writes as large as the system takes: Qt's own HTTP handler
// hands a body over in 16 KiB slices, an event-loop turn each. The answer's
// body comes out in the blocks it was read into, passed on and not copied,
// and the socket holds at most `readBuffer` bytes that were not passed on,
// so that a receiver that pauses reading holds back the peer.
class Http1Connection : public QObject {
    Q_OBJECT
public:
    // Small enough that a block is still in the processor's cache when it
    // is copied out of the socket.
    static constexpr qint64 readBuffer = 256 * 1024;
    // Blocks of `readBuffer` bytes that a receiver may hold while the next
    // is read: the relayed reply's read-ahead and one more.
    static constexpr qsizetype blocksHeld = 17;

    // `tls` is used for an https origin.
    Http1Connection(const QUrl &url, const QSslConfiguration &tls);
    ~Http1Connection() override;

    // The scheme, host and port of `url`: requests to one origin may share a
    // connection.
    static QString originOf(const QUrl &url);
    const QString &origin() const { return _origin; }

    // Sends `head` and `body`. The answer follows through the signals,
    // `ended` last.
    void send(QByteArray head, QByteArray body);
    // Stops now; no signal follows.
    void abort();
    // While paused, the answer's bytes wait in the socket and then in the
    // system's buffers.
    void pauseReading();
    void resumeReading();

    // Whether the request under way rides a connection that carried one before.
    bool isReused() const { return _reused; }
    // Idle, still open, and its last answer let it carry another request.
    bool isReusable() const;

signals:
    void bodySent(qint64 sent, qint64 total);
    // The whole request is on its way.
    void requestWritten();
    void headArrived(int status, const QList<QNetworkReply::RawHeaderPair> &headers);
    void bodyArrived(const QByteArray &bytes);
    // NoError once the answer is whole; else how the exchange broke, and
    // whether any of the answer had come.
    void ended(QNetworkReply::NetworkError error, const QString &errorString, bool answerBegan);

private:
    void onBytesWritten(qint64 written);
    void onReadyRead();
    void onClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void take(const QByteArray &bytes);
    void passAnswerOn();
    void end(QNetworkReply::NetworkError error, const QString &errorString);

    QString _origin;
    std::unique_ptr<QTcpSocket> _socket;
    bool _tls;
    QString _host;
    quint16 _port;
    bool _busy = false;
    bool _paused = false;
    bool _used = false;
    bool _reused = false;
    qint64 _headBytes = 0;
    qint64 _bodyBytes = 0;
    qint64 _written = 0;
    RecycledBlocks _blocks{readBuffer, blocksHeld + 1};
    Http1AnswerParser _answer;
    bool _answerBegan = false;
    bool _headPassedOn = false;
    bool _keepsConnection = false;
};

} // namespace kestrova
