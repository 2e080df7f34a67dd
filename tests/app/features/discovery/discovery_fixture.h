#pragma once

#include "cloud/fake_cloud.h"
#include "core/account/account_card.h"
#include "core/account/account_card_cache.h"
#include "core/account/rest_account_card_store.h"
#include "core/api/cloud_api_client.h"
#include "core/connection/connection_manager.h"
#include "core/identity/firebase_tokens.h"
#include "core/storage/secure_storage_provider.h"
#include "features/auth/auth_controller.h"
#include "features/discovery/discovery_controller.h"
#include "nas/fake_nas.h"
#include "support/fake_firebase_auth.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

namespace kestrova::testing {

// A cloud user whose phone number is verified, as the login site requires.
class PhoneVerifiedFirebaseAuth final : public FakeFirebaseAuth {
public:
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override
    {
        std::optional<FirebaseAuthUser> user = co_await FakeFirebaseAuth::getCurrentUser();
        if (user)
            user->phoneNumber = QStringLiteral("+15550100");
        co_return user;
    }
};

inline const QString discoveredId = QStringLiteral("nas-new");
inline const std::string claimPin = "482913";

// A person signed in to the fake cloud, without a NAS yet, and the test NAS
// on loopback waiting for an owner. The account card lives in the fake cloud
// behind the real card store; time is real, as the connection manager's
// probes on loopback need. The container is the owner's and must go before
// the fixture.
class DiscoveryFixture {
public:
    DiscoveryFixture()
    {
        FakeNasIdentity identity = FakeNasIdentity::withId(discoveredId.toStdString(), "unclaimed");
        identity.name = "Den NAS";
        nas.discovery().setIdentity(identity);
        nas.setClaimCode(claimPin);
        nas.setRecognition(FakeNas::Recognition::byMembership);
        nas.setRegistryKey(QStringLiteral("reg-den"));
        nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
        idToken = cloud.issueIdToken("uid-ada");
        putCard({});
    }

    // The person's card in the cloud: their profile and these NASes.
    void putCard(const QList<CardNasEntry> &nases)
    {
        CardProfile profile;
        profile.displayName = QStringLiteral("Ada Lovelace");
        profile.email = QStringLiteral("ada@example.com");
        cloud.setCard(AccountCard(profile, nases, std::nullopt).toDocJson(), ++cardVersion);
    }

    // Puts this person and their card into `target`, before its first read.
    void install(Container &target)
    {
        _container = &target;
        storage.installIn(target);
        reportWifi(target);
        target.override(firebaseAuthServiceProvider, [this](Container &) {
            auto made = std::make_unique<PhoneVerifiedFirebaseAuth>();
            made->setIssuer([this](const QString &) { return std::optional<QString>(idToken); });
            made->signIn(QStringLiteral("uid-ada"));
            firebase = made.get();
            return std::unique_ptr<FirebaseAuthService>(std::move(made));
        });
        target.override(accountCardStoreProvider, [this](Container &c) -> std::unique_ptr<AccountCardStore> {
            CloudApiClient::Options options;
            options.baseUrl = cloud.baseUrl();
            options.tokenSource = [this] { return firebase->getIdToken(); };
            options.timeLimits = false;
            cloudClient = std::make_unique<CloudApiClient>(c.read(clockProvider), options);
            return std::make_unique<RestAccountCardStore>(*firebase, *cloudClient,
                                                          AccountCardCache(c.read(secureStorageProvider)));
        });
    }
    Container &container() { return *_container; }

    DiscoveryController &discovery() { return container().read(discoveryControllerProvider); }
    AuthController &auth() { return container().read(authControllerProvider); }
    ConnectionManager &manager() { return container().read(connectionManagerProvider); }

    // The sign-in state machine has settled on a cloud user without a NAS.
    void awaitCloudOnly()
    {
        ASSERT_TRUE(waitUntil([&] { return auth().state().status == AuthStatus::firebaseOnly; }));
    }
    NasDevice lanDevice(bool claimed) const
    {
        NasDevice device;
        device.id = discoveredId;
        device.name = QStringLiteral("Den NAS");
        device.ip = QStringLiteral("127.0.0.1");
        device.port = nas.port();
        device.claimed = claimed;
        device.online = true;
        return device;
    }
    std::optional<AccountCard> cloudCard() const
    {
        const auto stored = cloud.card();
        if (!stored)
            return std::nullopt;
        return AccountCard::fromDocJson(stored->first);
    }
    FakeNas nas;
    FakeCloud cloud;
    TestSecureStorage storage;
    QString idToken;
    qint64 cardVersion = 0;
    PhoneVerifiedFirebaseAuth *firebase = nullptr;
    std::unique_ptr<CloudApiClient> cloudClient;

private:
    Container *_container = nullptr;
};

} // namespace kestrova::testing
