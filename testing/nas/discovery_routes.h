#pragma once

#include "platform/json/json.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kestrova::testing {

// What a NAS says about itself on its unauthenticated endpoints.
struct FakeNasIdentity {
    static FakeNasIdentity withId(std::string deviceId, std::string status = "active")
    {
        FakeNasIdentity identity;
        identity.deviceId = std::move(deviceId);
        identity.status = std::move(status);
        return identity;
    }

    std::string deviceId = "nas-test-1";
    std::string name = "Test NAS";
    std::string platformType = "Desktop"; // device info "platform_type"
    std::string platform = "linux";       // health "platform"
    std::string version = "1.4.2";
    std::string status = "active";        // device info: "active" once claimed
    std::string health = "ok";            // "ok", or "degraded" with `recovery`
    std::optional<Json> recovery;
    // claim info
    std::string claimStatus = "claimed";
    std::optional<std::string> claimedAt;
    std::optional<std::string> claimedBy;
    std::optional<std::string> lanIp;
    std::optional<std::string> claimCode;
};

// A fixed answer that replaces a route's own (error statuses, bodies that are
// not JSON or have members of the wrong type).
struct DiscoveryReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// The area of the fake NAS that needs no credentials: health, device info,
// claim info and the recovery retry. Thread-safe; handlers run on the
// server's threads.
class DiscoveryRoutes {
public:
    static constexpr const char *healthPath = "/api/v1/health";
    static constexpr const char *deviceInfoPath = "/api/v1/device/info";
    static constexpr const char *claimInfoPath = "/api/v1/device/claim-info";
    static constexpr const char *retryPath = "/api/v1/recovery/retry";

    void install(httplib::Server &server);
    // Ends every held answer; called before the server stops.
    void stop();

    FakeNasIdentity identity() const;
    void setIdentity(FakeNasIdentity identity);
    // The port the NAS reports as its own in claim info.
    void setPort(int port);

    // Replaces the answer of `path` until cleared with none.
    void setReply(const std::string &path, std::optional<DiscoveryReply> reply);
    // Answers of `path` wait this long first (real time; a stop ends the wait).
    void setDelay(const std::string &path, std::chrono::milliseconds delay);
    // Every path waits; with a long delay the NAS looks silent.
    void setDelayAll(std::chrono::milliseconds delay);
    // The retry endpoint's status: 202 (accepted), 403 (not asked from the
    // NAS itself) or 429 (a retry runs).
    void setRetryStatus(int status);

    int hits(const std::string &path) const;
    // The "device_id" query of the last health request; none without one.
    std::optional<std::string> lastHealthQuery() const;

private:
    bool answerScripted(const std::string &path, httplib::Response &response);
    void waitFor(const std::string &path);

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    FakeNasIdentity _identity;
    int _port = 0;
    int _retryStatus = 202;
    std::map<std::string, DiscoveryReply> _replies;
    std::map<std::string, std::chrono::milliseconds> _delays;
    std::optional<std::chrono::milliseconds> _delayAll;
    std::map<std::string, int> _hits;
    std::optional<std::string> _lastHealthQuery;
};

} // namespace kestrova::testing
