#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova {

// The NAS answered the event stream's connection request with another status than 200.
class SseHttpException : public std::runtime_error {
public:
    explicit SseHttpException(int statusCode)
        : std::runtime_error("SSE connection failed: " + std::to_string(statusCode)), _statusCode(statusCode)
    {
    }
    int statusCode() const { return _statusCode; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    int _statusCode;
};

} // namespace kestrova
