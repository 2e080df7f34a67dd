/*
 * Opens one server-sent event connection per client at a time. `connect` replaces any earlier
 * HttpClient, sends an authorised streaming GET to /api/v1/events, and feeds each received chunk
 * through an SseFramer. Each completed event goes to the callback until the body ends.
 */
#include "core/http/sse_client.h"

#include "core/http/response_stream.h"
#include "core/http/sse_framer.h"
#include "core/http/sse_http_exception.h"

namespace kestrova {

SseClient::SseClient(Clock &clock, QString baseUrl, QString accessToken)
    : _clock(clock), _baseUrl(std::move(baseUrl)), _accessToken(std::move(accessToken))
{
}

SseClient::~SseClient()
{
    close();
}

void SseClient::close()
{
    if (_client)
        _client->close(true);
}

QCoro::Task<> SseClient::connect(std::function<void(const Json &)> onEvent)
{
    close();
    // A stream may stay silent for long: no time-outs.
    auto client = HttpClient::create(_clock, {.baseUrl = _baseUrl});
    _client = client;

    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + _accessToken);
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("text/event-stream"));
    options.headers.set(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
    options.responseType = ResponseType::stream;
    // Every status is accepted here, so a non-200 answer becomes an SseHttpException carrying its
    // code.
    options.validateStatus = [](int) { return true; };
    const HttpResponse response = co_await client->get(QStringLiteral("/api/v1/events"), options);
    const auto stream = response.stream();
    if (response.statusCode != 200) {
        // The stream is closed before throwing, so the unwanted body stops arriving.
        stream->close();
        throw SseHttpException(response.statusCode);
    }

    SseFramer framer;
    while (const auto chunk = co_await stream->next()) {
        for (const Json &event : framer.feed(*chunk))
            onEvent(event);
    }
    framer.finish();
}

} // namespace kestrova
