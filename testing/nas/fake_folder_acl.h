#pragma once

#include "platform/json/json.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kestrova::testing {

// The NAS's members as sharing lists them ("/api/v1/users/members") and the
// access lists of folders ("/api/v1/files/<id>/acl", read and upserted per
// member). Changes can be refused as a user without the right to manage.
class FakeFolderAcl {
public:
    using Gate = std::function<bool(const httplib::Request &, httplib::Response &)>;

    void install(httplib::Server &server, const Gate &signedIn);

    void addMember(const std::string &uid, const std::string &displayName, const std::string &role);
    // Stores an entry as an upsert would.
    void setEntry(const std::string &folderId, const Json &entry);
    std::optional<Json> entry(const std::string &folderId, const std::string &userId) const;
    // Reading or changing the lists answers 403 "PERMISSION_DENIED".
    void setDenyReads(bool deny);
    void setDenyChanges(bool deny);

private:
    mutable std::mutex _mutex;
    Json _members = Json::array();
    std::map<std::string, std::map<std::string, Json>> _entries; // folder -> user -> entry
    bool _denyReads = false;
    bool _denyChanges = false;
};

} // namespace kestrova::testing
