#pragma once

#include "core/http/http_client.h"
#include "platform/async/shared_result.h"
#include "platform/state/provider.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kestrova {

class NasPurgeGenerations;
class TokenRefresher;

// Which picture: the NAS that serves it (its device id, or the client's base
// address when no id is known), its path there and the content's revision.
struct AuthImageKey {
    QString scope;
    QString path;
    QString revision; // empty: none

    // "<scope>|<path>", then "#r<revision>" when there is one.
    QString cacheKey() const;
};

// A picture that could not be had although the NAS answered: an empty body,
// or a fetch that outlived a sign-out or the forgetting of its NAS.
class AuthImageUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoded bytes of NAS pictures, one store for the whole process: at most
// 128 pictures, the least recently shown dropped first, and at most one fetch
// per picture however many controls ask for it. Failures are not kept, so the
// next request tries again. Entries are tied to their NAS's purge generation:
// after a sign-out or once the NAS is forgotten they are neither shown nor
// stored.
//
// Pictures come as raw bytes, whose refusals the signing interceptor leaves
// alone; a fetch refused for an expired token renews it through the active
// NAS's token refresher and asks once more.
class AuthImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 128;

    AuthImageCache(NasPurgeGenerations &purges, TokenRefresher &tokens);

    // The picture's bytes, now the most recently used; none when not held.
    std::optional<QByteArray> peek(const AuthImageKey &key);
    // The picture's bytes: at once when held, else from the fetch of the key
    // under way or a new one (GET of the path through `client`, with the
    // transfer policy of downloads).
    std::shared_ptr<SharedResult<QByteArray>> load(std::shared_ptr<HttpClient> client, const AuthImageKey &key);

    int size() const { return int(_entries.size()); }

private:
    struct Entry {
        QString key;
        QString scope;
        QByteArray bytes;
        qint64 generation;
    };
    struct Fetch {
        qint64 generation;
        std::shared_ptr<SharedResult<QByteArray>> result;
    };

    QCoro::Task<QByteArray> fetch(std::shared_ptr<HttpClient> client, AuthImageKey key, qint64 generation);
    QCoro::Task<HttpResponse> get(std::shared_ptr<HttpClient> client, QString path);
    void put(const AuthImageKey &key, const QByteArray &bytes, qint64 generation);
    bool isCurrent(const Entry &entry) const;
    void erase(std::list<Entry>::iterator entry);

    NasPurgeGenerations &_purges;
    TokenRefresher &_tokens;
    std::list<Entry> _entries; // least recently used first
    QHash<QString, std::list<Entry>::iterator> _index;
    QHash<QString, Fetch> _inFlight;
};

extern const Provider<AuthImageCache> authImageCacheProvider;

} // namespace kestrova
