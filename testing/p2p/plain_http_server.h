#pragma once

#include "p2p/fake_nas_routes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ksv::testing {

// The fake NAS routes over plain HTTP/1.1 on TCP, as a NAS answers on its LAN
// address: the reference a benchmark measures the direct session against.
// Bodies move in large reads and writes (a connection per thread), so that
// the reference is as fast as the system lets a plain server be. Requests
// carry their body with Content-Length (or none).
class PlainHttpServer {
public:
    // Listens on `address` (IPv4) with a port the system picks.
    PlainHttpServer(const std::string &address, const FakeNasRoutes &routes);
    ~PlainHttpServer();
    PlainHttpServer(const PlainHttpServer &) = delete;
    PlainHttpServer &operator=(const PlainHttpServer &) = delete;

    std::uint16_t port() const { return _port; }

private:
    void acceptLoop();
    void serve(int connection) const;

    const FakeNasRoutes &_routes;
    int _listener = -1;
    std::uint16_t _port = 0;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::vector<std::thread> _connections;
    std::thread _acceptor;
};

} // namespace ksv::testing
