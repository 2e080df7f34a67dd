/*
 * Creates NAS clients with the shared 15-second connect and receive limits. The transfer time-out
 * interceptor is added before any caller adds its own.
 */
#include "core/api/api_timeouts.h"

#include "core/api/transfer_timeout_interceptor.h"

namespace kestrova {

std::shared_ptr<HttpClient> ApiTimeouts::nasDio(Clock &clock, const QString &baseUrl)
{
    auto client = HttpClient::create(clock, {.baseUrl = baseUrl, .connectTimeout = nasConnect, .receiveTimeout = nasReceive});
    client->interceptors().push_back(std::make_shared<TransferTimeoutInterceptor>());
    return client;
}

} // namespace kestrova
