/*
 * Answers a handoff request for one of the two served files with JSON naming its content path and
 * an expiry a few seconds ahead.
 */
#include "p2p/fake_nas_handoff_route.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>

namespace ksv::testing {
namespace {

// The current UTC time plus the delay, in ISO 8601 to whole seconds with a trailing Z; gmtime_r
// avoids the shared static result of gmtime.
std::string isoTimeIn(std::chrono::seconds delay)
{
    const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + delay);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

std::optional<FakeNasResponse> fakeHandoffAnswer(const FakeNasRequest &request, const std::string &path)
{
    const std::string prefix = "/api/v1/files/";
    const std::string suffix = "/handoff";
    if (request.method != "POST" || !path.starts_with(prefix) || !path.ends_with(suffix))
        return std::nullopt;
    // E.g. "/api/v1/files/abc/handoff": the 14-character prefix and 8-character suffix leave
    // "abc". Unknown ids give nullopt so that other routes can answer.
    const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (id != FakeNasRoutes::smallFileId && id != FakeNasRoutes::largeFileId)
        return std::nullopt;
    FakeNasResponse response;
    response.text = nlohmann::json{{"path", prefix + id + "/content"},
                                   {"expires_at", isoTimeIn(std::chrono::seconds(fakeHandoffSeconds))}}
                        .dump();
    response.headers.emplace_back("content-type", "application/json");
    response.headers.emplace_back("content-length", std::to_string(response.text->size()));
    return response;
}

} // namespace ksv::testing
