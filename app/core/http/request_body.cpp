/*
 * Builds bodies through three factories, each setting the kind, its payload and its content type
 * while the other fields keep their defaults. bytes serializes a JSON body compactly on every
 * call. openStream calls the opener anew each time and returns null when none was given.
 */
#include "core/http/request_body.h"

namespace kestrova {

RequestBody RequestBody::fromBytes(QByteArray bytes, QString contentType)
{
    RequestBody body;
    body._kind = Kind::bytes;
    body._bytes = std::move(bytes);
    body._contentType = std::move(contentType);
    return body;
}

RequestBody RequestBody::fromJson(Json document)
{
    RequestBody body;
    body._kind = Kind::json;
    body._json = std::move(document);
    body._contentType = QStringLiteral("application/json");
    return body;
}

RequestBody RequestBody::fromStream(Opener open, qint64 length, QString contentType)
{
    RequestBody body;
    body._kind = Kind::stream;
    body._open = std::move(open);
    body._length = length;
    body._contentType = std::move(contentType);
    return body;
}

QByteArray RequestBody::bytes() const
{
    if (_kind == Kind::json)
        return QByteArray::fromStdString(json::compactUtf8(_json));
    return _bytes;
}

std::unique_ptr<QIODevice> RequestBody::openStream() const
{
    return _open ? _open() : nullptr;
}

} // namespace kestrova
