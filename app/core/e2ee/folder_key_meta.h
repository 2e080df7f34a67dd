#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

namespace kestrova {

// What the NAS keeps of a new top encrypted folder: its key wrapped by the
// master key and its sealed name.
struct FolderKeyMeta {
    QByteArray wrappedFolderKey;
    QString sealedName;

    // {"wrapped_folder_key": base64, "sealed_name": the sealed name as it is}
    Json toJson() const;
};

} // namespace kestrova
