#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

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
// A request without a body follows redirects as Qt's default policy does:
// up to the request's limit, never from https to http, and without its
// Authorization header to another origin. A request with a body does not:
// a body this large is not sent twice on a guess, and the caller sees the
// 3xx answer.
//
// Answer bytes are passed on as they come until `readAhead` of them wait
// for the caller; then the connection stops reading until the caller has
// `consumed` some.
//
// Send progress is passed on every `progressStep` bytes and at the end,
// not for each write.
class RelayedReplySource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 progressStep = 1024 * 1024;
    static constexpr qint64 readAhead = 4 * 1024 * 1024;

    // Without `body`, the request has none.
    RelayedReplySource(Http1ConnectionPool &connections, QNetworkRequest request, QByteArray method,
                       std::optional<QByteArray> body);
    ~RelayedReplySource() override;

    // All on the worker thread.
    void start();
    void abort();
    // The caller took `bytes` of the answer.
    void consumed(qint64 bytes);

signals:
    void headArrived(const kestrova::ReplyHead &head);
    void sendProgressed(qint64 sent, qint64 total);
    void requestSent();
    void bodyArrived(const QByteArray &bytes);
    void ended(const kestrova::ReplyEnd &end);

private:
    void sendOn(std::unique_ptr<Http1Connection> connection);
    void sendRequest();
    void onBodySent(qint64 sent, qint64 total);
    void onHead(int status, const QList<QNetworkReply::RawHeaderPair> &headers);
    void onBody(const QByteArray &bytes);
    void onEnded(QNetworkReply::NetworkError error, const QString &errorString, bool answerBegan);
    bool follows(int status, const QList<QNetworkReply::RawHeaderPair> &headers) const;
    void redirect(const QByteArray &location);
    void endWith(QNetworkReply::NetworkError error, const QString &errorString);
    void dropConnection();

    Http1ConnectionPool &_connections;
    QNetworkRequest _request;
    QByteArray _method;
    QByteArray _head;
    std::optional<QByteArray> _body;
    std::unique_ptr<Http1Connection> _connection;
    ReplyHead _answerHead;
    qint64 _reportedSent = 0;
    int _redirects = 0;
    qint64 _unconsumed = 0;
};

} // namespace kestrova

Q_DECLARE_METATYPE(kestrova::ReplyHead)
Q_DECLARE_METATYPE(kestrova::ReplyEnd)
