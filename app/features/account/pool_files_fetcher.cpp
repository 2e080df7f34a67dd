/*
 * Lists the user's files in one NAS's pool. It finds the NAS on the account card, reuses or opens
 * a session to it, and GETs the pool-files endpoint. A NAS missing from the card, an unreachable
 * NAS or a non-object reply throws PoolFilesUnavailable. The provider wraps this as a
 * PoolFilesFetcher bound to the container.
 */
#include "features/account/pool_files_fetcher.h"

#include "core/account/account_card_store.h"
#include "core/connection/nas_data_plane.h"
#include "core/http/http_client.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

QCoro::Task<PoolFiles> fetchPoolFiles(Container &container, QString registryKey)
{
    const std::optional<AccountCard> card = co_await container.read(accountCardStoreProvider).read(true);
    std::optional<CardNasEntry> entry;
    // With no card, the loop sees an empty list and the NAS counts as not on the card.
    for (const CardNasEntry &nas : card ? card->nases() : QList<CardNasEntry>()) {
        if (nas.registryKey == registryKey) {
            entry = nas;
            break;
        }
    }
    if (!entry)
        throw PoolFilesUnavailable("NAS not on this account card");
    NasDataPlane &plane = container.read(nasDataPlaneProvider);
    std::shared_ptr<HttpClient> client = plane.sessionDio(entry->deviceId);
    // An existing session to the device is reused; only without one is a session opened.
    if (!client) {
        const NasPlaneResult opened = co_await plane.ensureSession(*entry);
        client = opened.client;
    }
    if (!client)
        throw PoolFilesUnavailable("NAS not reachable");
    const QString path = QStringLiteral("/api/v1/users/me/pool-files");
    const HttpResponse answer = co_await client->get(path);
    const Json *object = answer.json();
    // A non-object reply throws rather than parsing into an empty PoolFiles.
    if (!object || !object->is_object())
        throw PoolFilesUnavailable("unexpected pool-files reply");
    co_return PoolFiles::fromJson(*object);
}

} // namespace

const Provider<PoolFilesFetcher> poolFilesFetcherProvider{"poolFilesFetcher", [](Container &c) {
    // The fetcher holds the container by reference, so it must not outlive the container.
    return std::make_unique<PoolFilesFetcher>([&c](QString registryKey) { return fetchPoolFiles(c, registryKey); });
}};

} // namespace kestrova
