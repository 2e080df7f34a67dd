#pragma once

#include "core/http/http_response.h"
#include "core/http/request_options.h"

#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace kestrova {

enum class HttpErrorType {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse, // an answer whose status the request does not accept
    cancel,
    connectionError,
    unknown,
};

// A failure of the HTTP client: what went wrong, the request, and the answer
// when there was one.
class HttpError : public std::exception {
public:
    HttpError(HttpErrorType type, RequestOptions request, QString message,
              std::optional<HttpResponse> response = std::nullopt);

    HttpErrorType type() const { return _type; }
    const RequestOptions &request() const { return _request; }
    const std::optional<HttpResponse> &response() const { return _response; }
    // The client's description of the failure; empty when it has none.
    const QString &message() const { return _message; }
    // The limit that ran out, for the three time-out types.
    std::optional<std::chrono::milliseconds> timeout() const { return _timeout; }
    void setTimeout(std::chrono::milliseconds limit) { _timeout = limit; }

    const char *what() const noexcept override { return _what.c_str(); }

    static QString typeName(HttpErrorType type);
    QString typeName() const { return typeName(_type); }

    static HttpError timedOut(HttpErrorType type, RequestOptions request, std::chrono::milliseconds limit);

private:
    HttpErrorType _type;
    RequestOptions _request;
    QString _message;
    std::optional<HttpResponse> _response;
    std::optional<std::chrono::milliseconds> _timeout;
    std::string _what;
};

} // namespace kestrova
