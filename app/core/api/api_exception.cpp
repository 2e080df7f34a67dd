/*
 * Turns NAS failures into ApiException values and maps their codes to a retry behaviour.
 * fromDioError decides in this order. A 413 becomes the body-too-large code. A response whose body
 * is a JSON object, either already decoded or UTF-8 bytes parsed as one, is read as a NAS error
 * body. Anything else becomes the network code with the client's message. behavior walks an
 * ordered rule table and takes the first match. plainUploadMessage passes the message through only
 * for a fixed set of codes.
 */
#include "core/api/api_exception.h"

#include "core/http/http_error.h"
#include "core/http/utf8_decoder.h"

#include <array>
#include <utility>

namespace kestrova {
namespace {

const QString bodyTooLargeCode = QStringLiteral("VALIDATION_BODY_TOO_LARGE");
const QString networkCode = QStringLiteral("RUNTIME_NETWORK");

// The NAS's body plus the message overrides of two codes.
ApiException fromErrorBody(const Json &body)
{
    // The overrides replace only the message; the code and request id are kept.
    const ApiException plain = ApiException::fromJson(body);
    if (plain.code() == QLatin1String("STORAGE_FULL"))
        return ApiException(plain.code(), QStringLiteral("This NAS is full"), plain.requestId());
    if (plain.code() == QLatin1String("RATE_LIMIT_UPLOAD_SESSIONS"))
        return ApiException(plain.code(),
                            QStringLiteral("Too many uploads are in progress on this NAS; try again when one finishes"),
                            plain.requestId());
    return plain;
}

std::optional<ApiException> fromReadableBody(const HttpResponse &response)
{
    std::optional<Json> body;
    // A decoded body that is not an object does not stop here: the raw bytes are tried next, if
    // the response has them.
    if (const Json *decoded = response.json(); decoded && decoded->is_object()) {
        body = *decoded;
    } else if (const QByteArray *bytes = response.bytes()) {
        const auto text = Utf8Decoder::decode(*bytes);
        // Bytes that are not valid UTF-8 give no exception here, so fromDioError falls back to the
        // network code.
        if (!text)
            return std::nullopt;
        body = json::parseObject(*text);
    }
    if (!body)
        return std::nullopt;
    try {
        return fromErrorBody(*body);
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

} // namespace

ApiException::ApiException(QString code, QString message, QString requestId)
    : _code(std::move(code)), _message(std::move(message)), _requestId(std::move(requestId))
{
    // Filled after the fields, so what() always matches toString().
    _what = toString().toStdString();
}

ApiException ApiException::fromJson(const Json &body)
{
    // A body without error_code gets UNKNOWN_ERROR, which behavior maps to backoff.
    return ApiException(json::readString(body, "error_code", QStringLiteral("UNKNOWN_ERROR")),
                        json::readString(body, "message", QStringLiteral("An unknown error occurred")),
                        json::readString(body, "request_id"));
}

ApiException ApiException::fromDioError(const HttpError &error)
{
    const auto &response = error.response();
    // A 413 always gets the fixed code and message, whatever the body says. Only request_id is
    // taken from the body, and only when it is a string.
    if (response && response->statusCode == 413) {
        QString requestId;
        if (const Json *body = response->json(); body && body->is_object()) {
            const auto found = body->find("request_id");
            if (found != body->end() && found->is_string())
                requestId = json::text(found->get<std::string>());
        }
        return ApiException(bodyTooLargeCode, QStringLiteral("This is too large for this NAS"), requestId);
    }
    if (response) {
        if (auto fromBody = fromReadableBody(*response))
            return *fromBody;
    }
    // An empty client message is replaced, so the exception never carries an empty message.
    const QString message = error.message().isEmpty() ? QStringLiteral("Network error") : error.message();
    return ApiException(networkCode, message, QString());
}

ErrorBehavior ApiException::behavior() const
{
    struct Rule {
        const char *text;
        bool prefix;
        ErrorBehavior behavior;
    };
    // Order decides overlaps: GONE_DRIVE precedes GONE_, so GONE_DRIVE retries while GONE_FILE
    // surfaces. Traced: RUNTIME_NETWORK matches RUNTIME_ (retry), not NETWORK_. STORAGE_FULL
    // retries. RATE_LIMIT_UPLOAD_SESSIONS backs off. VALIDATION_BODY_TOO_LARGE surfaces.
    static constexpr std::array<Rule, 13> rules{{
        {"AUTH_", true, ErrorBehavior::refreshRetry},
        {"CONFLICT", true, ErrorBehavior::reload},
        {"RATE_LIMIT", true, ErrorBehavior::backoff},
        {"NETWORK_", true, ErrorBehavior::backoff},
        {"UNAVAILABLE", true, ErrorBehavior::backoff},
        {"UNKNOWN_ERROR", false, ErrorBehavior::backoff},
        {"GONE_DRIVE", false, ErrorBehavior::retry},
        {"PERMISSION_", true, ErrorBehavior::surface},
        {"NOT_FOUND", true, ErrorBehavior::surface},
        {"VALIDATION_", true, ErrorBehavior::surface},
        {"GONE_", true, ErrorBehavior::surface},
        {"STORAGE_", true, ErrorBehavior::retry},
        {"RUNTIME_", true, ErrorBehavior::retry},
    }};
    for (const auto &rule : rules) {
        const QLatin1String text(rule.text);
        if (rule.prefix ? _code.startsWith(text) : _code == text)
            return rule.behavior;
    }
    // A code matching no rule, including an empty one, is surfaced.
    return ErrorBehavior::surface;
}

std::optional<QString> ApiException::plainUploadMessage() const
{
    // Holds the two codes whose messages fromErrorBody overrides, the 413 code made here, and
    // three further NAS codes.
    static const QStringList codes{
        QStringLiteral("STORAGE_FULL"),
        QStringLiteral("RATE_LIMIT_UPLOAD_SESSIONS"),
        bodyTooLargeCode,
        QStringLiteral("VALIDATION_UPLOAD_NEEDS_NAS_UPDATE"),
        QStringLiteral("VALIDATION_UPLOAD_SOURCE_CHANGED"),
        QStringLiteral("RUNTIME_UPLOAD_FAILED"),
    };
    if (codes.contains(_code))
        return _message;
    return std::nullopt;
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(code: ") + _code + QStringLiteral(", message: ") + _message
           + QStringLiteral(", requestId: ") + _requestId + QLatin1Char(')');
}

} // namespace kestrova
