#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

// The body of a request: none, bytes, a JSON document or a stream. A stream is
// given as a way to open it, so that a request repeated through the
// interceptor chain sends its body again from the start.
class RequestBody {
public:
    enum class Kind { none, bytes, json, stream };
    using Opener = std::function<std::unique_ptr<QIODevice>()>;

    RequestBody() = default;
    static RequestBody fromBytes(QByteArray bytes, QString contentType = QStringLiteral("application/octet-stream"));
    static RequestBody fromJson(Json document);
    // `length` is sent as Content-Length; -1 when unknown.
    static RequestBody fromStream(Opener open, qint64 length, QString contentType = QStringLiteral("application/octet-stream"));

    Kind kind() const { return _kind; }
    bool isNone() const { return _kind == Kind::none; }
    const QString &contentType() const { return _contentType; }
    const Json &json() const { return _json; }
    // The bytes to send for byte and JSON bodies.
    QByteArray bytes() const;
    std::unique_ptr<QIODevice> openStream() const;
    qint64 streamLength() const { return _length; }

private:
    Kind _kind = Kind::none;
    QByteArray _bytes;
    Json _json;
    Opener _open;
    qint64 _length = -1;
    QString _contentType;
};

} // namespace kestrova
