/*
 * Builds the what() text once, for example "CloudApiException(404)" or "CloudApiException(null)".
 */
#include "core/api/cloud_api_exception.h"

namespace kestrova {

// _statusCode is declared before _what, so toString() already sees the status.
CloudApiException::CloudApiException(std::optional<int> statusCode)
    : _statusCode(statusCode), _what(toString().toStdString())
{
}

QString CloudApiException::toString() const
{
    return QStringLiteral("CloudApiException(%1)")
        .arg(_statusCode ? QString::number(*_statusCode) : QStringLiteral("null"));
}

} // namespace kestrova
