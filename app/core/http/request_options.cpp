/*
 * Derives the request address and status check from the options' fields, and keeps durations in
 * extra as typed QVariants.
 */
#include "core/http/request_options.h"

namespace kestrova {

QUrl RequestOptions::uri() const
{
    QString address = path;
    if (!path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        QString base = baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QString rest = path;
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        address = rest.isEmpty() ? base : base + QLatin1Char('/') + rest;
    }
    QUrl url(address);
    if (!query.isEmpty()) {
        QUrlQuery merged(url);
        // Items are appended after any query already in the address, so repeated names are all
        // kept.
        for (const auto &item : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(item.first, item.second);
        url.setQuery(merged);
    }
    return url;
}

bool RequestOptions::isValidStatus(int status) const
{
    if (validateStatus)
        return validateStatus(status);
    return status >= 200 && status < 300;
}

std::optional<std::chrono::milliseconds> RequestOptions::extraDuration(const QString &key) const
{
    const QVariant value = extra.value(key);
    // Only a value stored as milliseconds counts; a plain number under the key gives nullopt.
    if (value.metaType() != QMetaType::fromType<std::chrono::milliseconds>())
        return std::nullopt;
    return value.value<std::chrono::milliseconds>();
}

void RequestOptions::setExtraDuration(const QString &key, std::chrono::milliseconds value)
{
    extra.insert(key, QVariant::fromValue(value));
}

} // namespace kestrova
