#include "support/stand_alone_services.h"

#include "core/config/service_endpoints.h"
#include "core/utils/browser_only.h"
#include "features/auth/phone_number_rules.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova::testing {
namespace {

// Every call resolves to std::nullopt, so the services built with it never obtain an App Check
// token.
PhoneOtpService::AppCheckTokenSource noAttestation()
{
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

} // namespace

bool standAloneModeRequested()
{
    // Only the exact text "1" turns the mode on; unset, empty, "true" or "yes" all leave it off.
    return qEnvironmentVariable("KESTROVA_STANDALONE") == QLatin1String("1");
}

QCoro::Task<std::optional<FirebaseAuthUser>> MockFirebaseAuthService::getCurrentUser()
{
    co_return std::optional<FirebaseAuthUser>(_user);
}

QCoro::Task<std::optional<QString>> MockFirebaseAuthService::getIdToken()
{
    // A token exists only while a user is held, so after signOut this yields std::nullopt.
    co_return _user ? std::optional<QString>(placeholderToken) : std::nullopt;
}

FirebaseAuthCredential MockFirebaseAuthService::signInPlaceholder(std::optional<QString> email)
{
    // Each sign-in replaces any earlier user with the same placeholder uid; only the
    // email-and-password route passes an email, so the other routes clear it.
    _user = FirebaseAuthUser{placeholderUid, std::move(email)};
    emit authStateChanged(_user);
    return FirebaseAuthCredential{_user};
}

QCoro::Task<FirebaseAuthCredential> MockFirebaseAuthService::signInWithBrowser()
{
    co_return signInPlaceholder();
}

QCoro::Task<> MockFirebaseAuthService::updateProfile(QString displayName, QString email)
{
    // With nobody signed in the update is dropped and no signal is emitted.
    if (_user) {
        _user->displayName = std::move(displayName);
        _user->email = std::move(email);
        emit authStateChanged(_user);
    }
    co_return;
}

QCoro::Task<> MockFirebaseAuthService::signOut()
{
    _user.reset();
    emit authStateChanged(std::nullopt);
    co_return;
}

QCoro::Task<FirebaseAuthCredential> MockFirebaseAuthService::signInWithGoogle()
{
    co_return signInPlaceholder();
}

QCoro::Task<FirebaseAuthCredential> MockFirebaseAuthService::signInWithEmailAndPassword(QString email, QString)
{
    co_return signInPlaceholder(std::move(email));
}

QCoro::Task<FirebaseAuthCredential> MockFirebaseAuthService::signInWithCustomToken(QString)
{
    co_return signInPlaceholder();
}

UnavailablePhoneOtpService::UnavailablePhoneOtpService(Clock &clock, FirebaseAuthService &auth)
    : PhoneOtpService(HttpClient::create(clock), auth, QString(), noAttestation())
{
}

QCoro::Task<OtpRequest> UnavailablePhoneOtpService::requestCode(OtpPurpose, std::optional<QString>)
{
    // The throw fails the coroutine when it is awaited; the co_return after it is never reached
    // and only makes the function a coroutine.
    throw PhoneOtpException(QStringLiteral("OTP_UNAVAILABLE"));
    co_return {};
}

QCoro::Task<> UnavailablePhoneOtpService::confirmCode(OtpRequest, QString)
{
    throw PhoneOtpException(QStringLiteral("OTP_UNAVAILABLE"));
    co_return;
}

MockPhoneOtpService::MockPhoneOtpService(Clock &clock, FirebaseAuthService &auth)
    : PhoneOtpService(HttpClient::create(clock), auth, QString(), noAttestation())
{
}

QCoro::Task<OtpRequest> MockPhoneOtpService::requestCode(OtpPurpose purpose, std::optional<QString> phone)
{
    const QString digits = phoneDigitsOf(phone.value_or(QString()));
    // The second field is the last two characters of the digits, or "00" when fewer than two
    // remain; for digits "5550142" it is "42".
    co_return OtpRequest{QStringLiteral("mock-request"), digits.size() < 2 ? QStringLiteral("00") : digits.right(2),
                         purpose, std::move(phone)};
}

QCoro::Task<> MockPhoneOtpService::confirmCode(OtpRequest, QString code)
{
    // Any code other than fixedCode fails with OTP_INVALID before any sign-in is attempted.
    if (code != fixedCode)
        throw PhoneOtpException(QStringLiteral("OTP_INVALID"));
    co_await auth().signInWithCustomToken(QStringLiteral("mock-custom-token"));
}

std::unique_ptr<PhoneOtpService> choosePhoneOtpService(Clock &clock, FirebaseAuthService &auth, bool standAlone)
{
    // Any auth service that is not the mock gets the HTTP client at cloudApiBaseUrl, whatever
    // standAlone says.
    if (!dynamic_cast<MockFirebaseAuthService *>(&auth))
        return std::make_unique<PhoneOtpService>(PhoneOtpService::makeHttpClient(clock), auth, cloudApiBaseUrl(),
                                                 noAttestation());
    if (standAlone)
        return std::make_unique<MockPhoneOtpService>(clock, auth);
    return std::make_unique<UnavailablePhoneOtpService>(clock, auth);
}

void installStandAloneServices(Container &container)
{
    container.override(firebaseAuthServiceProvider, [](Container &) { return std::make_unique<MockFirebaseAuthService>(); });
    // Clock, auth service and the environment switch are read when the provider builds, so the
    // phone service is paired with the overridden mock identity.
    container.override(phoneOtpServiceProvider, [](Container &c) {
        return choosePhoneOtpService(c.read(clockProvider), c.read(firebaseAuthServiceProvider), standAloneModeRequested());
    });
}

} // namespace kestrova::testing
