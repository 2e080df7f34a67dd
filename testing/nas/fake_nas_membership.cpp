// The fake NAS's membership area: claim, join, access requests, two-factor
// gates, lock and logout.
#include "nas/fake_nas.h"

#include "nas/fake_nas_replies.h"
#include "nas/totp.h"

#include <chrono>

namespace kestrova::testing {
namespace {

// Shared tail of the 400 messages; each route puts its own code field in front, e.g. "claim_code
// and id_token, install_id and install_label are required".
const std::string installFieldsMissing = "id_token, install_id and install_label are required";

// Wall-clock seconds since the Unix epoch, the time base handed to Totp::accepts when a gate code
// is verified.
std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

// The claim route compares the body's claim_code with this value and answers 400
// VALIDATION_BAD_CODE while they differ.
void FakeNas::setClaimCode(const std::string &code)
{
    std::lock_guard lock(_mutex);
    _claimCode = code;
}

// While this is false, both claim and join answer 403 PERMISSION_PHONE_UNVERIFIED. Request-access
// and confirm-access do not look at it.
void FakeNas::setPhoneVerified(bool verified)
{
    std::lock_guard lock(_mutex);
    _phoneVerified = verified;
}

bool FakeNas::claimed() const
{
    std::lock_guard lock(_mutex);
    return _claimed;
}

// Invite codes are single-use: a successful join erases its code, so a second join with the same
// code gets 410.
void FakeNas::addInviteCode(const std::string &code)
{
    std::lock_guard lock(_mutex);
    _inviteCodes.insert(code);
}

// Keyed by the id token's text, so a second call for the same token replaces that entry. With
// setupRequired, the gate answer carries totp_setup_required, and verify refuses every code until
// confirm clears the flag.
void FakeNas::requireTwoFactor(const QString &idToken, const std::string &base32Secret, bool setupRequired)
{
    Totp check(base32Secret); // refuses a secret that is not base32 here, not in a handler
    std::lock_guard lock(_mutex);
    _twoFactor[idToken.toStdString()] = TwoFactor{base32Secret, setupRequired};
}

// Stored under the `everyone` key. twoFactorGateLocked falls back to it only when a token has no
// entry of its own, so per-token entries take precedence.
void FakeNas::requireTwoFactorOfEveryone(const std::string &base32Secret, bool setupRequired)
{
    requireTwoFactor(QString::fromStdString(everyone), base32Secret, setupRequired);
}

// Throws std::out_of_range for an unknown id. The code depends only on how many requests exist:
// with 3 requests, (3*7919)%100000 = 23757, plus 400000 gives "423757". Approving again overwrites
// any code not yet consumed.
std::string FakeNas::approveAccessRequest(const std::string &requestId)
{
    std::lock_guard lock(_mutex);
    AccessRequest &request = _accessRequests.at(requestId);
    request.code = std::to_string(400000 + _accessRequests.size() * 7919 % 100000);
    return *request.code;
}

// Request ids in the order request-access created them.
std::vector<std::string> FakeNas::accessRequests() const
{
    std::lock_guard lock(_mutex);
    return _accessRequestOrder;
}

// Claim, join and confirm-access add the token. Join and confirm-access add it before any
// two-factor gate, so a gated user counts as a member before verifying.
bool FakeNas::isMember(const QString &idToken) const
{
    std::lock_guard lock(_mutex);
    return _members.count(idToken.toStdString()) > 0;
}

// When set, the lock route adds "recovery_was_on": true to its answer.
void FakeNas::setRecoveryWasOn(bool on)
{
    std::lock_guard lock(_mutex);
    _recoveryWasOn = on;
}

// The notification_id of each lock request, in arrival order.
std::vector<std::string> FakeNas::lockedNotifications() const
{
    std::lock_guard lock(_mutex);
    return _lockedNotifications;
}

// False both for a token never recorded and for one that logout has marked unusable.
bool FakeNas::refreshTokenUsable(const QString &refreshToken) const
{
    std::lock_guard lock(_mutex);
    const auto found = _refreshTokens.find(refreshToken.toStdString());
    return found != _refreshTokens.end() && found->second;
}

// The caller must hold _mutex. Each call mints a new gate token from the counter, e.g.
// "totp-gate-1" first. The gate maps to the key actually found, the token or `everyone`, so all
// users gated by `everyone` share one secret and one set of used codes.
std::optional<Json> FakeNas::twoFactorGateLocked(const std::string &idToken)
{
    auto twoFactor = _twoFactor.find(idToken);
    if (twoFactor == _twoFactor.end())
        twoFactor = _twoFactor.find(everyone);
    if (twoFactor == _twoFactor.end())
        return std::nullopt;
    const std::string gate = "totp-gate-" + std::to_string(++_gateCounter);
    _totpGates[gate] = twoFactor->first;
    Json answer{{"totp_token", gate}};
    if (twoFactor->second.setupRequired)
        answer["totp_setup_required"] = true;
    return answer;
}

// The caller must hold _mutex. Membership is recorded before the gate check, and the answer is
// either the gate object or a fresh access/refresh pair, never both.
Json FakeNas::sessionAnswerLocked(const std::string &idToken)
{
    _members.insert(idToken);
    if (std::optional<Json> gate = twoFactorGateLocked(idToken))
        return *gate;
    const TokenPair pair = issueTokensLocked();
    return Json{{"access_token", pair.access.toStdString()}, {"refresh_token", pair.refresh.toStdString()}};
}

void FakeNas::installMembershipRoutes()
{
    // Checks run in a fixed order: body shape, then already claimed (409), then phone (403), then
    // code (400). A bad body is reported even on a claimed NAS.
    route("POST", "/api/v1/device/claim", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "id_token", "claim_code", "install_id", "install_label"))
            return answerError(res, 400, "VALIDATION_BODY", "claim_code and " + installFieldsMissing);
        std::lock_guard lock(_mutex);
        if (_claimed)
            return answerError(res, 409, "CONFLICT_DEVICE_CLAIMED", "This NAS is already claimed");
        if (!_phoneVerified)
            return answerError(res, 403, "PERMISSION_PHONE_UNVERIFIED", "Verify your phone number first");
        if ((*body)["claim_code"] != _claimCode)
            return answerError(res, 400, "VALIDATION_BAD_CODE", "That claim code is not right");
        _claimed = true;
        // The owner's session is issued at once: a claim has no two-factor gate.
        _members.insert((*body)["id_token"].get<std::string>());
        const TokenPair pair = issueTokensLocked();
        Json answer{{"access_token", pair.access.toStdString()}, {"refresh_token", pair.refresh.toStdString()}};
        // registry_key appears in the claim answer only when one has been set.
        if (_registryKey)
            answer["registry_key"] = *_registryKey;
        answerJson(res, 200, answer);
    });

    route("POST", "/api/v1/device/join", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "id_token", "invite_code", "install_id", "install_label"))
            return answerError(res, 400, "VALIDATION_BODY", "invite_code and " + installFieldsMissing);
        std::lock_guard lock(_mutex);
        if (!_phoneVerified)
            return answerError(res, 403, "PERMISSION_PHONE_UNVERIFIED", "Verify your phone number first");
        // erase returns how many codes it removed, so 0 means the code is unknown or already used.
        // The code is consumed here even when a two-factor gate follows.
        if (_inviteCodes.erase((*body)["invite_code"].get<std::string>()) == 0)
            return answerError(res, 410, "GONE_INVITE_LINK", "That invite code has expired or was used");
        answerJson(res, 200, sessionAnswerLocked((*body)["id_token"].get<std::string>()));
    });

    // Needs only id_token. Each call creates a new request, even for an account that already has
    // one.
    route("POST", "/api/v1/device/request-access", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "id_token"))
            return answerError(res, 400, "VALIDATION_BODY", "id_token is required");
        std::string id;
        {
            std::lock_guard lock(_mutex);
            // Ids count from the number of requests so far, e.g. the first is "access-req-1".
            id = "access-req-" + std::to_string(_accessRequestOrder.size() + 1);
            _accessRequests[id] = AccessRequest{(*body)["id_token"].get<std::string>(), std::nullopt};
            _accessRequestOrder.push_back(id);
        }
        // The admins' apps learn of it from their event streams.
        const Json event{{"type", "access:request"}, {"data", {{"request_id", id}}}};
        // Server-sent-events framing: a "data: " line with the compact JSON, ended by a blank
        // line.
        sendEvents("data: " + json::compactUtf8(event) + "\n\n");
        answerJson(res, 200, Json{{"request_id", id}});
    });

    route("POST", "/api/v1/device/confirm-access", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "id_token", "otp", "install_id", "install_label"))
            return answerError(res, 400, "VALIDATION_BODY", "otp and " + installFieldsMissing);
        std::lock_guard lock(_mutex);
        const std::string idToken = (*body)["id_token"].get<std::string>();
        bool requested = false;
        // Scans every request of this account, since one account may have several. The first
        // approved request whose code matches wins.
        for (auto &[id, request] : _accessRequests) {
            if (request.idToken != idToken)
                continue;
            requested = true;
            if (request.code && *request.code == (*body)["otp"].get<std::string>()) {
                // Resetting the code consumes it, so the same otp cannot confirm twice.
                request.code.reset(); // one use
                return answerJson(res, 200, sessionAnswerLocked(idToken));
            }
        }
        // 404 when the account never asked for access. 401 when it asked but no request held a
        // matching code: not approved yet, already consumed, or wrong.
        if (!requested)
            return answerError(res, 404, "NOT_FOUND_ACCESS_REQUEST", "No access request of this account");
        answerError(res, 401, "AUTH_BAD_CODE", "That code is wrong or has expired");
    });

    route("POST", "/api/v1/auth/totp/verify", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "totp_token", "code"))
            return answerError(res, 400, "VALIDATION_BODY", "totp_token and code are required");
        std::lock_guard lock(_mutex);
        // gate->second is the _twoFactor key the gate was minted from, either the id token or
        // `everyone`.
        const auto gate = _totpGates.find((*body)["totp_token"].get<std::string>());
        if (gate == _totpGates.end())
            return answerError(res, 401, "AUTH_TOTP_TOKEN_INVALID", "The two-factor step has expired");
        TwoFactor &twoFactor = _twoFactor.at(gate->second);
        const std::string code = (*body)["code"].get<std::string>();
        // Refused with the same error code as an expired gate until totp/confirm clears
        // setupRequired. The gate itself stays valid.
        if (twoFactor.setupRequired)
            return answerError(res, 401, "AUTH_TOTP_TOKEN_INVALID", "Set up two-factor authentication first");
        // A code accepted once on this entry is refused again, even within its time window.
        // Confirm records into the same set, so its code cannot be replayed here.
        if (twoFactor.usedCodes.count(code) > 0 || !Totp(twoFactor.secret).accepts(code, unixNow()))
            return answerError(res, 400, "VALIDATION_TOTP_CODE", "Incorrect code");
        twoFactor.usedCodes.insert(code);
        // The gate is erased only on success, so a wrong code can be retried with the same gate
        // token.
        _totpGates.erase(gate);
        const TokenPair pair = issueTokensLocked();
        answerJson(res, 200, Json{{"access_token", pair.access.toStdString()}, {"refresh_token", pair.refresh.toStdString()}});
    });

    route("POST", "/api/v1/auth/lock", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "notification_id"))
            return answerError(res, 400, "VALIDATION_BODY", "notification_id is required");
        std::lock_guard lock(_mutex);
        _lockedNotifications.push_back((*body)["notification_id"].get<std::string>());
        const TokenPair pair = issueTokensLocked();
        Json answer{{"access_token", pair.access.toStdString()}, {"refresh_token", pair.refresh.toStdString()}};
        if (_recoveryWasOn)
            answer["recovery_was_on"] = true;
        answerJson(res, 200, answer);
    });

    route("POST", "/api/v1/auth/logout", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "refresh_token"))
            return answerError(res, 400, "VALIDATION_BODY", "refresh_token is required");
        std::lock_guard lock(_mutex);
        // Every logout is recorded and answered 204, even for an unknown token. push_token is
        // recorded only when present as a string.
        _loggedOut.push_back((*body)["refresh_token"].get<std::string>());
        if (hasStrings(*body, "push_token"))
            _loggedOutPushTokens.push_back((*body)["push_token"].get<std::string>());
        // Marks a known refresh token unusable, so refreshTokenUsable then returns false for it.
        const auto known = _refreshTokens.find((*body)["refresh_token"].get<std::string>());
        if (known != _refreshTokens.end())
            known->second = false;
        res.status = 204;
    });
}

} // namespace kestrova::testing
