/*
 * Maps the card's profile to and from its JSON object and makes changed copies. Reading uses the
 * lenient card_json helpers, so missing or mistyped text becomes empty text and an unreadable time
 * becomes its default.
 */
#include "core/account/card_profile.h"

#include "core/account/card_json.h"

namespace kestrova {

CardProfile CardProfile::fromJson(const Json &object)
{
    return {
        .displayName = card_json::text(object, "display_name"),
        .email = card_json::text(object, "email"),
        .phone = card_json::text(object, "phone"),
        .avatarUrl = card_json::optionalText(object, "avatar_url"),
        .avatarB64 = card_json::optionalText(object, "avatar_b64"),
        .updatedAt = card_json::time(object, "updated_at"),
    };
}

Json CardProfile::toJson() const
{
    Json out{{"display_name", json::utf8(displayName)}, {"email", json::utf8(email)}, {"phone", json::utf8(phone)}};
    // Avatars are written only when present, never as null.
    if (avatarUrl)
        out["avatar_url"] = json::utf8(*avatarUrl);
    if (avatarB64)
        out["avatar_b64"] = json::utf8(*avatarB64);
    out["updated_at"] = card_json::timeText(updatedAt);
    return out;
}

CardProfile CardProfile::copyWith(Timestamp newUpdatedAt, std::optional<QString> newDisplayName,
                                  std::optional<QString> newEmail, std::optional<QString> newAvatarB64) const
{
    CardProfile copy = *this;
    // Every copy gets the new time, even when no other field changes.
    copy.updatedAt = newUpdatedAt;
    if (newDisplayName)
        copy.displayName = std::move(*newDisplayName);
    if (newEmail)
        copy.email = std::move(*newEmail);
    // A none argument keeps the current value, so copyWith cannot clear the avatar, and it never
    // changes avatarUrl.
    if (newAvatarB64)
        copy.avatarB64 = std::move(newAvatarB64);
    return copy;
}

} // namespace kestrova
