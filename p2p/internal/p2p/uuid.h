#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ksv {

// The canonical lower-case 36-character form of a UUID written as the
// canonical form (either case), 32 bare hex digits, "{...}" or "urn:uuid:...";
// nullopt for anything else.
std::optional<std::string> canonicalUUID(std::string_view text);

} // namespace ksv
