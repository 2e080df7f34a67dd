#pragma once

// The Windows back-end: the registry's MIME database, the shell's association
// strings and handlers, and process creation. Built only for Windows.

#include "app_associations.h"

#include <string>

namespace kestrova::desktop_open {

// Strict UTF-8 to UTF-16: invalid input gives an empty string.
std::wstring Utf8ToWide(const std::string &text);
// UTF-16 to UTF-8, unpaired surrogates replaced.
std::string WideToUtf8(const std::wstring &text);

// Starts the command line's program (taken from the line by the system) and
// does not wait for it.
bool LaunchCommandLine(const std::u16string &commandLine);

class WindowsAppAssociations final : public AppAssociations {
public:
    std::optional<std::string> deviceModel() const override;
    std::optional<std::string> defaultAppName(const std::string &mime) const override;
    bool defaultAppRefusesWebLinks(const std::string &mime) const override;
    std::vector<AssociatedApp> listApps(const std::string &mime, bool forLocalFile) const override;
    bool openWith(const std::string &mime, const std::string &appId, const std::string &url) const override;
    bool openWithDefault(const std::string &mime, const std::string &url) const override;
};

} // namespace kestrova::desktop_open
