/*
 * A FirebaseAuthService fake whose user lives in an optional that signIn and signOutNow change,
 * each emitting authStateChanged. getIdToken counts every request, then asks the issuer for a
 * token for the current uid. It yields nothing when signed out or when no issuer is set.
 * updateProfile only changes a signed-in user, and the three interactive sign-in methods throw
 * UnsupportedOperationError from inside their coroutines.
 */
#pragma once

#include "core/identity/firebase_auth_service.h"
#include "core/utils/browser_only.h"

#include <functional>
#include <optional>

namespace kestrova::testing {

// A cloud identity for tests: the signed-in user is set by the test, and ID
// tokens come from a source it gives (usually the fake cloud's issuer).
class FakeFirebaseAuth : public FirebaseAuthService {
public:
    using TokenIssuer = std::function<std::optional<QString>(const QString &uid)>;

    FakeFirebaseAuth() = default;
    // Signs in while the object is being built, so nothing can be connected yet to see this first
    // authStateChanged.
    FakeFirebaseAuth(QString uid, TokenIssuer issuer) : _issuer(std::move(issuer)) { signIn(std::move(uid)); }

    void signIn(QString uid)
    {
        _user = FirebaseAuthUser{std::move(uid)};
        emit authStateChanged(_user);
    }
    void signOutNow()
    {
        _user.reset();
        emit authStateChanged(std::nullopt);
    }
    void setIssuer(TokenIssuer issuer) { _issuer = std::move(issuer); }
    int tokenRequests() const { return _tokenRequests; }

    bool usesBrowserSignIn() const override { return false; }

    // A copy: QCoro's co_return of a named value moves from it.
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override
    {
        co_return std::optional<FirebaseAuthUser>(_user);
    }

    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        // Counted before the checks, so requests made while signed out or without an issuer count
        // too.
        ++_tokenRequests;
        if (!_user || !_issuer)
            co_return std::nullopt;
        co_return _issuer(_user->uid);
    }

    QCoro::Task<> updateProfile(QString displayName, QString email) override
    {
        // When signed out, the new name and email are dropped without an error.
        if (_user) {
            _user->displayName = std::move(displayName);
            _user->email = std::move(email);
        }
        co_return;
    }
    QCoro::Task<> signOut() override
    {
        signOutNow();
        co_return;
    }
    QCoro::Task<FirebaseAuthCredential> signInWithGoogle() override { co_return unsupported(); }
    QCoro::Task<FirebaseAuthCredential> signInWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<FirebaseAuthCredential> signInWithCustomToken(QString) override { co_return unsupported(); }

private:
    // Declared to return a credential only so that co_return can use it; it always throws instead.
    static FirebaseAuthCredential unsupported() { throw UnsupportedOperationError("not offered by the fake identity"); }

    std::optional<FirebaseAuthUser> _user;
    TokenIssuer _issuer;
    int _tokenRequests = 0;
};

} // namespace kestrova::testing
