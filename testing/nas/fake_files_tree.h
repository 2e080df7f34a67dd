#pragma once

#include "platform/json/json.h"

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kestrova::testing {

// The files of a fake NAS: drives with a root folder each, folders and files
// whose content lives in files of a temporary folder (large ones may be
// sparse), earlier versions, and the routes that list, read and change them.
// Thread-safe.
class FakeFilesTree {
public:
    using SignedIn = std::function<bool(const httplib::Request &, httplib::Response &)>;

    FakeFilesTree();

    // The default drive's root is "root" ("drive-1"); more drives can be added.
    static constexpr const char *defaultDriveId = "drive-1";
    std::string addDrive(const std::string &driveId);
    std::string addFolder(const std::string &parentId, const std::string &name);
    std::string addFile(const std::string &parentId, const std::string &name, const std::string &bytes);
    // A file of `size` zero bytes that takes no disk space.
    std::string addSparseFile(const std::string &parentId, const std::string &name, std::int64_t size);
    // A top encrypted folder named by its sealed name; none when the parent
    // is not in the tree.
    std::optional<Json> addEncryptedFolder(const std::string &parentId, const std::string &sealedName,
                                           const std::string &wrappedFolderKey);
    // Stores what an upload wrote to `content` (moved into the tree) as a new
    // file, or as a new version of the file of that name; with a wrapped file
    // key (base64) the file is an encrypted one. `sha256` is the content's
    // digest, hashed by the receiver as the bytes arrived.
    Json storeUpload(const std::string &parentId, const std::string &name, const std::filesystem::path &content,
                     const std::string &sha256, const std::string &mime, std::optional<std::int64_t> expectedVersion, int &status,
                     const std::string &wrappedFileKey = {});
    std::filesystem::path scratchFile(const std::string &tag) const;

    // Sets one member of an item's API object ("capabilities", "storage_kind" …).
    void setField(const std::string &id, const std::string &key, Json value);

    bool has(const std::string &id) const;
    std::optional<Json> entry(const std::string &id) const;
    std::optional<Json> childNamed(const std::string &parentId, const std::string &name) const;
    // The SHA-256 of a file's content, as lowercase hex.
    std::string sha256Of(const std::string &id) const;
    static std::string sha256OfFile(const std::filesystem::path &path);

    // Adds the routes; `mutations` are applied by the NAS's mutation routes.
    void install(httplib::Server &server, SignedIn signedIn);
    // Applies a recorded change when its ids are in the tree: the status to
    // answer (0 when the tree has none of them) and the answer body.
    int applyMutation(const std::string &op, const std::string &pathId, const Json &body, Json &answer);
    // Serves a file's content with Range; false when the id is not a file here.
    bool serveContent(const httplib::Request &req, httplib::Response &res);

private:
    struct Node {
        Json entry; // the API object
        std::filesystem::path content;
        std::vector<Json> versions;
    };

    Json entryLocked(const std::string &id) const;
    std::string newIdLocked(const std::string &prefix);
    std::string addLocked(const std::string &parentId, const std::string &name, bool folder,
                          std::optional<std::filesystem::path> content);
    std::vector<Json> childrenLocked(const std::string &parentId) const;
    void touchLocked(Node &node);
    // Marks an item as encrypted, with the metadata the files API carries.
    static void encrypt(Json &entry, const char *keyName, const std::string &wrappedKey);

    mutable std::mutex _mutex;
    QTemporaryDir _storage;
    std::map<std::string, Node> _nodes;
    std::map<std::string, std::string> _driveRoots; // drive id -> root id
    int _counter = 0;
    std::int64_t _clock = 1'800'000'000;
};

} // namespace kestrova::testing
