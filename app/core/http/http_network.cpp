/*
 * Picks for each request between the caller-thread network object and the worker created on
 * demand.
 */
#include "core/http/http_network.h"

#include "core/http/worker_network.h"

namespace kestrova {

HttpNetwork::HttpNetwork() = default;

HttpNetwork::~HttpNetwork() = default;

WorkerNetwork &HttpNetwork::worker()
{
    // Created on first use, so a client that never sends large bodies or streamed GETs starts no
    // worker.
    if (!_worker)
        _worker = std::make_shared<WorkerNetwork>();
    return *_worker;
}

QNetworkReply *HttpNetwork::send(const QNetworkRequest &request, const QByteArray &method, bool streamedAnswer)
{
    // Only body-less streamed GETs go to the worker; other streamed answers stay here.
    if (streamedAnswer && method == "GET")
        return worker().send(request, method, std::nullopt);
    return _here.sendCustomRequest(request, method);
}

QNetworkReply *HttpNetwork::send(const QNetworkRequest &request, const QByteArray &method, QByteArray body,
                                 bool streamedAnswer)
{
    // With the 1 MiB threshold, a 2 MiB body answered whole goes to the worker; a 512 KiB one, or
    // any body answered in a stream, stays here.
    if (streamedAnswer || body.size() < workerBodyBytes)
        return _here.sendCustomRequest(request, method, body);
    return worker().send(request, method, std::move(body));
}

QNetworkReply *HttpNetwork::send(const QNetworkRequest &request, const QByteArray &method, QIODevice *body)
{
    // Device bodies always leave from this thread.
    return _here.sendCustomRequest(request, method, body);
}

} // namespace kestrova
