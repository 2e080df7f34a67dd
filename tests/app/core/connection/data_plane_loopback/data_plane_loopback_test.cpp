// The data plane reaches the account's other NASes over every kind of route,
// against real peers on loopback: plain HTTP on a LAN address, HTTPS with a
// test CA's certificate for the custom domain and the tunnel, and a direct
// session through the built P2P library to the fake NAS peer.

#include "cloud/fake_cloud.h"
#include "core/account/rest_account_card_store.h"
#include "core/api/cloud_api_client.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_providers.h"
#include "core/connection/nas_data_plane.h"
#include "core/connection/nas_purge_generations.h"
#include "core/device/connectivity_changes.h"
#include "core/identity/firebase_auth_service.h"
#include "core/p2p/ffi_p2p_client.h"
#include "core/storage/secure_storage_provider.h"
#include "nas/fake_nas.h"
#include "nas/test_certificate_authority.h"
#include "nas/trusted_test_ca.h"
#include "p2p/fake_nas_peer_process.h"
#include "platform/state/container.h"
#include "support/beside_test_program.h"
#include "support/fake_firebase_auth.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The direct path to the fake NAS peer, and what the account card says of it.
struct DirectPath {
    // Starts the fake NAS peer program found beside the test program and copies its public key,
    // certificate pin and signal key into the details an account card would carry, with the direct
    // route enabled.
    DirectPath() : peer(besideTestProgram(KSV_FAKE_NAS_PEER_PROGRAM))
    {
        details.enabled = true;
        details.publicKey = QString::fromStdString(peer.publicKey);
        details.certFingerprint = QString::fromStdString(peer.certificatePin);
        details.signalKey = QString::fromStdString(peer.signalKey);
    }

    ksv::testing::FakeNasPeerProcess peer;
    P2PDetails details;
};

class DataPlaneLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Storage is installed before anything reads secure storage, because the card store's
        // cache is built from it.
        storage.installIn(container);
        reportWifi(container);
        container.override(clientLinkCheckProvider,
                           [](Container &) { return std::make_unique<ClientLinkCheck>([] { return ClientLink::wifi; }); });
        // The fake auth signs in as user-1 and gets each ID token from the fake cloud, so the
        // cloud accepts calls made with those tokens.
        container.override(firebaseAuthServiceProvider, [this](Container &) {
            return std::make_unique<FakeFirebaseAuth>(QStringLiteral("user-1"), [this](const QString &uid) {
                return std::optional(cloud.issueIdToken(uid.toStdString()));
            });
        });
        // Read here so that auth exists before the cloud client and the card store capture a
        // reference to it.
        FirebaseAuthService &auth = container.read(firebaseAuthServiceProvider);
        // The token getter asks auth on every call, so each cloud request carries a token from the
        // fake cloud.
        cloudClient = std::make_unique<CloudApiClient>(
            container.read(clockProvider),
            CloudApiClient::Options{cloud.baseUrl(), [&auth] { return auth.getIdToken(); }, {}, true});
        // The card store talks REST to the fake cloud, so any card change the plane makes shows up
        // in cloud.card().
        container.override(accountCardStoreProvider, [this, &auth](Container &c) {
            return std::make_unique<RestAccountCardStore>(auth, *cloudClient, AccountCardCache(c.read(secureStorageProvider)));
        });
    }

    void TearDown() override
    {
        // The container is disposed first because the card store it owns refers to *cloudClient.
        container.dispose();
        cloudClient.reset();
    }

    // The P2P client over the built library, found where the application
    // looks for it: beside the program.
    void useP2pLibrary(const QString &signalOrigin, bool present = true)
    {
        // When present is false nothing is copied, so the client finds no library in programDir.
        if (present) {
            // The copy is given the file name the client loads from the directory it is handed.
            ASSERT_TRUE(QFile::copy(QString::fromStdString(besideTestProgram(KSV_LIBRARY_PATH)), programDir.filePath(QStringLiteral("libkestrovap2p.so"))));
        }
        // Overriding with a ready value makes every reader of the provider share this one client.
        container.overrideWithValue(p2pClientProvider, P2PClientHandle(std::make_shared<FfiP2PClient>(programDir.path(), signalOrigin)));
    }

    NasDataPlane &plane() { return container.read(nasDataPlaneProvider); }
    // Each call goes to the container's single plane, so sessions carry over from one ensure to
    // the next within a test.
    NasPlaneResult ensure(const CardNasEntry &entry) { return runTask(plane().ensureSession(entry)); }

    static CardNasEntry entryFor(const QString &deviceId)
    {
        CardNasEntry entry;
        entry.deviceId = deviceId;
        entry.name = deviceId;
        entry.role = QStringLiteral("member");
        return entry;
    }
    static CardNasEntry lanEntry(const QString &deviceId, const FakeNas &nas)
    {
        CardNasEntry entry = entryFor(deviceId);
        const QString authority = nas.authority();
        entry.lan.ips = {authority.section(QLatin1Char(':'), 0, 0)};
        entry.lan.port = nas.port();
        return entry;
    }
    static CardNasEntry tunnelEntry(const QString &deviceId, const FakeNas &nas)
    {
        CardNasEntry entry = entryFor(deviceId);
        entry.cloudflare.enabled = true;
        // The NAS's own base URL serves as the tunnel URL, so the tunnel route leads to this
        // loopback NAS.
        entry.cloudflare.url = nas.baseUrl();
        return entry;
    }
    FakeNas &startNas(const std::string &deviceId, NasListen listen,
                                             std::optional<NasTls> tls = std::nullopt)
    {
        // Each NAS is owned through a unique_ptr, so the returned reference stays valid as nases
        // grows.
        FakeNas &nas = *nases.emplace_back(std::make_unique<FakeNas>(listen, tls));
        // The NAS reports deviceId as its identity, matching the card entry the test builds for
        // it.
        nas.discovery().setIdentity(FakeNasIdentity::withId(deviceId));
        return nas;
    }
    void storeTokens(const QString &deviceId, FakeNas &nas)
    {
        // The tokens are issued by the NAS itself, so its signed calls are accepted without a
        // sign-in.
        const FakeNas::TokenPair pair = nas.issueTokens();
        storage.backend->values()[QLatin1String(NasTokenStore::accessPrefix) + deviceId] = pair.access;
        storage.backend->values()[QLatin1String(NasTokenStore::refreshPrefix) + deviceId] = pair.refresh;
    }
    // A signed call through the session's client answers.
    static bool signedCallAnswers(const NasPlaneResult &result, const QString &path = QStringLiteral("/api/v1/me"))
    {
        // A failed ensure leaves no client, which counts as no answer.
        if (!result.client)
            return false;
        // Only status 200 counts; by default the call goes to /api/v1/me.
        return runTask(result.client->get(path)).statusCode == 200;
    }

    TestCertificateAuthority ca{{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")}};

    TrustedTestCa trust{ca}; // the test's clients trust this CA and nothing else
    // Declared before the container: the NASes stop after its clients are gone,
    // so no idle connection holds a NAS's stop.
    std::vector<std::unique_ptr<FakeNas>> nases;
    TestSecureStorage storage;
    // Serves as the program directory in which the P2P client looks for its library.
    QTemporaryDir programDir;
    FakeCloud cloud;
    std::unique_ptr<CloudApiClient> cloudClient;
    Container container;

};

TEST_F(DataPlaneLoopbackTest, ReachesNasesOverEveryKindOfRoute)
{
    // The peer starts first so its signalling origin is known when the P2P client is built.
    DirectPath direct;
    useP2pLibrary(QString::fromStdString(direct.peer.service.origin()));

    // LAN, first contact: signed in with the cloud identity, identity completed.
    FakeNas &lanNas = startNas("nas-lan", NasListen::onSystemPort("127.0.0.2"));
    lanNas.setConnectionProfile(Json{{"device_id", "nas-lan"},
                                      {"device_name", "Den NAS"},
                                      {"cloudflare", {{"enabled", true}, {"url", "https://den.tunnel.example"}}}});
    const NasPlaneResult lan = ensure(lanEntry(QStringLiteral("nas-lan"), lanNas));
    EXPECT_TRUE(lan.ok);
    EXPECT_EQ(lan.transport, ConnTransport::lan);
    EXPECT_TRUE(signedCallAnswers(lan));
    EXPECT_EQ(lanNas.recognitions(), 1);
    // Its identity is completed on the account card in the cloud.
    const std::optional<std::pair<Json, qint64>> stored = cloud.card();
    ASSERT_TRUE(stored);
    const std::optional<CardNasEntry> recorded = AccountCard::fromDocJson(stored->first).entry(QStringLiteral("nas-lan"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->cloudflare.url, QStringLiteral("https://den.tunnel.example"));
    EXPECT_EQ(recorded->role, QStringLiteral("member"));
    EXPECT_FALSE(stored->first.contains("device_id")); // not made the active NAS

    // Custom domain over HTTPS.
    FakeNas &domainNas = startNas("nas-domain", NasListen::onSystemPort("127.0.0.3"), ca.tls());
    // Stored tokens skip the sign-in, so this step exercises only the route and TLS.
    storeTokens(QStringLiteral("nas-domain"), domainNas);
    CardNasEntry domainEntry = entryFor(QStringLiteral("nas-domain"));
    // The domain is the NAS's host and port; the entry must be both enabled and healthy for the
    // custom-domain route to be tried.
    domainEntry.customDomain.domain = domainNas.authority();
    domainEntry.customDomain.enabled = true;
    domainEntry.customDomain.healthy = true;
    const NasPlaneResult domain = ensure(domainEntry);
    EXPECT_EQ(domain.transport, ConnTransport::customDomain);
    EXPECT_TRUE(signedCallAnswers(domain));

    // Tunnel over HTTPS.
    FakeNas &tunnelNas = startNas("nas-tunnel", NasListen::onSystemPort("127.0.0.4"), ca.tls());
    storeTokens(QStringLiteral("nas-tunnel"), tunnelNas);
    const NasPlaneResult tunnel = ensure(tunnelEntry(QStringLiteral("nas-tunnel"), tunnelNas));
    EXPECT_EQ(tunnel.transport, ConnTransport::cloudflare);
    EXPECT_TRUE(signedCallAnswers(tunnel));

    // Direct session through the library: the NAS peer sees the signed request.
    storage.backend->values()[QLatin1String(NasTokenStore::accessPrefix) + QStringLiteral("nas-direct")] =
        QStringLiteral("direct-access");
    storage.backend->values()[QLatin1String(NasTokenStore::refreshPrefix) + QStringLiteral("nas-direct")] =
        QStringLiteral("direct-refresh");
    CardNasEntry directEntry = entryFor(QStringLiteral("nas-direct"));
    // The only route on this entry is the direct one to the running peer.
    directEntry.p2p = direct.details;
    const NasPlaneResult session = ensure(directEntry);
    EXPECT_TRUE(session.ok);
    ASSERT_EQ(session.transport, ConnTransport::p2pDirect);
    ASSERT_TRUE(session.client);
    const HttpResponse echo = runTask(session.client->get(QStringLiteral("/api/v1/echo")));
    ASSERT_EQ(echo.statusCode, 200);
    ASSERT_TRUE(echo.json());
    // The echoed headers, compacted to a single string, must contain the access token stored above
    // as a Bearer value.
    EXPECT_NE(json::compactUtf8((*echo.json())["headers"]).find("Bearer direct-access"), std::string::npos);

    // Each NAS keeps its own session.
    EXPECT_EQ(plane().sessionDio(QStringLiteral("nas-lan")), lan.client);
    EXPECT_EQ(plane().sessionDio(QStringLiteral("nas-direct")), session.client);
}

TEST_F(DataPlaneLoopbackTest, PurgesAndNetworkChangesDropTheRightSessions)
{
    // No library is copied and the signal origin points at port 9, so only the LAN routes can open
    // here.
    useP2pLibrary(QStringLiteral("http://127.0.0.1:9"), false);
    FakeNas &first = startNas("nas-one", NasListen::onSystemPort("127.0.0.2"));
    FakeNas &second = startNas("nas-two", NasListen::onSystemPort("127.0.0.5"));
    storeTokens(QStringLiteral("nas-one"), first);
    storeTokens(QStringLiteral("nas-two"), second);
    const CardNasEntry one = lanEntry(QStringLiteral("nas-one"), first);
    const CardNasEntry two = lanEntry(QStringLiteral("nas-two"), second);
    // The cloud card lists both NASes, at version 1, so the plane has both entries to reopen after
    // the network change.
    cloud.setCard(AccountCard(std::nullopt, {one, two}, std::nullopt).toDocJson(), 1);
    const NasPlaneResult before = ensure(one);
    ASSERT_TRUE(signedCallAnswers(before));
    ASSERT_TRUE(signedCallAnswers(ensure(two)));

    // A network change drops every session and opens the card's NASes again.
    plane().onNetworkChanged();
    // The session is gone at once, before any reopening finishes.
    EXPECT_FALSE(plane().sessionDio(QStringLiteral("nas-one")));
    // Reopening happens in the background, so the test polls until both sessions are back.
    ASSERT_TRUE(waitUntil([&] {
        return plane().sessionDio(QStringLiteral("nas-one")) && plane().sessionDio(QStringLiteral("nas-two"));
    }));
    // A different client shows that the session was rebuilt, not kept.
    EXPECT_NE(plane().sessionDio(QStringLiteral("nas-one")), before.client);

    // Forgetting one NAS drops its session and its sign-in only.
    runTask(plane().purgeNas(QStringLiteral("nas-one")));
    EXPECT_FALSE(plane().sessionDio(QStringLiteral("nas-one")));
    EXPECT_FALSE(storage.backend->values().contains(QLatin1String(NasTokenStore::accessPrefix) + QStringLiteral("nas-one")));
    EXPECT_TRUE(plane().sessionDio(QStringLiteral("nas-two")));

    // Signing out drops the rest.
    plane().purgeAllSessions();
    EXPECT_FALSE(plane().sessionDio(QStringLiteral("nas-two")));
}

TEST_F(DataPlaneLoopbackTest, WithoutTheLibraryDirectRoutesAreUnavailableAndOthersStillWork)
{
    // Without the library, the direct route has nothing to dial.
    useP2pLibrary(QStringLiteral("http://127.0.0.1:9"), false);
    P2PDetails details;
    details.enabled = true;
    details.publicKey = QStringLiteral("AAAA");
    details.certFingerprint = QStringLiteral("sha256/AAAA");
    details.signalKey = QStringLiteral("key");

    // This entry offers only a direct route and has an access token, so its failure comes from the
    // missing library.
    CardNasEntry directOnly = entryFor(QStringLiteral("nas-direct"));
    directOnly.p2p = details;
    storage.backend->values()[QLatin1String(NasTokenStore::accessPrefix) + QStringLiteral("nas-direct")] =
        QStringLiteral("access");
    EXPECT_FALSE(ensure(directOnly).ok);
    // After the failed ensure, the client reports the library as missing.
    EXPECT_TRUE(container.read(p2pClientProvider)->libraryMissing());

    FakeNas &lanNas = startNas("nas-lan", NasListen::onSystemPort("127.0.0.2"));
    storeTokens(QStringLiteral("nas-lan"), lanNas);
    // The same direct details on an entry with a LAN address do not stop the LAN route from
    // winning.
    CardNasEntry lanWithDirect = lanEntry(QStringLiteral("nas-lan"), lanNas);
    lanWithDirect.p2p = details;
    const NasPlaneResult lan = ensure(lanWithDirect);
    EXPECT_EQ(lan.transport, ConnTransport::lan);
    EXPECT_TRUE(signedCallAnswers(lan));

    FakeNas &tunnelNas = startNas("nas-tunnel", NasListen::onSystemPort("127.0.0.4"), ca.tls());
    storeTokens(QStringLiteral("nas-tunnel"), tunnelNas);
    // A tunnel entry with the same direct details still answers over HTTPS.
    CardNasEntry tunnelWithDirect = tunnelEntry(QStringLiteral("nas-tunnel"), tunnelNas);
    tunnelWithDirect.p2p = details;
    EXPECT_TRUE(signedCallAnswers(ensure(tunnelWithDirect)));
}

} // namespace
} // namespace kestrova
