/*
 * Asks a NAS, without credentials, whether it offers organisation sign-in, and turns the answer
 * into an SsoLoginInfo. Any failure, timeout or unexpected shape gives the disabled value. The
 * provider hands out a function bound to the container's clock.
 */
#include "features/auth/sso_login_info.h"

#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

SsoLoginInfo readSso(const HttpResponse &answer)
{
    const Json *body = answer.json();
    // A status other than 200, a body that is not JSON, or a non-object body all read as disabled.
    if (answer.statusCode != 200 || !body || !body->is_object())
        return SsoLoginInfo::disabled();
    const auto sso = body->find("sso");
    if (sso == body->end() || !sso->is_object())
        return SsoLoginInfo::disabled();
    // For example, {"sso":{"enabled":true,"display_name":"Acme"}} gives enabled with the name
    // "Acme".
    return SsoLoginInfo{json::readBool(*sso, "enabled"), json::readString(*sso, "display_name")};
}

} // namespace

QCoro::Task<SsoLoginInfo> fetchSsoLoginInfo(Clock &clock, QString baseUrl, std::shared_ptr<HttpClient> client)
{
    const bool ownClient = !client;
    if (ownClient)
        client = HttpClient::create(clock);
    RequestOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeout = 5s;
    options.receiveTimeout = 5s;
    options.extra.insert(requestextra::noAuth, true);
    SsoLoginInfo info;
    try {
        const HttpResponse answer = co_await client->get(QStringLiteral("/api/v1/device/info"), std::move(options));
        info = readSso(answer);
    } catch (...) {
        ignoreFailure(QStringLiteral("auth"), QStringLiteral("asking the NAS whether it offers organisation sign-in"));
    }
    // Only a client made here is closed; a client passed in stays open for its owner.
    if (ownClient)
        client->close();
    co_return info;
}

const Provider<FetchSsoLoginInfo> fetchSsoLoginInfoProvider{"fetchSsoLoginInfo", [](Container &c) {
    // The lambda holds the clock by reference, so the clock must outlive the provided function.
    Clock &clock = c.read(clockProvider);
    return std::make_unique<FetchSsoLoginInfo>(
        [&clock](QString baseUrl) { return fetchSsoLoginInfo(clock, std::move(baseUrl)); });
}};

} // namespace kestrova
