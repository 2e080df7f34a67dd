/*
 * Keeps submitted bug reports in memory and serves the submit and admin endpoints on an httplib
 * server. Every route first passes the request through the signedIn gate and returns at once when
 * the gate refuses it. A submission is a multipart form: a JSON "report" envelope, numbered
 * attachment parts and optional logs, stored under a fresh id. The admin routes list, show, patch
 * the status of and download parts of stored reports, all under the same mutex that guards
 * _reports and _counter.
 */
#include "nas/fake_bug_reports.h"

#include "nas/fake_nas_replies.h"

#include <httplib.h>

namespace kestrova::testing {
namespace {

std::string bugReportField(const Json &object, const char *key)
{
    // A missing or non-string member reads as "", so a wrong-typed envelope never throws here.
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

} // namespace

std::vector<FakeBugReports::StoredReport> FakeBugReports::reports() const
{
    std::lock_guard lock(_mutex);
    return _reports;
}

// The caller must hold _mutex; the pointer is valid only while the lock is held and _reports is
// unchanged, since push_back may reallocate.
const FakeBugReports::StoredReport *FakeBugReports::findLocked(const std::string &id) const
{
    for (const StoredReport &report : _reports)
        if (report.id == id)
            return &report;
    return nullptr;
}

Json FakeBugReports::summaryJson(const StoredReport &report) const
{
    const Json &envelope = report.envelope;
    // created_at and user_id are fixed and the same for every report, and has_backend_log is
    // always false; has_logs follows whether a logs part was sent.
    return Json{{"id", report.id},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"status", report.status},
                {"description", bugReportField(envelope, "description")},
                {"app_version", bugReportField(envelope, "app_version")},
                {"platform", bugReportField(envelope, "platform")},
                {"route", bugReportField(envelope, "route")},
                {"user_id", "user-1"},
                {"has_logs", report.logs.has_value()},
                {"has_backend_log", false}};
}

Json FakeBugReports::detailJson(const StoredReport &report) const
{
    Json detail = summaryJson(report);
    detail["app_build"] = bugReportField(report.envelope, "app_build");
    // Absent members fall back to null contact, empty signals and empty breadcrumbs.
    detail["contact"] = report.envelope.value("contact", Json(nullptr));
    detail["signals"] = report.envelope.value("signals", Json::object());
    detail["breadcrumbs"] = report.envelope.value("breadcrumbs", Json::array());
    Json attachments = Json::array();
    for (std::size_t i = 0; i < report.attachments.size(); ++i)
        attachments.push_back(Json{{"ordinal", i}, {"size_bytes", report.attachments[i].bytes.size()}});
    detail["attachments"] = std::move(attachments);
    return detail;
}

void FakeBugReports::install(httplib::Server &server, const Gate &signedIn)
{
    server.Post("/api/v1/bugreports", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        if (!req.is_multipart_form_data() || !req.has_file("report"))
            return answerError(res, 400, "VALIDATION_BODY", "The report is not a valid form");
        const auto envelope = json::parseObject(std::string_view(req.get_file_value("report").content));
        if (!envelope)
            return answerError(res, 400, "VALIDATION_BODY", "The report is not a valid form");
        StoredReport report;
        report.envelope = *envelope;
        // Reads attachment0, attachment1, … and stops at the first gap: with attachment0 and
        // attachment2 only the first is stored.
        for (int i = 0; req.has_file("attachment" + std::to_string(i)); ++i) {
            const auto part = req.get_file_value("attachment" + std::to_string(i));
            report.attachments.push_back({part.filename, part.content_type, part.content});
        }
        if (req.has_file("logs")) {
            const auto part = req.get_file_value("logs");
            report.logs = StoredPart{part.filename, part.content_type, part.content};
        }
        // The form is parsed before locking; the lock covers only numbering and storing.
        std::lock_guard lock(_mutex);
        // Pre-increment makes ids br-1, br-2, …, unique for this object's lifetime.
        report.id = "br-" + std::to_string(++_counter);
        _reports.push_back(report);
        answerJson(res, 201, Json{{"id", report.id}});
    });
    server.Get("/api/v1/admin/bugreports", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        Json rows = Json::array();
        for (const StoredReport &report : _reports)
            if (!req.has_param("status") || req.get_param_value("status") == report.status)
                rows.push_back(summaryJson(report));
        // next_cursor is always null, so the whole list comes as one page.
        answerJson(res, 200, Json{{"reports", rows}, {"next_cursor", nullptr}});
    });
    server.Get(R"(/api/v1/admin/bugreports/([^/]+))", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        const StoredReport *report = findLocked(req.matches[1]);
        if (!report)
            return answerError(res, 404, "NOT_FOUND", "No such bug report");
        answerJson(res, 200, detailJson(*report));
    });
    server.Patch(R"(/api/v1/admin/bugreports/([^/]+))", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        // The body is parsed before locking, and an unknown id is checked first, so it answers 404
        // even when the body is also invalid.
        const auto body = json::parseObject(std::string_view(req.body));
        std::lock_guard lock(_mutex);
        auto *report = const_cast<StoredReport *>(findLocked(req.matches[1]));
        if (!report)
            return answerError(res, 404, "NOT_FOUND", "No such bug report");
        // The new status must be a non-empty string member.
        if (!body || bugReportField(*body, "status").empty())
            return answerError(res, 400, "VALIDATION_BODY", "The report is not a valid form");
        report->status = bugReportField(*body, "status");
        answerJson(res, 200, detailJson(*report));
    });
    server.Get(R"(/api/v1/admin/bugreports/([^/]+)/attachments/(\d+))",
               [this, signedIn](const httplib::Request &req, httplib::Response &res) {
                   if (!signedIn(req, res))
                       return;
                   std::lock_guard lock(_mutex);
                   const StoredReport *report = findLocked(req.matches[1]);
                   // The route's pattern admits digits only in this group.
                   const std::size_t ordinal = std::stoul(req.matches[2]);
                   // An unknown report and an out-of-range ordinal give the same 404.
                   if (!report || ordinal >= report->attachments.size())
                       return answerError(res, 404, "NOT_FOUND", "No such bug report");
                   const StoredPart &part = report->attachments[ordinal];
                   res.set_content(part.bytes, part.contentType.c_str());
               });
    server.Get(R"(/api/v1/admin/bugreports/([^/]+)/logs)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        const StoredReport *report = findLocked(req.matches[1]);
        // Logs are served only with ?which=frontend; a missing parameter reads as "" and gives
        // 404.
        if (!report || !report->logs || req.get_param_value("which") != "frontend")
            return answerError(res, 404, "NOT_FOUND", "No such bug report");
        // Always sent as gzip, whatever content type the logs part came with.
        res.set_content(report->logs->bytes, "application/gzip");
    });
}

} // namespace kestrova::testing
