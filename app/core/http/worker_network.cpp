/*
 * Starts a named worker thread that owns an HTTP/1.1 connection pool; the pool is deleted on that
 * thread once the thread finishes. `send` wraps each request in a RelayedReply that holds this
 * object.
 */
#include "core/http/worker_network.h"

#include "core/http/http1_connection_pool.h"
#include "core/http/relayed_reply.h"

namespace kestrova {

WorkerNetwork::WorkerNetwork() : _connections(new Http1ConnectionPool)
{
    _thread.setObjectName(QStringLiteral("kestrova.http.bodies"));
    _connections->moveToThread(&_thread);
    QObject::connect(&_thread, &QThread::finished, _connections, &QObject::deleteLater);
    _thread.start();
}

WorkerNetwork::~WorkerNetwork()
{
    _thread.quit();
    _thread.wait();
}

QNetworkReply *WorkerNetwork::send(const QNetworkRequest &request, const QByteArray &method, std::optional<QByteArray> body)
{
    return new RelayedReply(shared_from_this(), request, method, std::move(body));
}

} // namespace kestrova
