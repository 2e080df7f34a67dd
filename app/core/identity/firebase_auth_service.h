#pragma once

#include "platform/async/completion.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

// The signed-in cloud user.
struct FirebaseAuthUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;

    bool operator==(const FirebaseAuthUser &) const = default;
};

// The result of a sign-in.
struct FirebaseAuthCredential {
    std::optional<FirebaseAuthUser> user;
};

// The signed-in cloud identity: who the user is and a short-lived ID token
// that proves it. Sign-in failures are exceptions; operations a build does
// not offer throw UnsupportedOperationError.
class FirebaseAuthService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True where sign-in goes through the system browser.
    virtual bool usesBrowserSignIn() const = 0;

    virtual QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() = 0;
    // The current ID token, or none when nobody is signed in.
    virtual QCoro::Task<std::optional<QString>> getIdToken() = 0;

    virtual QCoro::Task<FirebaseAuthCredential> signInWithBrowser();
    // Confirms the phone in the browser; the account that comes back must be `expectedUid`.
    virtual QCoro::Task<FirebaseAuthCredential> reauthenticateWithBrowserPhone(QString expectedUid);
    virtual QCoro::Task<> updateProfile(QString displayName, QString email) = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<FirebaseAuthCredential> signInWithGoogle() = 0;
    virtual QCoro::Task<FirebaseAuthCredential> signInWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<FirebaseAuthCredential> signInWithCustomToken(QString token) = 0;

signals:
    // Every change of the signed-in user; none after a sign-out.
    void authStateChanged(std::optional<kestrova::FirebaseAuthUser> user);
};

extern const Provider<FirebaseAuthService> firebaseAuthServiceProvider;

// Completes once the cloud identity's set-up has settled at start-up; already
// completed unless start-up puts its own signal in its place.
extern const Provider<std::shared_ptr<Completion>> firebaseInitSettledProvider;

} // namespace kestrova
