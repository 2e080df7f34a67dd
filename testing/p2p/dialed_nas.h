#pragma once

#include "internal/p2p/h3_client.h"
#include "internal/p2p/udp_socket.h"

#include "p2p/fake_nas_quic_server.h"
#include "p2p/fake_nas_routes.h"
#include "p2p/self_signed_certificate.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ksv::testing {

// A fake NAS QUIC server on a loopback UDP socket and the library's client
// dialled straight to it (no signalling, no punch), closed in order at the end.
class DialedNas {
public:
    DialedNas(const SelfSignedCertificate &served, const std::string &pin,
              std::chrono::milliseconds limit = std::chrono::seconds(5), std::uint64_t largeFileSize = 8 << 20);
    ~DialedNas();
    DialedNas(const DialedNas &) = delete;
    DialedNas &operator=(const DialedNas &) = delete;

    const Result<std::shared_ptr<H3Client>> &client() const { return _client; }
    FakeNasQuicServer &server() { return *_server; }
    const FakeNasRoutes &routes() const { return _routes; }
    std::uint16_t serverPort() const { return _serverPort; }
    // Closes the client (idempotent) and reports nothing.
    void closeClient();

private:
    FakeNasRoutes _routes;
    std::uint16_t _serverPort = 0;
    std::unique_ptr<FakeNasQuicServer> _server;
    std::unique_ptr<UdpSocket> _socket;
    Result<std::shared_ptr<H3Client>> _client;
    bool _closed = false;
};

} // namespace ksv::testing
