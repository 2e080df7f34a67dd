#pragma once

#include "nas/discovery_routes.h"
#include "nas/nas_http_server.h"

#include <QString>

#include <optional>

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

    const std::string &host() const { return _http.host(); }
    int port() const { return _http.port(); }
    QString baseUrl() const { return _http.baseUrl(); }
    // "host:port", as a custom domain names it.
    QString authority() const { return _http.authority(); }
    DiscoveryRoutes &discovery() { return _discovery; }

private:
    DiscoveryRoutes _discovery;
    NasHttpServer _http;
};

} // namespace kestrova::testing
