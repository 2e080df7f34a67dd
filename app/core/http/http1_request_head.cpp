/*
 * Builds a request head as text and rejects any method, target or header that would insert extra
 * lines.
 */
#include "core/http/http1_request_head.h"

#include "core/http/http1_answer_parser.h"

namespace kestrova {
namespace {

bool breaksTheHead(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// Set here from the body, whatever the request says.
bool isFraming(QByteArrayView name)
{
    return name.compare("Content-Length", Qt::CaseInsensitive) == 0
           || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray http1RequestHead(const QNetworkRequest &request, QByteArrayView method, std::optional<qint64> bodyLength)
{
    const QUrl url = request.url();
    // The path and query are sent fully encoded, with an empty path becoming "/".
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // A space would split the request line into more than three parts.
    if (breaksTheHead(method) || method.contains(' ') || breaksTheHead(target) || target.contains(' '))
        throw Http1ProtocolError("the request line would be broken");

    QByteArray head = method.toByteArray() + ' ' + target + " HTTP/1.1\r\n";
    if (!request.hasRawHeader("Host"))
        head += "Host: " + url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        if (breaksTheHead(name) || name.contains(':') || breaksTheHead(value))
            throw Http1ProtocolError("the request header " + name.toStdString() + " holds a line break");
        // Framing headers from the caller are dropped, so Content-Length always matches the body
        // actually sent.
        if (!isFraming(name))
            head += name + ": " + value + "\r\n";
    }
    if (bodyLength)
        head += "Content-Length: " + QByteArray::number(*bodyLength) + "\r\n";
    // The empty line ends the head.
    return head + "\r\n";
}

} // namespace kestrova
