#pragma once

#include <QString>

#include <optional>
#include <string>

namespace kestrova::desktop_open {

// Where Linux tells the computer's model.
struct LinuxDeviceModelFiles {
    QString productName = QStringLiteral("/sys/class/dmi/id/product_name");
    QString osRelease = QStringLiteral("/etc/os-release");
};

// The hardware's product name, else the system's PRETTY_NAME; none when
// neither is readable and non-empty or the text is longer than 255 characters.
std::optional<std::string> readLinuxDeviceModel(const LinuxDeviceModelFiles &files = {});

} // namespace kestrova::desktop_open
