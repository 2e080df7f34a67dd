#pragma once

#include "cloud/fake_cloud.h"
#include "core/account/account_card_cache.h"
#include "core/account/rest_account_card_store.h"
#include "core/api/cloud_api_client.h"
#include "support/fake_firebase_auth.h"
#include "support/memory_secure_storage.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

namespace kestrova::testing {

inline const Timestamp cardTime = Timestamp::fromSecondsSinceEpoch(1'740'824'100); // 2025-03-01T10:15:00Z

// A fully known NAS entry: admin, registry key, all remote blocks.
inline CardNasEntry fullEntry(const QString &id)
{
    CardNasEntry made;
    made.deviceId = id;
    made.name = QStringLiteral("NAS ") + id;
    made.role = QStringLiteral("admin");
    made.lan = EndpointDetails{.ips = {QStringLiteral("192.168.1.20")}, .port = 7070, .healthy = true};
    made.cloudflare = CloudflareDetails{.enabled = true, .url = QStringLiteral("https://t.example"), .healthy = true};
    made.lastSeen = cardTime;
    made.registryKey = QStringLiteral("reg-") + id;
    made.customDomain = CustomDomainDetails{.domain = QStringLiteral("nas.example"), .enabled = true};
    made.p2p = P2PDetails{.enabled = true, .publicKey = QStringLiteral("pk"), .certFingerprint = QStringLiteral("fp"),
                          .signalKey = QStringLiteral("sk")};
    return made;
}

// What discovery knows of a NAS: its id, name and LAN block, nothing remote.
inline CardNasEntry lanOnlyEntry(const QString &id, const QString &role = QStringLiteral("member"))
{
    CardNasEntry made;
    made.deviceId = id;
    made.name = QStringLiteral("LAN ") + id;
    made.role = role;
    made.lan = EndpointDetails{.ips = {QStringLiteral("10.0.0.7")}, .port = 7071, .healthy = true};
    made.lastSeen = cardTime + std::chrono::hours(1);
    return made;
}

// The real store over the fake cloud, a fake cloud identity ("uid-1" signed
// in, tokens issued by the fake) and an in-memory secure storage.
class CardStoreFixture : public ::testing::Test {
protected:
    CardStoreFixture()
        : auth(QStringLiteral("uid-1"),
               [this](const QString &uid) { return std::optional<QString>(cloud.issueIdToken(uid.toStdString())); }),
          client(clock, clientOptions()), store(auth, client, AccountCardCache(storage))
    {
    }
    // Finished exchanges are deleted later and hold timers of the clock.
    ~CardStoreFixture() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CloudApiClient::Options clientOptions()
    {
        CloudApiClient::Options options;
        options.baseUrl = cloud.baseUrl();
        options.tokenSource = [this] { return auth.getIdToken(); };
        options.timeLimits = false;
        return options;
    }

    void setCloudCard(const AccountCard &card, qint64 version) { cloud.setCard(card.toDocJson(), version); }
    Json cloudDoc() const
    {
        const auto card = cloud.card();
        return card ? card->first : Json();
    }
    std::optional<qint64> cloudVersion() const
    {
        const auto card = cloud.card();
        return card ? std::optional<qint64>(card->second) : std::nullopt;
    }

    void cacheCard(const AccountCard &card, std::optional<QString> owner = std::nullopt)
    {
        storage.values().insert(QString::fromLatin1(AccountCardCache::cardKey), json::compact(card.toCacheJson()));
        if (owner)
            storage.values().insert(QString::fromLatin1(AccountCardCache::ownerKey), *owner);
    }
    std::optional<AccountCard> cachedCard()
    {
        const auto text = storage.values().value(QString::fromLatin1(AccountCardCache::cardKey));
        if (text.isEmpty())
            return std::nullopt;
        return AccountCard::fromDocJson(*json::parseObject(text));
    }
    std::optional<QString> cachedOwner()
    {
        const QString key = QString::fromLatin1(AccountCardCache::ownerKey);
        if (!storage.values().contains(key))
            return std::nullopt;
        return storage.values().value(key);
    }

    // The account-card requests the fake saw, as "GET" / "PUT" with their
    // conditions, e.g. "PUT If-Match:\"3\"". (The fake records no body for
    // a request it answers from its script.)
    QStringList cardRequests() const
    {
        QStringList out;
        for (const auto &seen : cloud.seen()) {
            if (seen.path != "/v1/account-card")
                continue;
            QString line = QString::fromStdString(seen.method);
            if (const auto match = seen.header("If-Match"))
                line += QStringLiteral(" If-Match:") + QString::fromStdString(*match);
            if (const auto none = seen.header("If-None-Match"))
                line += QStringLiteral(" If-None-Match:") + QString::fromStdString(*none);
            out.append(line);
        }
        return out;
    }
    VirtualClock clock;
    FakeCloud cloud;
    FakeFirebaseAuth auth;
    MemorySecureStorage storage;
    CloudApiClient client;
    RestAccountCardStore store;
};

} // namespace kestrova::testing
