#pragma once

#include "core/account/card_nas_entry.h"
#include "core/account/card_profile.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrova {

// The signed-in user's own document in the cloud: their profile and every NAS
// of the account, in card order. An immutable value: changes build a new card.
class AccountCard {
public:
    AccountCard() = default;
    AccountCard(std::optional<CardProfile> profile, QList<CardNasEntry> nases, std::optional<QString> activeDeviceId);

    const std::optional<CardProfile> &profile() const { return _profile; }
    // In card order; device ids are unique.
    const QList<CardNasEntry> &nases() const { return _nases; }
    const std::optional<QString> &activeDeviceId() const { return _activeDeviceId; }

    std::optional<CardNasEntry> entry(const QString &deviceId) const;
    std::optional<CardNasEntry> activeNas() const;

    // An entry of a known device id is replaced in place; a new one is appended.
    AccountCard withEntry(const CardNasEntry &entry) const;
    AccountCard withoutEntry(const QString &deviceId) const;
    AccountCard withProfile(std::optional<CardProfile> profile) const;
    AccountCard withActiveDeviceId(std::optional<QString> deviceId) const;

    // Reads the cloud document, the cache form and the legacy single-profile
    // form; throws JsonDecodeError on a block member of the wrong type.
    static AccountCard fromDocJson(const Json &object);
    Json toDocJson() const;
    Json toCacheJson() const;

private:
    std::optional<CardProfile> _profile;
    QList<CardNasEntry> _nases;
    std::optional<QString> _activeDeviceId;
};

} // namespace kestrova
