/*
 * Runs a fake NAS over HTTPS on its own thread for tests: the constructor loads the certificate
 * and key, installs the discovery routes, binds the listen address, and blocks until the server is
 * running. The destructor stops discovery and the server, then joins the thread. authority reports
 * the host and bound port as "host:port".
 */
#include "nas/fake_tls_nas.h"

#include <httplib.h>

#include <stdexcept>

namespace kestrova::testing {

FakeTlsNas::FakeTlsNas(const QString &certificatePath, const QString &keyPath, const NasListen &listen,
                       FakeNasIdentity identity)
    : _server(std::make_unique<httplib::SSLServer>(certificatePath.toLocal8Bit().constData(),
                                                   keyPath.toLocal8Bit().constData())),
      _host(listen.host)
{
    // A certificate or key that httplib cannot load makes construction throw, so no thread is
    // started.
    if (!_server->is_valid())
        throw std::runtime_error("fake TLS NAS: certificate or key not usable");
    _discovery.setIdentity(std::move(identity));
    // Each connection serves at most one request before it is closed.
    _server->set_keep_alive_max_count(1);
    _discovery.install(*_server);
    // Binding happens before the thread starts, so the real port is known and handed to discovery
    // before any request can arrive.
    _port = bindNasServer(*_server, listen);
    _discovery.setPort(_port);
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Busy-waits in 1 ms steps until the server is listening, so callers can connect as soon as
    // the constructor returns.
    while (!_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeTlsNas::~FakeTlsNas()
{
    _discovery.stop();
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString FakeTlsNas::authority() const
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(_host)).arg(_port);
}

} // namespace kestrova::testing
