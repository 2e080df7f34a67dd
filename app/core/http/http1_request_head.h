#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkRequest>

#include <optional>

namespace kestrova {

// The head of an HTTP/1.1 request with a body of `bodyLength` bytes, or
// without a body: the request line, Host, the request's own headers and,
// with a body, Content-Length. Throws Http1ProtocolError when a header would
// break the head (a line break or NUL in a name or value).
QByteArray http1RequestHead(const QNetworkRequest &request, QByteArrayView method, std::optional<qint64> bodyLength);

} // namespace kestrova
