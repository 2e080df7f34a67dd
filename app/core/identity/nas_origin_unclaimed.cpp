/*
 * Asks the NAS the application was served from whether it has an owner yet. The provider decides
 * once, from the serving origin and the sign-in hand-off host, whether there is any NAS to ask.
 * The check it returns then fetches the claim-info endpoint under a five-second bound. Every
 * thrown error, timeout or unexpected answer collapses to false.
 */
#include "core/identity/nas_origin_unclaimed.h"

#include "core/discovery/local_nas_probe.h"
#include "core/identity/handoff_urls.h"
#include "platform/async/bounded_wait.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

QCoro::Task<bool> claimInfoSaysUnclaimed(std::shared_ptr<HttpClient> client, QString origin)
{
    RequestOptions request;
    request.method = "GET";
    request.path = origin + QStringLiteral("/api/v1/device/claim-info");
    // Every status is accepted, so a non-2xx answer comes back as a response to inspect rather
    // than as a thrown error.
    request.validateStatus = [](int) { return true; };
    request.responseType = ResponseType::json;
    auto fetching = client->fetch(std::move(request));
    const HttpResponse answer = co_await std::move(fetching);
    const Json *body = answer.json();
    if (answer.statusCode != 200 || !body || !body->is_object())
        co_return false;
    const auto status = body->find("status");
    // The status must equal the JSON string "unclaimed"; a missing member, "claimed" or a
    // non-string value all answer false.
    co_return status != body->end() && *status == Json("unclaimed");
}

} // namespace

QCoro::Task<bool> fetchNasOriginUnclaimed(Clock &clock, QString origin, std::shared_ptr<HttpClient> client)
{
    // A client made here ends with this call.
    std::shared_ptr<HttpClient> http = client ? std::move(client) : HttpClient::create(clock);
    try {
        // valueWithin gives no value once 5 s pass, and value_or turns that empty result into
        // false.
        auto asking = valueWithin(clock, 5s, claimInfoSaysUnclaimed(http, std::move(origin)));
        const std::optional<bool> unclaimed = co_await std::move(asking);
        co_return unclaimed.value_or(false);
    } catch (...) {
        ignoreFailure(QStringLiteral("identity"), QStringLiteral("asking the serving NAS whether it is claimed"));
        co_return false;
    }
}

const Provider<NasOriginUnclaimedCheck> nasOriginUnclaimedProvider{"nasOriginUnclaimed", [](Container &c) {
    const std::optional<QString> origin = c.read(servingOriginProvider);
    // Needs both a serving origin and a hand-off host; if either is missing, every later check
    // answers false without sending a request.
    const bool fromNas = origin && c.read(signInHandoffHostProvider);
    Clock &clock = c.read(clockProvider);
    return std::make_unique<NasOriginUnclaimedCheck>([fromNas, origin, &clock]() -> QCoro::Task<bool> {
        // An already-finished task answering false, so both branches return the same task type.
        if (!fromNas)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return fetchNasOriginUnclaimed(clock, *origin);
    });
}};

} // namespace kestrova
