// Turning phone recovery on and off against the fake NAS and the fake cloud
// account API.
#include "cloud/fake_cloud.h"
#include "core/api/cloud_api_client.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/api/nas_token_store.h"
#include "core/e2ee/e2ee_recovery_disable_exception.h"
#include "core/e2ee/e2ee_recovery_enable_exception.h"
#include "core/e2ee/e2ee_recovery_service.h"
#include "core/e2ee/key_derivation.h"
#include "core/e2ee/recovery_escrow.h"
#include "nas/nas_fixture.h"
#include "support/fake_firebase_auth.h"

namespace kestrova {
namespace {

using testing::FakeCloud;
using testing::FakeFirebaseAuth;
using testing::FakeReply;
using testing::runTask;

// The cloud path ends in the NAS id and the NAS path is fixed; `cloudCalls` and `nasCalls` compare
// against these.
constexpr char nasId[] = "nas-1";
constexpr char cloudPath[] = "/v1/e2ee-recovery/nas-1";
constexpr char nasPath[] = "/api/v1/e2ee/recovery";

// Both stored halves keep their binary fields as base64 strings. This reads one by key, throwing
// if it is missing, and returns the raw bytes.
QByteArray base64Field(const Json &object, const char *key)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(object.at(key).get<std::string>()));
}

class E2eeRecoveryServiceTest : public testing::NasFixture {
protected:
    // Replaces the auth service with a fake signed in as "uid-1" whose ID tokens the fake cloud
    // issues. It points the cloud client at the fake cloud, makes "nas-1" the active NAS, and
    // signs in to the NAS.
    E2eeRecoveryServiceTest()
    {
        container.override(firebaseAuthServiceProvider, [this](Container &) {
            auto made = std::make_unique<FakeFirebaseAuth>(
                "uid-1", [this](const QString &uid) { return cloud.issueIdToken(uid.toStdString()); });
            // The container owns the fake; `identity` is only a borrowed pointer that tests use to
            // sign out and back in.
            identity = made.get();
            return std::unique_ptr<FirebaseAuthService>(std::move(made));
        });
        container.override(cloudApiClientProvider, [this](Container &c) {
            CloudApiClient::Options options;
            options.baseUrl = cloud.baseUrl();
            // The token is fetched through the container on every request, so a later `signOut`
            // affects the very next cloud call.
            options.tokenSource = [&c] { return c.read(firebaseAuthServiceProvider).getIdToken(); };
            return std::make_unique<CloudApiClient>(c.read(clockProvider), std::move(options));
        });
        runTask(container.read(nasTokenStoreProvider).setActive(QString::fromLatin1(nasId)));
        signIn();
        // Reading the provider forces the factory to run, so `identity` is set before any test
        // dereferences it.
        container.read(firebaseAuthServiceProvider);
    }
    // Flushes objects queued with `deleteLater` while the fixture and its fakes still exist.
    ~E2eeRecoveryServiceTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    E2eeRecoveryService &service() { return container.read(e2eeRecoveryServiceProvider); }

    // The master key the two stored halves open.
    SecretBytes recoveredKey()
    {
        const auto nasHalf = nas.recoveryHalf();
        const auto cloudHalf = cloud.recoveryHalf(nasId);
        if (!nasHalf || !cloudHalf)
            throw std::runtime_error("a half is missing");
        EXPECT_EQ(cloudHalf->at("escrow_id"), nasHalf->at("escrow_id"));
        return unwrapEscrow(base64Field(*cloudHalf, "rk_cloud"), base64Field(*nasHalf, "rk_nas"),
                            base64Field(*nasHalf, "escrow_id"), base64Field(*nasHalf, "wrapped_master_key"));
    }
    // Lists every cloud request as "METHOD path". `nasCalls` lists only the methods sent to the
    // NAS recovery path.
    std::vector<std::string> cloudCalls() const
    {
        std::vector<std::string> calls;
        for (const auto &request : cloud.seen())
            calls.push_back(request.method + " " + request.path);
        return calls;
    }
    std::vector<std::string> nasCalls() const
    {
        std::vector<std::string> calls;
        for (const auto &request : nas.seen(nasPath))
            calls.push_back(request.method);
        return calls;
    }
    FakeCloud cloud;
    FakeFirebaseAuth *identity = nullptr;
};

TEST_F(E2eeRecoveryServiceTest, EnablingWritesTwoHalvesThatOpenTheMasterKey)
{
    const SecretBytes masterKey = generateRandomKey();
    runTask(service().enablePhoneRecovery(masterKey));
    EXPECT_EQ(recoveredKey(), masterKey);
    // Enabling first deletes any earlier half on each side, then writes the new one.
    EXPECT_EQ(nasCalls(), (std::vector<std::string>{"DELETE", "PUT"}));
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"DELETE /v1/e2ee-recovery/nas-1", "PUT /v1/e2ee-recovery/nas-1"}));
    const Json cloudHalf = *cloud.recoveryHalf(nasId);
    EXPECT_TRUE(cloudHalf.at("created_at").is_number_integer());
    // Each side holds only its own key share: the cloud lacks `rk_nas` and the NAS lacks
    // `rk_cloud`.
    EXPECT_FALSE(cloudHalf.contains("rk_nas"));
    EXPECT_FALSE(nas.recoveryHalf()->contains("rk_cloud"));
}

TEST_F(E2eeRecoveryServiceTest, EnablingAgainReplacesTheEscrow)
{
    runTask(service().enablePhoneRecovery(generateRandomKey()));
    const Json firstId = nas.recoveryHalf()->at("escrow_id");
    const SecretBytes secondKey = generateRandomKey();
    runTask(service().enablePhoneRecovery(secondKey));
    // A second enable makes a fresh escrow, and the new halves open the new key.
    EXPECT_NE(nas.recoveryHalf()->at("escrow_id"), firstId);
    EXPECT_EQ(recoveredKey(), secondKey);
    EXPECT_EQ(nasCalls(), (std::vector<std::string>{"DELETE", "PUT", "DELETE", "PUT"}));
}

TEST_F(E2eeRecoveryServiceTest, EnablingWithoutACloudUserOrActiveNasTouchesNothing)
{
    // Signed out and then with no active NAS, enabling throws before a single request reaches
    // either side.
    identity->signOut();
    EXPECT_THROW(runTask(service().enablePhoneRecovery(generateRandomKey())), E2eeRecoveryEnableException);
    identity->signIn("uid-1");
    runTask(container.read(nasTokenStoreProvider).clearActive());
    EXPECT_THROW(runTask(service().enablePhoneRecovery(generateRandomKey())), E2eeRecoveryEnableException);
    EXPECT_TRUE(nasCalls().empty());
    EXPECT_TRUE(cloud.seen().empty());
}

TEST_F(E2eeRecoveryServiceTest, FailuresWhileEnablingLeaveNoCloudHalfUnlessOnlyTheNasWriteFailed)
{
    // `arrange` makes exactly one request fail, and `cloudHalfStays` says whether a cloud half
    // should survive the failed enable.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool cloudHalfStays;
    };
    for (const Case &failure : {
             Case{"NAS refuses the delete",
                  [&] { nas.answerNext("DELETE", nasPath, FakeReply{500, R"({"error_code":"RUNTIME_DB"})"}); }, false},
             Case{"cloud answers 404 to the delete",
                  [&] { cloud.answerNext("DELETE", cloudPath, 404, Json{{"error_code", "NOT_FOUND"}}); }, false},
             Case{"cloud wants a fresh phone sign-in for the write",
                  [&] { cloud.answerNext("PUT", cloudPath, 403, Json{{"error_code", "PHONE_REAUTH_REQUIRED"}}); },
                  false},
             Case{"NAS refuses the final write",
                  [&] { nas.answerNext("PUT", nasPath, FakeReply{403, R"({"error_code":"PERMISSION_DENIED"})"}); },
                  true},
         }) {
        SCOPED_TRACE(failure.name);
        // `answerNext` scripts just the next matching request, so later requests behave normally.
        failure.arrange();
        EXPECT_THROW(runTask(service().enablePhoneRecovery(generateRandomKey())), E2eeRecoveryEnableException);
        EXPECT_EQ(cloud.recoveryHalf(nasId).has_value(), failure.cloudHalfStays);
        EXPECT_FALSE(nas.recoveryHalf());
        // Clears any leftover cloud half so each case starts from the same empty state.
        runTask(service().deleteCloudHalf());
    }
}

TEST_F(E2eeRecoveryServiceTest, APhoneReauthRefusalOfEveryCloudCallFailsEnabling)
{
    // With every cloud call refused, enabling stops after the first cloud delete, issues a second
    // delete as clean-up, and never reaches a PUT.
    cloud.setPhoneReauthRequired(true);
    EXPECT_THROW(runTask(service().enablePhoneRecovery(generateRandomKey())), E2eeRecoveryEnableException);
    EXPECT_FALSE(nas.recoveryHalf());
    EXPECT_EQ(cloudCalls(), (std::vector<std::string>{"DELETE /v1/e2ee-recovery/nas-1", "DELETE /v1/e2ee-recovery/nas-1"}))
        << "the failed delete, then the clean-up";
}

TEST_F(E2eeRecoveryServiceTest, DisablingDeletesTheNasHalfFirstAndTheCloudHalfAtBestEffort)
{
    // Disabling removes both halves.
    runTask(service().enablePhoneRecovery(generateRandomKey()));
    runTask(service().disablePhoneRecovery());
    EXPECT_FALSE(nas.recoveryHalf());
    EXPECT_FALSE(cloud.recoveryHalf(nasId));

    runTask(service().enablePhoneRecovery(generateRandomKey()));
    // Once the NAS half is gone, a refused cloud delete does not fail the disable.
    cloud.setPhoneReauthRequired(true);
    runTask(service().disablePhoneRecovery());
    EXPECT_FALSE(nas.recoveryHalf());
    EXPECT_TRUE(cloud.recoveryHalf(nasId)) << "a cloud refusal is ignored";
}

TEST_F(E2eeRecoveryServiceTest, DisablingWithAnUnreachableNasFailsAndKeepsBothHalves)
{
    runTask(service().enablePhoneRecovery(generateRandomKey()));
    // With the NAS unreachable, disabling throws and no cloud delete removes the cloud half: the
    // NAS half is always deleted first.
    route->goOffline();
    EXPECT_THROW(runTask(service().disablePhoneRecovery()), E2eeRecoveryDisableException);
    EXPECT_TRUE(nas.recoveryHalf());
    EXPECT_TRUE(cloud.recoveryHalf(nasId));
}

TEST_F(E2eeRecoveryServiceTest, DeletingTheCloudHalfFailsOnRefusalsAndWithoutADevice)
{
    runTask(service().enablePhoneRecovery(generateRandomKey()));
    // A 404 on the delete is reported as a failure, not taken to mean the half is already gone.
    cloud.answerNext("DELETE", cloudPath, 404, Json{{"error_code", "NOT_FOUND"}});
    EXPECT_THROW(runTask(service().deleteCloudHalf()), E2eeRecoveryDisableException);
    cloud.setPhoneReauthRequired(true);
    EXPECT_THROW(runTask(service().deleteCloudHalf()), E2eeRecoveryDisableException);
    EXPECT_TRUE(cloud.recoveryHalf(nasId));
    cloud.setPhoneReauthRequired(false);
    runTask(service().deleteCloudHalf());
    EXPECT_FALSE(cloud.recoveryHalf(nasId));
    EXPECT_TRUE(nas.recoveryHalf()) << "only the cloud half goes";

    // Signed out, even a lone cloud-half delete fails.
    identity->signOut();
    EXPECT_THROW(runTask(service().deleteCloudHalf()), E2eeRecoveryDisableException);
}

} // namespace
} // namespace kestrova
