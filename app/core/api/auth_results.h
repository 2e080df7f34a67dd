#pragma once

#include "core/api/token_pair.h"

#include <QString>

#include <optional>
#include <utility>

namespace kestrova {

enum class RecognizeResultStatus { found, notFound, totpRequired, totpSetupRequired };

// What a recognition at a NAS came to: a session (`pair`, only for `found`),
// a two-factor step to take first (`totpToken`, only for the two two-factor
// statuses), or an identity the NAS knows but that is not one of its members.
struct RecognizeResult {
    RecognizeResultStatus status = RecognizeResultStatus::notFound;
    std::optional<TokenPair> pair;
    std::optional<QString> totpToken;

    static RecognizeResult found(TokenPair pair) { return {RecognizeResultStatus::found, std::move(pair), std::nullopt}; }
    static RecognizeResult notFound() { return {}; }
    static RecognizeResult totpRequired(QString token)
    {
        return {RecognizeResultStatus::totpRequired, std::nullopt, std::move(token)};
    }
    static RecognizeResult totpSetupRequired(QString token)
    {
        return {RecognizeResultStatus::totpSetupRequired, std::nullopt, std::move(token)};
    }
};

enum class AuthGateOutcome { authenticated, totpRequired, totpSetupRequired };

// The NAS's answer to a request that may open a session: the session, or the
// gate token of the two-factor step it asks for first.
struct AuthGateResult {
    AuthGateOutcome outcome = AuthGateOutcome::authenticated;
    std::optional<TokenPair> pair;
    std::optional<QString> totpToken;

    static AuthGateResult authenticated(TokenPair pair)
    {
        return {AuthGateOutcome::authenticated, std::move(pair), std::nullopt};
    }
    static AuthGateResult totpRequired(QString token) { return {AuthGateOutcome::totpRequired, std::nullopt, std::move(token)}; }
    static AuthGateResult totpSetupRequired(QString token)
    {
        return {AuthGateOutcome::totpSetupRequired, std::nullopt, std::move(token)};
    }
};

} // namespace kestrova
