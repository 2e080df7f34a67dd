#pragma once

#include "core/identity/firebase_auth_service.h"
#include "platform/async/shared_result.h"
#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace kestrova {

class Clock;
class HttpClient;
class SecureStorage;
class UrlOpener;

// The identity provider did not turn a custom token into a session.
class CustomTokenSignInError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop's cloud identity, without an identity SDK: the login site opens
// in the system browser and posts the session to a one-shot loopback server;
// the refresh token, the identity provider's API key and the user are kept in
// secure storage, and the ID token is renewed over the identity provider's
// REST endpoints. A custom token (the SMS-code service's answer) is exchanged
// there for a session of its own, kept the same way.
class BrowserLoopbackAuthService final : public FirebaseAuthService {
    Q_OBJECT
public:
    struct Settings {
        QUrl loginOrigin;               // the login site the browser opens
        QString secureTokenBaseUrl;     // "/v1/token" lives below it
        QString identityToolkitBaseUrl; // "/v1/accounts:update" lives below it
        std::chrono::milliseconds waitTimeout = std::chrono::seconds(600);
    };

    static inline const QString refreshTokenKey = QStringLiteral("fb_refresh_token");
    static inline const QString apiKeyKey = QStringLiteral("fb_api_key");
    static inline const QString userKey = QStringLiteral("fb_user");

    BrowserLoopbackAuthService(Clock &clock, SecureStorage &storage, UrlOpener &urlOpener,
                               std::shared_ptr<HttpClient> http, Settings settings);
    ~BrowserLoopbackAuthService() override;

    bool usesBrowserSignIn() const override { return true; }
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override;
    // Transport failures of a renewal propagate; a refused renewal gives none.
    QCoro::Task<std::optional<QString>> getIdToken() override;
    QCoro::Task<FirebaseAuthCredential> signInWithBrowser() override;
    QCoro::Task<FirebaseAuthCredential> reauthenticateWithBrowserPhone(QString expectedUid) override;
    QCoro::Task<> updateProfile(QString displayName, QString email) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<FirebaseAuthCredential> signInWithGoogle() override;
    QCoro::Task<FirebaseAuthCredential> signInWithEmailAndPassword(QString email, QString password) override;
    // Needs the API key a browser sign-in stored; failures throw CustomTokenSignInError.
    QCoro::Task<FirebaseAuthCredential> signInWithCustomToken(QString token) override;

    quint64 signOutEpoch() const { return _signOutEpoch; }

private:
    // The login site's session object, from the browser; purpose "phone-reauth"
    // for a re-confirmation.
    QCoro::Task<Json> _browserHandoff(std::optional<QString> purpose);
    QCoro::Task<FirebaseAuthCredential> _acceptSession(Json session);
    // Makes `user` the signed-in user with these tokens.
    QCoro::Task<FirebaseAuthCredential> _startSession(FirebaseAuthUser user, QString idToken, QString refreshToken,
                                                      std::chrono::seconds idTokenLifetime);
    // POSTs JSON to the Identity Toolkit; the answer object of a 200, else none.
    QCoro::Task<std::optional<Json>> _identityToolkit(QString method, QString apiKey, Json body);
    QCoro::Task<std::optional<FirebaseAuthUser>> _restore();
    QCoro::Task<std::optional<QString>> _renewIdToken();
    QCoro::Task<> _postProfile(QString displayName, QString email);
    QCoro::Task<> _storeUser(FirebaseAuthUser user);
    void _announce(std::optional<FirebaseAuthUser> user);

    Clock &_clock;
    SecureStorage &_storage;
    UrlOpener &_urlOpener;
    std::shared_ptr<HttpClient> _http;
    Settings _settings;

    std::optional<FirebaseAuthUser> _currentUser;
    std::optional<QString> _idToken;
    Timestamp _idTokenExpiry = Timestamp::fromSecondsSinceEpoch(0);
    std::shared_ptr<SharedResult<std::optional<FirebaseAuthUser>>> _restoreInFlight;
    quint64 _signOutEpoch = 0;
    std::shared_ptr<SharedResult<Json>> _pendingSignIn;
};

} // namespace kestrova
