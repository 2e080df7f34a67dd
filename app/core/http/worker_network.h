#pragma once

#include <QNetworkReply>
#include <QThread>

#include <memory>
#include <optional>

namespace kestrova {

class Http1ConnectionPool;

// A thread of its own from which large request bodies are sent, over its own
// HTTP/1.1 connections.
//
// Design: Qt hands a request body from the thread that owns the reply to its
// HTTP thread in 16 KiB slices, one slice in flight at a time, each a round
// trip through the owning thread's event loop, and its HTTP thread writes
// each slice to the socket in an event-loop turn of its own. Owned by the UI
// thread, a 1 GiB upload costs ~70,000 UI wake-ups and waits for each. So an
// exchange with a large byte body has its request sent from here, by
// Http1Connection, which writes the body from its buffer in writes as large
// as the socket takes; everything else (interceptors, time-outs on the
// client's clock, cancel tokens, progress callbacks) stays on the caller's
// thread, driving a RelayedReply that mirrors the answer.
//
// Streamed answers are read here too: Qt's HTTP thread copies each block of
// the answer into the reply and the reply copies it out again, and it reads
// on while nobody takes the bytes. Here the blocks the socket read reach
// the caller as they are, and reading pauses while the caller falls behind.
class WorkerNetwork : public std::enable_shared_from_this<WorkerNetwork> {
public:
    WorkerNetwork();
    // Waits for the thread, which is idle by then: every reply keeps this alive.
    ~WorkerNetwork();
    WorkerNetwork(const WorkerNetwork &) = delete;
    WorkerNetwork &operator=(const WorkerNetwork &) = delete;

    // A reply on the calling thread; the request leaves from the worker's.
    // Without `body`, the request has none.
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &method, std::optional<QByteArray> body);

    QThread &thread() { return _thread; }
    // Used on the worker thread only.
    Http1ConnectionPool &connections() { return *_connections; }

private:
    QThread _thread;
    Http1ConnectionPool *_connections; // lives and dies on _thread
};

} // namespace kestrova
