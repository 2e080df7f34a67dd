// The identity provider's custom-token sign-in and the account look-up that
// follows it.
#include "cloud/fake_identity_provider.h"

#include "cloud/fake_cloud_replies.h"

namespace kestrova::testing {

// The number comes from the counter shared with ID and refresh tokens; every custom token starts
// with "idp-custom-token-", so none is empty.
std::string FakeIdentityProvider::mintCustomToken(const std::string &uid)
{
    std::lock_guard lock(_mutex);
    const std::string token = "idp-custom-token-" + std::to_string(++_counter);
    _customTokens[token] = uid;
    return token;
}

void FakeIdentityProvider::linkPhone(const std::string &uid, const std::string &phone)
{
    std::lock_guard lock(_mutex);
    // operator[] creates the account entry on the first link, and linking again overwrites the
    // number.
    _accounts[uid]["phoneNumber"] = phone;
}

void FakeIdentityProvider::setDisplayName(const std::string &uid, const std::string &displayName)
{
    std::lock_guard lock(_mutex);
    _accounts[uid]["displayName"] = displayName;
}

int FakeIdentityProvider::customTokenSignIns() const
{
    std::lock_guard lock(_mutex);
    return _customTokenSignIns;
}

void FakeIdentityProvider::refuseCustomTokens(bool refuse)
{
    std::lock_guard lock(_mutex);
    _refuseCustomTokens = refuse;
}

void FakeIdentityProvider::installCustomTokenRoutes()
{
    _server->Post("/v1/accounts:signInWithCustomToken", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        // Counted before any check, so refused attempts count in customTokenSignIns() too.
        ++_customTokenSignIns;
        const auto body = bodyObject(req);
        if (req.get_param_value("key") != apiKey)
            return answer(res, 400, Json{{"error", {{"message", "API key not valid"}}}});
        // A missing body or "token" looks up the empty string, which no minted token equals, so it
        // lands in the refusal below.
        const auto token = _customTokens.find(body ? body->value("token", std::string()) : std::string());
        // A found token implies the body was present, so body is only dereferenced when it exists;
        // "returnSecureToken" must be true.
        if (_refuseCustomTokens || token == _customTokens.end() || !body->value("returnSecureToken", false))
            return answer(res, 400, Json{{"error", {{"message", "INVALID_CUSTOM_TOKEN"}}}});
        const std::string uid = token->second;
        // Custom tokens work once: a second sign-in with the same token answers
        // "INVALID_CUSTOM_TOKEN".
        _customTokens.erase(token);
        const std::string serial = std::to_string(++_counter);
        const std::string idToken = "idp-id-token-" + serial;
        const std::string refreshToken = "idp-refresh-" + serial;
        _idTokens[idToken] = uid;
        _refreshTokens[refreshToken] = uid;
        // "expiresIn" is always "3600" here, unlike renewals, which answer the scripted value.
        answer(res, 200, Json{{"idToken", idToken}, {"refreshToken", refreshToken}, {"expiresIn", "3600"}});
    });

    _server->Post("/v1/accounts:lookup", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto body = bodyObject(req);
        // As with custom tokens, a missing body or "idToken" looks up the empty string, which
        // matches no issued ID token.
        const auto known = _idTokens.find(body ? body->value("idToken", std::string()) : std::string());
        if (req.get_param_value("key") != apiKey || known == _idTokens.end())
            return answer(res, 400, Json{{"error", {{"message", "INVALID_ID_TOKEN"}}}});
        Json account{{"localId", known->second}};
        // Fields stored by linkPhone and setDisplayName are merged next to "localId".
        if (const auto found = _accounts.find(known->second); found != _accounts.end())
            account.update(found->second);
        // The answer lists exactly one user under "users".
        answer(res, 200, Json{{"users", Json::array({account})}});
    });
}

} // namespace kestrova::testing
