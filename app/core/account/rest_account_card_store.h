#pragma once

#include "core/account/account_card_cache.h"
#include "core/account/account_card_store.h"

#include <functional>
#include <memory>

namespace kestrova {

class CloudApiClient;
class Completion;
class FirebaseAuthService;

// The account card in the cloud account API with a copy in secure storage.
// Mutations are read-modify-writes of the whole document guarded by its
// version, serialised in call order, at most 3 attempts on a conflict; when
// the cloud cannot take a change it is recorded in the copy with per-entry
// pending marks. The cached copy serves only the user who owns it.
class RestAccountCardStore final : public AccountCardStore {
public:
    RestAccountCardStore(FirebaseAuthService &auth, CloudApiClient &cloud, AccountCardCache cache);
    ~RestAccountCardStore() override;

    QCoro::Task<Detailed> readDetailed(bool preferCache) override;
    QCoro::Task<bool> upsertNas(CardNasEntry entry, bool makeActive) override;
    QCoro::Task<bool> removeNas(QString deviceId) override;
    QCoro::Task<bool> writeProfile(CardProfile profile) override;
    QCoro::Task<> clearLocal() override;

    static constexpr int maxAttempts = 3;

    // The change functions of the three mutations.
    static AccountCard upserted(const AccountCard &card, const CardNasEntry &entry, bool makeActive);
    static AccountCard removed(const AccountCard &card, const QString &deviceId);
    // Every entry of `changed` that is new or whose data differs from the
    // base's entry gets the pending flag; an unchanged one keeps the base's flag.
    static AccountCard markedAgainst(const AccountCard &changed, const AccountCard &base);
    // Registry keys the cloud lost are taken from the cached card, and cached
    // entries still pending that the cloud lacks are appended.
    static AccountCard withCachedRegistryKeys(const AccountCard &cloud, const std::optional<AccountCard> &cached);

private:
    using Change = std::function<AccountCard(const AccountCard &)>;

    QCoro::Task<bool> enqueue(Change change);
    QCoro::Task<bool> afterPrevious(std::shared_ptr<Completion> previous, Change change);
    QCoro::Task<bool> mutate(Change change);
    // Applies the change to the owner's cached card (any cached card without
    // an owner; else the empty card) and records it with pending marks.
    QCoro::Task<> recordLocally(const Change &change, std::optional<QString> owner);
    // Writes a mutation's result to the cache, where a read that was already
    // under way no longer replaces it.
    QCoro::Task<> cacheMutation(AccountCard card, std::optional<QString> owner);

    FirebaseAuthService &_auth;
    CloudApiClient &_cloud;
    AccountCardCache _cache;
    std::shared_ptr<Completion> _lastMutation; // the write queue
    quint64 _cachedMutations = 0;              // cache writes of mutations and clears
};

} // namespace kestrova
