/*
 * Starts the fake identity provider's HTTP server on a loopback port picked at bind time and
 * serves token renewal and profile updates; installRoutes adds the custom-token routes as well.
 * Tokens are strings numbered by one counter shared by sign-ins, renewals and custom tokens, and
 * the maps from ID token and from refresh token to uid are the state the routes check. Test
 * controls and handlers take the same mutex, so a test can script renewal answers and read
 * recorded bodies while the server thread runs.
 */
#include "cloud/fake_identity_provider.h"

#include "cloud/fake_cloud_replies.h"

namespace kestrova::testing {

FakeIdentityProvider::FakeIdentityProvider() : _server(std::make_unique<httplib::Server>())
{
    // Each connection serves a single request and is then closed.
    _server->set_keep_alive_max_count(1);
    // Routes are in place before binding and listening, so no request reaches a server without
    // handlers.
    installRoutes();
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Spins until the listen thread is accepting, so baseUrl is usable as soon as the constructor
    // returns.
    while (!_server->is_running())
        std::this_thread::yield();
}

FakeIdentityProvider::~FakeIdentityProvider()
{
    // stop makes listen_after_bind return, letting the thread be joined before the server it uses
    // is destroyed.
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString FakeIdentityProvider::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

FakeIdentityProvider::Session FakeIdentityProvider::signIn(const std::string &uid)
{
    std::lock_guard lock(_mutex);
    // The first sign-in gives "idp-id-token-1" and "idp-refresh-1"; later tokens of any kind take
    // the next numbers.
    const std::string serial = std::to_string(++_counter);
    Session session{uid, "idp-id-token-" + serial, "idp-refresh-" + serial};
    _idTokens[session.idToken] = uid;
    _refreshTokens[session.refreshToken] = uid;
    return session;
}

// Static and registers nothing; "email" is added only when non-empty.
Json FakeIdentityProvider::callbackFor(const Session &session, const std::string &email)
{
    Json callback{{"uid", session.uid},
                  {"idToken", session.idToken},
                  {"refreshToken", session.refreshToken},
                  {"apiKey", apiKey}};
    if (!email.empty())
        callback["email"] = email;
    return callback;
}

void FakeIdentityProvider::setExpiresIn(Json expiresIn)
{
    std::lock_guard lock(_mutex);
    _expiresIn = std::move(expiresIn);
}

void FakeIdentityProvider::setRenewalStatus(int status)
{
    std::lock_guard lock(_mutex);
    _renewalStatus = status;
}

int FakeIdentityProvider::renewals() const
{
    std::lock_guard lock(_mutex);
    return _renewals;
}

std::optional<std::string> FakeIdentityProvider::uidOf(const std::string &idToken) const
{
    std::lock_guard lock(_mutex);
    const auto found = _idTokens.find(idToken);
    if (found == _idTokens.end())
        return std::nullopt;
    return found->second;
}

std::vector<FakeIdentityProvider::ProfileUpdate> FakeIdentityProvider::profileUpdates() const
{
    std::lock_guard lock(_mutex);
    return _profileUpdates;
}

std::vector<std::string> FakeIdentityProvider::renewalBodies() const
{
    std::lock_guard lock(_mutex);
    return _renewalBodies;
}

void FakeIdentityProvider::installRoutes()
{
    installCustomTokenRoutes();
    _server->Post("/v1/token", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        // Counting and recording come before every check, so refused renewals also show in
        // renewals() and renewalBodies().
        ++_renewals;
        _renewalBodies.push_back(req.body);
        if (req.get_param_value("key") != apiKey)
            return answer(res, 400, Json{{"error", {{"message", "API key not valid"}}}});
        // A scripted status other than 200 wins over the remaining checks, even for a well-formed
        // request with a known refresh token.
        if (_renewalStatus != 200)
            return answer(res, _renewalStatus, Json{{"error", {{"message", "TOKEN_EXPIRED"}}}});
        if (req.get_header_value("Content-Type") != "application/x-www-form-urlencoded"
            || req.get_param_value("grant_type") != "refresh_token")
            return answer(res, 400, Json{{"error", {{"message", "INVALID_GRANT_TYPE"}}}});
        const auto known = _refreshTokens.find(req.get_param_value("refresh_token"));
        if (known == _refreshTokens.end())
            return answer(res, 400, Json{{"error", {{"message", "INVALID_REFRESH_TOKEN"}}}});
        const std::string uid = known->second;
        // Rotation: the old refresh token is erased, so reusing it answers
        // "INVALID_REFRESH_TOKEN", while the old ID token stays known.
        _refreshTokens.erase(known);
        const std::string serial = std::to_string(++_counter);
        const std::string idToken = "idp-id-token-" + serial;
        const std::string refreshToken = "idp-refresh-" + serial;
        _idTokens[idToken] = uid;
        _refreshTokens[refreshToken] = uid;
        // "expires_in" is the scripted JSON value as it stands, the string "3600" unless set.
        answer(res, 200,
               Json{{"id_token", idToken},
                    {"refresh_token", refreshToken},
                    {"expires_in", _expiresIn},
                    {"token_type", "Bearer"},
                    {"user_id", uid}});
    });

    _server->Post("/v1/accounts:update", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto body = bodyObject(req);
        // Every update is recorded before validation, with a null body when the body is not a JSON
        // object.
        _profileUpdates.push_back(ProfileUpdate{req.get_param_value("key"), body.value_or(Json())});
        // Refused when the key is wrong, the body is missing, or its "idToken" was never issued
        // here.
        if (req.get_param_value("key") != apiKey || !body || !body->contains("idToken")
            || !_idTokens.count((*body)["idToken"].get<std::string>()))
            return answer(res, 400, Json{{"error", {{"message", "INVALID_ID_TOKEN"}}}});
        answer(res, 200, Json{{"localId", _idTokens[(*body)["idToken"].get<std::string>()]}});
    });
}

} // namespace kestrova::testing
