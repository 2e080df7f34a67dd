/*
 * Keeps a published ID token in step with the cloud identity's user and gives one-off token reads
 * with a time limit. The notifier listens to authStateChanged and fetches a token in a detached
 * task for each signed-in user. A counter of user changes drops answers meant for an earlier user.
 * refreshToken asks directly and publishes the result. The fresh-token request wraps getIdToken in
 * a six-second wait and turns every failure into none.
 */
#include "core/identity/firebase_tokens.h"

#include "platform/async/bounded_wait.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <QPointer>

namespace kestrova {
namespace {

// The cloud identity's current ID token when it gives a non-empty one within
// the limit; none otherwise. Never fails.
QCoro::Task<std::optional<QString>> freshIdToken(FirebaseAuthService &auth, Clock &clock)
{
    // The outer optional is empty when the limit passed. The inner one is empty when nobody is
    // signed in. Both cases, and an empty token, give none.
    std::optional<std::optional<QString>> answer;
    try {
        answer = co_await valueWithin(clock, freshIdTokenLimit, auth.getIdToken());
    } catch (...) {
        ignoreFailure(QStringLiteral("identity"), QStringLiteral("getting a fresh ID token"));
        co_return std::nullopt;
    }
    if (!answer || !*answer || (*answer)->isEmpty())
        co_return std::nullopt;
    co_return **answer;
}

} // namespace

FirebaseTokenNotifier::FirebaseTokenNotifier(FirebaseAuthService &auth) : StateNotifier<QString>(QString()), _auth(auth)
{
    connect(&_auth, &FirebaseAuthService::authStateChanged, this, &FirebaseTokenNotifier::followUser);
}

void FirebaseTokenNotifier::followUser(const std::optional<FirebaseAuthUser> &user)
{
    // Every change counts, sign-out included, so a fetch still running for a user who has since
    // signed out cannot publish its token.
    const quint64 change = ++_userChanges;
    if (!user) {
        set(QString());
        return;
    }
    detach(
        [](QPointer<FirebaseTokenNotifier> self, FirebaseAuthService &auth, quint64 change) -> QCoro::Task<> {
            std::optional<QString> token;
            try {
                token = co_await auth.getIdToken();
            } catch (...) {
                ignoreFailure(QStringLiteral("identity"), QStringLiteral("reading the ID token of a new user"));
            }
            // The notifier may be gone or the user may have changed while the fetch waited, and
            // either case drops the result.
            if (self && self->_userChanges == change)
                self->set(token.value_or(QString()));
        }(this, _auth, change),
        this, QStringLiteral("identity"));
}

QCoro::Task<std::optional<QString>> FirebaseTokenNotifier::refreshToken()
{
    QPointer self(this);
    // Unlike the detached fetch, failures here are not caught: they reach the caller before set,
    // so the state stays as it was.
    std::optional<QString> token = co_await _auth.getIdToken();
    if (self)
        self->set(token.value_or(QString()));
    co_return token;
}

const Provider<FirebaseTokenNotifier> firebaseTokenProvider{"firebaseToken", [](Container &c) {
    return std::make_unique<FirebaseTokenNotifier>(c.read(firebaseAuthServiceProvider));
}};

const Provider<FreshIdTokenRequest> freshFirebaseIdTokenProvider{"freshFirebaseIdToken", [](Container &c) {
    FirebaseAuthService &auth = c.read(firebaseAuthServiceProvider);
    Clock &clock = c.read(clockProvider);
    // The lambda keeps references to objects owned by the container, so each call reaches the same
    // service and clock.
    return std::make_unique<FreshIdTokenRequest>([&auth, &clock] { return freshIdToken(auth, clock); });
}};

} // namespace kestrova
