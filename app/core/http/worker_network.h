#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <memory>

namespace kestrova {

// A network object on a thread of its own, from which large request bodies
// are sent.
//
// Design: Qt hands a request body from the thread that owns the reply to its
// HTTP thread in 16 KiB slices, one slice in flight at a time, each a round
// trip through the owning thread's event loop. Owned by the UI thread, a
// 1 GiB upload costs ~70,000 UI wake-ups and waits for each. So an exchange
// with a large byte body has its request sent from here; everything else
// (interceptors, time-outs on the client's clock, cancel tokens, progress
// callbacks) stays on the caller's thread, driving a RelayedReply that
// mirrors the worker's reply.
class WorkerNetwork : public std::enable_shared_from_this<WorkerNetwork> {
public:
    explicit WorkerNetwork(QNetworkRequest::RedirectPolicy redirectPolicy);
    // Waits for the thread, which is idle by then: every reply keeps this alive.
    ~WorkerNetwork();
    WorkerNetwork(const WorkerNetwork &) = delete;
    WorkerNetwork &operator=(const WorkerNetwork &) = delete;

    // A reply on the calling thread; the request leaves from the worker's.
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &method, QByteArray body);

    QThread &thread() { return _thread; }
    // Used on the worker thread only.
    QNetworkAccessManager &manager() { return *_manager; }

private:
    QThread _thread;
    QNetworkAccessManager *_manager; // lives and dies on _thread
};

} // namespace kestrova
