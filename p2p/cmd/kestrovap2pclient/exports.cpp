// The library's whole interface: seven C functions over JSON strings.
#include "cmd/kestrovap2pclient/kestrovap2p.h"

#include "cmd/kestrovap2pclient/connect_document.h"
#include "cmd/kestrovap2pclient/session_registry.h"
#include "internal/p2p/nat_probe.h"
#include "internal/p2p/uuid.h"

#include <algorithm>
#include <cstdlib>

namespace {

using ksv::cJSON;
using Json = nlohmann::ordered_json;

// This bound gives the 10 s limit promised for KsvProbeNAT.
constexpr std::chrono::seconds natProbeTimeout{10};
// Expiries beyond this are capped anyway; the bound keeps the conversion in range.
constexpr std::int64_t expiryBoundSeconds = 366LL * 24 * 3600;

// The first call of any export waits until the library's threads run.
void awaitRuntime()
{
    (void)ksv::Runtime::shared();
}

// A null argument becomes an empty string instead of being dereferenced.
std::string argument(const char *text)
{
    return text ? std::string(text) : std::string();
}

std::chrono::system_clock::time_point expiryOf(std::int64_t expiresUnix)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Keeps the expiry within 31,622,400 s of now, so INT64_MAX becomes now + 31,622,400 s and a
    // negative value becomes now − 31,622,400 s; this keeps the seconds-to-clock conversion from
    // overflowing.
    const std::int64_t bounded = std::clamp(expiresUnix, now - expiryBoundSeconds, now + expiryBoundSeconds);
    return std::chrono::system_clock::time_point(std::chrono::seconds(bounded));
}

char *connect(const char *cfgJSON)
{
    // A config that does not decode is reported under the "seal" stage, with no timing.
    const auto request = ksv::decodeConnectConfig(argument(cfgJSON));
    if (!request)
        return cJSON(Json{{"ok", false}, {"stage", "seal"}, {"error", "invalid config JSON"}});
    auto outcome = ksv::connect(request->config);
    // The variant holds either a ConnectError or, at index 0, the shared result.
    if (const auto *failure = std::get_if<ksv::ConnectError>(&outcome))
        return cJSON(ksv::connectFailureDocument(*failure));
    const std::shared_ptr<ksv::ConnectResult> result = std::move(std::get<0>(outcome));
    // The document is encoded before registration; if a session already exists under the same key,
    // putWithHandoff closes it.
    char *document = cJSON(ksv::connectSuccessDocument(*result));
    // Both callbacks hold a copy of the shared_ptr, so the result lives at least as long as its
    // registry entry.
    ksv::sessions().putWithHandoff(
        request->sessionKey,
        {[result] { result->close(); },
         [result](std::string_view fileId, std::chrono::system_clock::time_point expiry) {
             return result->handoff(fileId, expiry);
         }});
    return document;
}

char *handoff(const char *sessionID, const char *fileID, std::int64_t expiresUnix)
{
    const std::string fileId = argument(fileID);
    // The file id is checked as a canonical UUID before any session lookup.
    if (!ksv::canonicalUUID(fileId))
        return cJSON(Json{{"ok", false}, {"error", "invalid file id"}});
    // The handoff callable is returned by value, so the call below runs without the registry's
    // lock held.
    const auto handoff = ksv::sessions().handoffFor(argument(sessionID));
    if (!handoff)
        return cJSON(Json{{"ok", false}, {"error", "no session"}});
    // The callable reports a refused handoff as nullopt, which is returned to the caller as
    // "expired".
    const auto path = (*handoff)(fileId, expiryOf(expiresUnix));
    if (!path)
        return cJSON(Json{{"ok", false}, {"error", "expired"}});
    return cJSON(Json{{"ok", true}, {"path", *path}});
}

// Nothing may unwind into the caller: an unexpected exception becomes a
// failure value (with a coarse stage where the document has one).
template <typename Call>
char *guarded(Call call, bool withStage)
{
    try {
        // Only std::exception is caught; withStage adds "stage":"seal", which only KsvConnect
        // requests.
        return call();
    } catch (const std::exception &cause) {
        Json failure{{"ok", false}};
        if (withStage)
            failure["stage"] = "seal";
        failure["error"] = std::string("p2p: internal error: ") + cause.what();
        return cJSON(failure);
    }
}

} // namespace

extern "C" {

KSV_EXPORT char *KsvConnect(const char *cfgJSON)
{
    awaitRuntime();
    return guarded([cfgJSON] { return connect(cfgJSON); }, true);
}

KSV_EXPORT char *KsvHandoff(const char *sessionID, const char *fileID, int64_t expiresUnix)
{
    awaitRuntime();
    return guarded([=] { return handoff(sessionID, fileID, expiresUnix); }, false);
}

KSV_EXPORT void KsvClose(void)
{
    awaitRuntime();
    // A void C function has no way to report failure, so exceptions stop here.
    try {
        ksv::sessions().closeAll();
    } catch (const std::exception &) {
        // the sessions taken out are gone either way
    }
}

KSV_EXPORT void KsvCloseFor(const char *id)
{
    awaitRuntime();
    try {
        ksv::sessions().closeOne(argument(id));
    } catch (const std::exception &) {
        // the session taken out is gone either way
    }
}

KSV_EXPORT char *KsvProbeNAT(void)
{
    awaitRuntime();
    return guarded([] {
        // Always uses the default STUN servers; no configuration reaches this probe.
        const auto behavior =
            ksv::probeNAT(ksv::TimeLimit::after(natProbeTimeout), ksv::defaultSTUNServers());
        return cJSON(Json{{"nat_type", ksv::natBehaviorText(behavior)}});
    }, false);
}

KSV_EXPORT char *KsvPing(void)
{
    awaitRuntime();
    // This checks only that the runtime started and that allocation works; it can return null if
    // the copy cannot be allocated.
    return ksv::cString("pong");
}

KSV_EXPORT void KsvFree(char *p)
{
    // Strings from these exports come from malloc through cString, so std::free matches them;
    // freeing null does nothing.
    std::free(p);
}

} // extern "C"
