#pragma once

// What the desktop-open plug-in asks of the operating system: one interface,
// a back-end per system (XDG data on Linux, the shell's associations on
// Windows). Strings are UTF-8; MIME types reach it already checked.

#include <optional>
#include <string>
#include <vector>

namespace kestrova::desktop_open {

// One application offered for a MIME type.
struct AssociatedApp {
    std::string id;   // what openWith takes back
    std::string name; // the name to show
    bool isDefault = false;

    bool operator==(const AssociatedApp &) const = default;
};

class AppAssociations {
public:
    virtual ~AppAssociations() = default;

    // The computer's product name.
    virtual std::optional<std::string> deviceModel() const = 0;
    // The display name of the type's default application.
    virtual std::optional<std::string> defaultAppName(const std::string &mime) const = 0;
    // The type has a default application that cannot be handed a web link.
    virtual bool defaultAppRefusesWebLinks(const std::string &mime) const = 0;
    // The applications recommended for the type, in the system's order; for a
    // web link only those that can be started with one.
    virtual std::vector<AssociatedApp> listApps(const std::string &mime, bool forLocalFile) const = 0;
    // Starts a recommended application, or the default one, with the target
    // (an http, https or file URL); true when it was started.
    virtual bool openWith(const std::string &mime, const std::string &appId, const std::string &url) const = 0;
    virtual bool openWithDefault(const std::string &mime, const std::string &url) const = 0;
};

} // namespace kestrova::desktop_open
