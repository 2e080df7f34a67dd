#pragma once

#include "platform/json/json.h"

#include <optional>

namespace kestrova {

enum class CloudReadStatus { ok, notFound, permissionDenied, failed };
enum class CardWriteStatus { ok, preconditionFailed, alreadyExists, avatarTooLarge, failed };
enum class MembersStatus { ok, forbidden, failed };

// The account card as read: the document and its version only on `ok`.
struct CardResult {
    CloudReadStatus status = CloudReadStatus::failed;
    Json doc;
    std::optional<qint64> version;
};

struct CardWriteResult {
    CardWriteStatus status = CardWriteStatus::failed;
    std::optional<qint64> version; // the new version when the server reports one
};

// A registry's member list as the server sent it (only on `ok`).
struct MembersResult {
    MembersStatus status = MembersStatus::failed;
    Json members;
};

} // namespace kestrova
