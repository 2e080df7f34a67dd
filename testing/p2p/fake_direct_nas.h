#pragma once

#include "p2p/fake_nas_peer.h"
#include "p2p/fake_nas_quic_server.h"
#include "p2p/self_signed_certificate.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ksv::testing {

// The whole NAS side of direct connections for tests: answers every offer
// the signalling service relays to it from a fresh loopback UDP socket,
// punches from that socket, then serves QUIC + HTTP/3 on it with the given
// certificate and the fake NAS routes.
class FakeDirectNas {
public:
    FakeDirectNas(const std::string &origin, const std::string &signalKey, const SelfSignedCertificate &certificate,
                  std::uint64_t largeFileSize = 8 << 20);
    ~FakeDirectNas();
    FakeDirectNas(const FakeDirectNas &) = delete;
    FakeDirectNas &operator=(const FakeDirectNas &) = delete;

    std::string publicKeyBase64() const { return _peer.publicKeyBase64(); }
    const FakeNasRoutes &routes() const { return _routes; }
    // The QUIC servers of the sessions punched so far, oldest first.
    std::vector<std::shared_ptr<FakeNasQuicServer>> servers() const;

private:
    void punchAndServe(int socketFd, nlohmann::json offer);

    FakeNasPeer _peer;
    const SelfSignedCertificate &_certificate;
    FakeNasRoutes _routes;
    boost::asio::io_context _context;
    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<FakeNasQuicServer>> _servers;
    std::vector<std::thread> _workers;
    std::thread _thread;
};

} // namespace ksv::testing
