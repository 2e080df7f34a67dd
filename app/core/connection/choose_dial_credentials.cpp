/*
 * Picks an offer's signing credentials: the stored access token, or a fresh identity token when
 * that token is absent or empty. The owner is checked after every wait, and a refresh token is
 * read only for a stored access token that jwtNeedsRefresh flags.
 */
#include "core/connection/choose_dial_credentials.h"

#include "core/api/jwt.h"
#include "core/api/token_store.h"
#include "platform/time/clock.h"

namespace kestrova {

QCoro::Task<std::optional<DialCredentials>> chooseDialCredentials(TokenStore &tokens, FreshIdTokenRequest freshIdToken,
                                                                  Clock &clock, QPointer<QObject> owner,
                                                                  std::function<void()> signable)
{
    const std::optional<QString> stored = co_await tokens.access();
    if (!owner)
        co_return std::nullopt;
    DialCredentials credentials;
    credentials.accessToken = stored.value_or(QString());
    if (credentials.accessToken.isEmpty()) {
        credentials.idToken = co_await freshIdToken();
        if (!owner || !credentials.idToken)
            co_return std::nullopt;
    }
    // Called on the identity-token path too, always before any refresh wait.
    if (signable)
        signable();
    if (!credentials.accessToken.isEmpty() && jwtNeedsRefresh(credentials.accessToken, clock.now())) {
        credentials.refreshToken = co_await tokens.refresh();
        if (!owner)
            co_return std::nullopt;
    }
    co_return credentials;
}

} // namespace kestrova
