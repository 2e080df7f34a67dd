#pragma once

#include "nas/discovery_routes.h"
#include "nas/nas_listen.h"

#include <QString>

#include <memory>
#include <optional>
#include <thread>

namespace kestrova::testing {

// A NAS that answers only the endpoints that need no credentials, on its own
// loopback address and port; over HTTPS when given a certificate.
class FakeDiscoveryNas {
public:
    explicit FakeDiscoveryNas(const NasListen &listen = {}, FakeNasIdentity identity = {},
                              std::optional<NasTls> tls = std::nullopt);
    ~FakeDiscoveryNas();
    FakeDiscoveryNas(const FakeDiscoveryNas &) = delete;
    FakeDiscoveryNas &operator=(const FakeDiscoveryNas &) = delete;

    const std::string &host() const { return _host; }
    int port() const { return _port; }
    QString baseUrl() const;
    // "host:port", as a custom domain names it.
    QString authority() const;
    DiscoveryRoutes &discovery() { return _discovery; }

private:
    DiscoveryRoutes _discovery;
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    std::string _host;
    int _port = 0;
    bool _tls = false;
};

} // namespace kestrova::testing
