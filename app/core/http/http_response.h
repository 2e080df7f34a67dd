#pragma once

#include "core/http/http_headers.h"
#include "core/http/request_options.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <variant>

namespace kestrova {

class ResponseStream;

// The body as the request's response type asked for it: nothing, decoded JSON,
// bytes, text, or a stream that is still being received.
using ResponseData = std::variant<std::monostate, Json, QByteArray, QString, std::shared_ptr<ResponseStream>>;

struct HttpResponse {
    RequestOptions request;
    int statusCode = 0;
    HttpHeaders headers;
    ResponseData data;
    QUrl realUri; // the final address, after redirects

    const Json *json() const { return std::get_if<Json>(&data); }
    const QByteArray *bytes() const { return std::get_if<QByteArray>(&data); }
    const QString *text() const { return std::get_if<QString>(&data); }
    std::shared_ptr<ResponseStream> stream() const;
};

// A status whose answer sends the request on to its "Location".
bool isRedirectStatus(int status);

} // namespace kestrova
