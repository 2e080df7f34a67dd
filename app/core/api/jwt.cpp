#include "core/api/jwt.h"

#include "platform/json/json.h"

#include <QByteArray>
#include <QStringDecoder>

#include <chrono>

namespace kestrova {

using namespace std::chrono_literals;

namespace {

// The "exp" values read as the time they name: the epoch to the end of the
// year 9999. Beyond them the conversion to microseconds and the sums below
// would overflow (from about 9.22e12 s on).
constexpr std::int64_t latestExpSeconds = 253'402'300'799; // 9999-12-31T23:59:59Z

// The seconds of a numeric "exp"; an "exp" outside the range reads as the
// epoch, so that the token counts as long expired: an absurd "exp" from a
// NAS must never make its token look fresh for ever. A fraction within the
// range is no expiry (as a missing "exp").
std::optional<std::int64_t> expSeconds(const Json &exp)
{
    if (exp.is_number_unsigned()) {
        const auto value = exp.get<std::uint64_t>();
        return value <= std::uint64_t(latestExpSeconds) ? std::int64_t(value) : 0;
    }
    if (exp.is_number_integer()) {
        const auto value = exp.get<std::int64_t>();
        return value >= 0 && value <= latestExpSeconds ? value : 0;
    }
    if (exp.is_number_float()) {
        const double value = exp.get<double>();
        if (!(value >= 0 && value <= double(latestExpSeconds)))
            return 0;
    }
    return std::nullopt;
}

} // namespace

std::optional<Timestamp> jwtExpiry(const QString &token)
{
    const auto parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;

    QByteArray payload = parts[1].toLatin1();
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;

    const auto claims = json::parseObject(text);
    if (!claims)
        return std::nullopt;
    const auto exp = claims->find("exp");
    if (exp == claims->end())
        return std::nullopt;
    const std::optional<std::int64_t> seconds = expSeconds(*exp);
    if (!seconds)
        return std::nullopt;
    return Timestamp::fromSecondsSinceEpoch(*seconds);
}

bool jwtNeedsRefresh(const QString &token, Timestamp now)
{
    const auto expiry = jwtExpiry(token);
    return expiry && *expiry - now < Microseconds(60s);
}

bool signInIsStale(const QString &token, Timestamp now)
{
    const auto expiry = jwtExpiry(token);
    return expiry && now >= *expiry - 3600s + 86400s;
}

} // namespace kestrova
