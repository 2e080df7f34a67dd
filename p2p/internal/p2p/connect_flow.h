#pragma once

#include "internal/p2p/candidate_gathering.h"
#include "internal/p2p/h3_client.h"
#include "internal/p2p/hole_punch.h"
#include "internal/p2p/loopback.h"
#include "internal/p2p/stage_timer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ksv {

inline constexpr std::chrono::seconds defaultConnectTimeout{45};
inline constexpr std::chrono::seconds answerWait{15};
inline constexpr std::chrono::seconds signalCleanupWait{3};
inline constexpr int gatherRetries = 2;

struct ConnectConfig {
    std::string signalURL;
    std::string signalKey;
    std::string nasPubB64;       // the NAS's sealed-box key, standard base64
    std::string certFingerprint; // "sha256/..." pin of the NAS's certificate key
    std::string jwt;
    std::vector<std::string> stunServers;
    std::chrono::nanoseconds timeout{0}; // below 1 ns: 45 s
    std::string refreshToken;
    std::string firebaseIdToken;
    Logger *logger = nullptr; // the library's default when null
};

// What tests replace; every default is the library's own.
struct ConnectEnvironment {
    Runtime *runtime = nullptr; // signalling; each session has an event loop of its own
    Clock *clock = nullptr;
    std::function<std::vector<std::string>()> lanAddresses = enumerateLAN;
    WallClock wallClock;
    std::chrono::nanoseconds stunWindow = stunTimeout;
    PunchOptions punch;
    DialTimings timings;
};

// A live direct session: its event loop, the UDP socket, the QUIC connection
// and the loopback proxy, until `close` tears them down.
class ConnectResult {
public:
    ConnectResult(std::unique_ptr<Runtime> loop, std::unique_ptr<UdpSocket> socket, std::shared_ptr<H3Client> client,
                  Loopback::Started loopback, StageTimings timing, bool gatherDegraded);
    ~ConnectResult();
    ConnectResult(const ConnectResult &) = delete;
    ConnectResult &operator=(const ConnectResult &) = delete;

    std::uint16_t loopbackPort() const { return _port; }
    const std::string &pathToken() const { return _pathToken; }
    const StageTimings &timing() const { return _timing; }
    bool gatherDegraded() const { return _gatherDegraded; }

    Result<std::string> handoff(std::string_view fileId, std::optional<std::chrono::system_clock::time_point> expiry);
    // The listener and its connections, then the QUIC connection (application
    // error 0), then the socket. Once (a second call returns at once); blocks;
    // from any thread but the library's.
    void close();

private:
    std::unique_ptr<Runtime> _loop; // first in, last out: everything below runs on it
    std::uint16_t _port;
    std::string _pathToken;
    StageTimings _timing;
    bool _gatherDegraded;
    std::atomic<bool> _closed{false};
    std::unique_ptr<UdpSocket> _socket;
    std::shared_ptr<H3Client> _client;
    std::shared_ptr<Loopback> _loopback;
};

// A failed attempt: coarse and fine stage, the stages completed before it.
struct ConnectError {
    std::string stage;    // "seal", "gather", "signal", "punch", "dial" or "proxy"
    std::string failedAt; // one of connectStages, or "" before gathering
    std::optional<StageTimings> timing; // none before gathering
    bool gatherDegraded = false;
    Error cause;

    // The cause's text with the signal key hidden.
    std::string text() const;
};

using ConnectOutcome = std::variant<std::unique_ptr<ConnectResult>, ConnectError>;

// One attempt to reach the NAS directly: gather, seal, offer, await the
// answer, open it, punch, dial pinned QUIC, serve on loopback. Blocks the
// caller up to the overall limit (plus 3 s of signalling clean-up after a
// late failure); a failure leaves nothing running.
ConnectOutcome connect(const ConnectConfig &config, const ConnectEnvironment &environment = {});

} // namespace ksv
