#pragma once

#include "platform/json/json.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// What the signed-in user may do with an item or, for a folder's own record,
// inside it. Only an explicit false denies.
struct FileCapabilities {
    Q_GADGET
    QML_VALUE_TYPE(fileCapabilities)
    Q_PROPERTY(bool canWrite MEMBER canWrite CONSTANT)
    Q_PROPERTY(bool canTrash MEMBER canTrash CONSTANT)
    Q_PROPERTY(bool canVersion MEMBER canVersion CONSTANT)
    Q_PROPERTY(bool canShare MEMBER canShare CONSTANT)

public:
    bool canWrite = true;
    bool canTrash = true;
    bool canVersion = true;
    bool canShare = true;

    static const FileCapabilities allowAll;
    // For folders that may only be looked at (another NAS of the account).
    static const FileCapabilities denyAll;

    // From the "capabilities" value: anything but an object allows everything;
    // a member that is not a boolean (or null) throws JsonDecodeError.
    static FileCapabilities fromJson(const Json &value);

    bool operator==(const FileCapabilities &) const = default;
};

} // namespace kestrova
