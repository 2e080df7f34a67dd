#pragma once

#include "platform/json/json.h"

#include <QByteArray>

namespace kestrova {

// What an upload into an encrypted folder carries beside the sealed bytes:
// the wrapped file key, as a field of the upload session's create request and
// as a header of the single-request upload.
struct E2eeUploadFields {
    static constexpr char metaHeader[] = "X-E2EE-Meta";

    Json sessionFields;         // {"e2ee_wrapped_file_key": base64}
    QByteArray metaHeaderValue; // base64 of the UTF-8 JSON {"wrapped_file_key": base64}

    static E2eeUploadFields forWrappedFileKey(QByteArrayView wrappedFileKey);
};

} // namespace kestrova
