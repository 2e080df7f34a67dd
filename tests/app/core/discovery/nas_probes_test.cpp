/*
 * Tests the NAS discovery probes against a fake NAS HTTP server on a loopback address, plus the
 * pure readers for health answers, device info, local claim info and port candidates.
 * NasProbesTest uses the system clock and lets the fake answer normally; each test swaps single
 * routes with setReply and reads back what the fake recorded, such as the last health query and
 * hits per route. SilentNasTest delays every reply by a minute and steps a virtual clock to prove
 * each probe stops at its own limit with a fallback result rather than an error.
 */
#include "core/discovery/nas_probes.h"

#include "nas/fake_discovery_nas.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::DiscoveryReply;
using testing::DiscoveryRoutes;
using testing::FakeDiscoveryNas;
using testing::FakeNasIdentity;
using testing::NasListen;

// Identity whose health answer reports "degraded" and carries the given recovery object.
FakeNasIdentity degraded(Json recovery)
{
    FakeNasIdentity identity;
    identity.health = "degraded";
    identity.recovery = std::move(recovery);
    return identity;
}

// A port on `host` that refuses connections.
int refusingPort(const QString &host)
{
    // Port 0 has the system pick a free port; once `server` is destroyed on return, nothing
    // listens there and a connection is refused.
    QTcpServer server;
    server.listen(QHostAddress(host), 0);
    return server.serverPort(); // closed again when `server` goes
}

class NasProbesTest : public ::testing::Test {
protected:
    SystemClock clock;
    FakeDiscoveryNas nas{NasListen::onSystemPort("127.0.51.1")};

    // Runs the combined probe to completion against the fake's base URL; `expected` is the id sent
    // in the health query.
    NasIdentityProbeResult identityProbe(const QString &expected, HttpClientPtr client = nullptr)
    {
        return testing::runTask(probeNasIdentityAndRecovery(clock, nas.baseUrl(), expected, std::move(client)));
    }
};

// A matching id gives identity and no failure, a different id gives the failure text; the id
// containing '&' and spaces arrives whole, and an empty expected id sends no query at all.
TEST_F(NasProbesTest, IdentityAndRecoveryFromTheHealthAnswer)
{
    const auto same = identityProbe("nas-test-1");
    EXPECT_TRUE(same.identity);
    EXPECT_FALSE(same.failure);
    EXPECT_FALSE(same.recovery);
    EXPECT_EQ(nas.discovery().lastHealthQuery(), "nas-test-1");

    const auto other = identityProbe("nas-other & more");
    EXPECT_FALSE(other.identity);
    EXPECT_EQ(other.failure, "answered as a different NAS");
    EXPECT_EQ(nas.discovery().lastHealthQuery(), "nas-other & more"); // encoded as one query value

    identityProbe("");
    EXPECT_EQ(nas.discovery().lastHealthQuery(), std::nullopt);
}

TEST_F(NasProbesTest, IdentityProbeFailures)
{
    struct Case {
        const char *what;
        std::optional<DiscoveryReply> reply;
        QString expected;
        QString failure;
        bool hasRecovery;
    };
    // Each row gives the failure text and whether recovery survives; a degraded answer missing
    // device_id still yields recovery, while a numeric message makes the recovery fail to decode
    // and be lost.
    const QList<Case> cases = {
        {"error status", DiscoveryReply{503, "{}"}, "nas-test-1", "status 503", false},
        {"plain text with no id expected", DiscoveryReply{200, "hello", "text/plain"}, "", "JsonDecodeError", false},
        {"JSON that is not an object", DiscoveryReply{200, "[1,2]"}, "nas-test-1", "answer was not JSON", false},
        {"no device_id, still degraded",
         DiscoveryReply{200, R"({"status":"degraded","recovery":{"kind":"db_migration"}})"}, "nas-test-1",
         "no device_id", true},
        {"numeric recovery message",
         DiscoveryReply{200, R"({"status":"degraded","device_id":"nas-test-1","recovery":{"kind":"x","message":5}})"},
         "nas-test-1", "JsonDecodeError", false},
    };
    for (const Case &c : cases) {
        nas.discovery().setReply(DiscoveryRoutes::healthPath, c.reply);
        const auto result = identityProbe(c.expected);
        EXPECT_FALSE(result.identity) << c.what;
        EXPECT_EQ(result.failure, c.failure) << c.what;
        EXPECT_EQ(result.recovery.has_value(), c.hasRecovery) << c.what;
    }

    // A refused connection shows up as the failure "HttpError.connectionError", not as a thrown
    // error.
    const int closed = refusingPort("127.0.51.1");
    const auto refused =
        testing::runTask(probeNasIdentityAndRecovery(clock, QStringLiteral("http://127.0.51.1:%1").arg(closed), "x"));
    EXPECT_EQ(refused.failure, "HttpError.connectionError");
    EXPECT_FALSE(refused.identity);
}

TEST(NasRecovery, ReadFromHealthAnswers)
{
    // Recovery is read only when status is "degraded" and recovery is an object with a non-empty
    // kind; anything else gives nothing.
    EXPECT_FALSE(recoveryFromHealth(Json{{"status", "degraded"}}));
    EXPECT_FALSE(recoveryFromHealth(Json{{"status", "degraded"}, {"recovery", {{"kind", ""}}}}));
    EXPECT_FALSE(recoveryFromHealth(Json{{"status", "ok"}, {"recovery", {{"kind", "db"}}}}));
    EXPECT_FALSE(recoveryFromHealth(Json{{"status", "degraded"}, {"recovery", "db"}}));

    const auto full = recoveryFromHealth(Json::parse(
        R"({"status":"degraded","recovery":{"kind":"db_newer","message":"Update the app","db_version":7.9,
            "binary_version":6,"min_binary_version":null}})"));
    ASSERT_TRUE(full);
    // Versions are truncated to integers (7.9 becomes 7) and a null min_binary_version becomes
    // nullopt.
    EXPECT_EQ(*full, (NasRecovery{"db_newer", "Update the app", 7, 6, std::nullopt}));

    // A version given as a string, or a status that is not a string, throws JsonDecodeError
    // instead of returning nothing.
    EXPECT_THROW(recoveryFromHealth(Json::parse(R"({"status":"degraded","recovery":{"kind":"x","db_version":"7"}})")),
                 JsonDecodeError);
    EXPECT_THROW(recoveryFromHealth(Json::parse(R"({"status":3})")), JsonDecodeError);
}

TEST_F(NasProbesTest, HealthDeviceIdAndRecoveryProbes)
{
    // Healthy fake: the health probe passes, the device id probe returns the id, and there is no
    // recovery to fetch.
    EXPECT_TRUE(testing::runTask(probeNasHealth(clock, nas.baseUrl())));
    EXPECT_EQ(testing::runTask(probeNasDeviceId(clock, nas.baseUrl(), "nas-test-1")), "nas-test-1");
    EXPECT_FALSE(testing::runTask(fetchNasRecovery(clock, nas.baseUrl(), "nas-test-1")));

    nas.discovery().setIdentity(degraded({{"kind", "binary_too_old"}, {"min_binary_version", 9}}));
    const auto recovery = testing::runTask(fetchNasRecovery(clock, nas.baseUrl(), "nas-test-1"));
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->kind, "binary_too_old");
    EXPECT_EQ(recovery->minBinaryVersion, 9);

    nas.discovery().setReply(DiscoveryRoutes::healthPath, DiscoveryReply{500, "{}"});
    EXPECT_FALSE(testing::runTask(probeNasHealth(clock, nas.baseUrl())));
    EXPECT_EQ(testing::runTask(probeNasDeviceId(clock, nas.baseUrl(), "nas-test-1")), std::nullopt);

    nas.discovery().setReply(DiscoveryRoutes::healthPath, DiscoveryReply{200, R"({"device_id":""})"});
    // A 200 answer passes the health probe even with an empty device_id, but the device id probe
    // then returns nullopt.
    EXPECT_TRUE(testing::runTask(probeNasHealth(clock, nas.baseUrl())));
    EXPECT_EQ(testing::runTask(probeNasDeviceId(clock, nas.baseUrl(), "nas-test-1")), std::nullopt);
}

TEST_F(NasProbesTest, IdentityCountsOnlyTheNasThatNamesItself)
{
    // The identity probe holds only when the health answer names the expected NAS; an empty id
    // accepts whichever NAS answers.
    const auto identity = [&](const QString &id) {
        return testing::runTask(probeNasIdentity(clock, nas.baseUrl(), id));
    };
    EXPECT_TRUE(identity("nas-test-1"));
    EXPECT_FALSE(identity("nas-test-2"));
    EXPECT_TRUE(identity("")); // no NAS in particular is expected

    // Anything that answers the health check without naming itself is not the NAS.
    nas.discovery().setReply(DiscoveryRoutes::healthPath, DiscoveryReply{200, R"({"status":"ok"})"});
    EXPECT_FALSE(identity("nas-test-1"));
    nas.discovery().setReply(DiscoveryRoutes::healthPath, DiscoveryReply{404, "{}"});
    EXPECT_FALSE(identity(""));
}

TEST_F(NasProbesTest, RecoveryRetryOutcomes)
{
    // Only 202, 403 and 429 have their own outcomes; any other status, 200 included, counts as
    // failed.
    const QList<std::pair<int, RetryOutcome>> cases = {
        {202, RetryOutcome::accepted},
        {403, RetryOutcome::forbidden},
        {429, RetryOutcome::rateLimited},
        {200, RetryOutcome::failed},
        {500, RetryOutcome::failed},
    };
    for (const auto &[status, outcome] : cases) {
        nas.discovery().setRetryStatus(status);
        EXPECT_EQ(testing::runTask(retryNasRecovery(clock, nas.baseUrl())), outcome) << status;
    }
    // Five hits show each case sent exactly one retry request.
    EXPECT_EQ(nas.discovery().hits(DiscoveryRoutes::retryPath), 5);
    const int closed = refusingPort("127.0.51.1");
    EXPECT_EQ(testing::runTask(retryNasRecovery(clock, QStringLiteral("http://127.0.51.1:%1").arg(closed))),
              RetryOutcome::failed);
}

TEST(NasDeviceInfo, BuildsDevices)
{
    // ip and port come from the arguments; "RaspberryPi4" maps to pi, and status "active" sets
    // claimed and online.
    const auto device = nasDeviceFromInfo(
        Json{{"device_id", "d1"}, {"name", "Attic"}, {"platform_type", "RaspberryPi4"}, {"status", "active"}},
        "Fallback", "10.0.0.5", 7072);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->id, "d1");
    EXPECT_EQ(device->name, "Attic");
    EXPECT_EQ(device->platform, NasPlatform::pi);
    EXPECT_TRUE(device->claimed);
    EXPECT_TRUE(device->online);
    EXPECT_EQ(device->ip, "10.0.0.5");
    EXPECT_EQ(device->port, 7072);

    // Without name the fallback is used, and without platform_type the platform is desktop;
    // without device_id there is no device, and a numeric device_id throws JsonDecodeError.
    const auto bare = nasDeviceFromInfo(Json{{"device_id", "d2"}, {"status", "unclaimed"}}, "Fallback", "h", 1);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "Fallback");
    EXPECT_EQ(bare->platform, NasPlatform::desktop);
    EXPECT_FALSE(bare->claimed);
    EXPECT_EQ(nasDeviceFromInfo(Json{{"platform_type", "Desktop"}}, "F", "h", 1), std::nullopt);
    EXPECT_EQ(nasDeviceFromInfo(Json{{"device_id", "d"}, {"platform_type", "Desktop"}}, "F", "h", 1)->platform,
              NasPlatform::desktop);
    EXPECT_THROW(nasDeviceFromInfo(Json{{"device_id", 5}}, "F", "h", 1), JsonDecodeError);
}

TEST_F(NasProbesTest, ClaimIdentityCompletesAClaimedDevice)
{
    FakeNasIdentity identity;
    identity.claimedAt = "2026-03-01T10:00:00Z";
    identity.claimedBy = "ada@example.com";
    identity.lanIp = "192.168.1.20";
    nas.discovery().setIdentity(identity);

    NasDevice device;
    device.id = "nas-test-1";
    device.ip = QString::fromStdString(nas.host());
    device.port = nas.port();
    device.claimed = true;
    // The device starts with its own claimedAt so the test can see whether the probe replaced it.
    device.claimedAt = Timestamp::fromSecondsSinceEpoch(1);

    const HttpClientPtr client = HttpClient::create(clock);
    const NasDevice completed = testing::runTask(fetchClaimIdentity(device, client));
    EXPECT_EQ(completed.claimedAt, Timestamp::parseIso8601(u"2026-03-01T10:00:00Z"));
    EXPECT_EQ(completed.claimedBy, "ada@example.com");
    EXPECT_EQ(completed.lanIp, "192.168.1.20");

    // An unparseable timestamp leaves the device's own claimedAt in place.
    identity.claimedAt = "yesterday";
    nas.discovery().setIdentity(identity);
    EXPECT_EQ(testing::runTask(fetchClaimIdentity(device, client)).claimedAt, device.claimedAt);

    // An error status, a wrong-typed member, a non-object or a non-JSON body each return the
    // device unchanged.
    for (const DiscoveryReply &reply : {DiscoveryReply{500, "{}"}, DiscoveryReply{200, R"({"claimed_by":7})"},
                                        DiscoveryReply{200, "[]"}, DiscoveryReply{200, "<html>", "text/html"}}) {
        nas.discovery().setReply(DiscoveryRoutes::claimInfoPath, reply);
        EXPECT_EQ(testing::runTask(fetchClaimIdentity(device, client)), device) << reply.body;
    }
}

TEST_F(NasProbesTest, LocalClaimInfoAnswers)
{
    FakeNasIdentity identity;
    identity.claimStatus = "unclaimed";
    identity.claimCode = "ABCD-1234";
    nas.discovery().setIdentity(identity);

    const auto answered = testing::runTask(fetchLocalClaimInfo(clock, nas.baseUrl()));
    EXPECT_TRUE(answered.answered);
    ASSERT_TRUE(answered.info);
    EXPECT_TRUE(answered.info->isUnclaimed());
    EXPECT_EQ(answered.info->claimCode, "ABCD-1234");
    EXPECT_EQ(answered.info->port, nas.port());

    struct Case {
        DiscoveryReply reply;
        bool answered;
    };
    // 429 and 503 count as answered, so the NAS is there even without info; 404, a JSON string and
    // plain text count as not answered.
    for (const Case &c : {Case{{429, ""}, true}, Case{{503, ""}, true}, Case{{404, "{}"}, false},
                          Case{{200, "\"text\""}, false}, Case{{200, "nope", "text/plain"}, false}}) {
        nas.discovery().setReply(DiscoveryRoutes::claimInfoPath, c.reply);
        const auto result = testing::runTask(fetchLocalClaimInfo(clock, nas.baseUrl()));
        EXPECT_EQ(result.answered, c.answered) << c.reply.status << " " << c.reply.body;
        EXPECT_FALSE(result.info);
    }
}

TEST(LocalClaimInfoReading, TakesEveryMemberAsText)
{
    // An empty object reads as status "unavailable", an empty name and no LAN address.
    const LocalClaimInfo empty = LocalClaimInfo::fromJson(Json::object());
    EXPECT_EQ(empty.status, "unavailable");
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.lanIp, std::nullopt);

    // Members of other JSON types are taken as their text: 42 gives "42", true gives "true", 1.5
    // gives "1.5".
    const LocalClaimInfo mixed = LocalClaimInfo::fromJson(
        Json::parse(R"({"status":"degraded","name":42,"device_id":true,"claim_code":1.5,"lan_ip":"10.0.0.2"})"));
    EXPECT_TRUE(mixed.isDegraded());
    EXPECT_TRUE(mixed.isAvailable());
    EXPECT_EQ(mixed.name, "42");
    EXPECT_EQ(mixed.deviceId, "true");
    EXPECT_EQ(mixed.claimCode, "1.5");
    EXPECT_EQ(mixed.lanIp, "10.0.0.2");

    // Ports accept numbers and numeric strings, spaces trimmed and fractions dropped (" 7074.5 "
    // gives 7074); words, arrays, null and the overflowing "1e400" give nullopt.
    const QList<std::pair<Json, std::optional<int>>> ports = {
        {7071, 7071}, {7072.9, 7072}, {"7073", 7073}, {" 7074.5 ", 7074}, {"port", std::nullopt},
        {Json::array(), std::nullopt}, {nullptr, std::nullopt}, {"1e400", std::nullopt},
    };
    for (const auto &[value, port] : ports)
        EXPECT_EQ(LocalClaimInfo::fromJson(Json{{"port", value}}).port, port) << value.dump();

    EXPECT_TRUE(LocalClaimInfo::fromJson(Json{{"status", "starting"}}).isStarting());
    EXPECT_TRUE(LocalClaimInfo::fromJson(Json{{"status", "unreachable"}}).isUnreachable());
}

TEST(NasPorts, CandidatesPutThePreferredPortFirst)
{
    // Candidates are 7070 to 7079 in order; a preferred port inside that range moves to the front,
    // and one outside it (8080, 7069) is ignored.
    EXPECT_EQ(nasPortCandidates(), (QList<int>{7070, 7071, 7072, 7073, 7074, 7075, 7076, 7077, 7078, 7079}));
    EXPECT_EQ(nasPortCandidates(7075), (QList<int>{7075, 7070, 7071, 7072, 7073, 7074, 7076, 7077, 7078, 7079}));
    EXPECT_EQ(nasPortCandidates(8080), nasPortCandidates());
    EXPECT_EQ(nasPortCandidates(7079).first(), 7079);
    EXPECT_EQ(nasPortCandidates(7069), nasPortCandidates());
}

// Each probe's own limit, in virtual time, against a NAS that never answers.
class SilentNasTest : public ::testing::Test {
protected:
    // Every route answers only after a minute, so only each probe's own limit can end it.
    void SetUp() override { nas.discovery().setDelayAll(60s); }

    template <class T>
    void expectEndsAfter(QCoro::Task<T> task, std::chrono::milliseconds limit, const std::string &path,
                         const std::function<void(const T &)> &check)
    {
        // The real wait for the first hit makes sure the request, and so its timer, has started
        // before virtual time moves.
        auto outcome = testing::startTask(std::move(task));
        ASSERT_TRUE(testing::waitUntil([&] { return nas.discovery().hits(path) > 0; }));
        // 10 ms short of the limit the task must still be running; the last 10 ms must end it with
        // a value, not an error.
        clock.advance(limit - 10ms);
        EXPECT_FALSE(outcome->done);
        clock.advance(10ms);
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error);
        check(*outcome->value);
    }

    testing::VirtualClock clock;
    FakeDiscoveryNas nas{NasListen::onSystemPort("127.0.51.2")};
};

TEST_F(SilentNasTest, HealthProbesGiveUpAfterThreeSeconds)
{
    // The identity probe must stop at 3 s with failure "ProbeTimeout" and no identity.
    expectEndsAfter<NasIdentityProbeResult>(
        probeNasIdentityAndRecovery(clock, nas.baseUrl(), "nas-test-1"), 3s, DiscoveryRoutes::healthPath,
        [](const NasIdentityProbeResult &r) {
            EXPECT_EQ(r.failure, "ProbeTimeout");
            EXPECT_FALSE(r.identity);
        });
}

TEST_F(SilentNasTest, ClaimInfoGivesUpAfterTwoSeconds)
{
    // Claim info must stop at 2 s as not answered.
    expectEndsAfter<LocalClaimInfoResult>(fetchLocalClaimInfo(clock, nas.baseUrl()), 2s,
                                          DiscoveryRoutes::claimInfoPath,
                                          [](const LocalClaimInfoResult &r) { EXPECT_FALSE(r.answered); });
}

TEST_F(SilentNasTest, RetryGivesUpAfterFiveSeconds)
{
    // The retry must stop at 5 s as failed.
    expectEndsAfter<RetryOutcome>(retryNasRecovery(clock, nas.baseUrl()), 5s, DiscoveryRoutes::retryPath,
                                  [](const RetryOutcome &r) { EXPECT_EQ(r, RetryOutcome::failed); });
}

} // namespace
} // namespace kestrova
