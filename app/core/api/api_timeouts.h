#pragma once

#include "core/http/http_client.h"

#include <chrono>
#include <memory>

namespace kestrova {

// The time-outs of the NAS clients.
struct ApiTimeouts {
    static constexpr std::chrono::milliseconds nasConnect{15'000};
    static constexpr std::chrono::milliseconds nasReceive{15'000};

    // A client of `baseUrl` with 15 s to connect and 15 s between received
    // data, whose first interceptor applies per-request connect time-outs.
    static std::shared_ptr<HttpClient> nasDio(Clock &clock, const QString &baseUrl);
};

} // namespace kestrova
