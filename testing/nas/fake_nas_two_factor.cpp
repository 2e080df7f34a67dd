// The fake NAS's two-factor enrolment and the signed-in user's profile:
// "/api/v1/auth/totp/setup", "/api/v1/auth/totp/confirm" and "/api/v1/me".
#include "nas/fake_nas.h"

#include "nas/fake_nas_replies.h"
#include "nas/totp.h"

#include <chrono>

namespace kestrova::testing {
namespace {

// Seconds since the Unix epoch, the time base Totp::accepts is given during enrolment.
std::int64_t enrolmentNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Builds the otpauth URI from the secret with a fixed label and issuer.
std::string otpauthUrlFor(const std::string &secret)
{
    return "otpauth://totp/Kestrova:member?secret=" + secret + "&issuer=Kestrova";
}

} // namespace

// Replaces the whole profile, dropping any avatar_url, and always sets role to "admin".
void FakeNas::setProfile(const QString &displayName, const QString &email)
{
    std::lock_guard lock(_mutex);
    _profile = Json{{"display_name", displayName.toStdString()}, {"email", email.toStdString()}, {"role", "admin"}};
}

Json FakeNas::profile() const
{
    std::lock_guard lock(_mutex);
    return _profile;
}

std::vector<std::string> FakeNas::loggedOutRefreshTokens() const
{
    std::lock_guard lock(_mutex);
    return _loggedOut;
}

std::vector<std::string> FakeNas::loggedOutPushTokens() const
{
    std::lock_guard lock(_mutex);
    return _loggedOutPushTokens;
}

// The caller must hold _mutex. With no totp_token, returns the signed-in user's own entry. With a
// non-string or unknown gate token, returns nullptr. Otherwise returns the gate's entry in
// _twoFactor.
FakeNas::TwoFactor *FakeNas::enrolmentOfLocked(const Json &body)
{
    if (!body.contains("totp_token"))
        return &_signedInTwoFactor;
    if (!body["totp_token"].is_string())
        return nullptr;
    const auto gate = _totpGates.find(body["totp_token"].get<std::string>());
    return gate == _totpGates.end() ? nullptr : &_twoFactor.at(gate->second);
}

void FakeNas::installTwoFactorRoutes()
{
    route("GET", "/api/v1/me", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        Json answer{{"user_id", "user-1"}};
        // update copies every profile member over the fixed user_id, so a profile holding user_id
        // would override it.
        answer.update(_profile);
        answerJson(res, 200, answer);
    });

    route("PUT", "/api/v1/me", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "display_name", "email"))
            return answerError(res, 400, "VALIDATION_BODY", "display_name and email are required");
        std::lock_guard lock(_mutex);
        _profile["display_name"] = (*body)["display_name"];
        _profile["email"] = (*body)["email"];
        // When absent, the earlier avatar_url is kept. When present, any JSON value is stored as
        // is.
        if (body->contains("avatar_url"))
            _profile["avatar_url"] = (*body)["avatar_url"];
        answerJson(res, 200, _profile);
    });

    // With a gate token the set-up belongs to that sign-in; without one it is
    // the signed-in user's own.
    route("POST", "/api/v1/auth/totp/setup", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body)
            return answerError(res, 400, "VALIDATION_BODY", "a JSON object is required");
        // A body with a totp_token skips the signed-in check; the gate token stands in for a
        // session.
        if (!body->contains("totp_token") && !requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // No secret is generated here: the entry's existing secret is returned, so repeated set-up
        // calls return the same secret.
        const TwoFactor *enrolment = enrolmentOfLocked(*body);
        if (!enrolment)
            return answerError(res, 401, "AUTH_INVALID_TOKEN", "The two-factor step has expired");
        answerJson(res, 200, Json{{"secret", enrolment->secret}, {"otpauth_url", otpauthUrlFor(enrolment->secret)}});
    });

    route("POST", "/api/v1/auth/totp/confirm", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "code"))
            return answerError(res, 400, "VALIDATION_BODY", "code is required");
        if (!body->contains("totp_token") && !requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        TwoFactor *enrolment = enrolmentOfLocked(*body);
        if (!enrolment)
            return answerError(res, 401, "AUTH_INVALID_TOKEN", "The two-factor step has expired");
        const std::string code = (*body)["code"].get<std::string>();
        // Unlike verify, confirm does not check usedCodes, but it records the accepted code so
        // verify refuses it later.
        if (!Totp(enrolment->secret).accepts(code, enrolmentNow()))
            return answerError(res, 400, "VALIDATION_TOTP_CODE", "Incorrect code");
        // Clearing the flag lets verify accept codes for this entry. The gate is not erased, so
        // the client then verifies through the same gate with a fresh code.
        enrolment->setupRequired = false;
        enrolment->usedCodes.insert(code);
        // The same fixed list of backup codes on every confirm.
        answerJson(res, 200, Json{{"backup_codes", Json::array({"K7Q2-9XMC", "P4WD-7HRT", "ZN8V-3LQA", "B6YE-2TKF"})}});
    });
}

} // namespace kestrova::testing
