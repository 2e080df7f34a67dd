/*
 * Reads and writes the access lists of folders on the active NAS and lists the NAS's members, over
 * JSON HTTP. Each public method builds a path and an optional JSON body, then hands them to send.
 * send asks the provided factory for a client on each call, turns HttpError into ApiException and
 * requires a JSON answer. The method then reads the answer's fields into AclEntry or ShareMember
 * values. Rights missing from an answer default to "inherit" on read, and to the values sent after
 * a write.
 */
#include "features/files/folder_acl_repository.h"

#include "core/api/active_nas_dio.h"
#include "core/api/api_exception.h"
#include "core/http/http_error.h"

namespace kestrova {
namespace {

// Percent-encodes the folder id so a slash or space in it stays inside one path segment, e.g.
// "a/b" becomes "/api/v1/files/a%2Fb/acl".
QString aclPath(const QString &folderId)
{
    return QStringLiteral("/api/v1/files/") + QString::fromLatin1(QUrl::toPercentEncoding(folderId))
        + QStringLiteral("/acl");
}

// The list under `key` of an object answer; absent is empty.
const Json &listIn(const Json &answer, const char *key)
{
    // Static, so the reference returned for an absent key stays valid after the call.
    static const Json none = Json::array();
    // Throws if the answer itself is not an object, before any key is looked up.
    json::requireObject(answer, "the NAS's answer");
    const auto found = answer.find(key);
    if (found == answer.end() || found->is_null())
        return none;
    if (!found->is_array())
        throw JsonDecodeError(std::string("\"") + key + "\" is not a list");
    return *found;
}

} // namespace

const Provider<FolderAclRepository> folderAclRepositoryProvider{"folderAclRepository", [](Container &c) {
    // The factory captures the container by reference and reads the client on every request, so
    // later calls use whatever client the container holds at that time. The container must outlive
    // the repository.
    return std::make_unique<FolderAclRepository>([&c] { return c.read(dioProvider).client(); });
}};

QCoro::Task<Json> FolderAclRepository::send(QByteArray method, QString path, std::optional<Json> body)
{
    // Built apart: GCC 12 destroys a conditional temporary inside a coroutine twice.
    RequestBody request;
    // Without a body the request stays default-constructed, as the GET calls need.
    if (body)
        request = RequestBody::fromJson(std::move(*body));
    std::optional<HttpResponse> answer;
    try {
        answer = co_await _client()->send(std::move(method), std::move(path), std::move(request));
    } catch (const HttpError &error) {
        // Transport and status failures reach callers only as ApiException.
        throw ApiException::fromDioError(error);
    }
    // A null result is reported as an answer that is not JSON.
    const Json *decoded = answer->json();
    if (!decoded)
        throw JsonDecodeError("the NAS's answer is not JSON");
    co_return *decoded;
}

QCoro::Task<QList<AclEntry>> FolderAclRepository::getFolderAcl(QString folderId)
{
    const Json answer = co_await send("GET", aclPath(folderId));
    QList<AclEntry> entries;
    // A missing or null "entries" key gives an empty list; a value that is not a list throws.
    for (const Json &item : listIn(answer, "entries")) {
        json::requireObject(item, "an access-list entry");
        // Each right the entry leaves out falls back to "inherit".
        entries.append(AclEntry{json::readString(item, "user_id"), json::readString(item, "display_name"),
                                json::readString(item, "read", QStringLiteral("inherit")),
                                json::readString(item, "write", QStringLiteral("inherit")),
                                json::readString(item, "manage", QStringLiteral("inherit"))});
    }
    co_return entries;
}

QCoro::Task<QList<ShareMember>> FolderAclRepository::members()
{
    const Json answer = co_await send("GET", QStringLiteral("/api/v1/users/members"));
    QList<ShareMember> members;
    for (const Json &item : listIn(answer, "members")) {
        json::requireObject(item, "a member");
        members.append(ShareMember{json::readString(item, "uid"), json::readString(item, "display_name"),
                                   json::readString(item, "role")});
    }
    co_return members;
}

QCoro::Task<AclEntry> FolderAclRepository::upsertFolderAcl(QString folderId, AclEntry entry)
{
    // Only the id and the three rights are sent; displayName is not.
    Json body = Json::object();
    body["user_id"] = json::utf8(entry.userId);
    body["read"] = json::utf8(entry.read);
    body["write"] = json::utf8(entry.write);
    body["manage"] = json::utf8(entry.manage);
    const Json answer = co_await send("PUT", aclPath(folderId), std::move(body));
    json::requireObject(answer, "the stored access-list entry");
    // Each field the answer omits keeps the value sent, so an answer of {} returns the entry as
    // given, except display_name, which takes readString's own default.
    co_return AclEntry{json::readString(answer, "user_id", entry.userId), json::readString(answer, "display_name"),
                       json::readString(answer, "read", entry.read), json::readString(answer, "write", entry.write),
                       json::readString(answer, "manage", entry.manage)};
}

} // namespace kestrova
