#pragma once

#include "core/identity/firebase_auth_service.h"

#include <functional>
#include <optional>

namespace kestrova::testing {

// A cloud identity for tests: the signed-in user is set by the test, and ID
// tokens come from a source it gives (usually the fake cloud's issuer).
class FakeFirebaseAuth final : public FirebaseAuthService {
public:
    using TokenIssuer = std::function<std::optional<QString>(const QString &uid)>;

    FakeFirebaseAuth() = default;
    FakeFirebaseAuth(QString uid, TokenIssuer issuer) : _issuer(std::move(issuer)) { signIn(std::move(uid)); }

    void signIn(QString uid) { _user = FirebaseAuthUser{std::move(uid)}; }
    void signOut() { _user.reset(); }
    void setIssuer(TokenIssuer issuer) { _issuer = std::move(issuer); }
    int tokenRequests() const { return _tokenRequests; }

    // A copy: QCoro's co_return of a named value moves from it.
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override
    {
        co_return std::optional<FirebaseAuthUser>(_user);
    }

    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        ++_tokenRequests;
        if (!_user || !_issuer)
            co_return std::nullopt;
        co_return _issuer(_user->uid);
    }

private:
    std::optional<FirebaseAuthUser> _user;
    TokenIssuer _issuer;
    int _tokenRequests = 0;
};

} // namespace kestrova::testing
