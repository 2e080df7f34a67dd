/*
 * Builds both upload forms of one wrapped file key from a single base64 encoding, so they carry
 * the same key text.
 */
#include "core/e2ee/e2ee_upload_fields.h"

#include "core/e2ee/e2ee_json.h"

namespace kestrova {

E2eeUploadFields E2eeUploadFields::forWrappedFileKey(QByteArrayView wrappedFileKey)
{
    const std::string key = e2eeJson::base64(wrappedFileKey);
    const std::string meta = json::compactUtf8(Json{{"wrapped_file_key", key}});
    // The header value is encoded twice: the key as base64 inside the JSON, then the whole compact
    // JSON text as base64.
    return E2eeUploadFields{Json{{"e2ee_wrapped_file_key", key}}, QByteArray::fromStdString(meta).toBase64()};
}

} // namespace kestrova
