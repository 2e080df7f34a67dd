#pragma once

#include "core/api/token_pair.h"
#include "features/auth/auth_state.h"
#include "features/auth/oidc_completion_payload.h"
#include "features/auth/otp_request.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace kestrova {

class Container;
struct ConnectionProfile;
struct FirebaseAuthCredential;
struct UserProfile;
class SettingsRepository;

// Owns the sign-in state; nothing else changes it. It signs in on its own at
// start and whenever the cloud ID token or the active NAS address changes,
// and carries out what the sign-in screens ask (completion of a browser,
// two-factor or organisation sign-in) and the tear-downs (sign-out, device
// reset, leaving a NAS).
//
// Automatic runs are numbered; a run stops without touching the state at the
// first check after a newer run started or the controller went away.
class AuthController : public QObject {
    Q_OBJECT
public:
    // How long a cloud token renewal or a card read may hold up a run.
    static constexpr std::chrono::seconds tokenRenewalLimit{6};
    static constexpr std::chrono::seconds cardReadLimit{2};

    // Signs in on its own over the peers of `container`, which outlives it.
    explicit AuthController(Container &container);
    // A state that only sign-out changes (demos, screens tried on their own).
    explicit AuthController(AuthState fixed);
    ~AuthController() override;

    const AuthState &state() const { return _state; }
    bool recognized() const { return _recognized; }

    // A NAS session was established by a claim, join or connection: ask that
    // NAS who the user is.
    QCoro::Task<> syncFromNasSession();
    void enterTotpGate(bool setupRequired, QString totpToken);
    // Bracket a claim or join, so that a non-member answer that raced with it
    // does not tear its session down.
    void beginClaim();
    void endClaim();

    // Cloud sign-in. Failures reach the caller and leave the state as it was.
    QCoro::Task<> signInWithBrowser();
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signInWithEmail(QString email, QString password);
    // SMS codes: a code to this number (for the signed-in user, or to sign in),
    // and its check. verifyOtp never throws: false with the sentence to show
    // in lastOtpError (none when there is nothing better than "invalid").
    QCoro::Task<> sendOtp(QString phone);
    std::optional<QString> otpMaskedPhone() const;
    QCoro::Task<bool> verifyOtp(QString code);
    const std::optional<QString> &lastOtpError() const { return _lastOtpError; }
    QCoro::Task<> completeProfile(QString email, QString firstName, QString lastName);
    // Passes the pending two-factor gate with an authenticator or backup code.
    QCoro::Task<> completeTotpLogin(QString code);
    // True when the payload moved the state (session stored or gate entered).
    QCoro::Task<bool> applySSOCompletion(OIDCCompletionPayload payload);
    QCoro::Task<> completeSSOLogin(TokenPair pair);
    void clearSsoBootstrapMessage();

    // Signed out at once; the slower clean-up runs on its own and cannot fail.
    void signOut();
    QCoro::Task<> handleDeviceReset(QString deviceId);
    void handleNasLeave();

signals:
    // After the state was replaced, with the one it replaced.
    void changed(const kestrova::AuthState &previous);

protected:
    void setState(AuthState next);

private:
    using Generation = std::optional<quint64>;

    // The automatic sign-in's steps.
    QCoro::Task<> _bootstrap();
    QCoro::Task<> _checkAutoLogin();
    QCoro::Task<> _runAutoLogin(quint64 generation);
    QCoro::Task<> _recognizeWithoutToken(quint64 generation);
    bool _isCurrentAutoLogin(quint64 generation) const;
    // Whether a step of `generation` (none: not an automatic run) must stop.
    bool _stale(const Generation &generation) const;
    QCoro::Task<> _autoRecognize(QString idToken, Generation generation);
    QCoro::Task<> _autoRecognizeOffline(quint64 generation);
    QCoro::Task<> _applyFoundRecognize(Generation generation, std::optional<QString> registryKey);
    QCoro::Task<> _syncCardWithConnectedNas(SettingsRepository &settings, UserProfile nasProfile,
                                            std::optional<QString> registryKey);
    QCoro::Task<bool> _adoptRegisteredDevice(Generation generation);
    QCoro::Task<std::optional<ConnectionProfile>> _probeRegisteredProfiles(QList<ConnectionProfile> registered,
                                                                           Generation generation);
    QCoro::Task<> _setFirebaseOnlyStatus(Generation generation);
    QCoro::Task<> _fallbackToCachedSessionOrFirebaseOnly(Generation generation);
    QCoro::Task<bool> _hasCachedNasSession(Generation generation);
    QCoro::Task<bool> _rejectionCameFromProfileNas(QString deviceId);
    QCoro::Task<> _forgetRejectingNas(Generation generation);
    // Recognition after a confirmed phone; every failure falls back.
    QCoro::Task<> _recognizeAfterPhone(QString idToken);
    // Cloud sign-ins share these.
    QCoro::Task<> _finishCloudSignIn(FirebaseAuthCredential credential, std::optional<QString> email,
                                     bool fromBrowser);
    // The previous user's data could not be cleared: this identity cannot go
    // on here. Signs out and says why.
    void _failSignIn(const QString &reason);
    // Sign-out steps that run on their own.
    QCoro::Task<> _logoutAtNas();
    QCoro::Task<> _signOutOfCloud();
    void _lockEncryption();
    QCoro::Task<> _tearDownAccountCard();
    void _startAccountCardRefresh();

    Container *_container = nullptr;
    AuthState _state;
    bool _recognized = false;
    quint64 _autoLoginGeneration = 0;
    int _claimDepth = 0;
    quint64 _claimEpoch = 0;
    bool _cloudSignOutPending = false;
    std::optional<OtpRequest> _pendingOtpRequest;
    std::optional<QString> _lastOtpError;
};

extern const Provider<AuthController> authControllerProvider;

} // namespace kestrova
