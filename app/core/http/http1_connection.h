#pragma once

#include "core/http/http1_answer_parser.h"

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
// hands a body over in 16 KiB slices, an event-loop turn each.
class Http1Connection : public QObject {
    Q_OBJECT
public:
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

    // Whether the request under way rides a connection that carried one before.
    bool isReused() const { return _reused; }
    // Idle, still open, and its last answer let it carry another request.
    bool isReusable() const;

signals:
    void bodySent(qint64 sent, qint64 total);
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
    bool _used = false;
    bool _reused = false;
    qint64 _headBytes = 0;
    qint64 _bodyBytes = 0;
    qint64 _written = 0;
    Http1AnswerParser _answer;
    bool _answerBegan = false;
    bool _headPassedOn = false;
    bool _keepsConnection = false;
};

} // namespace kestrova
