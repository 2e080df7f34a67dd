#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace kestrova {

class Http1Connection;
class Http1ConnectionPool;

// What a reply knows about the answer once its headers came: taken on the
// worker thread, read on the caller's.
struct ReplyHead {
    QVariant status; // invalid until a status line arrived
    QList<QNetworkReply::RawHeaderPair> headers;
    QUrl url;
};

// How a reply ended.
struct ReplyEnd {
    ReplyHead head;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
};

// The worker-thread half of a RelayedReply: sends the request over a
// connection of the worker's pool and hands each event on as a value,
// through queued signals, so the other half never touches the connection.
//
// A request on a connection that carried one before is sent once more on a
// new connection when the old one turns out closed before any answer: the
// peer may close a waiting connection at any time.
//
// Redirects are not followed: a body this large is not sent twice on a
// guess, and the caller sees the 3xx answer.
//
// Send progress is passed on every `progressStep` bytes and at the end,
// not for each write.
class RelayedReplySource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 progressStep = 1024 * 1024;

    RelayedReplySource(Http1ConnectionPool &connections, QNetworkRequest request, QByteArray method, QByteArray body);
    ~RelayedReplySource() override;

    // Both on the worker thread.
    void start();
    void abort();

signals:
    void headArrived(const kestrova::ReplyHead &head);
    void sendProgressed(qint64 sent, qint64 total);
    void requestSent();
    void bodyArrived(const QByteArray &bytes);
    void ended(const kestrova::ReplyEnd &end);

private:
    void sendOn(std::unique_ptr<Http1Connection> connection);
    void onBodySent(qint64 sent, qint64 total);
    void onHead(int status, const QList<QNetworkReply::RawHeaderPair> &headers);
    void onEnded(QNetworkReply::NetworkError error, const QString &errorString, bool answerBegan);
    void endWith(QNetworkReply::NetworkError error, const QString &errorString);
    void dropConnection();

    Http1ConnectionPool &_connections;
    QNetworkRequest _request;
    QByteArray _method;
    QByteArray _head;
    QByteArray _body;
    std::unique_ptr<Http1Connection> _connection;
    ReplyHead _answerHead;
    qint64 _reportedSent = 0;
};

} // namespace kestrova

Q_DECLARE_METATYPE(kestrova::ReplyHead)
Q_DECLARE_METATYPE(kestrova::ReplyEnd)
