#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

namespace kestrova {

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

// The worker-thread half of a RelayedReply: sends the request with the
// worker's network object and hands each event on as a value, through
// queued signals, so the other half never touches Qt's reply.
//
// Send progress is passed on every `progressStep` bytes and at the end,
// not for each of Qt's 16 KiB writes.
class RelayedReplySource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 progressStep = 1024 * 1024;

    RelayedReplySource(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method, QByteArray body);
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
    ReplyHead head() const;
    void onUploadProgress(qint64 sent, qint64 total);
    void onFinished();

    QNetworkAccessManager &_network;
    QNetworkRequest _request;
    QByteArray _method;
    QByteArray _body;
    QPointer<QNetworkReply> _reply;
    qint64 _reportedSent = 0;
};

} // namespace kestrova

Q_DECLARE_METATYPE(kestrova::ReplyHead)
Q_DECLARE_METATYPE(kestrova::ReplyEnd)
