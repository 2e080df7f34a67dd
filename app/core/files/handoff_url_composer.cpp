/*
 * Builds the final handoff link from the NAS base and the NAS-issued path. A base that is not a
 * loopback session address simply gets the path appended. A loopback base with a path is treated
 * as a direct session. In that case the file is served under a base that the P2P client issues,
 * and only when a live session for the NAS exists, an expiry is known and the base matches that
 * session's loopback base. Every other case throws HandoffUnavailable.
 */
#include "core/files/handoff_url_composer.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace kestrova {
namespace {

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QCoro::Task<HandoffUrl> composeHandoffUrl(P2PClientHandle p2p, HandoffLink link)
{
    const QString base = withoutTrailingSlashes(link.baseUrl);
    if (!isP2pSessionBase(base))
        co_return HandoffUrl{base + link.path};
    // A missing NAS id is looked up as an empty key.
    const QString key = link.nasId.value_or(QString());
    const std::optional<P2PSession> session = p2p ? p2p->sessionFor(key) : std::nullopt;
    // The base must equal the session's own loopback base, so a loopback address that belongs to
    // another session or port is never swapped for this NAS's handoff base.
    if (!session || !link.expiresAt || base != session->loopbackBase())
        throw HandoffUnavailable();
    std::optional<QString> handoffBase;
    try {
        handoffBase = co_await p2p->handoffBase(key, link.fileId, *link.expiresAt);
    } catch (const std::exception &) {
        throw HandoffUnavailable();
    }
    if (!handoffBase || handoffBase->isEmpty())
        throw HandoffUnavailable();
    co_return HandoffUrl{withoutTrailingSlashes(*handoffBase) + link.path};
}

} // namespace

bool isP2pSessionBase(const QString &baseUrl)
{
    const QUrl url(baseUrl, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString host = url.host();
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost") && host != QLatin1String("::1"))
        return false;
    const QStringList segments = url.path().split(QLatin1Char('/'));
    return std::any_of(segments.cbegin(), segments.cend(), [](const QString &segment) { return !segment.isEmpty(); });
}

QCoro::Task<HandoffUrl> HandoffUrlComposer::compose(HandoffLink link) const
{
    return composeHandoffUrl(_p2p, std::move(link));
}

} // namespace kestrova
