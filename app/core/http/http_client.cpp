/*
 * Runs requests through a chain of interceptors around a single network exchange. fetch applies
 * the client's defaults, then each interceptor's onRequest, which may answer the request directly.
 * dispatch starts an HttpExchange, waits for its progress signals and builds the response.
 * onResponse or onError hooks then run in chain order. Weak references to live exchanges let close
 * abort them.
 */
#include "core/http/http_client.h"

#include "core/http/http_exchange.h"
#include "core/http/http_network.h"
#include "core/http/response_stream.h"

#include "platform/async/next_signal.h"

namespace kestrova {
namespace {

bool isJsonContentType(const HttpHeaders &headers)
{
    // The MIME part is taken before any parameters. For example, "application/problem+json;
    // charset=utf-8" gives "application/problem+json", which matches.
    const QString type = headers.value(QStringLiteral("Content-Type")).value_or(QString()).toLower();
    const QString mime = type.section(QLatin1Char(';'), 0, 0).trimmed();
    return mime == QLatin1String("application/json") || mime.endsWith(QLatin1String("+json"));
}

ResponseData decodeBody(ResponseType type, const HttpHeaders &headers, const QByteArray &bytes)
{
    switch (type) {
    case ResponseType::bytes:
        return bytes;
    case ResponseType::plain:
        return QString::fromUtf8(bytes);
    case ResponseType::json:
        // A JSON answer is parsed only when it is labelled as JSON. Other content types, and
        // bodies that fail to parse, come back as text.
        if (!isJsonContentType(headers))
            return QString::fromUtf8(bytes);
        // A blank body gives no data rather than a parse failure.
        if (bytes.trimmed().isEmpty())
            return std::monostate{};
        if (std::optional<Json> parsed = json::parse(bytes))
            return std::move(*parsed);
        return QString::fromUtf8(bytes);
    case ResponseType::stream:
        // A streamed body is never decoded here, because the stream itself becomes the data.
        break;
    }
    return std::monostate{};
}

// A hook that throws something other than HttpError still fails the call as
// an HttpError, so callers only ever see one failure type.
HttpError asHttpError(const std::exception &error, const RequestOptions &request)
{
    return HttpError(HttpErrorType::unknown, request, QString::fromUtf8(error.what()));
}

} // namespace

std::shared_ptr<HttpClient> HttpClient::create(Clock &clock, HttpClientOptions options)
{
    return std::shared_ptr<HttpClient>(new HttpClient(clock, std::move(options)));
}

HttpClient::HttpClient(Clock &clock, HttpClientOptions options)
    : _clock(clock), _options(std::move(options)), _network(std::make_shared<HttpNetwork>())
{
}

HttpClient::~HttpClient() = default;

RequestOptions HttpClient::withDefaults(RequestOptions options) const
{
    // Each field falls back to the client's value only when the request leaves it empty.
    if (options.baseUrl.isEmpty())
        options.baseUrl = _options.baseUrl;
    if (!options.connectTimeout)
        options.connectTimeout = _options.connectTimeout;
    if (!options.receiveTimeout)
        options.receiveTimeout = _options.receiveTimeout;
    // Starts from the client's headers and merges the request's headers into them.
    HttpHeaders headers = _options.headers;
    headers.merge(options.headers);
    options.headers = std::move(headers);
    return options;
}

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions options)
{
    // Holds the client alive while the coroutine is suspended.
    auto self = shared_from_this();
    const auto chain = _interceptors; // a chain changed meanwhile applies to later requests
    RequestOptions request = withDefaults(std::move(options));
    if (_closed)
        throw HttpError(HttpErrorType::connectionError, request, QStringLiteral("The HTTP client was closed"));

    for (const auto &interceptor : chain) {
        HttpInterceptor::RequestStep step;
        try {
            step = co_await interceptor->onRequest(request);
        } catch (const HttpError &) {
            throw;
        } catch (const std::exception &error) {
            throw asHttpError(error, request);
        }
        // An interceptor may answer the request itself. The network is then skipped, and so are
        // the onResponse hooks.
        if (auto *answer = std::get_if<HttpResponse>(&step))
            co_return std::move(*answer);
        request = std::get<RequestOptions>(std::move(step));
    }

    std::optional<HttpResponse> response;
    std::optional<HttpError> failure;
    try {
        response = co_await dispatch(request);
    } catch (const HttpError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = asHttpError(error, request);
    }

    if (response) {
        for (const auto &interceptor : chain) {
            try {
                response = co_await interceptor->onResponse(std::move(*response));
            } catch (const HttpError &) {
                throw;
            } catch (const std::exception &error) {
                throw asHttpError(error, request);
            }
        }
        co_return std::move(*response);
    }

    for (const auto &interceptor : chain) {
        // The step starts as the current error.
        HttpInterceptor::ErrorStep step = *failure;
        try {
            step = co_await interceptor->onError(*failure);
        } catch (const HttpError &) {
            throw;
        } catch (const std::exception &error) {
            throw asHttpError(error, request);
        }
        if (auto *resolved = std::get_if<HttpResponse>(&step))
            co_return std::move(*resolved);
        // Each interceptor sees the error left by the one before it, and the last error is thrown
        // if none resolves it.
        failure = std::get<HttpError>(std::move(step));
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::dispatch(RequestOptions options)
{
    // Deleted at once by its last owner (always a resumed coroutine, never one
    // of its own signals), so that its timers never outlive the clock.
    auto exchange = std::make_shared<HttpExchange>(_network, _clock, options);
    // Pruning on each dispatch keeps the list limited to exchanges that may still be alive.
    std::erase_if(_exchanges, [](const auto &weak) { return weak.expired(); });
    _exchanges.push_back(exchange);
    exchange->start();

    const bool streamed = options.responseType == ResponseType::stream;
    // A streamed request returns once headers arrive; any other request waits until the exchange
    // finishes.
    while (!exchange->isFinished() && !(streamed && exchange->hasHeaders()))
        co_await nextSignal(exchange.get(), &HttpExchange::progressed);
    if (exchange->failure())
        throw *exchange->failure();

    HttpResponse response;
    response.request = options;
    response.statusCode = exchange->statusCode();
    response.headers = exchange->headers();
    response.realUri = exchange->realUri();
    if (!options.isValidStatus(response.statusCode)) {
        if (streamed) {
            // An error answer is short: read it, so that the server's error
            // code reaches the caller, but never more than a small cap.
            constexpr qsizetype errorBodyCap = 64 * 1024;
            QByteArray body;
            // The cap is checked before each append, so the final block may carry the total past
            // 64 KiB.
            while (body.size() < errorBodyCap && (exchange->hasBody() || !exchange->isFinished())) {
                if (exchange->hasBody())
                    body += exchange->takeBody();
                else
                    co_await nextSignal(exchange.get(), &HttpExchange::progressed);
            }
            // The rest of a refused streamed answer is dropped by aborting the exchange.
            exchange->abort(HttpErrorType::cancel, QStringLiteral("Refused answer"));
            // A streamed error body is decoded as JSON, so a JSON error reaches the caller parsed.
            response.data = decodeBody(ResponseType::json, response.headers, body);
        } else {
            response.data = decodeBody(options.responseType, response.headers, exchange->takeBody());
        }
        const QString message = QStringLiteral("The server answered with status %1").arg(response.statusCode);
        // The error carries the response with its decoded body.
        throw HttpError(HttpErrorType::badResponse, options, message, std::move(response));
    }
    if (streamed)
        response.data = std::make_shared<ResponseStream>(exchange);
    else
        response.data = decodeBody(options.responseType, response.headers, exchange->takeBody());
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, RequestOptions options)
{
    return send("GET", std::move(path), {}, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, RequestBody body, RequestOptions options)
{
    return send("POST", std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, RequestBody body, RequestOptions options)
{
    return send("PUT", std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::patch(QString path, RequestBody body, RequestOptions options)
{
    return send("PATCH", std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::deleteRequest(QString path, RequestBody body, RequestOptions options)
{
    return send("DELETE", std::move(path), std::move(body), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString path, RequestBody body, RequestOptions options)
{
    // The method, path and body replace whatever the options already held.
    options.method = std::move(method);
    options.path = std::move(path);
    options.body = std::move(body);
    return fetch(std::move(options));
}

void HttpClient::close(bool force)
{
    _closed = true;
    // Without force, the client only refuses new fetches, and exchanges under way run on.
    if (!force)
        return;
    for (const auto &weak : _exchanges)
        if (auto exchange = weak.lock())
            exchange->abort(HttpErrorType::cancel, QStringLiteral("The HTTP client was closed"));
    _exchanges.clear();
}

} // namespace kestrova
