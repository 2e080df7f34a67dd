#pragma once

#include "platform/json/json.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kestrova::testing {

// The NAS's bug-report store: members upload reports as multipart forms
// (POST "/api/v1/bugreports"), administrators page through them, read one,
// change its status and download its attachments and log bundle
// ("/api/v1/admin/bugreports…").
class FakeBugReports {
public:
    using Gate = std::function<bool(const httplib::Request &, httplib::Response &)>;

    struct StoredPart {
        std::string filename;
        std::string contentType;
        std::string bytes;
    };
    struct StoredReport {
        std::string id;
        Json envelope; // the "report" field as sent
        std::string status = "open";
        std::vector<StoredPart> attachments;
        std::optional<StoredPart> logs;
    };

    void install(httplib::Server &server, const Gate &signedIn);
    std::vector<StoredReport> reports() const;

private:
    Json summaryJson(const StoredReport &report) const;
    Json detailJson(const StoredReport &report) const;
    const StoredReport *findLocked(const std::string &id) const;

    mutable std::mutex _mutex;
    std::vector<StoredReport> _reports;
    int _counter = 0;
};

} // namespace kestrova::testing
