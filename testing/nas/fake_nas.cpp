/*
 * Runs a fake NAS over HTTP or HTTPS for client tests. It records every request and can answer a
 * method and path from a queue of scripted replies. It also serves auth, device, files, events and
 * encryption routes, and hands files, uploads, bug reports, folder access lists and discovery to
 * helper objects. One mutex guards its state, and one condition variable, _wake, parks held
 * handlers until a hold flag clears, event data arrives or shutdown begins. Tests seed tokens and
 * data, switch modes and read back counters and recorded requests.
 */
#include "nas/fake_nas.h"

#include "nas/fake_nas_replies.h"

#include <httplib.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

std::string base64Url(const std::string &bytes)
{
    // URL-safe base64 without padding, the encoding of JWT segments.
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// The pre-routing hook runs before the body is read; the route's wrapper adds
// the body to the record made there, on the same server thread.
thread_local std::size_t currentRequest = 0;

} // namespace

std::optional<std::string> FakeNas::SeenRequest::header(const std::string &name) const
{
    // Headers are stored lowercased when recorded, so lowercasing the asked name makes the lookup
    // case-insensitive.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto found = headers.find(lower);
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

FakeNas::FakeNas(const NasListen &listen, std::optional<NasTls> tls)
    : _http(tls)
{
    // Held streams and renewals each keep a worker busy.
    _http.server().new_task_queue = [] { return new httplib::ThreadPool(32); };
    // A high keep-alive count lets one client connection carry many requests, where
    // FakeDiscoveryNas allows one.
    _http.server().set_keep_alive_max_count(1000);
    // Answers go out at once, not after the peer's delayed acknowledgement.
    _http.server().set_tcp_nodelay(true);
    // Routes go in before start, because start returns the port that discovery then reports.
    installRoutes();
    _discovery.setPort(_http.start(listen));
}

FakeNas::~FakeNas()
{
    {
        std::lock_guard lock(_mutex);
        // _stopping is set under the lock and waiters are woken before the server stops. Every
        // wait on _wake also checks _stopping, so each parked handler returns.
        _stopping = true;
    }
    _wake.notify_all();
    _discovery.stop();
    _http.stop();
}

std::vector<FakeNas::SeenRequest> FakeNas::seen(const std::string &path) const
{
    std::lock_guard lock(_mutex);
    // An empty path returns every recorded request; otherwise only those whose path matches
    // exactly. httplib keeps the query string out of req.path.
    if (path.empty())
        return _seen;
    std::vector<SeenRequest> matching;
    for (const auto &request : _seen)
        if (request.path == path)
            matching.push_back(request);
    return matching;
}

void FakeNas::setFlag(bool &flag, bool value)
{
    {
        // A woken waiter sees the new value because its predicate rereads the flag under the same
        // mutex.
        std::lock_guard lock(_mutex);
        flag = value;
    }
    _wake.notify_all(); // held handlers look again
}

void FakeNas::answerNext(const std::string &method, const std::string &path, FakeReply reply)
{
    std::lock_guard lock(_mutex);
    // Replies queue per exact method and path, first in first out. Each request takes one, and
    // once a queue is empty the real route answers again.
    _scripted[{method, path}].push_back(std::move(reply));
}

void FakeNas::holdScriptedReplies()
{
    setFlag(_holdScripted, true);
}

void FakeNas::releaseScriptedReplies()
{
    setFlag(_holdScripted, false);
}

int FakeNas::heldScriptedReplies() const
{
    std::lock_guard lock(_mutex);
    // The number of requests parked on a scripted reply, so a test can wait for one to arrive
    // before releasing.
    return _heldScripted;
}

void FakeNas::route(const std::string &method, const std::string &pattern, RouteHandler handler)
{
    // The pre-routing hook records a request before its body is read. This wrapper then writes the
    // body into that record at currentRequest, the index the same worker thread stored there.
    auto recorded = [this, handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(_mutex);
            if (currentRequest < _seen.size())
                _seen[currentRequest].body = req.body;
        }
        handler(req, res);
    };
    // Any method other than these five is not registered.
    if (method == "GET")
        _http.server().Get(pattern, std::move(recorded));
    else if (method == "POST")
        _http.server().Post(pattern, std::move(recorded));
    else if (method == "PUT")
        _http.server().Put(pattern, std::move(recorded));
    else if (method == "DELETE")
        _http.server().Delete(pattern, std::move(recorded));
    else if (method == "PATCH")
        _http.server().Patch(pattern, std::move(recorded));
}

void FakeNas::installRoutes()
{
    // Every request is recorded; a scripted answer for its method and path wins
    // over the route.
    _http.server().set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // A unique_lock, because the wait below releases and retakes the mutex.
        std::unique_lock lock(_mutex);
        SeenRequest seen{req.method, req.path, {}, req.body, {req.params.begin(), req.params.end()}};
        for (const auto &[name, value] : req.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            seen.headers.emplace(lower, value);
        }
        _seen.push_back(std::move(seen));
        // currentRequest is thread_local, so concurrent requests on other workers each keep their
        // own index.
        currentRequest = _seen.size() - 1;
        auto scripted = _scripted.find({req.method, req.path});
        if (scripted == _scripted.end() || scripted->second.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        // The reply leaves the queue before the wait, so a held request already owns its answer
        // and later requests get the next one.
        FakeReply reply = std::move(scripted->second.front());
        scripted->second.pop_front();
        ++_heldScripted;
        _wake.wait(lock, [this] { return !_holdScripted || _stopping; });
        --_heldScripted;
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
        // Handled skips routing, so the route wrapper never runs and the record keeps the body as
        // the hook saw it.
        return httplib::Server::HandlerResponse::Handled;
    });
    _discovery.install(_http.server());
    installAuthRoutes();
    installDeviceRoutes();
    installFileRoutes();
    installEventRoutes();
    installE2eeRoutes();
    installMembershipRoutes();
    installTwoFactorRoutes();
    installNotificationRoutes();
}

// ---------------------------------------------------------------- auth

QString FakeNas::makeAccessToken(bool expired)
{
    // Callers hold the mutex, since this bumps _tokenCounter and writes _accessTokens. The jti
    // makes every token distinct. Whether a token is accepted depends only on its state in
    // _accessTokens, not on exp or the fixed signature text.
    const int serial = ++_tokenCounter;
    const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
    const Json payload{{"sub", "user-1"}, {"jti", serial}, {"exp", expired ? 1'000'000'000 : 4'000'000'000LL}};
    const std::string token =
        base64Url(json::compactUtf8(header)) + "." + base64Url(json::compactUtf8(payload)) + ".fake-signature";
    _accessTokens[token] = expired ? TokenState::expired : TokenState::valid;
    return QString::fromStdString(token);
}

FakeNas::TokenPair FakeNas::issueTokens()
{
    std::lock_guard lock(_mutex);
    return issueTokensLocked();
}

FakeNas::TokenPair FakeNas::issueTokensLocked()
{
    TokenPair pair;
    pair.access = makeAccessToken(false);
    // Access and refresh tokens share one counter, so the refresh number is one above the access
    // jti, e.g. jti 7 and "refresh-8".
    pair.refresh = QStringLiteral("refresh-%1").arg(++_tokenCounter);
    // true means the refresh token may still be used once.
    _refreshTokens[pair.refresh.toStdString()] = true;
    return pair;
}

void FakeNas::expireAccessTokens()
{
    std::lock_guard lock(_mutex);
    // Tokens issued later start valid, except refreshed ones while setIssueExpiredTokens(true) is
    // in force.
    for (auto &[token, state] : _accessTokens)
        state = TokenState::expired;
}

void FakeNas::setIssueExpiredTokens(bool expired)
{
    std::lock_guard lock(_mutex);
    _issueExpired = expired;
}

void FakeNas::setRefreshMode(RefreshMode mode, int refuseStatus)
{
    std::lock_guard lock(_mutex);
    _refreshMode = mode;
    _refuseStatus = refuseStatus;
}

void FakeNas::holdRefreshes()
{
    setFlag(_holdRefreshes, true);
}

void FakeNas::releaseRefreshes()
{
    setFlag(_holdRefreshes, false);
}

int FakeNas::refreshCalls() const
{
    std::lock_guard lock(_mutex);
    return _refreshCalls;
}

int FakeNas::expiredRefusals() const
{
    std::lock_guard lock(_mutex);
    return _expiredRefusals;
}

void FakeNas::setRecognition(Recognition outcome)
{
    std::lock_guard lock(_mutex);
    _recognition = outcome;
}

void FakeNas::setRecognition(const QString &idToken, Recognition outcome)
{
    std::lock_guard lock(_mutex);
    _recognitionByToken[idToken.toStdString()] = outcome;
}

void FakeNas::setRegistryKey(std::optional<QString> key)
{
    std::lock_guard lock(_mutex);
    _registryKey = key ? std::optional(key->toStdString()) : std::nullopt;
}

void FakeNas::holdRecognitions()
{
    setFlag(_holdRecognitions, true);
}

void FakeNas::releaseRecognitions()
{
    setFlag(_holdRecognitions, false);
}

int FakeNas::recognitions() const
{
    std::lock_guard lock(_mutex);
    return _recognitions;
}

bool FakeNas::requireSignedIn(const httplib::Request &req, httplib::Response &res)
{
    // Takes the mutex itself, so it must not be called while _mutex is held. The header must start
    // with exactly "Bearer ". A missing prefix or an unknown token answers AUTH_INVALID_TOKEN; a
    // known expired token answers AUTH_TOKEN_EXPIRED and is counted, so tests can tell the two
    // 401s apart.
    std::lock_guard lock(_mutex);
    const std::string authorization = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    const auto found = authorization.rfind(prefix, 0) == 0 ? _accessTokens.find(authorization.substr(prefix.size()))
                                                           : _accessTokens.end();
    if (found == _accessTokens.end()) {
        answerError(res, 401, "AUTH_INVALID_TOKEN", "Sign in first");
        return false;
    }
    if (found->second == TokenState::expired) {
        ++_expiredRefusals;
        answerError(res, 401, "AUTH_TOKEN_EXPIRED", "The access token has expired");
        return false;
    }
    return true;
}

void FakeNas::installAuthRoutes()
{
    route("POST", "/api/v1/auth/refresh", [this](const httplib::Request &req, httplib::Response &res) {
        std::unique_lock lock(_mutex);
        // The call is counted before the hold, so a test sees a refresh arrive while it is still
        // parked.
        ++_refreshCalls;
        _wake.wait(lock, [this] { return !_holdRefreshes || _stopping; });
        // The mode is read after the wait, so a change made while a refresh is held applies to
        // that refresh.
        switch (_refreshMode) {
        case RefreshMode::refuse:
            answerError(res, _refuseStatus, "AUTH_REFRESH_REJECTED", "The sign-in cannot be renewed");
            return;
        case RefreshMode::serverError:
            answerError(res, 500, "RUNTIME_INTERNAL", "Something broke");
            return;
        case RefreshMode::missingTokens:
            answerJson(res, 200, Json{{"ok", true}});
            return;
        case RefreshMode::successNot200:
            res.status = 204;
            return;
        case RefreshMode::rotate:
            break;
        }
        const auto body = bodyObject(req);
        const std::string sent = body && body->contains("refresh_token") && (*body)["refresh_token"].is_string()
                                     ? (*body)["refresh_token"].get<std::string>()
                                     : std::string();
        // Only rotate checks the sent token; an unknown or used one answers AUTH_INVALID_REFRESH.
        const auto known = _refreshTokens.find(sent);
        if (known == _refreshTokens.end() || !known->second) {
            answerError(res, 401, "AUTH_INVALID_REFRESH", "Unknown refresh token");
            return;
        }
        // The used token is spent, so sending it a second time fails.
        known->second = false;
        const QString access = makeAccessToken(_issueExpired);
        const std::string refresh = "refresh-" + std::to_string(++_tokenCounter);
        _refreshTokens[refresh] = true;
        answerJson(res, 200, Json{{"access_token", access.toStdString()}, {"refresh_token", refresh}});
    });

    route("POST", "/api/v1/auth/recognize", [this](const httplib::Request &req, httplib::Response &res) {
        const auto body = bodyObject(req);
        const auto isString = [&](const char *key) { return body->contains(key) && (*body)[key].is_string(); };
        // Each field is checked only after the body is known to exist, thanks to short-circuiting;
        // an empty id_token is refused as well.
        if (!body || !isString("id_token") || (*body)["id_token"].get<std::string>().empty() || !isString("install_id")
            || !isString("install_label")) {
            answerError(res, 400, "VALIDATION_BODY", "id_token, install_id and install_label are required");
            return;
        }
        Recognition outcome;
        std::optional<std::string> registryKey;
        std::optional<Json> twoFactorGate;
        {
            std::unique_lock lock(_mutex);
            ++_recognitions;
            _wake.wait(lock, [this] { return !_holdRecognitions || _stopping; });
            const std::string idToken = (*body)["id_token"].get<std::string>();
            const auto scripted = _recognitionByToken.find(idToken);
            // An outcome set for this id token with setRecognition(idToken, …) wins over the
            // general one.
            outcome = scripted != _recognitionByToken.end() ? scripted->second : _recognition;
            if (outcome == Recognition::byMembership)
                outcome = _members.count(idToken) > 0 ? Recognition::found : Recognition::notMember;
            registryKey = _registryKey;
            // For a found member, twoFactorGateLocked may give a gate answer that is sent instead
            // of the token pair.
            if (outcome == Recognition::found)
                twoFactorGate = twoFactorGateLocked(idToken);
        }
        if (twoFactorGate)
            return answerJson(res, 200, *twoFactorGate);
        switch (outcome) {
        case Recognition::notMember:
        // byMembership has been resolved above and cannot reach here; it is listed so the switch
        // covers every value.
        case Recognition::byMembership:
            answerError(res, 404, "NOT_FOUND_MEMBERSHIP", "This account is not a member of this NAS");
            return;
        case Recognition::totpRequired:
            answerJson(res, 200, Json{{"totp_token", totpGateToken}});
            return;
        case Recognition::totpSetupRequired:
            answerJson(res, 200, Json{{"totp_token", totpGateToken}, {"totp_setup_required", true}});
            return;
        case Recognition::found:
            break;
        }
        // issueTokens takes the mutex again, which is why the scoped lock above has already ended.
        // The registry key was copied inside that scope.
        const TokenPair pair = issueTokens();
        Json answer{{"access_token", pair.access.toStdString()}, {"refresh_token", pair.refresh.toStdString()}};
        if (registryKey)
            answer["registry_key"] = *registryKey;
        answerJson(res, 200, answer);
    });
}

// ---------------------------------------------------------------- device

void FakeNas::setConnectionProfile(Json profile)
{
    std::lock_guard lock(_mutex);
    _connectionProfile = std::move(profile);
}

void FakeNas::installDeviceRoutes()
{
    route("GET", "/api/v1/device/connection-profile", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::optional<Json> profile;
        {
            std::lock_guard lock(_mutex);
            profile = _connectionProfile;
        }
        // Without a profile set, one is built from the discovery identity's device id and name,
        // read after _mutex is released.
        if (!profile) {
            const FakeNasIdentity identity = _discovery.identity();
            profile = Json{{"device_id", identity.deviceId}, {"device_name", identity.name}};
        }
        answerJson(res, 200, *profile);
    });
    route("GET", "/api/v1/drives", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // _drives is answered exactly as set, whatever its shape.
        answerJson(res, 200, _drives);
    });
}

void FakeNas::setDrives(Json drives)
{
    std::lock_guard lock(_mutex);
    _drives = std::move(drives);
}

// ---------------------------------------------------------------- files

std::vector<Json> FakeNas::fileOperations() const
{
    std::lock_guard lock(_mutex);
    return _fileOperations;
}

void FakeNas::holdFileOperations()
{
    setFlag(_holdFileOperations, true);
}

void FakeNas::releaseFileOperations()
{
    setFlag(_holdFileOperations, false);
}

int FakeNas::heldFileOperations() const
{
    std::lock_guard lock(_mutex);
    return _heldFileOperations;
}

void FakeNas::stallContent()
{
    setFlag(_stallContent, true);
}

void FakeNas::releaseContent()
{
    setFlag(_stallContent, false);
}

void FakeNas::putThumbnail(const std::string &fileId, std::string bytes)
{
    std::lock_guard lock(_mutex);
    _thumbnails[fileId] = std::move(bytes);
}

void FakeNas::putContent(const std::string &fileId, std::string bytes)
{
    std::lock_guard lock(_mutex);
    _contents[fileId] = std::move(bytes);
}

void FakeNas::installFileRoutes()
{
    // Each accepted change is recorded as {"op", ...the request's JSON body}.
    auto mutation = [this](std::string op, std::optional<std::string> pathId = std::nullopt) {
        // After sign-in the handler can be parked by holdFileOperations, then it needs a JSON
        // object body. The record is {"op": op}, plus the path capture under "id" when pathId is
        // given (its value is unused), with the body's keys merged over them. The tree answers
        // first: a status of 400 or more goes out unrecorded. Otherwise the change is recorded and
        // answered with the tree's 201 entry, a made-up folder for a mkdir the tree did not take
        // (e.g. "folder-3" when it is the third record), or 204.
        return [this, op, pathId](const httplib::Request &req, httplib::Response &res) {
            if (!requireSignedIn(req, res))
                return;
            {
                std::unique_lock lock(_mutex);
                ++_heldFileOperations;
                _wake.wait(lock, [this] { return !_holdFileOperations || _stopping; });
                --_heldFileOperations;
            }
            auto body = bodyObject(req);
            if (!body) {
                answerError(res, 400, "VALIDATION_BODY", "A JSON object is required");
                return;
            }
            Json record{{"op", op}};
            if (pathId)
                record["id"] = req.matches[1].str();
            record.update(*body);
            Json treeAnswer;
            // Called without _mutex; the tree has its own lock.
            const int treeStatus = _files.applyMutation(op, pathId ? req.matches[1].str() : std::string(), *body, treeAnswer);
            if (treeStatus >= 400) {
                answerJson(res, treeStatus, treeAnswer);
                return;
            }
            std::lock_guard lock(_mutex);
            _fileOperations.push_back(record);
            if (treeStatus == 201)
                answerJson(res, 201, treeAnswer);
            else if (op == "mkdir" && treeStatus == 0)
                answerJson(res, 201, Json{{"id", "folder-" + std::to_string(_fileOperations.size())},
                                          {"name", (*body).value("name", "")}, {"is_dir", true}});
            else
                res.status = 204;
        };
    };
    const auto signedIn = [this](const httplib::Request &req, httplib::Response &res) { return requireSignedIn(req, res); };
    _files.install(_http.server(), signedIn);
    _uploads.install(_http.server(), signedIn);
    _bugReports.install(_http.server(), signedIn);
    _folderAcl.install(_http.server(), signedIn);
    // Gives _studioProfile a way to read a file's name from the tree, or none when the id is
    // unknown.
    _studioProfile.install(_http.server(), signedIn, [this](const std::string &fileId) -> std::optional<std::string> {
        const auto entry = _files.entry(fileId);
        if (!entry)
            return std::nullopt;
        return entry->value("name", "");
    });
    // Only rename takes an id from the path; the other changes take ids from the body.
    route("DELETE", "/api/v1/files", mutation("delete"));
    route("PUT", R"(/api/v1/files/([^/]+)/rename)", mutation("rename", "id"));
    route("POST", "/api/v1/files/mkdir", mutation("mkdir"));
    route("POST", "/api/v1/files/copy", mutation("copy"));
    route("PUT", "/api/v1/files/move", mutation("move"));

    // The picture stored for the file of the route, if any.
    auto stored = [this](const std::map<std::string, std::string> &pictures, const httplib::Request &req) {
        // The bytes are copied under the lock so they can be sent after it is released.
        std::lock_guard lock(_mutex);
        const auto found = pictures.find(req.matches[1].str());
        return found == pictures.end() ? std::nullopt : std::optional(found->second);
    };
    route("GET", R"(/api/v1/files/([^/]+)/thumbnail)", [this, stored](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        if (const auto picture = stored(_thumbnails, req))
            res.set_content(*picture, "image/png");
        else
            answerError(res, 404, "NOT_FOUND", "No thumbnail of this file");
    });

    // Stored content for signed-in requests; otherwise 16 bytes at once, then
    // (while stalled) nothing until released.
    route("GET", R"(/api/v1/files/([^/]+)/content)", [this, stored](const httplib::Request &req, httplib::Response &res) {
        // A tree folder answers 404 only after sign-in passes; when sign-in fails, requireSignedIn
        // has already written the 401.
        if (_files.has(req.matches[1].str())) {
            if (requireSignedIn(req, res) && !_files.serveContent(req, res))
                answerError(res, 404, "NOT_FOUND_FILE", "No content of a folder");
            return;
        }
        if (const auto picture = stored(_contents, req)) {
            if (requireSignedIn(req, res))
                res.set_content(*picture, "image/png");
            return;
        }
        // sent is a mutable capture, so only the first call writes the 16 bytes. While stalled,
        // each call waits at most 20 ms and returns is_writable, so httplib keeps calling and a
        // client that hangs up ends the loop. Once released or stopping, 8 more bytes and done end
        // the stream at 24 bytes in all.
        res.set_chunked_content_provider("application/octet-stream", [this, sent = 0](size_t, httplib::DataSink &sink) mutable {
            if (sent == 0) {
                sent = 1;
                return sink.write("0123456789abcdef", 16);
            }
            std::unique_lock lock(_mutex);
            if (!_wake.wait_for(lock, 20ms, [this] { return !_stallContent || _stopping; }))
                return sink.is_writable();
            lock.unlock();
            sink.write("the rest", 8);
            sink.done();
            return true;
        });
    });
}

// ---------------------------------------------------------------- events

void FakeNas::refuseNextEventConnect(int status)
{
    std::lock_guard lock(_mutex);
    // Each event connection takes one queued status, in order, before sign-in is checked.
    _eventRefusals.push_back(status);
}

void FakeNas::sendEvents(const std::string &bytes)
{
    {
        std::lock_guard lock(_mutex);
        // Closed streams stay in _eventStreams but get nothing.
        for (auto &stream : _eventStreams)
            if (stream->open)
                stream->pending.push_back(bytes);
    }
    _wake.notify_all();
}

void FakeNas::endEventStreams()
{
    {
        std::lock_guard lock(_mutex);
        // The provider sends pending bytes before it looks at ending, so queued data still goes
        // out before done.
        for (auto &stream : _eventStreams)
            stream->ending = true;
    }
    _wake.notify_all();
}

void FakeNas::breakEventStreams()
{
    {
        std::lock_guard lock(_mutex);
        // breaking is checked before pending data, so bytes still queued are not sent.
        for (auto &stream : _eventStreams)
            stream->breaking = true;
    }
    _wake.notify_all();
}

int FakeNas::eventConnections() const
{
    std::lock_guard lock(_mutex);
    // Counts every connection attempt, refused ones included, because the Authorization header is
    // recorded first.
    return static_cast<int>(_eventAuthorizations.size());
}

int FakeNas::openEventStreams() const
{
    std::lock_guard lock(_mutex);
    return static_cast<int>(std::count_if(_eventStreams.begin(), _eventStreams.end(), [](const auto &s) { return s->open; }));
}

std::vector<std::string> FakeNas::eventAuthorizations() const
{
    std::lock_guard lock(_mutex);
    return _eventAuthorizations;
}

void FakeNas::installEventRoutes()
{
    route("GET", "/api/v1/events", [this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(_mutex);
            // Recorded before any refusal or sign-in check, even when the header is empty.
            _eventAuthorizations.push_back(req.get_header_value("Authorization"));
            if (!_eventRefusals.empty()) {
                const int status = _eventRefusals.front();
                _eventRefusals.pop_front();
                // A 401 refusal carries AUTH_TOKEN_EXPIRED; every other status carries
                // UNAVAILABLE.
                answerError(res, status, status == 401 ? "AUTH_TOKEN_EXPIRED" : "UNAVAILABLE", "Refused");
                return;
            }
        }
        // Called after the lock above is released, because requireSignedIn locks by itself.
        if (!requireSignedIn(req, res))
            return;
        // Shared with the provider and its release callback, so it outlives this handler.
        auto stream = std::make_shared<EventStream>();
        {
            std::lock_guard lock(_mutex);
            _eventStreams.push_back(stream);
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, stream](size_t, httplib::DataSink &sink) {
                std::unique_lock lock(_mutex);
                // Waits at most 20 ms per call, so httplib calls again and a closed peer is
                // noticed through is_writable.
                _wake.wait_for(lock, 20ms,
                               [&] { return !stream->pending.empty() || stream->ending || stream->breaking || _stopping; });
                if (stream->breaking)
                    return false; // the connection closes without the last chunk
                if (!stream->pending.empty()) {
                    // One pending chunk per call; the rest wait for the next calls.
                    const std::string bytes = std::move(stream->pending.front());
                    stream->pending.pop_front();
                    lock.unlock();
                    return sink.write(bytes.data(), bytes.size());
                }
                if (stream->ending || _stopping) {
                    lock.unlock();
                    sink.done();
                    return true;
                }
                lock.unlock();
                return sink.is_writable();
            },
            [this, stream](bool) {
                std::lock_guard lock(_mutex);
                // Runs once httplib is done with the stream, however it ended, and marks it closed
                // for sendEvents and openEventStreams.
                stream->open = false;
            });
    });
}

// ---------------------------------------------------------------- e2ee

std::optional<Json> FakeNas::keyRecord() const
{
    std::lock_guard lock(_mutex);
    return _keyRecord;
}

void FakeNas::setKeyRecord(std::optional<Json> record)
{
    std::lock_guard lock(_mutex);
    _keyRecord = std::move(record);
}

std::optional<Json> FakeNas::recoveryHalf() const
{
    std::lock_guard lock(_mutex);
    return _recoveryHalf;
}

void FakeNas::setRecoveryHalf(std::optional<Json> half)
{
    std::lock_guard lock(_mutex);
    _recoveryHalf = std::move(half);
    // The status route shows this created_at only while a half is stored.
    _recoveryCreatedAt = "2024-06-01T10:00:00Z";
}

void FakeNas::setReleaseToken(std::string token)
{
    std::lock_guard lock(_mutex);
    _releaseToken = std::move(token);
}

void FakeNas::installE2eeRoutes()
{
    // Takes the keys as an initializer list and checks that each is present as a string.
    const auto hasStrings = [](const Json &body, std::initializer_list<const char *> keys) {
        return std::all_of(keys.begin(), keys.end(),
                           [&](const char *key) { return body.contains(key) && body[key].is_string(); });
    };
    route("GET", "/api/v1/e2ee/keys", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        if (!_keyRecord)
            return answerError(res, 404, "NOT_FOUND_E2EE_KEYS", "Encryption is not set up");
        answerJson(res, 200, *_keyRecord);
    });
    route("PUT", "/api/v1/e2ee/keys", [this, hasStrings](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        auto body = bodyObject(req);
        // kdf_params must be an object too. The body, with a fixed created_at added, replaces any
        // earlier record whole.
        if (!body || !hasStrings(*body, {"kdf_salt", "wrapped_master_key", "verifier"})
            || !(*body)["kdf_params"].is_object())
            return answerError(res, 400, "VALIDATION_MISSING_FIELD", "A key record is required");
        (*body)["created_at"] = "2024-06-01T10:00:00Z";
        std::lock_guard lock(_mutex);
        _keyRecord = *body;
        answerJson(res, 200, *body);
    });
    route("GET", "/api/v1/e2ee/recovery", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // enabled follows whether a half is stored, and the timestamps appear only alongside one.
        Json status{{"enabled", _recoveryHalf.has_value()}};
        if (_recoveryHalf && _recoveryCreatedAt)
            status["created_at"] = *_recoveryCreatedAt;
        if (_recoveryHalf && _recoveryLastUsedAt)
            status["last_used_at"] = *_recoveryLastUsedAt;
        answerJson(res, 200, status);
    });
    route("PUT", "/api/v1/e2ee/recovery", [this, hasStrings](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, {"escrow_id", "rk_nas", "wrapped_master_key"}))
            return answerError(res, 400, "VALIDATION_MISSING_FIELD", "escrow_id, rk_nas and wrapped_master_key");
        std::lock_guard lock(_mutex);
        _recoveryHalf = *body;
        _recoveryCreatedAt = "2024-06-01T10:00:00Z";
        // A new half clears last_used_at, so the status no longer shows an earlier release.
        _recoveryLastUsedAt.reset();
        res.status = 204;
    });
    route("DELETE", "/api/v1/e2ee/recovery", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // Only the half is cleared; created_at stays but is hidden while no half is stored.
        _recoveryHalf.reset();
        res.status = 204;
    });
    route("POST", "/api/v1/e2ee/recovery/release", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        const auto body = bodyObject(req);
        std::lock_guard lock(_mutex);
        if (!_recoveryHalf)
            return answerError(res, 404, "NOT_FOUND_E2EE_RECOVERY", "Phone recovery is off");
        const Json token = body ? body->value("reauth_token", Json()) : Json();
        // reauth_token must be a string equal to the one set with setReleaseToken. A missing body
        // or token answers AUTH_REAUTH_STALE like a wrong one. A release marks the half used and
        // returns it as stored.
        if (!token.is_string() || token.get<std::string>() != _releaseToken)
            return answerError(res, 401, "AUTH_REAUTH_STALE", "Confirm your phone again");
        _recoveryLastUsedAt = "2024-06-02T08:30:00Z";
        answerJson(res, 200, *_recoveryHalf);
    });
    route("POST", "/api/v1/e2ee/folders", [this, hasStrings](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, {"parent_id", "wrapped_folder_key", "sealed_name"}))
            return answerError(res, 400, "VALIDATION_MISSING_FIELD", "parent_id, wrapped_folder_key and sealed_name are required");
        // The tree checks the parent and marks the folder encrypted under its own lock, so this
        // route takes no lock of its own.
        const auto folder = _files.addEncryptedFolder((*body)["parent_id"], (*body)["sealed_name"], (*body)["wrapped_folder_key"]);
        if (!folder)
            return answerError(res, 404, "NOT_FOUND_PARENT", "No such folder");
        answerJson(res, 201, *folder);
    });
}

} // namespace kestrova::testing
