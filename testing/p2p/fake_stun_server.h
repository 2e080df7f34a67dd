#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ksv::testing {

// A STUN server on a loopback address (127.0.0.2, 127.0.0.3, ...) for tests:
// it answers Binding requests with the sender's address as XOR-MAPPED-ADDRESS,
// or with a scripted address, after a delay, never, or with scripted datagrams.
class FakeStunServer {
public:
    using TransactionId = std::array<std::uint8_t, 12>;

    struct Request {
        TransactionId transactionId;
        boost::asio::ip::udp::endpoint from;
    };
    // Datagrams to send back instead of the normal answer.
    using Responder = std::function<std::vector<std::vector<std::uint8_t>>(const Request &)>;

    explicit FakeStunServer(const std::string &ip = "127.0.0.2", std::uint16_t port = 0);
    ~FakeStunServer();
    FakeStunServer(const FakeStunServer &) = delete;
    FakeStunServer &operator=(const FakeStunServer &) = delete;

    std::string address() const; // "ip:port"

    void reportMapped(const boost::asio::ip::udp::endpoint &mapped);
    void setSilent(bool silent);
    void setDelay(std::chrono::milliseconds delay);
    void setResponder(Responder responder);
    int requestCount() const { return _requests; }

    // Wire helpers, written apart from the library's codec.
    struct Attribute {
        std::uint16_t type;
        std::vector<std::uint8_t> value;
    };
    static std::vector<std::uint8_t> xorMappedValue(const boost::asio::ip::udp::endpoint &mapped,
                                                    const TransactionId &transactionId);
    // A Binding Success Response with padded attributes and a matching length field.
    static std::vector<std::uint8_t> bindingSuccess(const TransactionId &transactionId,
                                                    const std::vector<Attribute> &attributes);

private:
    void receive();
    void answer(const std::vector<std::uint8_t> &request, const boost::asio::ip::udp::endpoint &from);

    boost::asio::io_context _context;
    boost::asio::ip::udp::socket _socket;
    std::array<std::uint8_t, 1500> _buffer{};
    boost::asio::ip::udp::endpoint _from;
    std::mutex _mutex;
    std::optional<boost::asio::ip::udp::endpoint> _mapped;
    bool _silent = false;
    std::chrono::milliseconds _delay{0};
    Responder _responder;
    std::atomic<int> _requests{0};
    std::thread _thread;
};

} // namespace ksv::testing
