#include "nas/fake_discovery_nas.h"

#include <httplib.h>

#include <stdexcept>

namespace kestrova::testing {

namespace {

std::unique_ptr<httplib::Server> makeServer(const std::optional<NasTls> &tls)
{
    if (!tls)
        return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(tls->certificatePath.toLocal8Bit().constData(),
                                                       tls->keyPath.toLocal8Bit().constData());
    if (!server->is_valid())
        throw std::runtime_error("fake NAS: certificate or key not usable");
    return server;
}

} // namespace

FakeDiscoveryNas::FakeDiscoveryNas(const NasListen &listen, FakeNasIdentity identity, std::optional<NasTls> tls)
    : _server(makeServer(tls)), _host(listen.host), _tls(tls.has_value())
{
    _discovery.setIdentity(std::move(identity));
    // One request per connection: a client that keeps its connection open
    // would otherwise hold a worker, and the server's stop, for seconds.
    _server->set_keep_alive_max_count(1);
    _discovery.install(*_server);
    _port = bindNasServer(*_server, listen);
    _discovery.setPort(_port);
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // A stop before the accept loop runs would be lost and the join would hang.
    while (!_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeDiscoveryNas::~FakeDiscoveryNas()
{
    _discovery.stop();
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString FakeDiscoveryNas::baseUrl() const
{
    return (_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + authority();
}

QString FakeDiscoveryNas::authority() const
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(_host)).arg(_port);
}

} // namespace kestrova::testing
