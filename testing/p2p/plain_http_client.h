#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksv::testing {

struct PlainHttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;      // empty when a sink took it
    std::uint64_t bodyBytes = 0;
    bool chunked = false;
    bool keepAlive = false;

    // The first header of that name (any case), or nullopt.
    std::optional<std::string> header(std::string_view name) const;
};

// A plain HTTP/1.1 client on one keep-alive connection to 127.0.0.1, as a
// local program (a media player) would use the loopback proxy. Targets are
// sent exactly as given.
class PlainHttpClient {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Sink = std::function<void(std::string_view piece)>;

    explicit PlainHttpClient(std::uint16_t port);
    ~PlainHttpClient();
    PlainHttpClient(PlainHttpClient &&) noexcept;
    PlainHttpClient &operator=(PlainHttpClient &&) noexcept;

    bool connected() const;
    // nullopt when the connection fails or closes before a whole response.
    // With a sink, the body goes there piece by piece instead of into `body`.
    std::optional<PlainHttpResponse> request(const std::string &method, const std::string &target,
                                             const Headers &headers = {}, const std::string &body = {},
                                             const Sink &sink = {});
    // The body sent in `pieces` pieces of `pieceSize` bytes, chunked.
    std::optional<PlainHttpResponse> upload(const std::string &target, std::size_t pieces, std::size_t pieceSize,
                                            const std::function<char(std::uint64_t offset)> &byteAt);

private:
    struct Connection;
    std::unique_ptr<Connection> _connection;
};

} // namespace ksv::testing
