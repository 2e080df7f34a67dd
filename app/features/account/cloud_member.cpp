/*
 * Decodes the cloud registry's members object into CloudMember values and sorts them for display.
 * Entries are keyed by uid and kept only when role and status are strings. A blank name falls back
 * to a shortened uid, and an integer join time in milliseconds becomes a Timestamp.
 */
#include "features/account/cloud_member.h"

#include <algorithm>

namespace kestrova {
namespace {

// A uid stands in for a missing name, cut to its first 8 characters.
constexpr qsizetype shownUidLength = 8;

bool showsBefore(const CloudMember &a, const CloudMember &b)
{
    // A member with a join time always sorts before one without.
    if (a.joinedAt.has_value() != b.joinedAt.has_value())
        return a.joinedAt.has_value();
    // Either both have join times or neither has; equal times, or none, fall through to comparing
    // names.
    if (a.joinedAt && *a.joinedAt != *b.joinedAt)
        return *a.joinedAt < *b.joinedAt;
    return a.displayName < b.displayName; // UTF-16 code units
}

} // namespace

std::optional<CloudMemberList> decodeCloudMembers(const Json &answer)
{
    // A non-object answer is the only case that gives none; a missing or non-object "members"
    // field gives an empty list.
    if (!answer.is_object())
        return std::nullopt;
    CloudMemberList members;
    const auto listed = answer.find("members");
    if (listed == answer.end() || !listed->is_object())
        return members;
    for (const auto &[key, value] : listed->items()) {
        if (!value.is_object() || !value.contains("role") || !value["role"].is_string() || !value.contains("status")
            || !value["status"].is_string())
            continue;
        CloudMember member;
        member.uid = json::text(key);
        member.role = json::text(value["role"].get<std::string>());
        member.status = json::text(value["status"].get<std::string>());
        const std::optional<QString> name = json::readOptionalString(value, "display_name");
        // A uid of "a1b2c3d4e5" with display_name "  " shows as "a1b2c3d4".
        member.displayName = name && !name->trimmed().isEmpty() ? *name : member.uid.left(shownUidLength);
        if (value.contains("joined_at") && value["joined_at"].is_number_integer())
            member.joinedAt = Timestamp::fromMicrosSinceEpoch(value["joined_at"].get<std::int64_t>() * 1000);
        members.append(std::move(member));
    }
    // A stable sort keeps the answer's own order among members that compare equal.
    std::stable_sort(members.begin(), members.end(), showsBefore);
    return members;
}

} // namespace kestrova
