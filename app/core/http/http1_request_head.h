#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkRequest>

namespace kestrova {

// The head of an HTTP/1.1 request with a body of `bodyLength` bytes: the
// request line, Host, the request's own headers and Content-Length. Throws
// Http1ProtocolError when a header would break the head (a line break or NUL
// in a name or value).
QByteArray http1RequestHead(const QNetworkRequest &request, QByteArrayView method, qint64 bodyLength);

} // namespace kestrova
