#pragma once

#include "nas/discovery_routes.h"
#include "nas/nas_listen.h"

#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace kestrova::testing {

// The NAS's unauthenticated endpoints over HTTPS, as its tunnel or custom
// domain serves them, with a certificate from a test certificate authority.
class FakeTlsNas {
public:
    FakeTlsNas(const QString &certificatePath, const QString &keyPath, const NasListen &listen = {},
               FakeNasIdentity identity = {});
    ~FakeTlsNas();
    FakeTlsNas(const FakeTlsNas &) = delete;
    FakeTlsNas &operator=(const FakeTlsNas &) = delete;

    int port() const { return _port; }
    // "host:port", as a custom domain names it.
    QString authority() const;
    QString baseUrl() const { return QStringLiteral("https://") + authority(); }
    DiscoveryRoutes &discovery() { return _discovery; }

private:
    DiscoveryRoutes _discovery;
    std::unique_ptr<httplib::SSLServer> _server;
    std::thread _thread;
    std::string _host;
    int _port = 0;
};

} // namespace kestrova::testing
