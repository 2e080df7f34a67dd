#pragma once

#include "platform/json/json.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kestrova::testing {

class FakeIdentityProvider;

// The maker's cloud account API on 127.0.0.1 with a port chosen by the
// system: the account card with versions and If-Match / If-None-Match, NAS
// registries (members, tombstones, revocations), recovery halves (deleting
// an absent one succeeds), account
// deletion with its preview, and an account that can be marked deleted.
// Every request must carry "Authorization: Bearer <an issued ID token>".
// Handlers run on the server's threads; every control is thread-safe.
class FakeCloud {
public:
    FakeCloud();
    ~FakeCloud();
    FakeCloud(const FakeCloud &) = delete;
    FakeCloud &operator=(const FakeCloud &) = delete;

    QString baseUrl() const;

    struct SeenRequest {
        std::string method;
        std::string target; // as sent, still percent-encoded
        std::string path;   // decoded
        std::multimap<std::string, std::string> headers; // names in lower case
        std::string body;
        std::optional<std::string> header(const std::string &name) const;
    };
    std::vector<SeenRequest> seen() const;
    // The next request of this method and decoded path gets this answer instead.
    void answerNext(const std::string &method, const std::string &path, int status, Json body);
    // The same with the body's text as given (JSON the fake could not hold).
    void answerNextText(const std::string &method, const std::string &path, int status, std::string body);

    // An ID token of the user `uid` that the fake accepts.
    QString issueIdToken(const std::string &uid);
    // The ID tokens of `identity` are accepted too, and a right SMS code links
    // its number to the caller there and answers a custom token it minted.
    // `identity` outlives the fake.
    void connectIdentityProvider(FakeIdentityProvider &identity);

    void setCard(Json doc, qint64 version);
    std::optional<std::pair<Json, qint64>> card() const;
    // The next card read answers the card as it was when the read arrived, but
    // only once released (a read overtaken by a write).
    void holdNextCardRead();
    void releaseCardRead();
    bool cardReadHeld() const;

    void setMembers(const std::string &registryKey, Json members);
    void setTombstone(const std::string &registryKey, Json tombstone);
    // Filed revocations: registry key -> user id -> {"requested_at", "expires_at"}.
    std::map<std::string, std::map<std::string, Json>> revocations() const;

    void setRecoveryHalf(const std::string &deviceId, Json half);
    std::optional<Json> recoveryHalf(const std::string &deviceId) const;
    // Recovery and revocation writes answer 403 "PHONE_REAUTH_REQUIRED".
    void setPhoneReauthRequired(bool required);

    void setDeletionPreview(Json entries);
    // Deletion is refused with "CHOICE_REQUIRED" while a choice for one of
    // these registries is missing from the request.
    void requireChoices(std::vector<std::string> registryKeys);
    void setReauthRequired(bool required);
    // Every request but DELETE /v1/account answers 401 "ACCOUNT_DELETED".
    void setAccountDeleted(bool deleted);
    bool accountDeletedByRequest() const;
    // Deletions wait until released.
    void holdDeletes();
    void releaseDeletes();
    int deleteCalls() const;

    // --- SMS codes ("/v1/otp/send", "/v1/otp/verify"). A sign-in request
    // needs no ID token, the others do. The code texted is the scripted one
    // ("123456" unless set); five wrong codes lock a request ("OTP_LOCKED").
    // Refusals ("RATE_LIMITED" with "retryAfterSec", "SMS_PAUSED", …) are
    // scripted with `answerNext`. A right code answers a custom token.
    void setOtpCode(const std::string &code);
    struct SentOtp {
        std::string purpose;
        std::optional<std::string> phone;
        std::optional<std::string> uid; // the signed-in caller, when there was one
    };
    std::vector<SentOtp> sentOtps() const;

    // --- the login page ("/login"): the page the browser sign-in opens. Its
    // script posts `session` with the query's "state" to
    // http://127.0.0.1:<the query's "port">/callback as JSON.
    void setLoginSession(Json session);

    // --- bug reports ("/v1/bug-reports/<id>" and its "/parts/<part>").
    struct CloudBugReportPart {
        std::string kind; // "X-Part-Kind"
        std::string contentType;
        std::string bytes;
    };
    struct CloudBugReport {
        std::string owner; // the uid of the ID token that put the document
        Json document;
        std::map<std::string, CloudBugReportPart> parts;
    };
    std::optional<CloudBugReport> bugReport(const std::string &id) const;

private:
    void installRoutes();
    void installBugReportRoutes();
    void installOtpRoutes();
    void installLoginPage();
    std::optional<std::string> caller(const httplib::Request &req) const;

    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::vector<SeenRequest> _seen;
    std::map<std::pair<std::string, std::string>, std::deque<std::pair<int, std::string>>> _scripted;
    std::map<std::string, std::string> _tokens; // ID token -> uid
    FakeIdentityProvider *_identity = nullptr;
    int _tokenCounter = 0;

    std::optional<std::pair<Json, qint64>> _card;
    bool _holdNextCardRead = false;
    bool _cardReadHeld = false;
    std::map<std::string, Json> _members;
    std::map<std::string, Json> _tombstones;
    std::map<std::string, std::map<std::string, Json>> _revocations;
    std::map<std::string, Json> _recoveryHalves;
    bool _phoneReauth = false;
    Json _preview = Json::array();
    std::vector<std::string> _requiredChoices;
    bool _reauth = false;
    bool _accountDeleted = false;
    bool _deletedByRequest = false;
    bool _holdDeletes = false;
    int _deleteCalls = 0;

    struct PendingOtp {
        std::string code;
        std::optional<std::string> phone;
        int wrongTries = 0;
    };
    std::string _otpCode = "123456";
    std::map<std::string, CloudBugReport> _bugReports;
    std::map<std::string, PendingOtp> _otps; // request id -> pending code
    std::vector<SentOtp> _sentOtps;
    Json _loginSession = Json::object();
};

} // namespace kestrova::testing
