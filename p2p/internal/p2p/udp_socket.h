#pragma once

#include "internal/p2p/runtime.h"

#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace ksv {

// One UDP socket of the library, bound on the wildcard address with a port
// the system picks, served by its own strand. Its coroutine operations must
// run on that strand; the blocking ones are for the owning thread.
class UdpSocket {
public:
    // IPv6 with IPv4 mapping (reaches both families); plain IPv4 where the
    // system has no IPv6.
    static Result<std::unique_ptr<UdpSocket>> openWildcard(Runtime &runtime = Runtime::shared());
    static Result<std::unique_ptr<UdpSocket>> openIPv4Wildcard(Runtime &runtime = Runtime::shared());

    ~UdpSocket();
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    const Strand &strand() const { return _strand; }
    boost::asio::ip::udp::socket &socket() { return _socket; }
    std::uint16_t localPort() const { return _localPort; }
    bool isOpen() const { return _socket.is_open(); }

    // Closes the socket; blocks until done on the socket's strand.
    void close();

    struct Received {
        boost::system::error_code error; // timed_out when the deadline passed first
        std::size_t size = 0;
        boost::asio::ip::udp::endpoint from; // IPv4-mapped senders as IPv4
    };

    // One datagram, or the deadline's passing.
    boost::asio::awaitable<Received> receiveUntil(std::span<std::uint8_t> buffer,
                                                  std::chrono::steady_clock::time_point deadline);
    // One datagram to `to` (either family); the error of the send, if any.
    boost::asio::awaitable<boost::system::error_code> sendTo(std::span<const std::uint8_t> datagram,
                                                             boost::asio::ip::udp::endpoint to);

private:
    UdpSocket(Strand strand, boost::asio::ip::udp::socket socket);

    Strand _strand;
    boost::asio::ip::udp::socket _socket;
    std::uint16_t _localPort = 0;
    bool _ipv6 = false;
};

} // namespace ksv
