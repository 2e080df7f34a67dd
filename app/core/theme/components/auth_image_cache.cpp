/*
 * Holds NAS picture bytes in a least-recently-used list with a hash index by cache key, and shares
 * one fetch per key through _inFlight. load() tries peek() first, then joins a running fetch of
 * the same purge generation, else starts fetch(). fetch() downloads through get(), which retries
 * once after refreshing an expired token, and stores the result with put(). Purge generations are
 * checked when reading, joining and storing, so bytes from before a purge are dropped, never
 * shown.
 */
#include "core/theme/components/auth_image_cache.h"

#include "core/api/api_exception.h"
#include "core/api/token_refresher.h"
#include "core/api/transfer_policy.h"
#include "core/connection/nas_purge_generations.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {
namespace {

QCoro::Task<HttpResponse> download(HttpClient &client, const QString &path)
{
    return client.get(path, TransferPolicy::downloads.options({}, ResponseType::bytes));
}

// The NAS's refusal of an expired access token; its body comes as bytes here.
bool isExpiredTokenRefusal(const HttpError &error)
{
    // Only a 401 whose body decodes to AUTH_TOKEN_EXPIRED counts. get() rethrows any other refusal
    // unchanged.
    return error.response() && error.response()->statusCode == 401
           && ApiException::fromDioError(error).code() == QLatin1String("AUTH_TOKEN_EXPIRED");
}

} // namespace

const Provider<AuthImageCache> authImageCacheProvider{"authImageCache", [](Container &c) {
    return std::make_unique<AuthImageCache>(c.read(nasPurgeGenerationsProvider), c.read(tokenRefresherProvider));
}};

QString AuthImageKey::cacheKey() const
{
    // Scope "n", path "/a.jpg" and revision "7" give "n|/a.jpg#r7". With no revision the suffix is
    // left off, so that key differs from any key with a revision.
    QString text = scope + QLatin1Char('|') + path;
    if (!revision.isEmpty())
        text += QStringLiteral("#r") + revision;
    return text;
}

AuthImageCache::AuthImageCache(NasPurgeGenerations &purges, TokenRefresher &tokens)
    : _purges(purges), _tokens(tokens)
{
}

std::optional<QByteArray> AuthImageCache::peek(const AuthImageKey &key)
{
    const auto found = _index.constFind(key.cacheKey());
    if (found == _index.constEnd())
        return std::nullopt;
    const auto entry = *found;
    // A stale entry is removed at lookup rather than waiting for the next put().
    if (!isCurrent(*entry)) {
        erase(entry);
        return std::nullopt;
    }
    // Splicing to the end marks the entry most recently used without copying it and without
    // invalidating the iterator held in _index.
    _entries.splice(_entries.end(), _entries, entry);
    return entry->bytes;
}

std::shared_ptr<SharedResult<QByteArray>> AuthImageCache::load(std::shared_ptr<HttpClient> client,
                                                               const AuthImageKey &key)
{
    if (std::optional<QByteArray> held = peek(key)) {
        // Returning an already resolved result lets callers treat held and fetched pictures alike.
        auto done = std::make_shared<SharedResult<QByteArray>>();
        done->resolve(std::move(*held));
        return done;
    }
    const QString cacheKey = key.cacheKey();
    const qint64 generation = _purges.of(key.scope);
    const auto running = _inFlight.constFind(cacheKey);
    // A fetch from an older generation is not joined. Inserting the new one replaces its _inFlight
    // slot.
    if (running != _inFlight.constEnd() && running->generation == generation)
        return running->result;
    auto result = share(fetch(std::move(client), key, generation));
    // A fetch refused before it reached the network has ended already.
    if (!result->isDone())
        _inFlight.insert(cacheKey, {generation, result});
    return result;
}

QCoro::Task<QByteArray> AuthImageCache::fetch(std::shared_ptr<HttpClient> client, AuthImageKey key, qint64 generation)
{
    // The QPointer detects the cache being destroyed while the coroutine is suspended; after the
    // co_await, members are reached only through self.
    QPointer self(this);
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        const HttpResponse response = co_await get(std::move(client), key.path);
        if (const QByteArray *body = response.bytes())
            bytes = *body;
        if (bytes.isEmpty())
            throw AuthImageUnavailable("the NAS answered without a picture");
    } catch (...) {
        // The failure is kept, not rethrown at once, so that the _inFlight slot is cleared on
        // success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        throw AuthImageUnavailable("the picture store is gone");
    const auto running = self->_inFlight.constFind(key.cacheKey());
    // Only this generation's slot is removed, so a newer fetch that replaced it under the same key
    // stays joinable.
    if (running != self->_inFlight.constEnd() && running->generation == generation)
        self->_inFlight.erase(running);
    if (failure)
        std::rethrow_exception(failure);
    // If the NAS was purged during the download, the bytes are not stored and every waiter gets
    // AuthImageUnavailable.
    if (self->_purges.of(key.scope) != generation)
        throw AuthImageUnavailable("the picture's NAS was purged while it was fetched");
    self->put(key, bytes, generation);
    co_return bytes;
}

QCoro::Task<HttpResponse> AuthImageCache::get(std::shared_ptr<HttpClient> client, QString path)
{
    QPointer self(this);
    std::optional<HttpError> refusal;
    try {
        co_return co_await download(*client, path);
    } catch (const HttpError &error) {
        if (!isExpiredTokenRefusal(error))
            throw;
        refusal = error;
    }
    // With the cache gone, its token refresher cannot be used, so the original refusal is
    // rethrown.
    if (!self)
        throw *refusal;
    const bool renewed = co_await self->_tokens.refresh();
    if (!renewed)
        throw *refusal;
    // This is the single retry; a second refusal propagates as is.
    co_return co_await download(*client, path);
}

void AuthImageCache::put(const AuthImageKey &key, const QByteArray &bytes, qint64 generation)
{
    const QString cacheKey = key.cacheKey();
    // Removes the old entry for this key and every stale entry, so _index keeps one iterator per
    // key. next is taken first because erase invalidates entry.
    for (auto entry = _entries.begin(); entry != _entries.end();) {
        const auto next = std::next(entry);
        if (entry->key == cacheKey || !isCurrent(*entry))
            erase(entry);
        entry = next;
    }
    _index.insert(cacheKey, _entries.insert(_entries.end(), Entry{cacheKey, key.scope, bytes, generation}));
    // Evicts from the front, the least recently used end, down to 128 entries; storing a 129th
    // drops the oldest.
    while (_entries.size() > std::size_t(capacity))
        erase(_entries.begin());
}

bool AuthImageCache::isCurrent(const Entry &entry) const
{
    return entry.generation == _purges.of(entry.scope);
}

void AuthImageCache::erase(std::list<Entry>::iterator entry)
{
    // The index is updated first, while entry->key is still valid.
    _index.remove(entry->key);
    _entries.erase(entry);
}

} // namespace kestrova
