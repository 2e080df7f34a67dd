#pragma once

#include "platform/json/json.h"

#include <functional>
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

// The studio branding of the signed-in member ("/api/v1/studio-profile"):
// read, and replaced by a PUT of "studio_name" and "logo_file_id"; the NAS
// adds the logo file's name from its own files. A NAS too old for studio
// branding answers 404.
class FakeStudioProfile {
public:
    using Gate = std::function<bool(const httplib::Request &, httplib::Response &)>;
    // The name of a file of the NAS, none when it has no such file.
    using FileName = std::function<std::optional<std::string>(const std::string &fileId)>;

    void install(httplib::Server &server, const Gate &signedIn, FileName fileName);

    Json profile() const;
    void setProfile(Json profile);
    void setSupported(bool supported);
    // The bodies of the PUTs received, in order.
    std::vector<std::string> puts() const;

private:
    mutable std::mutex _mutex;
    Json _profile = Json{{"studio_name", ""}, {"logo_file_id", nullptr}, {"logo_file_name", nullptr}};
    bool _supported = true;
    std::vector<std::string> _puts;
};

} // namespace kestrova::testing
