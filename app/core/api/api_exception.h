#pragma once

#include "core/api/error_behavior.h"
#include "platform/json/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace kestrova {

class HttpError;

// Every failed NAS call, as the rest of the application sees it: the NAS's
// error code (or one made here), its message and the NAS's request id.
class ApiException : public std::exception {
public:
    ApiException(QString code, QString message, QString requestId);

    // From a decoded NAS error body; a key holding something other than a
    // string throws JsonDecodeError.
    static ApiException fromJson(const Json &body);
    // From any failure of the HTTP client; never fails.
    static ApiException fromDioError(const HttpError &error);

    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    const QString &requestId() const { return _requestId; }

    ErrorBehavior behavior() const;
    // The message upload screens show unchanged, for the codes that have one.
    std::optional<QString> plainUploadMessage() const;
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _code;
    QString _message;
    QString _requestId;
    std::string _what;
};

} // namespace kestrova
