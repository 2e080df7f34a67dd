/*
 * Serves the fake NAS routes over HTTP/1.1 with raw POSIX sockets. An acceptor thread polls the
 * listener and starts a thread per connection, which reads request heads, counts and discards
 * bodies, asks FakeNasRoutes::answer for a response and writes it. Generated file bodies are
 * passed to writev as the runs FakeNasRoutes::fileRun returns, without being gathered into a
 * buffer here. The atomic _stop flag, checked between 100 ms polls, ends the loops; the destructor
 * joins the acceptor first and then each connection thread.
 */
#include "p2p/plain_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace ksv::testing {
namespace {

// Each recv takes up to 1 MiB, for heads and bodies alike.
constexpr std::size_t plainReadSize = 1 << 20;
// A head still without its blank line past 64 KiB ends the connection.
constexpr std::size_t maxHeadBytes = 64 * 1024;

bool sendAll(int fd, const iovec *parts, int count)
{
    // Works on a copy of the parts, so a partial write can move pointers without touching the
    // caller's array.
    std::vector<iovec> left(parts, parts + count);
    std::size_t first = 0;
    while (first < left.size()) {
        // writev may send less than asked; after each call `first` skips the parts sent in full.
        const ssize_t sent = ::writev(fd, left.data() + first, static_cast<int>(left.size() - first));
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // E.g. parts of 10 and 20 bytes with 15 sent: the first is skipped, rest is 5, and the
        // second then starts 5 bytes in with 15 left.
        auto rest = static_cast<std::size_t>(sent);
        while (first < left.size() && rest >= left[first].iov_len)
            rest -= left[first++].iov_len;
        if (first < left.size()) {
            left[first].iov_base = static_cast<char *>(left[first].iov_base) + rest;
            left[first].iov_len -= rest;
        }
    }
    return true;
}

bool sendText(int fd, const std::string &text)
{
    // iovec takes a non-const base, but the text is only read.
    const iovec part{const_cast<char *>(text.data()), text.size()};
    return sendAll(fd, &part, 1);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The request line and header fields of `head` (without the blank line).
std::optional<FakeNasRequest> parseHead(std::string_view head)
{
    FakeNasRequest request;
    // The request line ends at the first CRLF, or is the whole head when there is none.
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    const std::size_t secondSpace = line.find(' ', space + 1);
    // Needs two spaces: method, target, then the version, which is not checked.
    if (space == std::string_view::npos || secondSpace == std::string_view::npos)
        return std::nullopt;
    request.method = std::string(line.substr(0, space));
    request.path = std::string(line.substr(space + 1, secondSpace - space - 1));
    request.scheme = "http";
    // Each pass takes the line after the last CRLF; the last field runs to the end of the head,
    // the blank line having been cut off before.
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view field = head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        const std::size_t colon = field.find(':');
        // Lines without a colon are skipped silently.
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = field.substr(colon + 1);
        // Only leading spaces are trimmed; tabs and trailing spaces stay in the value.
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        // Names are lowered so requestField can look them up by lowercase literals; Host goes to
        // authority instead of the header list.
        const std::string name = lowered(field.substr(0, colon));
        if (name == "host")
            request.authority = std::string(value);
        else
            request.headers.emplace_back(name, std::string(value));
    }
    return request;
}

// Returns the first field of that lowercase name, or null; the pointer is valid as long as
// `request` is.
const std::string *requestField(const FakeNasRequest &request, std::string_view name)
{
    for (const auto &[key, value] : request.headers) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

} // namespace

PlainHttpServer::PlainHttpServer(const std::string &address, const FakeNasRoutes &routes) : _routes(routes)
{
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    const int on = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Any failing step closes the listener and throws; bind asks for port 0, since `local` was
    // zeroed, and getsockname reads back the port chosen.
    if (_listener < 0 || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1
        || ::bind(_listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::listen(_listener, 16) != 0
        || ::getsockname(_listener, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        if (_listener >= 0)
            ::close(_listener);
        throw std::runtime_error("plain HTTP server cannot listen on " + address);
    }
    // getsockname wrote the chosen port into `local` in network order.
    _port = ntohs(local.sin_port);
    // The thread starts last, once the listener and _port are ready, since it uses them through
    // `this`.
    _acceptor = std::thread([this] { acceptLoop(); });
}

PlainHttpServer::~PlainHttpServer()
{
    // shutdown wakes a poll on the listener; after the acceptor is joined nothing adds to
    // _connections, so the list can be walked and joined.
    _stop = true;
    ::shutdown(_listener, SHUT_RDWR);
    _acceptor.join();
    ::close(_listener);
    for (std::thread &connection : _connections)
        connection.join();
}

void PlainHttpServer::acceptLoop()
{
    while (!_stop) {
        pollfd poller{_listener, POLLIN, 0};
        // 100 ms polls let the loop see _stop even when no connection comes; timeouts and errors
        // just retry.
        if (::poll(&poller, 1, 100) <= 0)
            continue;
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard lock(_mutex);
        // The thread owns the accepted descriptor and closes it whenever serve returns.
        _connections.emplace_back([this, connection] {
            serve(connection);
            ::close(connection);
        });
    }
}

void PlainHttpServer::serve(int connection) const
{
    // TCP_NODELAY sends small writes such as heads at once instead of holding them for coalescing.
    const int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> buffer(plainReadSize);
    std::string pending;
    // `pending` carries bytes read past one request into the next, so pipelined requests are
    // handled in order.
    while (!_stop) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > maxHeadBytes)
                return;
            pollfd poller{connection, POLLIN, 0};
            // Only a timeout rechecks _stop; an error or hangup falls through to recv, which then
            // ends the connection.
            if (::poll(&poller, 1, 100) == 0) {
                if (_stop)
                    return;
                continue;
            }
            const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
            // 0 means the peer closed, negative an error; either ends this connection.
            if (got <= 0)
                return;
            pending.append(buffer.data(), static_cast<std::size_t>(got));
        }
        auto request = parseHead(std::string_view(pending).substr(0, headEnd));
        // Removes the head and its blank line, 4 bytes; what follows may already be body.
        pending.erase(0, headEnd + 4);
        if (!request || requestField(*request, "transfer-encoding"))
            return; // a test peer: bodies come with a length
        std::uint64_t bodyLeft = 0;
        if (const std::string *length = requestField(*request, "content-length"))
            std::from_chars(length->data(), length->data() + length->size(), bodyLeft);
        // The body is counted, as the QUIC side counts it.
        const std::uint64_t buffered = std::min<std::uint64_t>(bodyLeft, pending.size());
        // E.g. Content-Length 1000 with 300 bytes pending: those 300 are dropped here and 700 are
        // read below.
        pending.erase(0, static_cast<std::size_t>(buffered));
        request->bodyBytes = buffered;
        bodyLeft -= buffered;
        while (bodyLeft > 0) {
            // Reads no further than the body's end, so bytes of a next request stay in the socket.
            const ssize_t got = ::recv(connection, buffer.data(), std::min<std::uint64_t>(bodyLeft, buffer.size()), 0);
            if (got <= 0)
                return;
            request->bodyBytes += static_cast<std::uint64_t>(got);
            bodyLeft -= static_cast<std::uint64_t>(got);
        }

        // The body itself is never kept: routes see only its length in bodyBytes.
        const FakeNasResponse response = _routes.answer(*request);
        // The reason phrase is the same for every status.
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        // A failed write ends the connection; a response with both text and a generated file sends
        // the text first.
        if (!sendText(connection, head) || (response.text && !sendText(connection, *response.text)))
            return;
        // The generated bytes go out straight from the pattern, 16 runs a call.
        for (std::uint64_t sent = 0; sent < response.fileLength;) {
            iovec runs[16];
            int count = 0;
            // Gathers up to 16 runs starting `sent` bytes in, each clipped to the bytes still
            // wanted; `at` walks ahead without changing `sent`.
            for (std::uint64_t at = sent; count < 16 && at < response.fileLength; ++count) {
                const auto run = FakeNasRoutes::fileRun(response.fileOffset + at, response.fileLength - at);
                runs[count] = {const_cast<std::uint8_t *>(run.data()), run.size()};
                at += run.size();
            }
            if (!sendAll(connection, runs, count))
                return;
            // sendAll advanced only its own copy and sent every run in full, so `sent` grows by
            // the runs' whole lengths.
            for (int i = 0; i < count; ++i)
                sent += runs[i].iov_len;
        }
    }
}

} // namespace ksv::testing
