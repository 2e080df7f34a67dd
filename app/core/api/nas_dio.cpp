/*
 * Builds the NAS HTTP clients. The signed client gets token handling followed by the bug-report
 * recorder, and the bare client gets only the recorder. Also registers a sign-out action that does
 * nothing.
 */
#include "core/api/nas_dio.h"

#include "core/api/api_timeouts.h"
#include "core/api/auth_interceptor.h"
#include "core/api/sign_out_action.h"
#include "core/bugreport/bug_report_interceptor.h"

namespace kestrova {

// By default the sign-out action's callback does nothing.
const Provider<SignOutAction> signOutActionProvider{"signOutAction",
                                                    [](Container &) { return std::make_unique<SignOutAction>([] {}); }};

void addBugReportInterceptor(HttpClient &client)
{
    if (auto recorder = installedBugReportInterceptor())
        client.interceptors().push_back(std::move(recorder));
}

std::shared_ptr<HttpClient> buildNasDio(Clock &clock, NasDioSettings settings)
{
    auto client = ApiTimeouts::nasDio(clock, settings.baseUrl);
    // Pushed before the recorder, so the recorder comes after it in the interceptor list.
    client->interceptors().push_back(
        std::make_shared<AuthInterceptor>(client, settings.tokenStore, std::move(settings.onAuthFailure)));
    addBugReportInterceptor(*client);
    return client;
}

std::shared_ptr<HttpClient> buildBareNasDio(Clock &clock, const QString &baseUrl)
{
    auto client = ApiTimeouts::nasDio(clock, baseUrl);
    addBugReportInterceptor(*client);
    return client;
}

} // namespace kestrova
