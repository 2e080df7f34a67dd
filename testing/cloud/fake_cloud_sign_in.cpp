// The fake cloud's sign-in periphery: SMS codes and the login page.
#include "cloud/fake_cloud.h"

#include "cloud/fake_cloud_replies.h"
#include "cloud/fake_identity_provider.h"

namespace kestrova::testing {
namespace {

// Wrong codes allowed per request; the lock check runs before the code is compared, so after the
// fifth wrong code even the right one answers 429 "OTP_LOCKED".
constexpr int wrongCodesBeforeLock = 5;

// A member that is absent or not a string (a number, null) counts as missing, which the routes
// turn into 400 "BAD_REQUEST".
std::optional<std::string> stringMember(const Json &body, const char *key)
{
    if (!body.contains(key) || !body[key].is_string())
        return std::nullopt;
    return body[key].get<std::string>();
}

// The login site's page: it posts the session with the state it was opened
// with to the application's loopback callback, as JSON (so with a preflight).
constexpr const char *loginPageTemplate = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Kestrova sign-in</title></head>
<body><p id="status">Signing in…</p>
<script>
const query = new URLSearchParams(location.search);
const session = Object.assign(SESSION_JSON, {state: query.get("state")});
fetch("http://127.0.0.1:" + query.get("port") + "/callback", {
  method: "POST",
  headers: {"content-type": "application/json"},
  body: JSON.stringify(session),
}).then(r => { document.getElementById("status").textContent = "Answered " + r.status; })
  .catch(e => { document.getElementById("status").textContent = "Failed " + e; });
</script></body></html>
)html";

} // namespace

// Only codes sent afterwards use the new value; a pending request keeps the code copied into it
// when it was sent.
void FakeCloud::setOtpCode(const std::string &code)
{
    std::lock_guard lock(_mutex);
    _otpCode = code;
}

std::vector<FakeCloud::SentOtp> FakeCloud::sentOtps() const
{
    std::lock_guard lock(_mutex);
    return _sentOtps;
}

void FakeCloud::setLoginSession(Json session)
{
    std::lock_guard lock(_mutex);
    _loginSession = std::move(session);
}

void FakeCloud::installOtpRoutes()
{
    _server->Post("/v1/otp/send", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto body = bodyObject(req);
        const auto purpose = body ? stringMember(*body, "purpose") : std::nullopt;
        if (!purpose)
            return answerCode(res, 400, "BAD_REQUEST");
        const std::optional<std::string> uid = caller(req);
        // Only "sign_in" may be sent without a recognised ID token; every other purpose needs a
        // caller.
        if (*purpose != "sign_in" && !uid)
            return answerCode(res, 401, "UNAUTHENTICATED");
        const std::optional<std::string> phone = stringMember(*body, "phone");
        // Only "reauth" may omit the phone, since it goes to the caller's own number.
        if (!phone && *purpose != "reauth")
            return answerCode(res, 400, "BAD_REQUEST");
        _sentOtps.push_back(SentOtp{*purpose, phone, uid});
        // Ids count the codes sent so far, so each is new: the third send answers "otp-request-3".
        const std::string requestId = "otp-request-" + std::to_string(_sentOtps.size());
        // Each send starts a separate pending request at zero wrong tries; earlier requests stay
        // verifiable.
        _otps[requestId] = PendingOtp{_otpCode, phone, 0};
        // With no phone given, "last2" comes from a fixed placeholder number; otherwise it is the
        // last two characters of the phone, e.g. "+15551234567" answers "67".
        const std::string number = phone.value_or("+910000000042");
        answer(res, 200, Json{{"requestId", requestId}, {"resendAfterSec", 30}, {"last2", number.substr(number.size() - 2)}});
    });

    _server->Post("/v1/otp/verify", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto body = bodyObject(req);
        const auto requestId = body ? stringMember(*body, "requestId") : std::nullopt;
        const auto code = body ? stringMember(*body, "code") : std::nullopt;
        if (!requestId || !code)
            return answerCode(res, 400, "BAD_REQUEST");
        const auto pending = _otps.find(*requestId);
        // An unknown or already used request id answers "OTP_INVALID", just as a wrong code does.
        if (pending == _otps.end())
            return answerCode(res, 400, "OTP_INVALID");
        if (pending->second.wrongTries >= wrongCodesBeforeLock)
            return answerCode(res, 429, "OTP_LOCKED");
        if (pending->second.code != *code) {
            ++pending->second.wrongTries;
            return answerCode(res, 400, "OTP_INVALID");
        }
        // The token's subject is the signed-in caller if there is one, else the phone the code
        // went to, else "unknown".
        const std::string subject = caller(req).value_or(pending->second.phone.value_or("unknown"));
        // The phone is copied out before the erase, which invalidates the iterator.
        const std::optional<std::string> phone = pending->second.phone;
        // A right code is spent: verifying the same request again answers "OTP_INVALID".
        _otps.erase(pending);
        // Without a connected identity provider the custom token is a plain string built from the
        // subject.
        if (!_identity)
            return answer(res, 200, Json{{"customToken", "custom-token-for-" + subject}});
        // The phone is linked before the token is minted, so the look-up after the custom-token
        // sign-in already shows the number.
        if (phone)
            _identity->linkPhone(subject, *phone);
        answer(res, 200, Json{{"customToken", _identity->mintCustomToken(subject)}});
    });
}

void FakeCloud::installLoginPage()
{
    // The request is not read here; the page's own script reads "state" and "port" from the query
    // in the browser.
    _server->Get("/login", [this](const httplib::Request &, httplib::Response &res) {
        std::string page = loginPageTemplate;
        std::lock_guard lock(_mutex);
        // The template holds the placeholder once; it becomes the scripted session as compact
        // JSON, to which the page's script adds "state" before posting.
        page.replace(page.find("SESSION_JSON"), std::string("SESSION_JSON").size(), json::compactUtf8(_loginSession));
        res.status = 200;
        res.set_content(page, "text/html; charset=utf-8");
    });
}

} // namespace kestrova::testing
