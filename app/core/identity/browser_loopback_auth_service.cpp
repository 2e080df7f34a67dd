/*
 * Runs the desktop cloud identity. A browser sign-in goes through a LoopbackSignInAttempt, whose
 * session object is stored and turned into the current user. The ID token lives only in memory and
 * is renewed from the stored refresh token and API key through the secure-token endpoint.
 * Restores, renewals and custom-token sign-ins read `_signOutEpoch` before awaiting and drop their
 * result if `signOut` raised it meanwhile. Coroutines keep a QPointer to the service and recheck
 * it after awaits, and `_announce` emits authStateChanged whenever the user is set or cleared.
 */
#include "core/identity/browser_loopback_auth_service.h"

#include "core/http/http_client.h"
#include "core/identity/browser_sign_in_errors.h"
#include "core/identity/loopback_sign_in_attempt.h"
#include "core/utils/browser_only.h"
#include "platform/logging/ignore_failure.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/time/clock.h"

#include <QUrlQuery>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// A fresh ID token is trusted for 55 minutes, a renewed one until five
// minutes before the provider says it expires, but at least a minute.
constexpr auto sessionTokenLifetime = 3300s;
constexpr auto renewalMargin = 300s;
constexpr auto shortestTokenLifetime = 60s;
// Used when the answer lacks the field or holds text that is not a whole number.
constexpr qint64 defaultExpiresInSeconds = 3600;

const QString component = QStringLiteral("identity");

// Only string values count: a missing key, a number or a null all give none.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::text(found->get<std::string>());
}

bool hasText(const Json &object, const char *key)
{
    return optionalText(object, key).has_value();
}

Json optionalJson(const std::optional<QString> &value)
{
    // Absent optional fields are written as JSON null rather than left out.
    return value ? Json(json::utf8(*value)) : Json(nullptr);
}

Json userToJson(const FirebaseAuthUser &user)
{
    return Json{{"uid", json::utf8(user.uid)},
                {"email", optionalJson(user.email)},
                {"phoneNumber", optionalJson(user.phoneNumber)},
                {"displayName", optionalJson(user.displayName)},
                {"photoUrl", optionalJson(user.photoUrl)}};
}

// A session callback needs the three session strings and a uid to key the
// user's local data on.
bool isCompleteSession(const Json &callback)
{
    // An empty uid is refused, but the three tokens need only be strings, even empty ones.
    const std::optional<QString> uid = optionalText(callback, "uid");
    return uid && !uid->isEmpty() && hasText(callback, "idToken") && hasText(callback, "refreshToken")
           && hasText(callback, "apiKey");
}

// The token lifetime, a string of seconds ("expires_in" of a renewal,
// "expiresIn" of a sign-in).
qint64 expiresInSeconds(const Json &answer, const char *key = "expires_in")
{
    const std::optional<QString> text = optionalText(answer, key);
    bool ok = false;
    // `toLongLong` leaves ok false on non-numeric text. For example, "1800" gives 1800, while 1800
    // sent as a JSON number is not text and gives the 3600 default.
    const qint64 seconds = text ? text->toLongLong(&ok) : 0;
    return ok ? seconds : defaultExpiresInSeconds;
}

} // namespace

BrowserLoopbackAuthService::BrowserLoopbackAuthService(Clock &clock, SecureStorage &storage, UrlOpener &urlOpener,
                                                       std::shared_ptr<HttpClient> http, Settings settings)
    : _clock(clock), _storage(storage), _urlOpener(urlOpener), _http(std::move(http)), _settings(std::move(settings))
{
}

BrowserLoopbackAuthService::~BrowserLoopbackAuthService() = default;

QCoro::Task<std::optional<FirebaseAuthUser>> BrowserLoopbackAuthService::getCurrentUser()
{
    if (_currentUser)
        co_return std::optional<FirebaseAuthUser>(_currentUser); // a copy: co_return moves from members too
    // Concurrent callers share one restore: the first call starts it, and later calls await the
    // same SharedResult.
    if (!_restoreInFlight)
        _restoreInFlight = share(_restore());
    const auto restore = _restoreInFlight;
    QPointer self(this);
    std::optional<FirebaseAuthUser> user = co_await awaitShared(restore);
    // Only a caller whose restore is still the current one clears the field, so a newer restore is
    // kept. A restore that gave none leaves no user, so the next call tries again.
    if (self && self->_restoreInFlight == restore)
        self->_restoreInFlight.reset();
    co_return user;
}

QCoro::Task<std::optional<FirebaseAuthUser>> BrowserLoopbackAuthService::_restore()
{
    // Taken before any await, so a `signOut` that runs while storage or the network is awaited can
    // be noticed.
    const quint64 epoch = _signOutEpoch;
    QPointer self(this);
    try {
        const std::optional<QString> stored = co_await _storage.read(userKey);
        if (!self || !stored)
            co_return std::nullopt;
        // Only a session that can still be renewed brings its user back.
        const std::optional<QString> token = co_await getIdToken();
        if (!self || !token)
            co_return std::nullopt;
        const std::optional<Json> object = json::parseObject(*stored);
        if (!object)
            co_return std::nullopt;
        FirebaseAuthUser user{json::readString(*object, "uid"), json::readOptionalString(*object, "email"),
                              json::readOptionalString(*object, "phoneNumber"),
                              json::readOptionalString(*object, "displayName"),
                              json::readOptionalString(*object, "photoUrl")};
        // An empty uid counts as no session. A changed epoch means `signOut` ran meanwhile, and
        // the user must not come back.
        if (user.uid.isEmpty() || epoch != _signOutEpoch)
            co_return std::nullopt;
        _currentUser = user;
        _announce(user);
        co_return user;
    } catch (...) {
        ignoreFailure(component, QStringLiteral("restoring the stored cloud session"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BrowserLoopbackAuthService::getIdToken()
{
    // Concurrent calls after expiry are not merged; each one starts its own renewal request.
    if (_idToken && _clock.now() < _idTokenExpiry)
        co_return std::optional<QString>(_idToken);
    co_return co_await _renewIdToken();
}

QCoro::Task<std::optional<QString>> BrowserLoopbackAuthService::_renewIdToken()
{
    const quint64 epoch = _signOutEpoch;
    QPointer self(this);
    const std::optional<QString> refreshToken = co_await _storage.read(refreshTokenKey);
    if (!self)
        co_return std::nullopt;
    const std::optional<QString> apiKey = co_await _storage.read(apiKeyKey);
    if (!self || !refreshToken || !apiKey)
        co_return std::nullopt;

    RequestOptions options;
    options.query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(*apiKey)));
    // A refused renewal gives none instead of an exception.
    options.validateStatus = [](int) { return true; };
    const QByteArray form = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(*refreshToken);
    // The local copy keeps the client alive across the await even if the service is destroyed.
    std::shared_ptr<HttpClient> http = _http;
    const HttpResponse answer =
        co_await http->post(_settings.secureTokenBaseUrl + QStringLiteral("/v1/token"),
                            RequestBody::fromBytes(form, QStringLiteral("application/x-www-form-urlencoded")),
                            std::move(options));
    // A renewal that a sign-out overtook must not bring the session back.
    if (!self || epoch != _signOutEpoch || answer.statusCode != 200)
        co_return std::nullopt;
    const Json *body = answer.json();
    // A body that is not an object, or that lacks a string id_token, counts as a refusal.
    const std::optional<QString> idToken = body && body->is_object() ? optionalText(*body, "id_token") : std::nullopt;
    if (!idToken)
        co_return std::nullopt;

    // For example, expires_in "3600" gives 3300 s, and "200" gives -100 s, which is raised to the
    // 60 s floor.
    const auto lifetime = std::max<std::chrono::seconds>(std::chrono::seconds(expiresInSeconds(*body)) - renewalMargin,
                                                         shortestTokenLifetime);
    _idToken = idToken;
    _idTokenExpiry = _clock.now() + lifetime;
    // A returned refresh token replaces the stored one, so the next renewal uses it.
    if (const std::optional<QString> rotated = optionalText(*body, "refresh_token"))
        co_await _storage.write(refreshTokenKey, *rotated);
    co_return idToken;
}

QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::signInWithBrowser()
{
    Json session = co_await _browserHandoff(std::nullopt);
    co_return co_await _acceptSession(std::move(session));
}

QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::reauthenticateWithBrowserPhone(QString expectedUid)
{
    Json session = co_await _browserHandoff(QStringLiteral("phone-reauth"));
    // An empty expected uid always fails, as does a session for another account; nothing is stored
    // in either case.
    if (expectedUid.isEmpty() || optionalText(session, "uid") != expectedUid)
        throw PhoneReauthException(
            QStringLiteral("That phone belongs to a different Kestrova account. Use the phone number on this account."));
    co_return co_await _acceptSession(std::move(session));
}

QCoro::Task<Json> BrowserLoopbackAuthService::_browserHandoff(std::optional<QString> purpose)
{
    LoopbackSignInRequest request;
    request.allowedOrigin = webOriginOf(_settings.loginOrigin);
    // Called with the attempt's port and state; these, and purpose when given, are added to the
    // login page's existing query.
    request.loginUrl = [page = _settings.loginOrigin, purpose](quint16 port, const QString &state) {
        QUrl url = page;
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("port"), QString::number(port));
        query.addQueryItem(QStringLiteral("state"), state);
        if (purpose)
            query.addQueryItem(QStringLiteral("purpose"), *purpose);
        url.setQuery(query);
        return url;
    };
    // `isCompleteSession` decides which posted objects count as a complete session.
    request.isComplete = isCompleteSession;
    request.waitTimeout = _settings.waitTimeout;
    request.timeoutMessage = QStringLiteral("Browser sign-in timed out");

    auto attempt = std::make_unique<LoopbackSignInAttempt>(_clock, _urlOpener, std::move(request));
    attempt->listen();
    // The newer attempt wins: the older caller fails.
    if (_pendingSignIn && !_pendingSignIn->isDone())
        _pendingSignIn->fail(std::make_exception_ptr(BrowserSignInRestarted()));
    const std::shared_ptr<SharedResult<Json>> completer = attempt->completer();
    _pendingSignIn = completer;

    QPointer self(this);
    std::optional<Json> session;
    std::exception_ptr failure;
    // The failure is held and rethrown only after cleanup, because the attempt must be reset and
    // the field cleared on either outcome.
    try {
        session = co_await attempt->run();
    } catch (...) {
        failure = std::current_exception();
    }
    attempt.reset(); // closes the callback server
    // The field is cleared only while it still holds this attempt's completer, so a newer
    // attempt's entry is kept.
    if (self && self->_pendingSignIn == completer)
        self->_pendingSignIn.reset();
    if (failure)
        std::rethrow_exception(failure);
    // session is always set when no failure was caught.
    co_return std::move(*session);
}

QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::_acceptSession(Json session)
{
    QPointer self(this);
    // The API key is stored first, because renewals and custom-token sign-ins read it from
    // storage. The dereferences rely on `isCompleteSession` having required each string.
    co_await _storage.write(apiKeyKey, *optionalText(session, "apiKey"));
    if (!self)
        throw std::runtime_error("The sign-in ended with the application");
    // The photo is not taken from the login page.
    FirebaseAuthUser user{*optionalText(session, "uid"), optionalText(session, "email"),
                          optionalText(session, "phoneNumber"), optionalText(session, "displayName"), std::nullopt};
    // A browser session carries no lifetime, so the fixed 55-minute one applies.
    co_return co_await _startSession(std::move(user), *optionalText(session, "idToken"),
                                     *optionalText(session, "refreshToken"), sessionTokenLifetime);
}

QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::_startSession(FirebaseAuthUser user, QString idToken,
                                                                              QString refreshToken,
                                                                              std::chrono::seconds idTokenLifetime)
{
    QPointer self(this);
    // The token is set before the awaits, so `getIdToken` can serve it at once; the user is set
    // and announced only after the refresh token is stored.
    _idToken = idToken;
    _idTokenExpiry = _clock.now() + idTokenLifetime;
    co_await _storage.write(refreshTokenKey, refreshToken);
    if (self)
        _currentUser = user;
    co_await _storeUser(user);
    if (self)
        _announce(user);
    co_return FirebaseAuthCredential{user};
}

// The identity provider's custom-token sign-in, then a look-up of the account
// it signed in (its phone number is what the code confirmed).
QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::signInWithCustomToken(QString token)
{
    // Compared again after both requests, to refuse a session that a `signOut` overtook.
    const quint64 epoch = _signOutEpoch;
    QPointer self(this);
    const std::optional<QString> apiKey = co_await _storage.read(apiKeyKey);
    if (!self || !apiKey)
        throw CustomTokenSignInError("No identity provider key is stored; sign in with the browser first");
    // Bodies are built outside the co_await: GCC 12 mishandles braced
    // temporaries with string literals inside one.
    Json signInBody{{"token", json::utf8(token)}, {"returnSecureToken", true}};
    const std::optional<Json> session =
        co_await _identityToolkit(QStringLiteral("signInWithCustomToken"), *apiKey, std::move(signInBody));
    const std::optional<QString> idToken = session ? optionalText(*session, "idToken") : std::nullopt;
    const std::optional<QString> refreshToken = session ? optionalText(*session, "refreshToken") : std::nullopt;
    if (!self || !idToken || !refreshToken)
        throw CustomTokenSignInError("The identity provider refused the custom token");
    Json lookupBody{{"idToken", json::utf8(*idToken)}};
    const std::optional<Json> lookup =
        co_await _identityToolkit(QStringLiteral("lookup"), *apiKey, std::move(lookupBody));
    const Json *account = nullptr;
    // Only the first entry of users is used; a missing, non-array or empty list leaves account
    // null, which fails below.
    if (lookup && lookup->contains("users") && (*lookup)["users"].is_array() && !(*lookup)["users"].empty())
        account = &(*lookup)["users"][0];
    const std::optional<QString> uid = account && account->is_object() ? optionalText(*account, "localId") : std::nullopt;
    if (!self || !uid || uid->isEmpty())
        throw CustomTokenSignInError("The identity provider did not describe the signed-in account");
    if (epoch != _signOutEpoch)
        throw CustomTokenSignInError("Signed out while the custom token was exchanged");
    FirebaseAuthUser user{*uid, optionalText(*account, "email"), optionalText(*account, "phoneNumber"),
                          optionalText(*account, "displayName"), optionalText(*account, "photoUrl")};
    // The sign-in's expiresIn, less the 300 s margin, with a floor of 60 s, exactly as for a
    // renewal.
    const auto lifetime = std::max<std::chrono::seconds>(
        std::chrono::seconds(expiresInSeconds(*session, "expiresIn")) - renewalMargin, shortestTokenLifetime);
    co_return co_await _startSession(std::move(user), *idToken, *refreshToken, lifetime);
}

QCoro::Task<std::optional<Json>> BrowserLoopbackAuthService::_identityToolkit(QString method, QString apiKey, Json body)
{
    RequestOptions options;
    options.query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
    // Non-200 answers and non-object bodies become none, leaving each caller to choose its own
    // error.
    options.validateStatus = [](int) { return true; };
    std::shared_ptr<HttpClient> http = _http;
    const HttpResponse answer =
        co_await http->post(_settings.identityToolkitBaseUrl + QStringLiteral("/v1/accounts:") + method,
                            RequestBody::fromJson(std::move(body)), std::move(options));
    const Json *object = answer.json();
    if (answer.statusCode != 200 || !object || !object->is_object())
        co_return std::nullopt;
    co_return *object;
}

QCoro::Task<> BrowserLoopbackAuthService::updateProfile(QString displayName, QString email)
{
    // Without a signed-in user, only the remote update is tried.
    if (_currentUser) {
        FirebaseAuthUser updated = *_currentUser;
        updated.displayName = displayName;
        updated.email = email;
        _currentUser = updated;
        // Announced before the write. A storage failure here propagates and skips the remote
        // update, because it is outside the try.
        _announce(updated);
        co_await _storeUser(updated);
    }
    // Best effort: the local copy is already updated.
    try {
        co_await _postProfile(std::move(displayName), std::move(email));
    } catch (...) {
        ignoreFailure(component, QStringLiteral("updating the profile at the identity provider"));
    }
}

QCoro::Task<> BrowserLoopbackAuthService::_postProfile(QString displayName, QString email)
{
    QPointer self(this);
    const std::optional<QString> idToken = co_await getIdToken();
    if (!self || !idToken)
        co_return;
    const std::optional<QString> apiKey = co_await _storage.read(apiKeyKey);
    if (!self || !apiKey)
        co_return;
    RequestOptions options;
    options.query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(*apiKey)));
    options.responseType = ResponseType::bytes;
    Json body{{"idToken", json::utf8(*idToken)}, {"displayName", json::utf8(displayName)}, {"email", json::utf8(email)}};
    std::shared_ptr<HttpClient> http = _http;
    co_await http->post(_settings.identityToolkitBaseUrl + QStringLiteral("/v1/accounts:update"),
                        RequestBody::fromJson(std::move(body)), std::move(options));
}

QCoro::Task<> BrowserLoopbackAuthService::signOut()
{
    // Raised first, so any restore, renewal or custom-token sign-in in progress discards its
    // result.
    ++_signOutEpoch;
    _currentUser.reset();
    _idToken.reset();
    // With the token unset, `getIdToken` renews. A renewal that read the old refresh token before
    // its removal is rejected by the epoch check.
    _idTokenExpiry = Timestamp::fromSecondsSinceEpoch(0);
    QPointer self(this);
    std::exception_ptr failure;
    // The removals run in order, and the first failure stops the rest. Listeners still hear the
    // sign-out before the failure is rethrown.
    try {
        co_await _storage.remove(refreshTokenKey);
        co_await _storage.remove(apiKeyKey);
        co_await _storage.remove(userKey);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        _announce(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::signInWithGoogle()
{
    throw UnsupportedOperationError("Use signInWithBrowser on desktop");
    // Never reached; it only makes this function a coroutine, so the throw surfaces when the task
    // is awaited.
    co_return {};
}

QCoro::Task<FirebaseAuthCredential> BrowserLoopbackAuthService::signInWithEmailAndPassword(QString, QString)
{
    // Like signInWithGoogle, the following co_return only makes this a coroutine.
    throw UnsupportedOperationError("Email and password sign-in is not used on desktop");
    co_return {};
}

QCoro::Task<> BrowserLoopbackAuthService::_storeUser(FirebaseAuthUser user)
{
    // Stored as compact JSON using the field names that `_restore` reads back.
    co_await _storage.write(userKey, json::compact(userToJson(user)));
}

void BrowserLoopbackAuthService::_announce(std::optional<FirebaseAuthUser> user)
{
    emit authStateChanged(std::move(user));
}

} // namespace kestrova
