#pragma once

#include "core/identity/firebase_auth_service.h"
#include "features/auth/phone_otp_service.h"

#include <memory>

namespace kestrova {
class Container;
}

namespace kestrova::testing {

// Stand-alone mode: the process runs without the maker's cloud. It exists in
// test builds only; the application never reads the switch.

// True when KESTROVA_STANDALONE=1 marks the process as stand-alone.
bool standAloneModeRequested();

// The stand-alone cloud identity: its user lives in memory, sign-ins give a
// fixed placeholder user and every ID token is a fixed placeholder.
class MockFirebaseAuthService final : public FirebaseAuthService {
    Q_OBJECT
public:
    static inline const QString placeholderUid = QStringLiteral("standalone-user");
    static inline const QString placeholderToken = QStringLiteral("standalone-id-token");

    bool usesBrowserSignIn() const override { return true; }
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override;
    QCoro::Task<std::optional<QString>> getIdToken() override;
    QCoro::Task<FirebaseAuthCredential> signInWithBrowser() override;
    QCoro::Task<> updateProfile(QString displayName, QString email) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<FirebaseAuthCredential> signInWithGoogle() override;
    QCoro::Task<FirebaseAuthCredential> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<FirebaseAuthCredential> signInWithCustomToken(QString token) override;

private:
    FirebaseAuthCredential signInPlaceholder(std::optional<QString> email = std::nullopt);

    std::optional<FirebaseAuthUser> _user;
};

// The SMS codes of a stand-alone identity outside stand-alone mode: none.
class UnavailablePhoneOtpService final : public PhoneOtpService {
public:
    explicit UnavailablePhoneOtpService(Clock &clock, FirebaseAuthService &auth);
    QCoro::Task<OtpRequest> requestCode(OtpPurpose purpose, std::optional<QString> phone) override;
    QCoro::Task<> confirmCode(OtpRequest request, QString code) override;
};

// The SMS codes of stand-alone mode: every request is "mock-request" and only
// the fixed code confirms it, signing the stand-alone identity in.
class MockPhoneOtpService final : public PhoneOtpService {
public:
    static inline const QString fixedCode = QStringLiteral("123456");

    explicit MockPhoneOtpService(Clock &clock, FirebaseAuthService &auth);
    QCoro::Task<OtpRequest> requestCode(OtpPurpose purpose, std::optional<QString> phone) override;
    QCoro::Task<> confirmCode(OtpRequest request, QString code) override;
};

// The SMS-code service for an identity: the real client for a real identity;
// for the stand-alone identity the mock in stand-alone mode, else none.
std::unique_ptr<PhoneOtpService> choosePhoneOtpService(Clock &clock, FirebaseAuthService &auth, bool standAlone);

// Puts the stand-alone identity and its SMS codes into a container.
void installStandAloneServices(Container &container);

} // namespace kestrova::testing
