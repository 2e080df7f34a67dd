#include "nas/nas_http_server.h"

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

NasHttpServer::NasHttpServer(const std::optional<NasTls> &tls) : _server(makeServer(tls)), _tls(tls.has_value()) {}

NasHttpServer::~NasHttpServer()
{
    stop();
}

int NasHttpServer::start(const NasListen &listen)
{
    _host = listen.host;
    _port = bindNasServer(*_server, listen);
    // The socket listens from here on; connections wait in its backlog until
    // the accept loop runs.
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // A stop before the accept loop runs would be lost and the join would hang.
    while (!_server->is_running())
        std::this_thread::yield();
    return _port;
}

void NasHttpServer::stop()
{
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString NasHttpServer::baseUrl() const
{
    return (_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + authority();
}

QString NasHttpServer::authority() const
{
    return QStringLiteral("%1:%2").arg(QString::fromStdString(_host)).arg(_port);
}

} // namespace kestrova::testing
