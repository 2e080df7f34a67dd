#pragma once

#include "core/http/cancel_token.h"
#include "core/http/http_headers.h"
#include "core/http/request_body.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova {

// How a response body is handed back: decoded JSON (text when the answer is
// not JSON), raw bytes, text, or a stream of chunks read as they arrive.
enum class ResponseType { json, bytes, plain, stream };

// Extra values that interceptors read.
namespace requestextra {
inline const QString noAuth = QStringLiteral("no-auth");
inline const QString connectTimeout = QStringLiteral("ks.connectTimeout");
} // namespace requestextra

using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

// One request as it travels through the interceptor chain. Unset time-outs
// take the client's; a zero time-out means no limit.
struct RequestOptions {
    // Declared so that this is no aggregate: GCC 12 builds an aggregate
    // temporary (such as a defaulted `= {}` argument) inside a co_await
    // expression at the wrong address.
    RequestOptions() = default;

    QByteArray method = "GET";
    QString path;    // an absolute http(s) address, or a path below baseUrl
    QString baseUrl; // the client's base address unless set
    QUrlQuery query;
    HttpHeaders headers;
    QVariantMap extra;
    RequestBody body;
    ResponseType responseType = ResponseType::json;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    CancelTokenPtr cancelToken;
    ProgressCallback onSendProgress;
    ProgressCallback onReceiveProgress;
    // Which statuses count as success; 200 to 299 when unset.
    std::function<bool(int status)> validateStatus;

    QUrl uri() const;
    bool isValidStatus(int status) const;
    bool extraFlag(const QString &key) const { return extra.value(key).toBool(); }
    std::optional<std::chrono::milliseconds> extraDuration(const QString &key) const;
    void setExtraDuration(const QString &key, std::chrono::milliseconds value);
};

} // namespace kestrova
