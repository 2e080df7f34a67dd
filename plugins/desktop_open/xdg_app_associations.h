#pragma once

#include "app_associations.h"
#include "linux_device_model.h"
#include "xdg_environment.h"

namespace kestrova::desktop_open {

// The Linux back-end: associations from the XDG data, read afresh at every
// call; programs started directly with an argument vector.
class XdgAppAssociations final : public AppAssociations {
public:
    explicit XdgAppAssociations(XdgEnvironment environment, LinuxDeviceModelFiles deviceModelFiles = {});

    std::optional<std::string> deviceModel() const override;
    std::optional<std::string> defaultAppName(const std::string &mime) const override;
    bool defaultAppRefusesWebLinks(const std::string &mime) const override;
    std::vector<AssociatedApp> listApps(const std::string &mime, bool forLocalFile) const override;
    bool openWith(const std::string &mime, const std::string &appId, const std::string &url) const override;
    bool openWithDefault(const std::string &mime, const std::string &url) const override;

private:
    XdgEnvironment _environment;
    LinuxDeviceModelFiles _deviceModelFiles;
};

} // namespace kestrova::desktop_open
