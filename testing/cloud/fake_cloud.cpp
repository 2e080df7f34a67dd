#include "cloud/fake_cloud.h"

#include "cloud/fake_cloud_replies.h"
#include "cloud/fake_identity_provider.h"

#include <httplib.h>

#include <algorithm>
#include <utility>

namespace kestrova::testing {
namespace {

std::string lowerCase(std::string text)
{
    // Each char is widened to unsigned char first, because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Index in _seen of the request this thread is handling. It relies on a request's pre- and
// post-routing hooks running on the same worker thread.
thread_local std::size_t currentRequest = 0;

} // namespace

std::optional<std::string> FakeCloud::SeenRequest::header(const std::string &name) const
{
    // Header names were stored lowercased, so the lookup ignores the case of the given name.
    const auto found = headers.find(lowerCase(name));
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

FakeCloud::FakeCloud() : _server(std::make_unique<httplib::Server>())
{
    // Eight workers let other requests proceed while handlers are parked on a held card read or
    // held deletes.
    _server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    // One request per connection: a kept-alive one holds shutdown for seconds.
    _server->set_keep_alive_max_count(1);
    installRoutes();
    // The chosen port is kept for baseUrl. The wait below ensures that requests made right after
    // construction are served.
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running())
        std::this_thread::yield();
}

FakeCloud::~FakeCloud()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString FakeCloud::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

std::vector<FakeCloud::SeenRequest> FakeCloud::seen() const
{
    std::lock_guard lock(_mutex);
    return _seen;
}

void FakeCloud::answerNext(const std::string &method, const std::string &path, int status, Json body)
{
    answerNextText(method, path, status, json::compactUtf8(body));
}

// Queues one answer per (method, path) in arrival order. Each matching request consumes one, and
// once the queue is empty requests reach the real route. The match uses the path, so query strings
// are ignored.
void FakeCloud::answerNextText(const std::string &method, const std::string &path, int status, std::string body)
{
    std::lock_guard lock(_mutex);
    _scripted[{method, path}].emplace_back(status, std::move(body));
}

QString FakeCloud::issueIdToken(const std::string &uid)
{
    std::lock_guard lock(_mutex);
    // Tokens are numbered from 1 by a counter that never goes back, so each call gives a new token
    // bound to the uid.
    const std::string token = "id-token-" + std::to_string(++_tokenCounter);
    _tokens[token] = uid;
    return QString::fromStdString(token);
}

// The provider is dereferenced by caller on server threads, so it must outlive the server or be
// replaced first.
void FakeCloud::connectIdentityProvider(FakeIdentityProvider &identity)
{
    std::lock_guard lock(_mutex);
    _identity = &identity;
}

void FakeCloud::setCard(Json doc, qint64 version)
{
    std::lock_guard lock(_mutex);
    _card = std::make_pair(std::move(doc), version);
}

std::optional<std::pair<Json, qint64>> FakeCloud::card() const
{
    std::lock_guard lock(_mutex);
    return _card;
}

// Arms a park for the next GET of the account card only. cardReadHeld turns true once such a read
// is actually waiting.
void FakeCloud::holdNextCardRead()
{
    std::lock_guard lock(_mutex);
    _holdNextCardRead = true;
}

// Clears the park. A release before the read arrives leaves the hold armed for that read.
void FakeCloud::releaseCardRead()
{
    {
        std::lock_guard lock(_mutex);
        _cardReadHeld = false;
    }
    _wake.notify_all();
}

bool FakeCloud::cardReadHeld() const
{
    std::lock_guard lock(_mutex);
    return _cardReadHeld;
}

void FakeCloud::setMembers(const std::string &registryKey, Json members)
{
    std::lock_guard lock(_mutex);
    _members[registryKey] = std::move(members);
}

void FakeCloud::setTombstone(const std::string &registryKey, Json tombstone)
{
    std::lock_guard lock(_mutex);
    _tombstones[registryKey] = std::move(tombstone);
}

std::map<std::string, std::map<std::string, Json>> FakeCloud::revocations() const
{
    std::lock_guard lock(_mutex);
    return _revocations;
}

void FakeCloud::setRecoveryHalf(const std::string &deviceId, Json half)
{
    std::lock_guard lock(_mutex);
    _recoveryHalves[deviceId] = std::move(half);
}

std::optional<Json> FakeCloud::recoveryHalf(const std::string &deviceId) const
{
    std::lock_guard lock(_mutex);
    const auto found = _recoveryHalves.find(deviceId);
    if (found == _recoveryHalves.end())
        return std::nullopt;
    return found->second;
}

void FakeCloud::setPhoneReauthRequired(bool required)
{
    std::lock_guard lock(_mutex);
    _phoneReauth = required;
}

void FakeCloud::setDeletionPreview(Json entries)
{
    std::lock_guard lock(_mutex);
    _preview = std::move(entries);
}

void FakeCloud::requireChoices(std::vector<std::string> registryKeys)
{
    std::lock_guard lock(_mutex);
    _requiredChoices = std::move(registryKeys);
}

void FakeCloud::setReauthRequired(bool required)
{
    std::lock_guard lock(_mutex);
    _reauth = required;
}

void FakeCloud::setAccountDeleted(bool deleted)
{
    std::lock_guard lock(_mutex);
    _accountDeleted = deleted;
}

bool FakeCloud::accountDeletedByRequest() const
{
    std::lock_guard lock(_mutex);
    return _deletedByRequest;
}

void FakeCloud::holdDeletes()
{
    std::lock_guard lock(_mutex);
    _holdDeletes = true;
}

void FakeCloud::releaseDeletes()
{
    {
        std::lock_guard lock(_mutex);
        _holdDeletes = false;
    }
    _wake.notify_all();
}

int FakeCloud::deleteCalls() const
{
    std::lock_guard lock(_mutex);
    return _deleteCalls;
}

// Called with the mutex held.
std::optional<std::string> FakeCloud::caller(const httplib::Request &req) const
{
    // rfind with position 0 is a prefix test. Tokens issued here are checked before the identity
    // provider.
    const std::string authorization = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (authorization.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string token = authorization.substr(prefix.size());
    const auto found = _tokens.find(token);
    if (found != _tokens.end())
        return found->second;
    return _identity ? _identity->uidOf(token) : std::nullopt;
}

void FakeCloud::installRoutes()
{
    // Every request is recorded and must be signed; a scripted answer wins over
    // the route, and a deleted account answers nothing but its deletion.
    _server->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        SeenRequest seen{req.method, req.target, req.path, {}, req.body};
        for (const auto &[name, value] : req.headers)
            seen.headers.emplace(lowerCase(name), value);
        _seen.push_back(std::move(seen));
        currentRequest = _seen.size() - 1;
        auto scripted = _scripted.find({req.method, req.path});
        if (scripted != _scripted.end() && !scripted->second.empty()) {
            auto [status, body] = std::move(scripted->second.front());
            scripted->second.pop_front();
            res.status = status;
            if (status != 204) // a 204 carries no body, whatever the script says
                res.set_content(body, "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The routes of SMS codes and the login page decide on their callers themselves.
        const bool ownCallers = req.path.rfind("/v1/otp/", 0) == 0 || req.path == "/login";
        // The routes listed in ownCallers skip the signature check but still meet the
        // deleted-account check below.
        if (!ownCallers && !caller(req)) {
            answerCode(res, 401, "UNAUTHENTICATED");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (_accountDeleted && !(req.method == "DELETE" && req.path == "/v1/account")) {
            answerCode(res, 401, "ACCOUNT_DELETED");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Bodies are read after the pre-routing hook.
    _server->set_post_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        std::lock_guard lock(_mutex);
        // The bound check keeps an index that does not fit _seen from being written.
        if (currentRequest < _seen.size())
            _seen[currentRequest].body = req.body;
    });

    installOtpRoutes();
    installLoginPage();
    installBugReportRoutes();

    _server->Get("/v1/account-card", [this](const httplib::Request &, httplib::Response &res) {
        std::unique_lock lock(_mutex);
        // The card is copied before any wait, so a held read answers with the card as it was when
        // the request arrived, not with one set while it was held.
        const auto card = _card;
        if (std::exchange(_holdNextCardRead, false)) {
            _cardReadHeld = true;
            _wake.wait(lock, [this] { return !_cardReadHeld || _stopping; });
        }
        if (!card)
            return answerCode(res, 404, "NOT_FOUND");
        answer(res, 200, Json{{"doc", card->first}, {"version", card->second}});
    });
    _server->Put("/v1/account-card", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto doc = bodyObject(req);
        if (!doc)
            return answerCode(res, 400, "BAD_REQUEST");
        // "If-None-Match: *" allows only the creation of a card.
        if (req.get_header_value("If-None-Match") == "*" && _card)
            return answerCode(res, 409, "ALREADY_EXISTS");
        if (req.has_header("If-Match")) {
            // An If-Match value must equal the current version in quotes: with version 3 the
            // expected value is "3" in double quotes. A matching write then stores version 4, and
            // the first write stores 1.
            const std::string expected = _card ? "\"" + std::to_string(_card->second) + "\"" : std::string();
            if (req.get_header_value("If-Match") != expected)
                return answerCode(res, 412, "PRECONDITION_FAILED");
        }
        const qint64 version = _card ? _card->second + 1 : 1;
        _card = std::make_pair(*doc, version);
        answer(res, 200, Json{{"version", version}});
    });

    _server->Get(R"(/v1/registry/([^/]+)/members)", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto found = _members.find(req.matches[1]);
        if (found == _members.end())
            return answerCode(res, 403, "NOT_A_MEMBER");
        answer(res, 200, found->second);
    });
    _server->Get(R"(/v1/registry/([^/]+)/tombstone)", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        const auto found = _tombstones.find(req.matches[1]);
        if (found == _tombstones.end())
            return answerCode(res, 404, "NOT_FOUND");
        answer(res, 200, found->second);
    });
    _server->Put(R"(/v1/registry/([^/]+)/revocations/me)", [this](const httplib::Request &req,
                                                                   httplib::Response &res) {
        std::lock_guard lock(_mutex);
        if (_phoneReauth)
            return answerCode(res, 403, "PHONE_REAUTH_REQUIRED");
        const auto body = bodyObject(req);
        if (!body || !(*body)["requested_at"].is_number_integer() || !(*body)["expires_at"].is_number_integer())
            return answerCode(res, 400, "BAD_REQUEST");
        // The pre-routing check already required a caller for this path, so caller yields a uid
        // here. The body replaces any revocation that caller filed before under this registry key.
        _revocations[req.matches[1]][*caller(req)] = *body;
        res.status = 204;
    });
    _server->Delete(R"(/v1/registry/([^/]+)/revocations/([^/]+))", [this](const httplib::Request &req,
                                                                          httplib::Response &res) {
        std::lock_guard lock(_mutex);
        if (req.matches[2] != *caller(req))
            return answerCode(res, 403, "NOT_YOURS");
        // Indexing creates an empty map for an unknown registry key, and revocations() then
        // reports it.
        auto &filed = _revocations[req.matches[1]];
        if (filed.erase(req.matches[2]) == 0)
            return answerCode(res, 404, "NOT_FOUND");
        res.status = 204;
    });

    _server->Get(R"(/v1/e2ee-recovery/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        if (_phoneReauth)
            return answerCode(res, 403, "PHONE_REAUTH_REQUIRED");
        const auto found = _recoveryHalves.find(req.matches[1]);
        if (found == _recoveryHalves.end())
            return answerCode(res, 404, "NOT_FOUND");
        answer(res, 200, found->second);
    });
    _server->Put(R"(/v1/e2ee-recovery/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        if (_phoneReauth)
            return answerCode(res, 403, "PHONE_REAUTH_REQUIRED");
        const auto body = bodyObject(req);
        if (!body)
            return answerCode(res, 400, "BAD_REQUEST");
        _recoveryHalves[req.matches[1]] = *body;
        res.status = 204;
    });
    _server->Delete(R"(/v1/e2ee-recovery/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        if (_phoneReauth)
            return answerCode(res, 403, "PHONE_REAUTH_REQUIRED");
        // Deleting a half that is not there succeeds: enabling phone recovery
        // always deletes first.
        _recoveryHalves.erase(req.matches[1]);
        res.status = 204;
    });

    _server->Get("/v1/account/deletion-preview", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        answer(res, 200, Json{{"entries", _preview}});
    });
    _server->Delete("/v1/account", [this](const httplib::Request &req, httplib::Response &res) {
        std::unique_lock lock(_mutex);
        // Counted before the wait, so deleteCalls also includes requests that are still parked.
        ++_deleteCalls;
        _wake.wait(lock, [this] { return !_holdDeletes || _stopping; });
        if (_reauth)
            return answerCode(res, 401, "REAUTH_REQUIRED");
        const auto body = bodyObject(req);
        const Json choices = body && (*body)["choices"].is_object() ? (*body)["choices"] : Json::object();
        Json missing = Json::array();
        // Every required registry key absent from "choices" is reported. For example, required
        // ["a", "b"] with choices {"a": …} answers 400 with registryKeys ["b"].
        for (const auto &key : _requiredChoices)
            if (!choices.contains(key))
                missing.push_back(key);
        if (!missing.empty())
            return answer(res, 400, Json{{"code", "CHOICE_REQUIRED"}, {"registryKeys", missing}});
        // From now on the pre-routing hook answers ACCOUNT_DELETED to everything except another
        // DELETE /v1/account.
        _deletedByRequest = true;
        _accountDeleted = true;
        res.status = 204;
    });
}

} // namespace kestrova::testing
