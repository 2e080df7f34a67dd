#pragma once

#include "core/http/http_client.h"
#include "features/auth/otp_request.h"
#include "features/auth/phone_otp_exception.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class FirebaseAuthService;

// The client of the cloud's SMS-code service: texts a six-digit code to a
// number and checks it. Every refusal, malformed answer and transport failure
// is a PhoneOtpException with the sentence to show.
class PhoneOtpService {
public:
    // An app-attestation token, or none (this build never has one).
    using AppCheckTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    PhoneOtpService(std::shared_ptr<HttpClient> http, FirebaseAuthService &auth, QString baseUrl,
                    AppCheckTokenSource appCheckToken);
    virtual ~PhoneOtpService() = default;
    PhoneOtpService(const PhoneOtpService &) = delete;
    PhoneOtpService &operator=(const PhoneOtpService &) = delete;

    // A client with the service's time limits (connect 10 s, send and receive 20 s).
    static std::shared_ptr<HttpClient> makeHttpClient(Clock &clock);

    virtual QCoro::Task<OtpRequest> requestCode(OtpPurpose purpose, std::optional<QString> phone = std::nullopt);
    // Checks the code and signs the cloud identity in with the service's
    // custom token. A refused code is a PhoneOtpException; an accepted code
    // whose sign-in fails is PhoneVerificationUnfinished.
    virtual QCoro::Task<> confirmCode(OtpRequest request, QString code);

    static constexpr const char *sendPath = "/v1/otp/send";
    static constexpr const char *verifyPath = "/v1/otp/verify";

protected:
    FirebaseAuthService &auth() { return _auth; }

private:
    QCoro::Task<HttpHeaders> bearerFor(OtpPurpose purpose, HttpHeaders headers);
    // POSTs and gives the answer object of a 2xx answer; anything else throws.
    QCoro::Task<Json> _post(QString path, Json body, HttpHeaders headers);

    std::shared_ptr<HttpClient> _http;
    FirebaseAuthService &_auth;
    QString _baseUrl;
    AppCheckTokenSource _appCheckToken;
};

extern const Provider<PhoneOtpService> phoneOtpServiceProvider;

} // namespace kestrova
