#pragma once

#include "platform/json/json.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
} // namespace httplib

namespace kestrova::testing {

// The cloud identity provider's REST endpoints on 127.0.0.1: the Secure Token
// renewal ("/v1/token?key=…", a form body; "expires_in" answered as a string),
// the Identity Toolkit profile update ("/v1/accounts:update?key=…"), and the
// custom-token sign-in with the account look-up ("/v1/accounts:signInWithCustomToken",
// "/v1/accounts:lookup").
// Renewals rotate the refresh token. Handlers run on the server's thread;
// every control is thread-safe.
class FakeIdentityProvider {
public:
    FakeIdentityProvider();
    ~FakeIdentityProvider();
    FakeIdentityProvider(const FakeIdentityProvider &) = delete;
    FakeIdentityProvider &operator=(const FakeIdentityProvider &) = delete;

    QString baseUrl() const;
    // The Web API key the login page delivers; other keys are refused (400).
    static constexpr const char *apiKey = "test-web-api-key";

    struct Session {
        std::string uid;
        std::string idToken;
        std::string refreshToken;
    };
    // A signed-in session as the login page hands it over.
    Session signIn(const std::string &uid);
    // The login page's callback object for a session (without the state).
    static Json callbackFor(const Session &session, const std::string &email = {});

    // What renewals answer as "expires_in" (a string, or another JSON value).
    void setExpiresIn(Json expiresIn);
    // Renewals answer this status with an error body; 200 answers normally.
    void setRenewalStatus(int status);
    int renewals() const;
    // The uid of an ID token this provider issued, while it is valid.
    std::optional<std::string> uidOf(const std::string &idToken) const;

    struct ProfileUpdate {
        std::string key;
        Json body;
    };
    std::vector<ProfileUpdate> profileUpdates() const;
    // The form bodies of renewals, in order.
    std::vector<std::string> renewalBodies() const;

    // --- custom tokens (what the SMS-code service hands out once a code is right)
    // A custom token that signs `uid` in, once.
    std::string mintCustomToken(const std::string &uid);
    // The account's phone number, as a confirmed code links it.
    void linkPhone(const std::string &uid, const std::string &phone);
    void setDisplayName(const std::string &uid, const std::string &displayName);
    int customTokenSignIns() const;
    // Custom-token sign-ins answer 400 while set.
    void refuseCustomTokens(bool refuse);

private:
    void installRoutes();
    void installCustomTokenRoutes();

    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;

    mutable std::mutex _mutex;
    int _counter = 0;
    std::map<std::string, std::string> _refreshTokens; // refresh token -> uid
    std::map<std::string, std::string> _idTokens;      // ID token -> uid
    Json _expiresIn = "3600";
    int _renewalStatus = 200;
    int _renewals = 0;
    std::vector<std::string> _renewalBodies;
    std::vector<ProfileUpdate> _profileUpdates;
    std::map<std::string, std::string> _customTokens; // custom token -> uid
    std::map<std::string, Json> _accounts;             // uid -> what the look-up tells beside "localId"
    int _customTokenSignIns = 0;
    bool _refuseCustomTokens = false;
};

} // namespace kestrova::testing
