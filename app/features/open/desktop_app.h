#pragma once

#include <QString>

namespace kestrova {

// One installed application offered for a MIME type.
struct DesktopApp {
    QString id;   // what openWith needs; for classic Windows applications the executable's path
    QString name; // the name to show
    bool isDefault = false;

    bool operator==(const DesktopApp &) const = default;
};

} // namespace kestrova
