#pragma once

#include "nas/discovery_routes.h"
#include "nas/fake_bug_reports.h"
#include "nas/fake_files_tree.h"
#include "nas/fake_folder_acl.h"
#include "nas/fake_studio_profile.h"
#include "nas/fake_upload_sessions.h"
#include "nas/nas_http_server.h"
#include "platform/json/json.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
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

// A scripted answer that replaces the normal route once (error bodies, 413,
// bodies that are not UTF-8 …).
struct FakeReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// A NAS on 127.0.0.1 with a port chosen by the system. One route table,
// grouped by area (discovery, auth, device, files, events); each area keeps
// its own state and the controls tests use. Handlers run on the server's
// threads; every control is thread-safe.
class FakeNas {
public:
    explicit FakeNas(const NasListen &listen = {}, std::optional<NasTls> tls = std::nullopt);
    ~FakeNas();
    FakeNas(const FakeNas &) = delete;
    FakeNas &operator=(const FakeNas &) = delete;

    int port() const { return _http.port(); }
    QString baseUrl() const { return _http.baseUrl(); }
    // "host:port", as a custom domain names it.
    QString authority() const { return _http.authority(); }

    struct SeenRequest {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> headers; // names in lower case
        std::string body;
        std::multimap<std::string, std::string> params; // the query
        std::optional<std::string> header(const std::string &name) const;
    };
    // Requests received so far, oldest first; only those of `path` when given.
    std::vector<SeenRequest> seen(const std::string &path = {}) const;
    void answerNext(const std::string &method, const std::string &path, FakeReply reply);
    // Scripted answers wait until released (to let one arrive late).
    void holdScriptedReplies();
    void releaseScriptedReplies();
    int heldScriptedReplies() const;

    // --- discovery: the endpoints that need no credentials.
    DiscoveryRoutes &discovery() { return _discovery; }

    // --- auth: access tokens are JWTs with "exp"; refresh tokens rotate.
    struct TokenPair {
        QString access;
        QString refresh;
    };
    enum class RefreshMode {
        rotate,        // 200 with a new pair; the used refresh token stops working
        refuse,        // `refuseStatus` with an error body
        serverError,   // 500
        missingTokens, // 200 without the two tokens
        successNot200, // 204
    };
    TokenPair issueTokens();
    // Every access token issued so far is refused with "AUTH_TOKEN_EXPIRED".
    void expireAccessTokens();
    // Renewed access tokens are expired at once (a NAS that never accepts them).
    void setIssueExpiredTokens(bool expired);
    void setRefreshMode(RefreshMode mode, int refuseStatus = 401);
    // Renewals wait until released (for single-flight and race tests).
    void holdRefreshes();
    void releaseRefreshes();
    int refreshCalls() const;
    int expiredRefusals() const;

    // Recognition ("/api/v1/auth/recognize", body "id_token", "install_id",
    // "install_label"): what the NAS makes of a cloud ID token. `found`
    // answers a fresh pair from `issueTokens` (with "registry_key" when set).
    enum class Recognition {
        found,
        totpRequired,      // "totp_token" only
        totpSetupRequired, // "totp_token" and "totp_setup_required": true
        notMember,         // 404 "NOT_FOUND_MEMBERSHIP"
        byMembership,      // `found` for members (claim, join, access), else `notMember`
    };
    // For every ID token without one of its own; `found` at start.
    void setRecognition(Recognition outcome);
    void setRecognition(const QString &idToken, Recognition outcome);
    void setRegistryKey(std::optional<QString> key);
    // The gate token of the two-factor answers.
    static constexpr const char *totpGateToken = "totp-gate-1";
    // Recognitions wait until released (to act while one is under way).
    void holdRecognitions();
    void releaseRecognitions();
    int recognitions() const;

    // --- membership: claim, join, access requests, two-factor gates, lock
    // and logout. Identities are cloud ID tokens. Error codes, as a NAS
    // words them: "VALIDATION_BODY" (400), "VALIDATION_BAD_CODE" (400, a
    // wrong claim PIN), "CONFLICT_DEVICE_CLAIMED" (409),
    // "PERMISSION_PHONE_UNVERIFIED" (403), "GONE_INVITE_LINK" (410, an
    // unknown or used invite), "AUTH_BAD_CODE" (401, a wrong access code),
    // "NOT_FOUND_ACCESS_REQUEST" (404), "AUTH_TOTP_TOKEN_INVALID" (401),
    // "VALIDATION_TOTP_CODE" (400). An access request is announced to the
    // open event streams as an "access:request" event.
    void setClaimCode(const std::string &code);
    // Claims and joins are refused until the account's phone is verified.
    void setPhoneVerified(bool verified);
    bool claimed() const;
    void addInviteCode(const std::string &code);
    // Sessions of this identity pass a two-factor gate first (set-up first
    // when `setupRequired`); codes are checked as RFC 6238 codes of `secret`.
    void requireTwoFactor(const QString &idToken, const std::string &base32Secret, bool setupRequired = false);
    // The same for every identity without a two-factor set-up of its own; a
    // recognition that finds a member then answers the gate too.
    void requireTwoFactorOfEveryone(const std::string &base32Secret, bool setupRequired = false);
    // An administrator approves the request; gives the code to confirm it with.
    std::string approveAccessRequest(const std::string &requestId);
    std::vector<std::string> accessRequests() const;
    bool isMember(const QString &idToken) const;
    // Whether the lock answer says account recovery was on (absent when not).
    void setRecoveryWasOn(bool on);
    std::vector<std::string> lockedNotifications() const;
    // Whether the NAS still renews with this refresh token.
    bool refreshTokenUsable(const QString &refreshToken) const;
    // The refresh tokens that logouts carried, in order.
    std::vector<std::string> loggedOutRefreshTokens() const;
    std::vector<std::string> loggedOutPushTokens() const;

    // --- two-factor enrolment and the user's profile ("/api/v1/me"). A gate
    // that requires set-up enrols the gate's secret; a signed-in user enrols
    // `signedInTotpSecret`. Codes are refused with "VALIDATION_TOTP_CODE";
    // a code once accepted is refused when it comes again.
    static constexpr const char *signedInTotpSecret = "JBSWY3DPEHPK3PXP";
    void setProfile(const QString &displayName, const QString &email);
    Json profile() const;

    // --- files: the tree of drives, folders and files, and the uploads into
    // it. Changes to items of the tree apply to it; changes to ids it does not
    // know are only recorded.
    FakeFilesTree &files() { return _files; }
    FakeUploadSessions &uploads() { return _uploads; }
    // The mutation endpoints record each accepted change in order.
    std::vector<Json> fileOperations() const;
    // File changes wait until released (to act while one is under way).
    void holdFileOperations();
    void releaseFileOperations();
    int heldFileOperations() const;
    // Content downloads send their first bytes, then wait until released.
    void stallContent();
    void releaseContent();
    // What "/api/v1/files/<id>/thumbnail" and ".../content" answer a signed-in
    // request for the file; a thumbnail not given answers 404, content not
    // given the sample stream of the stall controls.
    void putThumbnail(const std::string &fileId, std::string bytes);
    void putContent(const std::string &fileId, std::string bytes);

    // --- bug reports: uploads from members, read back by administrators.
    FakeBugReports &bugReports() { return _bugReports; }

    // --- sharing: the members list and the access lists of folders.
    FakeFolderAcl &folderAcl() { return _folderAcl; }

    // --- studio branding: the member's studio name and logo file.
    FakeStudioProfile &studioProfile() { return _studioProfile; }

    // --- device: the signed-in device settings.
    // The answer of "/api/v1/device/connection-profile"; at start the
    // discovery identity's id and name.
    void setConnectionProfile(Json profile);
    // The answer of "/api/v1/drives": a list of drive objects, empty at start.
    void setDrives(Json drives);

    // --- e2ee: the signed-in user's key record and the NAS half of phone
    // recovery. Deleting a half that is not there succeeds.
    std::optional<Json> keyRecord() const;
    void setKeyRecord(std::optional<Json> record);
    // {"escrow_id", "rk_nas", "wrapped_master_key"} while phone recovery is on.
    std::optional<Json> recoveryHalf() const;
    void setRecoveryHalf(std::optional<Json> half);
    // The re-authentication token that releases the recovery half.
    void setReleaseToken(std::string token);

    // --- notifications: the history, newest first, as the NAS lists it; a
    // read mark sets "read_at".
    void setNotifications(std::vector<Json> newestFirst);
    std::vector<Json> notifications() const;

    // --- events: "/api/v1/events" as a scripted stream.
    void refuseNextEventConnect(int status);
    // Sends raw bytes on every open event stream.
    void sendEvents(const std::string &bytes);
    // Ends every open event stream normally.
    void endEventStreams();
    // Drops every open event stream's connection without ending the body.
    void breakEventStreams();
    int eventConnections() const;
    int openEventStreams() const;
    std::vector<std::string> eventAuthorizations() const;

private:
    enum class TokenState { valid, expired };

    using RouteHandler = std::function<void(const httplib::Request &, httplib::Response &)>;
    // Adds a route whose requests are recorded with their bodies.
    void route(const std::string &method, const std::string &pattern, RouteHandler handler);
    void installRoutes();
    void setFlag(bool &flag, bool value);
    void installAuthRoutes();
    void installDeviceRoutes();
    void installFileRoutes();
    void installEventRoutes();
    void installE2eeRoutes();
    void installMembershipRoutes();
    void installTwoFactorRoutes();
    void installNotificationRoutes();
    // The answer that opens a session for `idToken`: a two-factor gate when it
    // has one, else a fresh pair. Called with the mutex held.
    Json sessionAnswerLocked(const std::string &idToken);
    // The two-factor gate `idToken` must pass first, registered; none without one.
    std::optional<Json> twoFactorGateLocked(const std::string &idToken);
    static constexpr const char *everyone = "";
    TokenPair issueTokensLocked();

    // Answers 401 unless the request carries a valid access token.
    bool requireSignedIn(const httplib::Request &request, httplib::Response &response);
    QString makeAccessToken(bool expired);

    DiscoveryRoutes _discovery;
    NasHttpServer _http;
    FakeBugReports _bugReports;
    FakeFolderAcl _folderAcl;
    FakeStudioProfile _studioProfile;

    mutable std::mutex _mutex;
    Json _drives = Json::array();
    std::condition_variable _wake;
    bool _stopping = false;
    std::vector<SeenRequest> _seen;
    std::map<std::pair<std::string, std::string>, std::deque<FakeReply>> _scripted;
    bool _holdScripted = false;
    int _heldScripted = 0;

    // auth
    std::map<std::string, TokenState> _accessTokens;
    std::map<std::string, bool> _refreshTokens; // token -> still usable
    int _tokenCounter = 0;
    bool _issueExpired = false;
    RefreshMode _refreshMode = RefreshMode::rotate;
    int _refuseStatus = 401;
    bool _holdRefreshes = false;
    int _refreshCalls = 0;
    int _expiredRefusals = 0;
    Recognition _recognition = Recognition::found;
    std::map<std::string, Recognition> _recognitionByToken;
    std::optional<std::string> _registryKey;
    bool _holdRecognitions = false;
    int _recognitions = 0;

    // membership
    struct TwoFactor {
        std::string secret;
        bool setupRequired = false;
        std::set<std::string> usedCodes;
    };
    // The enrolment a set-up or confirmation body names (by its gate token, or
    // the signed-in user's without one); none for an unknown gate.
    TwoFactor *enrolmentOfLocked(const Json &body);
    TwoFactor _signedInTwoFactor{signedInTotpSecret};
    Json _profile = Json{{"display_name", ""}, {"email", ""}, {"role", "admin"}};
    std::vector<std::string> _loggedOut;
    std::vector<std::string> _loggedOutPushTokens;
    struct AccessRequest {
        std::string idToken;
        std::optional<std::string> code; // once approved
    };
    std::string _claimCode = "123456";
    bool _claimed = false;
    bool _phoneVerified = true;
    std::set<std::string> _inviteCodes;
    std::set<std::string> _members;
    std::map<std::string, TwoFactor> _twoFactor;
    std::map<std::string, std::string> _totpGates; // gate token -> identity
    std::map<std::string, AccessRequest> _accessRequests;
    std::vector<std::string> _accessRequestOrder;
    bool _recoveryWasOn = false;
    std::vector<std::string> _lockedNotifications;
    int _gateCounter = 0;

    // device
    std::optional<Json> _connectionProfile;

    // files
    FakeFilesTree _files;
    FakeUploadSessions _uploads{_files};
    std::vector<Json> _fileOperations;
    bool _stallContent = false;
    std::map<std::string, std::string> _thumbnails;
    std::map<std::string, std::string> _contents;
    bool _holdFileOperations = false;
    int _heldFileOperations = 0;

    // e2ee
    std::optional<Json> _keyRecord;
    std::optional<Json> _recoveryHalf;
    std::optional<std::string> _recoveryCreatedAt;
    std::optional<std::string> _recoveryLastUsedAt;
    std::string _releaseToken = "reauth-1";

    // notifications
    std::vector<Json> _notifications;

    // events
    struct EventStream {
        std::deque<std::string> pending;
        bool ending = false;
        bool breaking = false;
        bool open = true;
    };
    std::deque<int> _eventRefusals;
    std::vector<std::shared_ptr<EventStream>> _eventStreams;
    std::vector<std::string> _eventAuthorizations;
};

} // namespace kestrova::testing
