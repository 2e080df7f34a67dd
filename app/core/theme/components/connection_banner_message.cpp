/*
 * Maps a connection state to the banner's text, icon and display time. A state under verification
 * yields the reconnecting message with always set. A custom domain yields its host with a lock
 * icon, and a tunnel yields a timed notice that lasts longer when a direct connection failed.
 * Every other transport yields an empty message.
 */
#include "core/theme/components/connection_banner_message.h"

#include <QUrl>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds tunnelNoticeTime = 3s;
constexpr std::chrono::milliseconds directFailedNoticeTime = 5s;

// The URL's host when it has one, else the URL as it stands.
QString hostOf(const QString &url)
{
    const QUrl parsed(url);
    return parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url;
}

} // namespace

ConnectionBannerMessage connectionBannerMessage(const NasConnectionState &state, const QString &tunnelDomain)
{
    if (state.verifying)
        return {QStringLiteral("Reconnecting…"), QStringLiteral("sync"), std::nullopt, true};
    switch (state.transport) {
    case ConnTransport::customDomain:
        // hostOf falls back to the whole URL when the URL does not parse or has no host.
        return {QStringLiteral("Connected via ") + hostOf(state.url), QStringLiteral("lock"), std::nullopt};
    case ConnTransport::cloudflare:
        if (state.directFailed) {
            return {QStringLiteral("Direct connection failed — traffic is encrypted to Cloudflare, not end-to-end"),
                    QStringLiteral("cloud"), directFailedNoticeTime};
        }
        // A tunnel notice shows for 3 seconds; the failed-direct notice above shows for 5.
        return {cloudflareNotice(state.url, tunnelDomain), QStringLiteral("cloud"), tunnelNoticeTime};
    case ConnTransport::origin:
    case ConnTransport::lan:
    case ConnTransport::p2pDirect:
    case ConnTransport::offline:
        break;
    }
    return {};
}

QString cloudflareNotice(const QString &url, const QString &tunnelDomain)
{
    const QUrl parsed(url);
    const QString host = parsed.isValid() ? parsed.host() : QString();
    // A host outside the tunnel domain is named in the notice; a host inside it, or no host at
    // all, gets the generic quick-tunnel text. The suffix test ignores case.
    if (!host.isEmpty() && !host.endsWith(tunnelDomain, Qt::CaseInsensitive))
        return QStringLiteral("Connected via Cloudflare · ") + host;
    return QStringLiteral("Connected via Cloudflare Quick Tunnel");
}

} // namespace kestrova
