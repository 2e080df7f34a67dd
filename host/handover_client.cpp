/*
 * Sends the paths of this start to the running instance over its Unix socket.
 * forwardToPrimaryInstance encodes the frame once. On each attempt handOver connects, checks that
 * the peer is the same user, sends under a deadline and reads a one-byte answer. Between failed
 * attempts it tries to take the instance lock itself.
 */
#include "handover_client.h"

#include "handover_frame.h"
#include "handover_payload.h"
#include "peer_credentials.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace kestrova::host {
namespace {

// accepted and unanswered end the hand-over; notTaken lets the caller wait for the lock and try
// again.
enum class AttemptResult { accepted, notTaken, unanswered };

class ConnectedSocket {
public:
    explicit ConnectedSocket(const std::filesystem::path &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string &name = path.native();
        // A path that does not fit sun_path together with its NUL leaves fd at -1 instead of being
        // cut short.
        if (name.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd >= 0 && ::connect(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ConnectedSocket(const ConnectedSocket &) = delete;
    ConnectedSocket &operator=(const ConnectedSocket &) = delete;
    ~ConnectedSocket()
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    int fd() const { return _fd; }

private:
    int _fd = -1;
};

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // The remaining time is recomputed on each pass, so a poll interrupted by a signal resumes
        // without extending the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// False when the bytes did not all go out before the deadline.
std::optional<bool> sendAll(int fd, const std::string &bytes, std::chrono::steady_clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return std::nullopt;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; EAGAIN and EINTR just
        // loop back to polling.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    return true;
}

AttemptResult handOver(const std::filesystem::path &socket, const std::string &frame,
                       std::chrono::milliseconds answerTimeout)
{
    const ConnectedSocket connection(socket);
    if (connection.fd() < 0 || !isSameUserPeer(connection.fd()))
        return AttemptResult::notTaken;
    // One deadline covers both the send and the answer.
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    const std::optional<bool> sent = sendAll(connection.fd(), frame, deadline);
    // A send that runs out of time is unanswered, not notTaken, so the caller stops instead of
    // retrying.
    if (!sent)
        return AttemptResult::unanswered;
    if (!*sent)
        return AttemptResult::notTaken;
    if (!waitFor(connection.fd(), POLLIN, deadline))
        return AttemptResult::unanswered;
    char answer = 0;
    ssize_t n;
    do
        n = ::recv(connection.fd(), &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    // A refusal or a connection closed without an answer: the instance did
    // not take the paths (it may be ending), so the next attempt decides.
    return n == 1 && answer == static_cast<char>(HandoverAnswer::accepted) ? AttemptResult::accepted
                                                                            : AttemptResult::notTaken;
}

} // namespace

HandoverOutcome forwardToPrimaryInstance(InstanceLock &lock, const std::filesystem::path &socket,
                                         const std::vector<std::string> &paths, HandoverTiming timing)
{
    const std::string frame = encodeHandoverFrame(buildHandoverPayload(paths));
    for (int attempt = 0; attempt < timing.attempts; ++attempt) {
        // Only notTaken goes on to the lock wait; with the defaults that is up to 300 rounds of
        // one connection plus 100 ms of waiting.
        switch (handOver(socket, frame, timing.answerTimeout)) {
        case AttemptResult::accepted:
            return HandoverOutcome::delivered;
        case AttemptResult::unanswered:
            return HandoverOutcome::unanswered;
        case AttemptResult::notTaken:
            break;
        }
        if (lock.acquireWithin(timing.lockWait))
            return HandoverOutcome::becamePrimary;
    }
    // No attempt was accepted and the lock never came free.
    return HandoverOutcome::abandoned;
}

} // namespace kestrova::host
