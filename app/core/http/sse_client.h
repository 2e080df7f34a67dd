#pragma once

#include "core/http/http_client.h"
#include "platform/json/json.h"

#include <functional>
#include <memory>

namespace kestrova {

// One connection to a NAS's event stream with one access token.
class SseClient {
public:
    SseClient(Clock &clock, QString baseUrl, QString accessToken);
    ~SseClient();
    SseClient(const SseClient &) = delete;
    SseClient &operator=(const SseClient &) = delete;

    const QString &baseUrl() const { return _baseUrl; }
    const QString &accessToken() const { return _accessToken; }

    // Connects (closing an earlier connection of this client) and hands each
    // event to `onEvent` until the NAS ends the stream. Fails with
    // SseHttpException for another status than 200, with SseFramingError for
    // a body that is not UTF-8 or that runs past the framer's cap (the
    // connection is dropped then), with HttpError when the connection fails, and
    // with whatever `onEvent` throws (which also ends the connection).
    QCoro::Task<> connect(std::function<void(const Json &event)> onEvent);
    // Aborts a running connection.
    void close();

private:
    Clock &_clock;
    QString _baseUrl;
    QString _accessToken;
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrova
