#pragma once

#include "core/http/http_error.h"
#include "core/http/http_headers.h"
#include "core/http/http_interceptor.h"
#include "core/http/http_response.h"
#include "core/http/request_options.h"
#include "platform/time/clock.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <vector>

namespace kestrova {

class HttpExchange;
class HttpNetwork;

// Defaults of every request of one client. A zero time-out means no limit.
struct HttpClientOptions {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    HttpHeaders headers;
};

// The application's HTTP client over QNetworkAccessManager: base address,
// per-request time-outs driven by the injected clock, cancel tokens, byte,
// JSON and streamed bodies, progress callbacks, any method, and an ordered
// chain of interceptors through which a request can also be repeated.
//
// Clients are shared: a request in flight keeps its client alive, so a
// replaced client finishes what it started.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(Clock &clock, HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    HttpClientOptions &options() { return _options; }
    const HttpClientOptions &options() const { return _options; }
    std::vector<std::shared_ptr<HttpInterceptor>> &interceptors() { return _interceptors; }
    const std::vector<std::shared_ptr<HttpInterceptor>> &interceptors() const { return _interceptors; }
    Clock &clock() const { return _clock; }

    // Runs a request through the whole chain. Fails with HttpError.
    QCoro::Task<HttpResponse> fetch(RequestOptions options);

    QCoro::Task<HttpResponse> get(QString path, RequestOptions options = {});
    QCoro::Task<HttpResponse> post(QString path, RequestBody body, RequestOptions options = {});
    QCoro::Task<HttpResponse> put(QString path, RequestBody body, RequestOptions options = {});
    QCoro::Task<HttpResponse> patch(QString path, RequestBody body, RequestOptions options = {});
    QCoro::Task<HttpResponse> deleteRequest(QString path, RequestBody body = {}, RequestOptions options = {});
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, RequestBody body = {}, RequestOptions options = {});

    // Refuses new requests; with `force`, also ends those under way as cancelled.
    void close(bool force = false);
    bool isClosed() const { return _closed; }

private:
    HttpClient(Clock &clock, HttpClientOptions options);

    RequestOptions withDefaults(RequestOptions options) const;
    QCoro::Task<HttpResponse> dispatch(RequestOptions options);

    Clock &_clock;
    HttpClientOptions _options;
    std::vector<std::shared_ptr<HttpInterceptor>> _interceptors;
    std::shared_ptr<HttpNetwork> _network;
    std::vector<std::weak_ptr<HttpExchange>> _exchanges;
    bool _closed = false;
};

} // namespace kestrova
