#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova {

// The encryption metadata of an item of an encrypted folder: its sealed name
// and its wrapped folder or file key.
struct E2eeMeta {
    QString sealedName;
    QByteArray wrappedKey;
};

// The metadata bytes are the UTF-8 text of a JSON object with
// "wrapped_folder_key" (folders) or "wrapped_file_key" (files) in base64 and
// "sealed_name". Anything else throws JsonDecodeError; callers treat every
// failure alike.
E2eeMeta decodeE2eeMeta(QByteArrayView metadata);

} // namespace kestrova
