#pragma once

#include "internal/p2p/h3_client.h"
#include "internal/p2p/handoff_table.h"
#include "internal/p2p/logger.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ksv {

struct LoopbackTarget;

// The direct session as an ordinary HTTP base URL: an HTTP/1.1 server on
// 127.0.0.1 that forwards every request under "/<path token>/" to the NAS
// over HTTP/3, bodies streaming both ways, and serves the handoff paths
// "/h/<key>/api/v1/files/<id>/content" to programs that must not learn the
// token. It runs on the upstream's strand and sets no time limits of its own.
class Loopback : public std::enable_shared_from_this<Loopback> {
public:
    struct Started {
        std::uint16_t port = 0;
        std::string pathToken; // 22 characters
        std::shared_ptr<Loopback> loopback;
    };

    static Result<Started> serve(std::shared_ptr<H3Client> upstream, WallClock now, Logger &logger);

    Result<std::string> handoff(std::string_view fileId, std::optional<std::chrono::system_clock::time_point> expiry)
    {
        return _table.handoff(fileId, expiry);
    }

    // Closes the listener and every open connection at once. Blocks; not from the strand.
    void close();

private:
    using Socket = boost::asio::ip::tcp::socket;
    struct Exchange;

    Loopback(std::shared_ptr<H3Client> upstream, WallClock now, Logger &logger, std::string pathToken);

    boost::asio::awaitable<void> acceptLoop();
    boost::asio::awaitable<void> serveConnection(std::shared_ptr<Socket> socket, std::uint64_t id);
    boost::asio::awaitable<bool> route(Exchange &exchange);
    boost::asio::awaitable<bool> serveHandoff(Exchange &exchange, const LoopbackTarget &target);
    boost::asio::awaitable<bool> forward(Exchange &exchange, std::string upstreamTarget);

    std::shared_ptr<H3Client> _upstream;
    Logger &_logger;
    std::string _pathToken;
    HandoffTable _table;
    boost::asio::ip::tcp::acceptor _acceptor;
    std::map<std::uint64_t, std::weak_ptr<Socket>> _connections;
    std::uint64_t _nextConnection = 0;
    bool _closed = false;
};

// `Loopback::serve` with the system clock.
Result<Loopback::Started> serveLoopback(std::shared_ptr<H3Client> upstream, Logger &logger = defaultLogger());

} // namespace ksv
