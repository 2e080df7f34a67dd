/*
 * Reads an item's encryption metadata from bytes that must be UTF-8 JSON, taking either the folder
 * key or the file key.
 */
#include "core/e2ee/e2ee_meta.h"

#include "core/e2ee/e2ee_json.h"
#include "core/http/utf8_decoder.h"
#include "platform/json/json.h"

namespace kestrova {

E2eeMeta decodeE2eeMeta(QByteArrayView metadata)
{
    const auto text = Utf8Decoder::decode(metadata.toByteArray());
    if (!text)
        throw JsonDecodeError("encryption metadata is not UTF-8");
    const auto object = json::parseObject(*text);
    if (!object)
        throw JsonDecodeError("encryption metadata is not a JSON object");
    const auto folderKey = object->find("wrapped_folder_key");
    // A null folder key counts as absent, so {"wrapped_folder_key": null, "wrapped_file_key":
    // "..."} reads the file key; with neither member present, the file key lookup throws.
    const bool hasFolderKey = folderKey != object->end() && !folderKey->is_null();
    return E2eeMeta{json::requireString(*object, "sealed_name"),
                    e2eeJson::requireBase64(*object, hasFolderKey ? "wrapped_folder_key" : "wrapped_file_key")};
}

} // namespace kestrova
