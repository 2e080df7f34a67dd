#include "core/api/jwt.h"

#include "platform/json/json.h"

#include <QByteArray>
#include <QStringDecoder>

#include <chrono>

namespace kestrova {

using namespace std::chrono_literals;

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
    if (exp == claims->end() || !exp->is_number_integer())
        return std::nullopt;
    return Timestamp::fromSecondsSinceEpoch(exp->get<std::int64_t>());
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
