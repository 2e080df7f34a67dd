#include "core/http/worker_network.h"

#include "core/http/relayed_reply.h"

namespace kestrova {

WorkerNetwork::WorkerNetwork(QNetworkRequest::RedirectPolicy redirectPolicy) : _manager(new QNetworkAccessManager)
{
    _thread.setObjectName(QStringLiteral("kestrova.http.bodies"));
    _manager->setRedirectPolicy(redirectPolicy);
    _manager->moveToThread(&_thread);
    QObject::connect(&_thread, &QThread::finished, _manager, &QObject::deleteLater);
    _thread.start();
}

WorkerNetwork::~WorkerNetwork()
{
    _thread.quit();
    _thread.wait();
}

QNetworkReply *WorkerNetwork::send(const QNetworkRequest &request, const QByteArray &method, QByteArray body)
{
    return new RelayedReply(shared_from_this(), request, method, std::move(body));
}

} // namespace kestrova
