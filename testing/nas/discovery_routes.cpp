/*
 * Serves the unauthenticated NAS endpoints on an httplib server from state guarded by one mutex.
 * Each handler first calls waitFor, which counts the hit and holds the answer for any configured
 * delay. It then sends a reply scripted with setReply if there is one, or else builds JSON from a
 * copy of the identity. Setters may run on a test thread while handlers run on server threads, and
 * stop() wakes held handlers so the server can shut down.
 */
#include "nas/discovery_routes.h"

#include <httplib.h>

namespace kestrova::testing {
namespace {

void answerJson(httplib::Response &response, const Json &body)
{
    response.status = 200;
    response.set_content(json::compactUtf8(body), "application/json");
}

void putIfSet(Json &object, const char *key, const std::optional<std::string> &value)
{
    if (value)
        object[key] = *value;
}

} // namespace

void DiscoveryRoutes::install(httplib::Server &server)
{
    server.Get(healthPath, [this](const httplib::Request &request, httplib::Response &response) {
        {
            std::lock_guard lock(_mutex);
            // Recorded before the delay, so a request still held by a delay already shows in
            // lastHealthQuery; a request without the parameter resets it to none.
            _lastHealthQuery = request.has_param("device_id")
                                   ? std::optional<std::string>(request.get_param_value("device_id"))
                                   : std::nullopt;
        }
        waitFor(healthPath);
        if (answerScripted(healthPath, response))
            return;
        // The identity is copied under the lock, so the body is built without holding it.
        const FakeNasIdentity id = identity();
        Json body{{"status", id.health}, {"device_id", id.deviceId}, {"version", id.version}, {"platform", id.platform}};
        if (id.recovery)
            body["recovery"] = *id.recovery;
        answerJson(response, body);
    });
    server.Get(deviceInfoPath, [this](const httplib::Request &, httplib::Response &response) {
        waitFor(deviceInfoPath);
        if (answerScripted(deviceInfoPath, response))
            return;
        const FakeNasIdentity id = identity();
        answerJson(response, Json{{"device_id", id.deviceId},
                                  {"name", id.name},
                                  {"platform_type", id.platformType},
                                  {"status", id.status}});
    });
    server.Get(claimInfoPath, [this](const httplib::Request &, httplib::Response &response) {
        waitFor(claimInfoPath);
        if (answerScripted(claimInfoPath, response))
            return;
        const FakeNasIdentity id = identity();
        Json body{{"status", id.claimStatus}, {"name", id.name}, {"device_id", id.deviceId}};
        {
            std::lock_guard lock(_mutex);
            body["port"] = _port;
        }
        // Unset fields are left out of the body rather than sent as null.
        putIfSet(body, "lan_ip", id.lanIp);
        putIfSet(body, "claim_code", id.claimCode);
        putIfSet(body, "claimed_by", id.claimedBy);
        putIfSet(body, "claimed_at", id.claimedAt);
        answerJson(response, body);
    });
    server.Post(retryPath, [this](const httplib::Request &, httplib::Response &response) {
        waitFor(retryPath);
        if (answerScripted(retryPath, response))
            return;
        std::lock_guard lock(_mutex);
        // The retry answer carries only a status, with no body.
        response.status = _retryStatus;
    });
}

void DiscoveryRoutes::stop()
{
    {
        std::lock_guard lock(_mutex);
        // _stopping is never reset, so after stop() every later delay ends at once.
        _stopping = true;
    }
    _wake.notify_all();
}

FakeNasIdentity DiscoveryRoutes::identity() const
{
    std::lock_guard lock(_mutex);
    return _identity;
}

void DiscoveryRoutes::setIdentity(FakeNasIdentity identity)
{
    std::lock_guard lock(_mutex);
    _identity = std::move(identity);
}

void DiscoveryRoutes::setPort(int port)
{
    std::lock_guard lock(_mutex);
    _port = port;
}

void DiscoveryRoutes::setReply(const std::string &path, std::optional<DiscoveryReply> reply)
{
    std::lock_guard lock(_mutex);
    // Clearing with none restores the route's built-in answer.
    if (reply)
        _replies[path] = std::move(*reply);
    else
        _replies.erase(path);
}

void DiscoveryRoutes::setDelay(const std::string &path, std::chrono::milliseconds delay)
{
    std::lock_guard lock(_mutex);
    _delays[path] = delay;
}

void DiscoveryRoutes::setDelayAll(std::chrono::milliseconds delay)
{
    std::lock_guard lock(_mutex);
    _delayAll = delay;
}

void DiscoveryRoutes::setRetryStatus(int status)
{
    std::lock_guard lock(_mutex);
    _retryStatus = status;
}

int DiscoveryRoutes::hits(const std::string &path) const
{
    std::lock_guard lock(_mutex);
    const auto found = _hits.find(path);
    return found == _hits.end() ? 0 : found->second;
}

std::optional<std::string> DiscoveryRoutes::lastHealthQuery() const
{
    std::lock_guard lock(_mutex);
    return _lastHealthQuery;
}

bool DiscoveryRoutes::answerScripted(const std::string &path, httplib::Response &response)
{
    std::lock_guard lock(_mutex);
    const auto found = _replies.find(path);
    if (found == _replies.end())
        return false;
    response.status = found->second.status;
    // The content type defaults to JSON but can be set so a scripted body is not sent as JSON.
    response.set_content(found->second.body, found->second.contentType.c_str());
    return true;
}

void DiscoveryRoutes::waitFor(const std::string &path)
{
    std::unique_lock lock(_mutex);
    // Counted before the delay and before any scripted reply, so every request shows in hits().
    ++_hits[path];
    std::chrono::milliseconds delay{0};
    if (const auto found = _delays.find(path); found != _delays.end())
        delay = found->second;
    // The larger delay wins: a path delay of 50 ms with 200 ms for all waits 200 ms.
    if (_delayAll)
        delay = std::max(delay, *_delayAll);
    if (delay.count() > 0)
        _wake.wait_for(lock, delay, [this] { return _stopping; });
}

} // namespace kestrova::testing
