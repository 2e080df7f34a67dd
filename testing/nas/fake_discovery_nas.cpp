#include "nas/fake_discovery_nas.h"

#include <httplib.h>

#include <stdexcept>

namespace kestrova::testing {

FakeDiscoveryNas::FakeDiscoveryNas(const NasListen &listen, FakeNasIdentity identity, std::optional<NasTls> tls)
    : _server(makeNasServer(tls)), _host(listen.host), _tls(tls.has_value())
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
