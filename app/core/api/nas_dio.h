#pragma once

#include "core/api/token_store.h"
#include "core/http/http_client.h"

#include <functional>
#include <memory>

namespace kestrova {

struct NasDioSettings {
    QString baseUrl;
    TokenStore &tokenStore; // must outlive the client
    std::function<void()> onAuthFailure;
};

// The signed client of one NAS: 15 s time-outs, per-request connect
// time-outs, token signing and renewal, and the bug-report recorder when bug
// reporting is installed. It has no offline guard and no answer observer, so
// it reaches its NAS even while the active NAS is offline.
std::shared_ptr<HttpClient> buildNasDio(Clock &clock, NasDioSettings settings);

// An unsigned client for calls that carry their own credentials.
std::shared_ptr<HttpClient> buildBareNasDio(Clock &clock, const QString &baseUrl);

// Adds the bug-report recorder when bug reporting is installed.
void addBugReportInterceptor(HttpClient &client);

} // namespace kestrova
