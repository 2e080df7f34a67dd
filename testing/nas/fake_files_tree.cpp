/*
 * Keeps a fake NAS's files in memory as a map from id to node. Each node holds the JSON object the
 * API returns, the path of a scratch file with its bytes, and its earlier versions. Tests seed the
 * tree through addDrive, addFolder, addFile and addSparseFile; the owning server passes uploads to
 * storeUpload and change requests to applyMutation, and install adds the read routes. One mutex
 * guards the map, the drive roots, the id counter and the clock, and every method ending in Locked
 * expects the caller to hold it. Adding, renaming, moving and new versions advance a fake seconds
 * clock, so each gets a later updated_at.
 */
#include "nas/fake_files_tree.h"

#include "nas/fake_nas_replies.h"

#include "core/utils/sha256_hasher.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>

namespace kestrova::testing {
namespace {

// Returns the fallback when the parameter is absent; std::stoll throws on text that is not a
// number, so such a request fails inside the handler instead of getting the fallback.
std::int64_t queryInt(const httplib::Request &req, const char *key, std::int64_t fallback)
{
    return req.has_param(key) ? std::stoll(req.get_param_value(key)) : fallback;
}

// Each byte goes through unsigned char, so bytes above 127 never reach std::tolower as negative
// values.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Turns fake clock seconds into the ISO 8601 UTC text that every updated_at and expires_at in this
// tree carries.
std::string isoTime(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
}

} // namespace

// The default drive's root has the fixed id "root" and no parent_id, so childrenLocked only lists
// it, with any other drive root, when the empty parent id is asked for.
FakeFilesTree::FakeFilesTree()
{
    std::lock_guard lock(_mutex);
    _nodes["root"].entry = Json{{"id", "root"}, {"name", ""}, {"is_dir", true}, {"size_bytes", 0},
                                {"updated_at", isoTime(_clock)}, {"version", 1}, {"drive_id", defaultDriveId}};
    // driveRoot in install resolves a drive_id parameter to a root id through this map.
    _driveRoots[defaultDriveId] = "root";
}

// Every prefix shares one counter: with _counter at 4 the next folder is "folder-5" and a file
// made after it is "file-6". The counter never goes down, so ids are not reused after a delete.
std::string FakeFilesTree::newIdLocked(const std::string &prefix)
{
    return prefix + "-" + std::to_string(++_counter);
}

void FakeFilesTree::touchLocked(Node &node)
{
    node.entry["updated_at"] = isoTime(++_clock);
}

// A further drive gets a fresh root id such as "root-3". Passing a drive id that already exists
// points it at the new root and leaves the old root node in the map.
std::string FakeFilesTree::addDrive(const std::string &driveId)
{
    std::lock_guard lock(_mutex);
    const std::string id = newIdLocked("root");
    _nodes[id].entry = Json{{"id", id}, {"name", ""}, {"is_dir", true}, {"size_bytes", 0},
                            {"updated_at", isoTime(_clock)}, {"version", 1}, {"drive_id", driveId}};
    _driveRoots[driveId] = id;
    return id;
}

// Returns the new id. The drive_id comes from the parent, and _nodes.at throws std::out_of_range
// when the parent is missing. size_bytes is read from the content file at this moment, so the file
// must already be written; folders get 0.
std::string FakeFilesTree::addLocked(const std::string &parentId, const std::string &name, bool folder,
                                     std::optional<std::filesystem::path> content)
{
    const std::string id = newIdLocked(folder ? "folder" : "file");
    Node &node = _nodes[id];
    node.entry = Json{{"id", id},
                      {"name", name},
                      {"parent_id", parentId},
                      {"is_dir", folder},
                      {"size_bytes", content ? std::int64_t(std::filesystem::file_size(*content)) : 0},
                      {"updated_at", isoTime(++_clock)},
                      {"version", 1},
                      {"drive_id", _nodes.at(parentId).entry.value("drive_id", defaultDriveId)}};
    // Only files get a content path; an empty path is how serveContent and sha256Of tell a folder
    // apart.
    if (content)
        node.content = *content;
    return id;
}

// The serial is a function static shared by every tree, giving names such as "content-1" or
// "sparse-2". It is atomic because addFile and addSparseFile call this before taking the mutex.
// Only the path is chosen; the caller creates the file.
std::filesystem::path FakeFilesTree::scratchFile(const std::string &tag) const
{
    static std::atomic<int> serial{0};
    return std::filesystem::path(_storage.path().toStdString()) / (tag + "-" + std::to_string(++serial));
}

std::string FakeFilesTree::addFolder(const std::string &parentId, const std::string &name)
{
    std::lock_guard lock(_mutex);
    return addLocked(parentId, name, true, std::nullopt);
}

std::string FakeFilesTree::addFile(const std::string &parentId, const std::string &name, const std::string &bytes)
{
    // The bytes are written and the stream is closed before addLocked reads the file's size, so
    // size_bytes matches the content. The checksum is the SHA-256 of the given bytes.
    const auto path = scratchFile("content");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::lock_guard lock(_mutex);
    const std::string id = addLocked(parentId, name, false, path);
    _nodes[id].entry["checksum"] = Sha256Hasher::hexDigest(QByteArray::fromStdString(bytes)).toStdString();
    return id;
}

std::string FakeFilesTree::addSparseFile(const std::string &parentId, const std::string &name, std::int64_t size)
{
    // An empty file resized to `size` reads back as zeros, and on file systems with holes it takes
    // almost no disk space.
    const auto path = scratchFile("sparse");
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, std::uintmax_t(size));
    std::lock_guard lock(_mutex);
    return addLocked(parentId, name, false, path);
}

void FakeFilesTree::encrypt(Json &entry, const char *keyName, const std::string &wrappedKey)
{
    // e2ee_meta is the base64 of a compact JSON object with the wrapped key under keyName and the
    // entry's name at this moment as sealed_name, so the name must be set first. A later rename
    // does not change sealed_name.
    const std::string meta = Json{{keyName, wrappedKey}, {"sealed_name", entry["name"]}}.dump();
    entry["storage_kind"] = "e2ee";
    entry["e2ee_meta"] = QByteArray::fromStdString(meta).toBase64().toStdString();
}

std::optional<Json> FakeFilesTree::addEncryptedFolder(const std::string &parentId, const std::string &sealedName,
                                                      const std::string &wrappedFolderKey)
{
    std::lock_guard lock(_mutex);
    if (!_nodes.contains(parentId))
        return std::nullopt;
    Json &entry = _nodes[addLocked(parentId, sealedName, true, std::nullopt)].entry;
    encrypt(entry, "wrapped_folder_key", wrappedFolderKey);
    // A copy of the entry, taken while the lock is still held.
    return entry;
}

// A same-named sibling becomes a new version only when expectedVersion equals its version. A
// missing expectedVersion, or any other number, answers 409. Example: a file at version 2 uploaded
// with expected 2 has its old size and updated_at pushed into versions as version 2, then becomes
// version 3 with the new size. Without a match a new file node is added. status is set on every
// path: 404, 409 or 201.
Json FakeFilesTree::storeUpload(const std::string &parentId, const std::string &name, const std::filesystem::path &content,
                                const std::string &sha256, const std::string &mime, std::optional<std::int64_t> expectedVersion,
                                int &status, const std::string &wrappedFileKey)
{
    std::lock_guard lock(_mutex);
    if (!_nodes.contains(parentId)) {
        status = 404;
        return Json{{"error_code", "NOT_FOUND_PARENT"}, {"message", "No such folder"}};
    }
    std::string id;
    // Every node is scanned. If several siblings share the name, the one whose id sorts last wins,
    // because std::map iterates in id order.
    for (auto &[nodeId, node] : _nodes) {
        if (node.entry.value("parent_id", "") == parentId && node.entry.value("name", "") == name)
            id = nodeId;
    }
    if (!id.empty()) {
        Node &node = _nodes[id];
        const std::int64_t version = node.entry["version"].get<std::int64_t>();
        if (!expectedVersion || *expectedVersion != version) {
            status = 409;
            return Json{{"error_code", "CONFLICT_NAME_EXISTS"}, {"message", "A file of that name exists"}};
        }
        node.versions.push_back(Json{{"version_number", version}, {"size_bytes", node.entry["size_bytes"]},
                                     {"created_at", node.entry["updated_at"]}});
        // Only the path changes; the earlier content file stays in the temporary folder until that
        // folder is removed.
        node.content = content;
        node.entry["version"] = version + 1;
        node.entry["size_bytes"] = std::int64_t(std::filesystem::file_size(content));
        touchLocked(node);
    } else {
        id = addLocked(parentId, name, false, content);
    }
    Node &node = _nodes[id];
    // The checksum is taken from the caller, not recomputed. mime_type and encryption are only set
    // when given, so a new version keeps an earlier mime_type when none is sent.
    node.entry["checksum"] = sha256;
    if (!mime.empty())
        node.entry["mime_type"] = mime;
    if (!wrappedFileKey.empty())
        encrypt(node.entry, "wrapped_file_key", wrappedFileKey);
    status = 201;
    return node.entry;
}

void FakeFilesTree::setField(const std::string &id, const std::string &key, Json value)
{
    std::lock_guard lock(_mutex);
    // at throws for an id that is not in the tree.
    _nodes.at(id).entry[key] = std::move(value);
}

bool FakeFilesTree::has(const std::string &id) const
{
    std::lock_guard lock(_mutex);
    return _nodes.contains(id);
}

Json FakeFilesTree::entryLocked(const std::string &id) const
{
    // Returns a copy and throws for an unknown id; callers resolve the id first.
    return _nodes.at(id).entry;
}

std::optional<Json> FakeFilesTree::entry(const std::string &id) const
{
    std::lock_guard lock(_mutex);
    const auto found = _nodes.find(id);
    // A copy, so the caller can read it after the lock is released.
    return found == _nodes.end() ? std::nullopt : std::optional(found->second.entry);
}

std::optional<Json> FakeFilesTree::childNamed(const std::string &parentId, const std::string &name) const
{
    std::lock_guard lock(_mutex);
    // Builds a full sorted list of the parent's children just to find one name.
    for (const Json &child : childrenLocked(parentId)) {
        if (child.value("name", "") == name)
            return child;
    }
    return std::nullopt;
}

// The path is copied under the lock and hashed outside it, so hashing a large file does not hold
// up other requests. at throws for an unknown id.
std::string FakeFilesTree::sha256Of(const std::string &id) const
{
    std::filesystem::path path;
    {
        std::lock_guard lock(_mutex);
        path = _nodes.at(id).content;
    }
    return sha256OfFile(path);
}

// Reads in 1 MiB blocks. The last short read sets failbit, but its gcount bytes are still added
// before the loop ends. A path that cannot be opened, such as a folder's empty path, gives the
// digest of no bytes.
std::string FakeFilesTree::sha256OfFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    Sha256Hasher hasher;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        hasher.add(QByteArrayView(buffer.data(), in.gcount()));
    }
    return hasher.finishHex().toStdString();
}

// Scans the whole map for nodes whose parent_id equals parentId, then sorts by byte order of name,
// so "B" comes before "a".
std::vector<Json> FakeFilesTree::childrenLocked(const std::string &parentId) const
{
    std::vector<Json> children;
    for (const auto &[id, node] : _nodes) {
        if (node.entry.value("parent_id", "") == parentId)
            children.push_back(node.entry);
    }
    std::sort(children.begin(), children.end(), [](const Json &a, const Json &b) {
        return a.value("name", "") < b.value("name", "");
    });
    return children;
}

// The id is the route's first capture. Unknown ids and folders, whose content path is empty,
// return false and leave the answer to the caller.
bool FakeFilesTree::serveContent(const httplib::Request &req, httplib::Response &res)
{
    std::filesystem::path path;
    {
        std::lock_guard lock(_mutex);
        const auto found = _nodes.find(req.matches[1].str());
        if (found == _nodes.end() || found->second.content.empty())
            return false;
        path = found->second.content;
    }
    // httplib answers a "Range" itself from the whole content.
    const auto size = std::int64_t(std::filesystem::file_size(path));
    // The stream and a 1 MiB buffer are held in shared_ptrs captured by the provider, so they live
    // as long as httplib keeps the provider, past the end of this call.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    res.set_content_provider(size_t(size), "application/octet-stream",
                             [file, buffer = std::make_shared<std::vector<char>>(1 << 20)](
                                 size_t offset, size_t wanted, httplib::DataSink &sink) {
                                 // Each call seeks to the offset httplib asks for and sends at
                                 // most one buffer. Returning false when nothing was read ends the
                                 // response.
                                 file->seekg(std::streamoff(offset));
                                 file->read(buffer->data(), std::streamsize(std::min(wanted, buffer->size())));
                                 const auto read = file->gcount();
                                 return read > 0 && sink.write(buffer->data(), size_t(read));
                             });
    return true;
}

// Returns 0 when the request names a parent or id the tree doesn't hold, or no ids at all; the
// caller then answers on its own. Otherwise it returns the HTTP status, with answer filled for 201
// and 409. mkdir needs an existing parent_id and may take a wrapped_folder_key.
int FakeFilesTree::applyMutation(const std::string &op, const std::string &pathId, const Json &body, Json &answer)
{
    std::lock_guard lock(_mutex);
    if (op == "mkdir") {
        const std::string parent = body.value("parent_id", "");
        if (!_nodes.contains(parent))
            return 0;
        Json &entry = _nodes[addLocked(parent, body.value("name", ""), true, std::nullopt)].entry;
        if (body.contains("wrapped_folder_key") && body["wrapped_folder_key"].is_string())
            encrypt(entry, "wrapped_folder_key", body["wrapped_folder_key"]);
        answer = entry;
        return 201;
    }
    if (op == "rename") {
        if (!_nodes.contains(pathId))
            return 0;
        Node &node = _nodes[pathId];
        const std::int64_t version = node.entry["version"].get<std::int64_t>();
        // A missing expected_version compares as -1, and versions start at 1, so it always
        // conflicts. Example: version 3 with expected 3 becomes 4; expected 2 answers 409 and
        // changes nothing.
        if (body.value("expected_version", std::int64_t(-1)) != version) {
            answer = Json{{"error_code", "CONFLICT_VERSION"}, {"message", "The file changed meanwhile"}};
            return 409;
        }
        node.entry["name"] = body.value("name", "");
        node.entry["version"] = version + 1;
        touchLocked(node);
        return 204;
    }
    // delete, move and copy share the file_ids list. If any id is unknown the call returns 0
    // before any node is touched.
    std::vector<std::string> ids;
    for (const Json &id : body.value("file_ids", Json::array()))
        ids.push_back(id.get<std::string>());
    if (ids.empty() || !std::all_of(ids.begin(), ids.end(), [this](const std::string &id) { return _nodes.contains(id); }))
        return 0;
    const std::string destination = body.value("dest_parent_id", "");
    std::error_code ignored;
    for (const std::string &id : ids) {
        if (op == "delete") {
            // Deleting a folder removes only that node; its children keep their parent_id.
            if (const auto &content = _nodes[id].content; !content.empty())
                std::filesystem::remove(content, ignored); // a deleted file frees its storage
            _nodes.erase(id);
        } else if (op == "move") {
            _nodes[id].entry["parent_id"] = destination;
            touchLocked(_nodes[id]);
        } else if (op == "copy") {
            // Only the node itself is copied. A folder's children are not, and the copy starts at
            // version 1 with no earlier versions.
            const Node original = _nodes[id];
            const std::string copy = addLocked(destination, original.entry.value("name", ""),
                                               original.entry.value("is_dir", false), std::nullopt);
            if (!original.content.empty()) {
                const auto path = scratchFile("copy");
                // The scratch name is fresh, so copy_file never finds the target already there.
                std::filesystem::copy_file(original.content, path);
                _nodes[copy].content = path;
                _nodes[copy].entry["size_bytes"] = original.entry["size_bytes"];
            }
        }
    }
    return 204;
}

// Each route first calls signedIn, which has already written the refusal when it returns false.
// Routes that call entry or has do not lock here, because those methods take the mutex themselves.
void FakeFilesTree::install(httplib::Server &server, SignedIn signedIn)
{
    server.Get("/api/v1/files", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        std::vector<Json> items;
        // scope=all lists every file, but no folder, across all drives in id order. Otherwise the
        // list is the children of the parent parameter, sorted by name.
        if (req.get_param_value("scope") == "all") {
            for (const auto &[id, node] : _nodes) {
                if (!node.entry.value("is_dir", false))
                    items.push_back(node.entry);
            }
        } else {
            items = childrenLocked(req.get_param_value("parent"));
        }
        // offset is clamped to the list size and limit defaults to 50. Example: 120 items with
        // offset 100 and limit 50 return items 100 to 119.
        const auto offset = std::min<std::size_t>(std::size_t(queryInt(req, "offset", 0)), items.size());
        const auto limit = std::size_t(queryInt(req, "limit", 50));
        Json files = Json::array();
        for (std::size_t i = offset; i < items.size() && i < offset + limit; ++i)
            files.push_back(items[i]);
        answerJson(res, 200, Json{{"files", files}});
    });
    // Resolves drive_id, or defaultDriveId when absent, to that drive's root id. It reads
    // _driveRoots without locking, so both routes below call it with the mutex held.
    auto driveRoot = [this](const httplib::Request &req) -> std::optional<std::string> {
        const std::string drive = req.has_param("drive_id") ? req.get_param_value("drive_id") : defaultDriveId;
        const auto found = _driveRoots.find(drive);
        return found == _driveRoots.end() ? std::nullopt : std::optional(found->second);
    };
    server.Get("/api/v1/files/root", [this, signedIn, driveRoot](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        if (const auto root = driveRoot(req))
            answerJson(res, 200, entryLocked(*root));
        else
            answerError(res, 404, "NOT_FOUND_DRIVE", "No such drive");
    });
    server.Get("/api/v1/files/browse", [this, signedIn, driveRoot](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        const auto root = driveRoot(req);
        if (!root) {
            answerError(res, 404, "NOT_FOUND_DRIVE", "No such drive");
            return;
        }
        Json files = Json::array();
        // Only the first 50 children by name are answered, with no paging.
        for (const Json &child : childrenLocked(*root)) {
            if (files.size() < 50)
                files.push_back(child);
        }
        answerJson(res, 200, Json{{"root", entryLocked(*root)}, {"files", files}});
    });
    server.Get("/api/v1/files/search", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        // Matches a lowercased substring of the name, and an empty q matches every node. With
        // folder_id only that folder's direct children count; without it the whole tree does,
        // except the node with id "root".
        const std::string query = lowerCase(req.get_param_value("q"));
        Json files = Json::array();
        for (const auto &[id, node] : _nodes) {
            const bool inFolder = !req.has_param("folder_id") || node.entry.value("parent_id", "") == req.get_param_value("folder_id");
            if (id != "root" && inFolder && lowerCase(node.entry.value("name", "")).find(query) != std::string::npos)
                files.push_back(node.entry);
        }
        answerJson(res, 200, Json{{"files", files}});
    });
    // httplib tries routes in the order they were added, so /root, /browse and /search are
    // registered before this pattern and are not taken as file ids.
    server.Get(R"(/api/v1/files/([^/]+))", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        if (const auto found = entry(req.matches[1].str()))
            answerJson(res, 200, *found);
        else
            answerError(res, 404, "NOT_FOUND_FILE", "No such file");
    });
    server.Get(R"(/api/v1/files/([^/]+)/versions)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        const auto found = _nodes.find(req.matches[1].str());
        if (found == _nodes.end())
            return answerError(res, 404, "NOT_FOUND_FILE", "No such file");
        answerJson(res, 200, Json{{"versions", found->second.versions}});
    });
    server.Post(R"(/api/v1/files/([^/]+)/versions/(\d+)/restore)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        std::lock_guard lock(_mutex);
        const auto found = _nodes.find(req.matches[1].str());
        if (found == _nodes.end())
            return answerError(res, 404, "NOT_FOUND_FILE", "No such file");
        Node &node = found->second;
        // Restoring only raises the version and the clock. Content, size and the versions list
        // stay as they are.
        node.entry["version"] = node.entry["version"].get<std::int64_t>() + 1;
        touchLocked(node);
        res.status = 204;
    });
    server.Post(R"(/api/v1/files/([^/]+)/handoff)", [this, signedIn](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        if (!has(req.matches[1].str()))
            return answerError(res, 404, "NOT_FOUND_FILE", "No such file");
        // The path is built from the id alone, and it expires 600 seconds after the current fake
        // clock.
        answerJson(res, 200, Json{{"path", "/h/" + req.matches[1].str()}, {"expires_at", isoTime(_clock + 600)}});
    });
}

} // namespace kestrova::testing
