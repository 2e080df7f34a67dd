/*
 * Serves a fake NAS's member list and per-folder access lists from memory under one mutex. Tests
 * add members and entries, and can make reads or changes answer 403. The GET and PUT routes on a
 * folder's acl read and upsert entries, keyed first by folder id and then by user id.
 */
#include "nas/fake_folder_acl.h"

#include "nas/fake_nas_replies.h"

#include <httplib.h>

namespace kestrova::testing {

void FakeFolderAcl::addMember(const std::string &uid, const std::string &displayName, const std::string &role)
{
    std::lock_guard lock(_mutex);
    _members.push_back(Json{{"uid", uid}, {"display_name", displayName}, {"role", role}});
}

void FakeFolderAcl::setEntry(const std::string &folderId, const Json &entry)
{
    std::lock_guard lock(_mutex);
    // Entries are keyed by user_id, so a second entry for the same user replaces the first; one
    // without user_id is stored under the empty key.
    _entries[folderId][entry.value("user_id", "")] = entry;
}

std::optional<Json> FakeFolderAcl::entry(const std::string &folderId, const std::string &userId) const
{
    std::lock_guard lock(_mutex);
    const auto folder = _entries.find(folderId);
    if (folder == _entries.end() || !folder->second.count(userId))
        return std::nullopt;
    return folder->second.at(userId);
}

void FakeFolderAcl::setDenyReads(bool deny)
{
    std::lock_guard lock(_mutex);
    _denyReads = deny;
}

void FakeFolderAcl::setDenyChanges(bool deny)
{
    std::lock_guard lock(_mutex);
    _denyChanges = deny;
}

void FakeFolderAcl::install(httplib::Server &server, const Gate &signedIn)
{
    server.Get("/api/v1/users/members", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        answerJson(res, 200, Json{{"members", _members}});
    });
    server.Get(R"(/api/v1/files/([^/]+)/acl)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        if (_denyReads)
            return answerError(res, 403, "PERMISSION_DENIED", "You cannot see who may use this folder.");
        Json entries = Json::array();
        // operator[] creates an empty list for an unknown folder, so any folder id answers 200
        // with no entries.
        for (const auto &[userId, entry] : _entries[req.matches[1].str()])
            entries.push_back(entry);
        answerJson(res, 200, Json{{"entries", entries}});
    });
    server.Put(R"(/api/v1/files/([^/]+)/acl)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "user_id", "read", "write", "manage"))
            return answerError(res, 400, "VALIDATION_BODY", "user_id, read, write and manage are needed");
        std::lock_guard lock(_mutex);
        if (_denyChanges)
            return answerError(res, 403, "PERMISSION_DENIED", "You may not manage this folder.");
        // The body replaces the stored entry whole. display_name is copied from a member with the
        // same uid, and a user_id with no matching member keeps whatever the body sent.
        Json stored = *body;
        for (const Json &member : _members)
            if (member["uid"] == stored["user_id"])
                stored["display_name"] = member["display_name"];
        _entries[req.matches[1].str()][stored["user_id"].get<std::string>()] = stored;
        answerJson(res, 200, stored);
    });
}

} // namespace kestrova::testing
