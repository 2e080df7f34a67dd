/*
 * Keeps the account card in the cloud API and mirrors it in a cache kept per signed-in user. Reads
 * may serve the cache, else fetch the cloud card and refresh the cache, falling back to the cache
 * on failure. Each mutation is wrapped as a Change function and chained onto _lastMutation, so
 * mutations run one at a time in call order. mutate fetches the card with its version, applies the
 * change and writes it back conditionally, retrying on conflicts and otherwise recording the
 * result in the cache with pending marks. _cachedMutations counts cache writes by mutations and
 * clears, so a slower read does not overwrite them.
 */
#include "core/account/rest_account_card_store.h"

#include "core/api/cloud_api_client.h"
#include "core/identity/firebase_auth_service.h"
#include "platform/async/shared_result.h"

#include <QDebug>

namespace kestrova {
namespace {

// The store's fall-back notes go to the debug console, like the project's
// other debug-console lines (a plain qDebug), under the store's name.
void debugConsole(const QString &text)
{
    qDebug().noquote() << QStringLiteral("[AccountCardStore] ") + text;
}

std::shared_ptr<Completion> completed()
{
    // An already completed marker, so the first enqueued mutation starts without waiting.
    auto done = std::make_shared<Completion>();
    done->complete();
    return done;
}

AccountCard withPendingCleared(const AccountCard &card)
{
    QList<CardNasEntry> entries;
    entries.reserve(card.nases().size());
    for (const CardNasEntry &entry : card.nases())
        entries.append(entry.copyWith(false));
    return AccountCard(card.profile(), std::move(entries), card.activeDeviceId());
}

// The uid whose cached card may be used; none without a signed-in user.
std::optional<QString> ownerOf(const std::optional<FirebaseAuthUser> &user)
{
    if (!user || user->uid.isEmpty())
        return std::nullopt;
    return user->uid;
}

bool isRole(const QString &role, const char *name)
{
    return role == QLatin1String(name);
}

} // namespace

RestAccountCardStore::RestAccountCardStore(FirebaseAuthService &auth, CloudApiClient &cloud, AccountCardCache cache)
    : _auth(auth), _cloud(cloud), _cache(cache), _lastMutation(completed())
{
}

RestAccountCardStore::~RestAccountCardStore() = default;

// Every awaited call below is made in a statement of its own and then awaited:
// GCC 12 mishandles temporaries (arguments, defaulted optionals) inside a
// co_await expression.

QCoro::Task<AccountCardStore::Detailed> RestAccountCardStore::readDetailed(bool preferCache)
{
    auto asking = _auth.getCurrentUser();
    const std::optional<FirebaseAuthUser> user = co_await std::move(asking);
    if (const std::optional<QString> owner = ownerOf(user)) {
        const QString uid = *owner;
        // With preferCache a cached card for this uid is answered without any cloud call; a cache
        // miss goes on to the cloud.
        if (preferCache) {
            auto reading = _cache.read(uid);
            std::optional<AccountCard> cached = co_await std::move(reading);
            if (cached)
                co_return Detailed{true, std::move(cached)};
        }
        // Snapshot of the mutation counter, compared after the fetch. Example: 4 before, then a
        // queued upsert caches its result (5), so this answer is returned but not written to the
        // cache.
        const quint64 mutationsBefore = _cachedMutations;
        auto fetching = _cloud.getAccountCard();
        const CardResult answer = co_await std::move(fetching);
        switch (answer.status) {
        case CloudReadStatus::ok: {
            // A document that cannot be read fails the read; the cache stays.
            AccountCard card = AccountCard::fromDocJson(answer.doc);
            // A mutation that cached its result while this answer travelled is
            // newer than the answer: keep it (with its pending marks).
            if (_cachedMutations == mutationsBefore) {
                auto caching = _cache.write(card, uid);
                co_await std::move(caching);
            }
            co_return Detailed{true, std::move(card)};
        }
        case CloudReadStatus::notFound:
            co_return Detailed{true, std::nullopt};
        case CloudReadStatus::failed:
        case CloudReadStatus::permissionDenied:
            debugConsole(QStringLiteral("read: cloud fetch failed for ") + uid + QStringLiteral(", falling back to cache"));
            break;
        }
    }
    // Fall-back path, also taken without a signed-in user, when the cache is read with no owner;
    // the flag is false only here.
    auto reading = _cache.read(ownerOf(user));
    std::optional<AccountCard> cached = co_await std::move(reading);
    co_return Detailed{false, std::move(cached)};
}

QCoro::Task<bool> RestAccountCardStore::upsertNas(CardNasEntry entry, bool makeActive)
{
    Change change = [entry = std::move(entry), makeActive](const AccountCard &card) {
        return upserted(card, entry, makeActive);
    };
    auto queued = enqueue(std::move(change));
    co_return co_await std::move(queued);
}

QCoro::Task<bool> RestAccountCardStore::removeNas(QString deviceId)
{
    Change change = [deviceId = std::move(deviceId)](const AccountCard &card) { return removed(card, deviceId); };
    auto queued = enqueue(std::move(change));
    co_return co_await std::move(queued);
}

QCoro::Task<bool> RestAccountCardStore::writeProfile(CardProfile profile)
{
    Change change = [profile = std::move(profile)](const AccountCard &card) { return card.withProfile(profile); };
    auto queued = enqueue(std::move(change));
    co_return co_await std::move(queued);
}

QCoro::Task<> RestAccountCardStore::clearLocal()
{
    // Counted like a mutation's cache write, so a read already fetching does not put the card back
    // after the clear.
    ++_cachedMutations;
    auto clearing = _cache.clear();
    co_await std::move(clearing);
}

QCoro::Task<bool> RestAccountCardStore::enqueue(Change change)
{
    // The mutation starts at once and waits for the previous one; the queue
    // goes on after a failed mutation.
    auto result = share(afterPrevious(_lastMutation, std::move(change)));
    // Replaced before anything is awaited, so a call made right after this one chains onto this
    // mutation, not onto the earlier one.
    _lastMutation = result->completion();
    auto waiting = awaitShared(std::move(result));
    co_return co_await std::move(waiting);
}

QCoro::Task<bool> RestAccountCardStore::afterPrevious(std::shared_ptr<Completion> previous, Change change)
{
    // Waits for the previous mutation whatever its outcome; only then is the card fetched, so each
    // mutation reads the card its predecessor wrote.
    auto waiting = Completion::wait(std::move(previous));
    co_await std::move(waiting);
    auto mutating = mutate(std::move(change));
    co_return co_await std::move(mutating);
}

QCoro::Task<> RestAccountCardStore::recordLocally(const Change &change, std::optional<QString> owner)
{
    auto reading = _cache.read(owner);
    const std::optional<AccountCard> cached = co_await std::move(reading);
    const AccountCard base = cached.value_or(AccountCard());
    // Marks against the same base, so only entries the change added or altered become pending.
    auto caching = cacheMutation(markedAgainst(change(base), base), std::move(owner));
    co_await std::move(caching);
}

QCoro::Task<> RestAccountCardStore::cacheMutation(AccountCard card, std::optional<QString> owner)
{
    ++_cachedMutations;
    auto caching = _cache.write(std::move(card), std::move(owner));
    co_await std::move(caching);
}

QCoro::Task<bool> RestAccountCardStore::mutate(Change change)
{
    auto asking = _auth.getCurrentUser();
    const std::optional<FirebaseAuthUser> user = co_await std::move(asking);
    const std::optional<QString> owner = ownerOf(user);
    // Without a signed-in user nothing goes to the cloud; the change is kept in the cache with
    // pending marks and reported as not accepted.
    if (!owner) {
        auto recording = recordLocally(change, std::nullopt);
        co_await std::move(recording);
        co_return false;
    }
    const QString uid = *owner;

    AccountCard base;
    AccountCard changed;
    // Each attempt fetches afresh, so a conflict retries against the card that won; with
    // maxAttempts at 3, three conflicts in a row end in the fall-back below.
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        auto fetching = _cloud.getAccountCard();
        const CardResult answer = co_await std::move(fetching);
        if (answer.status == CloudReadStatus::failed || answer.status == CloudReadStatus::permissionDenied) {
            debugConsole(QStringLiteral("mutate: cloud fetch failed for ") + uid
                         + QStringLiteral(", updating cache only"));
            auto recording = recordLocally(change, owner);
            co_await std::move(recording);
            co_return false;
        }

        std::optional<qint64> ifMatch;
        bool createOnly = false;
        // Only this user's own copy: another user's NASes never reach this card.
        auto reading = _cache.read(owner);
        const std::optional<AccountCard> cached = co_await std::move(reading);
        // Merging the cached card keeps registry keys the cloud lost and entries written offline,
        // so this write does not drop them; the version guards against a concurrent writer.
        if (answer.status == CloudReadStatus::ok) {
            base = withCachedRegistryKeys(AccountCard::fromDocJson(answer.doc), cached);
            ifMatch = answer.version;
        } else {
            base = cached.value_or(AccountCard());
            createOnly = true;
        }
        changed = change(base);

        auto writing = _cloud.putAccountCard(changed.toDocJson(), ifMatch, createOnly);
        const CardWriteResult written = co_await std::move(writing);
        if (written.status == CardWriteStatus::ok) {
            // The cloud now holds every entry, so the cached copy is stored without pending marks.
            auto caching = cacheMutation(withPendingCleared(changed), owner);
            co_await std::move(caching);
            co_return true;
        }
        // Only a version conflict or a lost create race loops again; any other status stops
        // retrying.
        if (written.status != CardWriteStatus::preconditionFailed && written.status != CardWriteStatus::alreadyExists)
            break; // a failure or the avatar-too-large refusal
    }
    // Reached after a refused write or after every attempt conflicted; the last attempt's result
    // is cached with pending marks against its base.
    auto caching = cacheMutation(markedAgainst(changed, base), owner);
    co_await std::move(caching);
    co_return false;
}

AccountCard RestAccountCardStore::upserted(const AccountCard &card, const CardNasEntry &entry, bool makeActive)
{
    const std::optional<CardNasEntry> existing = card.entry(entry.deviceId);
    CardNasEntry stored = entry;
    // Pending marks are never taken from the caller; markedAgainst or withPendingCleared sets them
    // later.
    stored.pendingSync = false;
    if (existing) {
        // A member or secondary role in the update does not overwrite the role already on the
        // card; any other role replaces it.
        if (isRole(entry.role, "member") || isRole(entry.role, "secondary"))
            stored.role = existing->role;
        // Empty or missing fields in the update keep the existing entry's values, so a partial
        // entry does not erase them.
        if (entry.cloudflare.isEmpty())
            stored.cloudflare = existing->cloudflare;
        if (!entry.registryKey)
            stored.registryKey = existing->registryKey;
        if (entry.customDomain.domain.isEmpty())
            stored.customDomain = existing->customDomain;
        if (entry.p2p.isEmpty())
            stored.p2p = existing->p2p;
    }
    AccountCard next = card.withEntry(stored);
    if (makeActive)
        next = next.withActiveDeviceId(stored.deviceId);
    return next;
}

AccountCard RestAccountCardStore::removed(const AccountCard &card, const QString &deviceId)
{
    AccountCard next = card.withoutEntry(deviceId);
    // Removing the active NAS also clears the active device; removing another leaves it.
    if (card.activeDeviceId() == deviceId)
        next = next.withActiveDeviceId(std::nullopt);
    return next;
}

AccountCard RestAccountCardStore::markedAgainst(const AccountCard &changed, const AccountCard &base)
{
    QList<CardNasEntry> entries;
    entries.reserve(changed.nases().size());
    for (const CardNasEntry &entry : changed.nases()) {
        const std::optional<CardNasEntry> before = base.entry(entry.deviceId);
        // Example: the base has A synced, and changed has A with the same data plus a new B; A
        // stays synced and B becomes pending.
        const bool unchanged = before && entry.hasSameData(*before);
        entries.append(entry.copyWith(unchanged ? before->pendingSync : true));
    }
    return AccountCard(changed.profile(), std::move(entries), changed.activeDeviceId());
}

AccountCard RestAccountCardStore::withCachedRegistryKeys(const AccountCard &cloud,
                                                         const std::optional<AccountCard> &cached)
{
    if (!cached || cached->nases().isEmpty())
        return cloud;
    QList<CardNasEntry> entries;
    entries.reserve(cloud.nases().size());
    for (const CardNasEntry &entry : cloud.nases()) {
        CardNasEntry restored = entry;
        // Only a missing key is restored; a key the cloud has always wins.
        if (!entry.registryKey) {
            if (const std::optional<CardNasEntry> local = cached->entry(entry.deviceId); local && local->registryKey)
                restored.registryKey = local->registryKey;
        }
        entries.append(std::move(restored));
    }
    for (const CardNasEntry &local : cached->nases()) {
        // A pending cached entry the cloud lacks was recorded while the cloud could not take it;
        // appending it lets the next write send it, while entries no longer pending are not
        // brought back.
        if (local.pendingSync && !cloud.entry(local.deviceId))
            entries.append(local);
    }
    return AccountCard(cloud.profile(), std::move(entries), cloud.activeDeviceId());
}

} // namespace kestrova
