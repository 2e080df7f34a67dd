/*
 * Builds HttpError values. The constructor fixes the what() text once from the type name and the
 * message. timedOut composes the message and records the limit for the three time-out types.
 */
#include "core/http/http_error.h"

namespace kestrova {

HttpError::HttpError(HttpErrorType type, RequestOptions request, QString message, std::optional<HttpResponse> response)
    : _type(type), _request(std::move(request)), _message(std::move(message)), _response(std::move(response))
{
    // Built once here so what() can return a pointer that stays valid as long as the error; e.g.
    // type cancel with message "User left" gives "cancel: User left".
    _what = (typeName(_type) + QStringLiteral(": ") + _message).toStdString();
}

QString HttpError::typeName(HttpErrorType type)
{
    switch (type) {
    case HttpErrorType::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorType::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpErrorType::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpErrorType::badCertificate: return QStringLiteral("badCertificate");
    case HttpErrorType::badResponse: return QStringLiteral("badResponse");
    case HttpErrorType::cancel: return QStringLiteral("cancel");
    case HttpErrorType::connectionError: return QStringLiteral("connectionError");
    case HttpErrorType::unknown: return QStringLiteral("unknown");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

HttpError HttpError::timedOut(HttpErrorType type, RequestOptions request, std::chrono::milliseconds limit)
{
    // Any type other than the connect and send time-outs is worded as receiving, so a non-time-out
    // type still yields a readable message.
    const QString what = type == HttpErrorType::connectionTimeout ? QStringLiteral("connecting")
                         : type == HttpErrorType::sendTimeout     ? QStringLiteral("sending the request")
                                                                  : QStringLiteral("receiving data");
    // The address in the message leaves out user info and the query string.
    const QString uri = request.uri().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    HttpError error(type, std::move(request),
                    QStringLiteral("Timed out after %1 ms while %2 (%3)").arg(limit.count()).arg(what, uri));
    error.setTimeout(limit);
    return error;
}

} // namespace kestrova
