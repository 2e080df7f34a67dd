// The fake NAS's notification history: "/api/v1/notifications" in pages of
// 20, the unread count and the read marks.
#include "nas/fake_nas.h"

#include "nas/fake_nas_replies.h"

namespace kestrova::testing {
namespace {

// With 20 per page, page 3 covers indices 40 to 59.
constexpr std::size_t notificationPageSize = 20;
// A fixed timestamp, so tests can compare read_at exactly.
constexpr const char *markedReadAt = "2026-01-01T00:00:00Z";

bool isUnread(const Json &notification)
{
    return !notification.contains("read_at") || notification["read_at"].is_null();
}

} // namespace

// Stored as given. The page route slices by index and never sorts, so callers must pass newest
// first.
void FakeNas::setNotifications(std::vector<Json> newestFirst)
{
    std::lock_guard lock(_mutex);
    _notifications = std::move(newestFirst);
}

std::vector<Json> FakeNas::notifications() const
{
    std::lock_guard lock(_mutex);
    return _notifications;
}

void FakeNas::installNotificationRoutes()
{
    route("GET", "/api/v1/notifications", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        // A missing page means 1. A non-numeric value parses to 0 through atol and is then
        // rejected as below 1.
        const long page = req.has_param("page") ? std::atol(req.get_param_value("page").c_str()) : 1;
        if (page < 1)
            return answerError(res, 400, "VALIDATION_QUERY", "page must be 1 or more");
        std::lock_guard lock(_mutex);
        Json items = Json::array();
        // A page past the end yields an empty items array with status 200, not an error.
        const std::size_t first = static_cast<std::size_t>(page - 1) * notificationPageSize;
        for (std::size_t i = first; i < _notifications.size() && i < first + notificationPageSize; ++i)
            items.push_back(_notifications[i]);
        answerJson(res, 200, Json{{"items", items}, {"page", page}});
    });
    route("GET", "/api/v1/notifications/unread-count", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // Counts across all stored notifications, not one page.
        const auto count = std::count_if(_notifications.begin(), _notifications.end(), isUnread);
        answerJson(res, 200, Json{{"count", count}});
    });
    route("POST", "/api/v1/notifications/read", [this](const httplib::Request &req, httplib::Response &res) {
        if (!requireSignedIn(req, res))
            return;
        const auto body = bodyObject(req);
        const bool all = body && body->value("all", false);
        if (!body || (!all && !hasStrings(*body, "id")))
            return answerError(res, 400, "VALIDATION_BODY", "id or all is required");
        std::lock_guard lock(_mutex);
        // Starts true when all is set, so marking all on an empty list still answers 204. By id,
        // any notification with that id counts as found, so re-marking an already-read one is 204,
        // not 404.
        bool found = all;
        for (Json &notification : _notifications) {
            if ((all || notification.value("id", "") == (*body)["id"]) && isUnread(notification)) {
                notification["read_at"] = markedReadAt;
                found = true;
            } else if (!all && notification.value("id", "") == (*body)["id"]) {
                found = true;
            }
        }
        if (!found)
            return answerError(res, 404, "NOT_FOUND_NOTIFICATION", "No such notification");
        res.status = 204;
    });
}

} // namespace kestrova::testing
