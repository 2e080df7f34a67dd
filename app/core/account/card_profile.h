#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace kestrova {

// The user's profile on the account card.
struct CardProfile {
    QString displayName;
    QString email;
    QString phone;
    std::optional<QString> avatarUrl;
    std::optional<QString> avatarB64; // standard Base64 of a small JPEG
    Timestamp updatedAt;

    static CardProfile fromJson(const Json &object);
    Json toJson() const;

    CardProfile copyWith(Timestamp updatedAt, std::optional<QString> displayName = std::nullopt,
                         std::optional<QString> email = std::nullopt,
                         std::optional<QString> avatarB64 = std::nullopt) const;
};

} // namespace kestrova
