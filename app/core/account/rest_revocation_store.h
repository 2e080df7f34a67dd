#pragma once

#include "core/account/revocation_store.h"

#include <chrono>

namespace kestrova {

class AccountCardStore;
class Clock;
class CloudApiClient;
class FirebaseAuthService;

// Revocations as records of the signed-in user in the NAS's cloud registry,
// valid for 180 days. A write that fails for a passing reason (no answer, a
// 5xx, 429 or 404) is queued and sent again at the next start.
class RestRevocationStore final : public RevocationStore {
public:
    struct Collaborators {
        FirebaseAuthService &auth;
        CloudApiClient &cloud;
        AccountCardStore &cards;
        RevocationPendingStore &pending;
        Clock &clock;
    };

    static constexpr std::chrono::seconds validity{15'552'000};

    explicit RestRevocationStore(Collaborators collaborators) : _with(collaborators) {}

    QCoro::Task<> request(QString deviceId, std::optional<QString> registryKey) override;
    // A revocation that is not there counts as withdrawn.
    QCoro::Task<> withdraw(QString deviceId, std::optional<QString> registryKey) override;

    // A cloud failure worth trying again: no answer, 5xx, 429 or 404.
    static bool retryable(std::optional<int> statusCode);

private:
    // The given key, else the card's key for the device (read cloud first).
    QCoro::Task<std::optional<QString>> registryKeyFor(QString deviceId, std::optional<QString> given);

    Collaborators _with;
};

} // namespace kestrova
