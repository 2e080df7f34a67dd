/*
 * Serializes a new encrypted folder's wrapped key as base64 and its sealed name as UTF-8 JSON
 * text.
 */
#include "core/e2ee/folder_key_meta.h"

#include "core/e2ee/e2ee_json.h"

namespace kestrova {

Json FolderKeyMeta::toJson() const
{
    return Json{{"wrapped_folder_key", e2eeJson::base64(wrappedFolderKey)}, {"sealed_name", json::utf8(sealedName)}};
}

} // namespace kestrova
