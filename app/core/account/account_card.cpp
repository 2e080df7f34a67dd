#include "core/account/account_card.h"

#include "core/account/card_json.h"

namespace kestrova {
namespace {

// Only a document whose "schema" equals this number is read in the block form; anything else is
// taken as the legacy form.
constexpr int cardSchema = 2;

} // namespace

// For entries A, B, A' (A' sharing A's device id) the card ends up as [A', B], with A' in A's
// place.
AccountCard::AccountCard(std::optional<CardProfile> profile, QList<CardNasEntry> nases,
                         std::optional<QString> activeDeviceId)
    : _profile(std::move(profile)), _activeDeviceId(std::move(activeDeviceId))
{
    // Device ids stay unique: a repeated id replaces the earlier entry in place.
    for (CardNasEntry &entry : nases)
        *this = withEntry(std::move(entry));
}

std::optional<CardNasEntry> AccountCard::entry(const QString &deviceId) const
{
    for (const CardNasEntry &candidate : _nases) {
        if (candidate.deviceId == deviceId)
            return candidate;
    }
    return std::nullopt;
}

std::optional<CardNasEntry> AccountCard::activeNas() const
{
    if (!_activeDeviceId)
        return std::nullopt;
    // An active id that no entry matches gives none, just as no active id does.
    return entry(*_activeDeviceId);
}

AccountCard AccountCard::withEntry(const CardNasEntry &newEntry) const
{
    AccountCard copy = *this;
    for (CardNasEntry &existing : copy._nases) {
        if (existing.deviceId == newEntry.deviceId) {
            existing = newEntry;
            return copy;
        }
    }
    // Appending keeps card order: a new device goes to the end.
    copy._nases.append(newEntry);
    return copy;
}

AccountCard AccountCard::withoutEntry(const QString &deviceId) const
{
    AccountCard copy = *this;
    // Removing an id the card does not hold gives an equal card.
    copy._nases.removeIf([&deviceId](const CardNasEntry &entry) { return entry.deviceId == deviceId; });
    return copy;
}

AccountCard AccountCard::withProfile(std::optional<CardProfile> profile) const
{
    AccountCard copy = *this;
    copy._profile = std::move(profile);
    return copy;
}

AccountCard AccountCard::withActiveDeviceId(std::optional<QString> deviceId) const
{
    AccountCard copy = *this;
    copy._activeDeviceId = std::move(deviceId);
    return copy;
}

AccountCard AccountCard::fromDocJson(const Json &object)
{
    json::requireObject(object, "account card");
    const auto schema = object.find("schema");
    // A missing schema, a non-number such as the text "2", or another number such as 1 all select
    // the legacy branch.
    if (schema == object.end() || !schema->is_number() || *schema != Json(cardSchema)) {
        // The legacy document: one NAS as a connection profile.
        const ConnectionProfile profile = ConnectionProfile::fromJson(object);
        // The legacy card has no profile and one entry with role "admin" and a default last-seen
        // time; that entry is the active one.
        return AccountCard(std::nullopt,
                           {CardNasEntry::fromConnectionProfile(profile, Timestamp(), QStringLiteral("admin"))},
                           profile.deviceId);
    }

    QList<CardNasEntry> entries;
    if (const auto nases = object.find("nases"); nases != object.end() && nases->is_object()) {
        // A member whose value is not an object is skipped, and the member's key becomes the
        // entry's device id.
        for (const auto &[key, value] : nases->items()) {
            if (value.is_object())
                entries.append(CardNasEntry::fromEntryJson(json::text(key), value));
        }
    }
    std::optional<CardProfile> profile;
    if (const auto found = object.find("profile"); found != object.end() && found->is_object())
        profile = CardProfile::fromJson(*found);
    // The cache form names the active NAS in active_device_id; other documents fall back to a
    // top-level device_id.
    std::optional<QString> active = card_json::optionalText(object, "active_device_id");
    if (!active)
        active = card_json::optionalText(object, "device_id");
    return AccountCard(std::move(profile), std::move(entries), std::move(active));
}

Json AccountCard::toDocJson() const
{
    Json nases = Json::object();
    for (const CardNasEntry &entry : _nases)
        nases[json::utf8(entry.deviceId)] = entry.toEntryJson();
    Json out{{"schema", cardSchema}};
    if (_profile)
        out["profile"] = _profile->toJson();
    out["nases"] = std::move(nases);
    // The flattened members are written last, so they win over any member of the same name; with
    // no active entry nothing is flattened.
    if (const std::optional<CardNasEntry> active = activeNas()) {
        const Json flattened = active->toConnectionProfile().toJson();
        for (const auto &[key, value] : flattened.items())
            out[key] = value;
    }
    return out;
}

Json AccountCard::toCacheJson() const
{
    Json out = toDocJson();
    Json &nases = out["nases"];
    for (const CardNasEntry &entry : _nases)
        nases[json::utf8(entry.deviceId)] = entry.toCacheEntryJson();
    // Written even when no entry has this id, so the cache keeps the choice as it stands.
    if (_activeDeviceId)
        out["active_device_id"] = json::utf8(*_activeDeviceId);
    return out;
}

} // namespace kestrova
