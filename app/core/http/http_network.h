#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace kestrova {

class WorkerNetwork;

// Where a client's requests leave from: Qt's network object on the caller's
// thread, except large byte bodies answered in whole and GET requests
// answered in a stream, which go from a worker thread (see WorkerNetwork),
// started on first use.
class HttpNetwork {
public:
    static constexpr qsizetype workerBodyBytes = 1024 * 1024;

    HttpNetwork();
    ~HttpNetwork();
    HttpNetwork(const HttpNetwork &) = delete;
    HttpNetwork &operator=(const HttpNetwork &) = delete;

    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &method, bool streamedAnswer);
    // A streamed answer to a body stays here: its read buffer holds back the sender.
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &method, QByteArray body, bool streamedAnswer);
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &method, QIODevice *body);

    QNetworkRequest::RedirectPolicy redirectPolicy() const { return _here.redirectPolicy(); }

private:
    WorkerNetwork &worker();

    QNetworkAccessManager _here;
    std::shared_ptr<WorkerNetwork> _worker;
};

} // namespace kestrova
