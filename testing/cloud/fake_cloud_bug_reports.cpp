// The fake cloud's bug reports: the report document, then one PUT per part.
#include "cloud/fake_cloud.h"

#include "cloud/fake_cloud_replies.h"

#include <httplib.h>

namespace kestrova::testing {

// Returns a copy taken under the lock, so a test can inspect a report while handlers run; an id
// that was never PUT gives nullopt.
std::optional<FakeCloud::CloudBugReport> FakeCloud::bugReport(const std::string &id) const
{
    std::lock_guard lock(_mutex);
    const auto found = _bugReports.find(id);
    if (found == _bugReports.end())
        return std::nullopt;
    return found->second;
}

void FakeCloud::installBugReportRoutes()
{
    _server->Put(R"(/v1/bug-reports/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        const auto document = json::parseObject(std::string_view(req.body));
        // The body must parse as a JSON object and the Content-Type must start with
        // "application/json", so "application/json; charset=utf-8" passes too.
        if (!document || req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
            return answerCode(res, 400, "INVALID_ARGUMENT");
        std::lock_guard lock(_mutex);
        // operator[] creates the report on its first PUT; a repeated PUT of the same id replaces
        // owner and document but keeps the parts already stored.
        CloudBugReport &report = _bugReports[req.matches[1]];
        report.owner = *caller(req);
        report.document = *document;
        answer(res, 200, Json{{"id", req.matches[1]}});
    });
    _server->Put(R"(/v1/bug-reports/([^/]+)/parts/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(_mutex);
        // A part can only follow its document: a part for an id with no report answers 404.
        const auto found = _bugReports.find(req.matches[1]);
        if (found == _bugReports.end())
            return answerCode(res, 404, "NOT_FOUND");
        // Only the uid that put the document may add parts; any other caller gets 403.
        if (found->second.owner != *caller(req))
            return answerCode(res, 403, "PERMISSION_DENIED");
        // A part put again under the same name replaces the earlier bytes, kind and content type.
        found->second.parts[req.matches[2]] = CloudBugReportPart{
            req.get_header_value("X-Part-Kind"), req.get_header_value("Content-Type"), req.body};
        answer(res, 200, Json::object());
    });
}

} // namespace kestrova::testing
