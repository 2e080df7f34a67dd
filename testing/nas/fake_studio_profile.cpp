/*
 * Fakes a NAS's studio-branding endpoint for tests: install registers a GET that returns the
 * stored profile and a PUT that validates and replaces it. Lookup of the logo's file name is
 * delegated to the caller's FileName callback. setSupported can switch the endpoint off so it
 * answers 404, and puts records every raw PUT body. All shared state sits behind one mutex.
 */
#include "nas/fake_studio_profile.h"

#include "nas/fake_nas_replies.h"

#include <httplib.h>

namespace kestrova::testing {

Json FakeStudioProfile::profile() const
{
    std::lock_guard lock(_mutex);
    return _profile;
}

void FakeStudioProfile::setProfile(Json profile)
{
    std::lock_guard lock(_mutex);
    _profile = std::move(profile);
}

void FakeStudioProfile::setSupported(bool supported)
{
    std::lock_guard lock(_mutex);
    _supported = supported;
}

std::vector<std::string> FakeStudioProfile::puts() const
{
    std::lock_guard lock(_mutex);
    return _puts;
}

// Each handler runs the caller's signed-in gate first, so an unauthenticated request gets the
// gate's answer even when the endpoint is switched off.
void FakeStudioProfile::install(httplib::Server &server, const Gate &signedIn, FileName fileName)
{
    // Answers as a NAS without the endpoint when it is switched off.
    const auto available = [this](httplib::Response &res) {
        std::lock_guard lock(_mutex);
        // Writes the 404 itself and returns false, so the handler only has to return.
        if (!_supported)
            answerError(res, 404, "NOT_FOUND", "Not found");
        return _supported;
    };
    server.Get("/api/v1/studio-profile", [this, signedIn, available](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res) || !available(res))
            return;
        // profile() takes the mutex itself, so the handler holds no lock here.
        answerJson(res, 200, profile());
    });
    server.Put("/api/v1/studio-profile",
               [this, signedIn, available, fileName](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res) || !available(res))
            return;
        {
            // Every PUT body is recorded before validation, including ones later rejected.
            std::lock_guard lock(_mutex);
            _puts.push_back(req.body);
        }
        const auto body = bodyObject(req);
        if (!body || !hasStrings(*body, "studio_name") || !body->contains("logo_file_id"))
            return answerError(res, 400, "VALIDATION_BODY", "studio_name and logo_file_id are required");
        // The stored object replaces the whole profile, and logo_file_name always comes from the
        // NAS side, never from the body.
        Json stored{{"studio_name", (*body)["studio_name"]}, {"logo_file_id", nullptr}, {"logo_file_name", nullptr}};
        const Json &logo = (*body)["logo_file_id"];
        if (logo.is_string()) {
            // The FileName callback runs without this object's mutex held.
            const auto name = fileName(logo.get<std::string>());
            if (!name)
                return answerError(res, 400, "VALIDATION_BODY", "The logo must be one of your files");
            stored["logo_file_id"] = logo;
            stored["logo_file_name"] = *name;
        } else if (!logo.is_null()) {
            return answerError(res, 400, "VALIDATION_BODY", "logo_file_id must be a string or null");
        }
        setProfile(stored);
        answerJson(res, 200, stored);
    });
}

} // namespace kestrova::testing
